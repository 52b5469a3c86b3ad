/*
 * Describes the cameras' configuration records as data, so that named fields can be set and
 * printed without code for each record type. The table ties a block name to its command, its kind
 * of selector and its fields, each with an offset into the raw record. A caller finds a block and
 * a field by name, turns a selector text into a number, builds a read request from it, and then
 * edits or prints a record through the offsets. Integers are copied in the host's byte order.
 */
#include "tools/camsim/config_fields.h"

#include <strings.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/text_convert.h"
#include "sdk/devproto/config_blocks.h"

namespace {

// Takes name and offset from the struct member itself, so the table follows a changed layout,
// while renaming a member also renames the field that users type. The final 0 marks an integer of
// four bytes.
#define INT_FIELD(T, m)                           \
    ConfigField {                                 \
#m, static_cast < int>(offsetof(T, m)), 0 \
    }
// The last value is the size of the member's array, terminator included; being non-zero, it marks
// the field as text.
#define TEXT_FIELD(T, m)                                                         \
    ConfigField {                                                                \
#m, static_cast < int>(offsetof(T, m)), static_cast < int>(sizeof(T::m)) \
    }

using B = ConfigBlockInfo;

}  // namespace

// Built once, on the first call, and kept until the program ends, so pointers into it from
// FindConfigBlock and FindConfigField stay valid. The order of a block's fields is the order in
// which FormatConfigRecord prints them.
const std::vector<ConfigBlockInfo>& ConfigBlockTable() {
    static const std::vector<ConfigBlockInfo> table = {
        {"device_info", QV_CFG_DEVICE_INFO, B::kNone, false, {TEXT_FIELD(QV_DEVICE_INFO, model)}},
        {"image",
         QV_CFG_IMAGE,
         B::kNone,
         true,
         {INT_FIELD(QV_IMAGE_CFG, brightness), INT_FIELD(QV_IMAGE_CFG, saturation),
          INT_FIELD(QV_IMAGE_CFG, contrast), INT_FIELD(QV_IMAGE_CFG, hue)}},
        {"flip",
         QV_CFG_FLIP,
         B::kNone,
         true,
         {INT_FIELD(QV_FLIP_CFG, flip), INT_FIELD(QV_FLIP_CFG, mirror), INT_FIELD(QV_FLIP_CFG, scene)}},
        {"infrared", QV_CFG_INFRARED, B::kNone, true, {INT_FIELD(QV_INFRARED_CFG, mode)}},
        {"video_encode",
         QV_CFG_VIDEO_ENCODE,
         B::kStream,
         true,
         {INT_FIELD(QV_VIDEO_ENCODE_CFG, channel), INT_FIELD(QV_VIDEO_ENCODE_CFG, stream),
          INT_FIELD(QV_VIDEO_ENCODE_CFG, bitRate), INT_FIELD(QV_VIDEO_ENCODE_CFG, frameRate),
          INT_FIELD(QV_VIDEO_ENCODE_CFG, iFrameInterval), INT_FIELD(QV_VIDEO_ENCODE_CFG, rateControl),
          INT_FIELD(QV_VIDEO_ENCODE_CFG, quality)}},
        {"osd",
         QV_CFG_OSD,
         B::kNone,
         true,
         {INT_FIELD(QV_OSD_CFG, timeShown), INT_FIELD(QV_OSD_CFG, nameShown), TEXT_FIELD(QV_OSD_CFG, name)}},
        {"audio_encode",
         QV_CFG_AUDIO_ENCODE,
         B::kStream,
         true,
         {INT_FIELD(QV_AUDIO_ENCODE_CFG, channel), INT_FIELD(QV_AUDIO_ENCODE_CFG, stream),
          INT_FIELD(QV_AUDIO_ENCODE_CFG, capture), INT_FIELD(QV_AUDIO_ENCODE_CFG, codec)}},
        {"audio_input", QV_CFG_AUDIO_INPUT, B::kNone, true, {INT_FIELD(QV_AUDIO_INPUT_CFG, input)}},
        {"resolution",
         QV_CFG_RESOLUTION,
         B::kStream,
         true,
         {INT_FIELD(QV_RESOLUTION_CFG, channel), INT_FIELD(QV_RESOLUTION_CFG, stream),
          INT_FIELD(QV_RESOLUTION_CFG, resolution)}},
        {"power_frequency",
         QV_CFG_POWER_FREQUENCY,
         B::kNone,
         true,
         {INT_FIELD(QV_POWER_FREQUENCY_CFG, frequency)}},
        {"ptz_serial",
         QV_CFG_PTZ_SERIAL,
         B::kNone,
         true,
         {INT_FIELD(QV_PTZ_SERIAL_CFG, protocol), INT_FIELD(QV_PTZ_SERIAL_CFG, address),
          INT_FIELD(QV_PTZ_SERIAL_CFG, baudRate), INT_FIELD(QV_PTZ_SERIAL_CFG, dataBits),
          INT_FIELD(QV_PTZ_SERIAL_CFG, stopBits), INT_FIELD(QV_PTZ_SERIAL_CFG, parity)}},
        {"motion_area",
         QV_CFG_MOTION_AREA,
         B::kArea,
         true,
         {INT_FIELD(QV_MOTION_AREA_CFG, channel), INT_FIELD(QV_MOTION_AREA_CFG, area),
          INT_FIELD(QV_MOTION_AREA_CFG, enabled), INT_FIELD(QV_MOTION_AREA_CFG, sensitivity),
          INT_FIELD(QV_MOTION_AREA_CFG, x), INT_FIELD(QV_MOTION_AREA_CFG, y),
          INT_FIELD(QV_MOTION_AREA_CFG, width), INT_FIELD(QV_MOTION_AREA_CFG, height)}},
        // A read gives 14 digits, a write takes "YYYY.MM.DD.hh.mm.ss": a write starts from zeros.
        {"system_time", QV_CFG_SYSTEM_TIME, B::kNone, true, {TEXT_FIELD(QV_SYSTEM_TIME_CFG, text)}},
        {"network",
         QV_CFG_NETWORK,
         B::kNone,
         true,
         {TEXT_FIELD(QV_NETWORK_CFG, ip), TEXT_FIELD(QV_NETWORK_CFG, mask),
          TEXT_FIELD(QV_NETWORK_CFG, gateway), TEXT_FIELD(QV_NETWORK_CFG, mac),
          TEXT_FIELD(QV_NETWORK_CFG, dns1), TEXT_FIELD(QV_NETWORK_CFG, dns2),
          INT_FIELD(QV_NETWORK_CFG, ipMode), INT_FIELD(QV_NETWORK_CFG, dnsMode),
          INT_FIELD(QV_NETWORK_CFG, httpPort)}},
        {"alarm_input",
         QV_CFG_ALARM_INPUT,
         B::kNone,
         true,
         {INT_FIELD(QV_ALARM_INPUT_CFG, enabled), INT_FIELD(QV_ALARM_INPUT_CFG, contactMode)}},
    };
    return table;
}

// Upper and lower case count as equal, so "OSD" finds "osd"; an unknown name gives null.
const ConfigBlockInfo* FindConfigBlock(const std::string& name) {
    for (const ConfigBlockInfo& b : ConfigBlockTable())
        if (strcasecmp(b.name, name.c_str()) == 0) return &b;
    return nullptr;
}

// The pointer returned points into the given block, so it is valid only as long as that block is.
const ConfigField* FindConfigField(const ConfigBlockInfo& block, const std::string& name) {
    for (const ConfigField& f : block.fields)
        if (strcasecmp(f.name, name.c_str()) == 0) return &f;
    return nullptr;
}

// Unlike block and field names, the selector is case-sensitive. A block without a selector refuses
// every text, and *value is written only on success.
bool ParseConfigSelector(const ConfigBlockInfo& block, const std::string& text, int* value) {
    if (block.selector == B::kStream) {
        if (text != "main" && text != "sub") return false;
        *value = text == "main" ? 1 : 0;
        return true;
    }
    if (block.selector == B::kArea) {
        // Exactly one digit from 1 to 4, so neither "0" nor "04" passes.
        if (text.size() != 1 || text[0] < '1' || text[0] > '4') return false;
        *value = text[0] - '0';
        return true;
    }
    return false;
}

// A zeroed record of the block's full size. For a block with a selector, the first four bytes hold
// channel 1 and the next four the selector: "main" on video_encode gives 1 and 1. Such a record
// must be at least eight bytes long. Without a selector the argument is ignored.
std::vector<uint8_t> ConfigReadRequest(const ConfigBlockInfo& block, int selector) {
    std::vector<uint8_t> record(static_cast<size_t>(ConfigBlockSize(block.command)), 0);
    if (block.selector != B::kNone) {
        int32_t channel = 1, value = selector;
        std::memcpy(record.data(), &channel, 4);
        std::memcpy(record.data() + 4, &value, 4);
    }
    return record;
}

// Changes one field in place and leaves the other bytes alone, so a record read from a camera
// keeps its remaining settings. On false the record is unchanged and *error says why.
bool SetConfigFieldText(const ConfigField& field, const std::string& text, std::vector<uint8_t>* record,
                        std::string* error) {
    // One past the field's last byte, where an integer counts as four. Checked before either kind
    // of write, because a record may be shorter than its struct.
    size_t end = static_cast<size_t>(field.offset) + (field.textBytes ? field.textBytes : 4);
    if (end > record->size()) {
        *error = "record too short";
        return false;
    }
    if (field.textBytes) {
        // Refused rather than cut, so what the camera keeps is what was asked for.
        if (text.size() >= static_cast<size_t>(field.textBytes)) {
            *error =
                std::string(field.name) + " holds at most " + std::to_string(field.textBytes - 1) + " bytes";
            return false;
        }
        char* dst = reinterpret_cast<char*>(record->data() + field.offset);
        // Clears the whole field first, so a shorter text leaves no tail of the old one, and at
        // least one zero byte remains as terminator.
        std::memset(dst, 0, static_cast<size_t>(field.textBytes));
        std::memcpy(dst, text.data(), text.size());
        return true;
    }
    char* stop = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number fail.
    errno = 0;
    long long v = std::strtoll(text.c_str(), &stop, 10);
    // The empty text is tested apart, since strtoll reads it as 0 without an error. The limits are
    // checked in the wider type, before the cast to 32 bits could change the value.
    if (text.empty() || *stop != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) {
        *error = std::string(field.name) + " takes a whole number";
        return false;
    }
    int32_t value = static_cast<int32_t>(v);
    std::memcpy(record->data() + field.offset, &value, 4);
    return true;
}

// Gives one line such as: timeShown 1, nameShown 0, name "Gate". Text stands in quotes and
// integers in decimal.
std::string FormatConfigRecord(const ConfigBlockInfo& block, const std::vector<uint8_t>& record) {
    std::string out;
    for (const ConfigField& f : block.fields) {
        size_t end = static_cast<size_t>(f.offset) + (f.textBytes ? f.textBytes : 4);
        // Stops at the first field that runs past the end, so a short record prints the fields
        // before it and an empty record gives an empty string.
        if (end > record.size()) break;
        if (!out.empty()) out += ", ";
        out += f.name;
        if (f.textBytes) {
            out += " \"" + FieldText(reinterpret_cast<const char*>(record.data() + f.offset), f.textBytes) +
                   "\"";
        } else {
            int32_t v;
            // Copied rather than read through a cast pointer, since the bytes carry no promise of
            // alignment for an int32_t.
            std::memcpy(&v, record.data() + f.offset, 4);
            out += " " + std::to_string(v);
        }
    }
    return out;
}
