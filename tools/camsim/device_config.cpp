/*
 * Keeps a simulated camera's configuration blocks as fixed-size records and answers reads and
 * writes of them by command number. Set checks a whole record before it stores anything, so a
 * refused write leaves the old settings, and it describes an accepted one in a line of text.
 * Names, model and network addresses live in the SimCamera passed in, and Get merges them into its
 * replies. Writes that concern the streams raise m_streamVersion, which tells a reader to fetch
 * Stream again. m_lock guards the records, and ResetLocked and MaxFrameRate are called with it
 * held.
 */
#include "tools/camsim/device_config.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/clock.h"
#include "platform/text_convert.h"
#include "sdk/devproto/device_protocol.h"
#include "tools/camsim/network_restart.h"
#include "tools/camsim/sim_module.h"

namespace {

using devproto::kErrParam;
using devproto::kErrRefused;
using devproto::kOk;

// One bit for each resolution index. Support reports these masks and Set refuses a resolution
// whose bit is missing from its stream's mask.
constexpr int kMainMask = (1 << QV_RESOLUTION_VGA) | (1 << QV_RESOLUTION_D1) | (1 << QV_RESOLUTION_720P) |
                          (1 << QV_RESOLUTION_UXQA);
constexpr int kSubMask = (1 << QV_RESOLUTION_QVGA) | (1 << QV_RESOLUTION_QQVGA) | (1 << QV_RESOLUTION_CIF) |
                         (1 << QV_RESOLUTION_QCIF);
constexpr int kFeatures = QV_FEATURE_INFRARED | QV_FEATURE_SCENE | QV_FEATURE_FLIP | QV_FEATURE_MIRROR |
                          QV_FEATURE_HUE | QV_FEATURE_POWER_FREQUENCY;

// A record of another size reads as zeros (never as what the stack held).
template <typename T>
bool Load(const std::vector<uint8_t>& data, T* out) {
    // Zeroing comes before the size check so that a caller which ignores the result, as those
    // below do, still works on defined values.
    std::memset(static_cast<void*>(out), 0, sizeof(T));
    if (data.size() != sizeof(T)) return false;
    std::memcpy(out, data.data(), sizeof(T));
    return true;
}

// Copies the value's bytes as they lie in memory, so T must be trivially copyable. The resize
// makes the reply exactly as long as the record.
template <typename T>
void Store(std::vector<uint8_t>* data, const T& value) {
    data->resize(sizeof(T));
    std::memcpy(data->data(), &value, sizeof(T));
}

bool In(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}
// Fields come from the client and may lack a terminator. This has to hold before one is used as a
// C string, and memchr never looks past the field.
bool Terminated(const char* field, size_t size) {
    return std::memchr(field, 0, size) != nullptr;
}
// The terminator is checked first because inet_pton reads until it finds one. Only a dotted IPv4
// address passes, so an empty field does not.
bool IsAddress(const char* field, size_t size) {
    in_addr a;
    return Terminated(field, size) && inet_pton(AF_INET, field, &a) == 1;
}
bool IsBaud(int v) {
    for (int b : {110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600})
        if (v == b) return true;
    return false;
}
// Index 1 is the main stream and 0 the sub stream. Any other number counts as the sub stream here,
// whereas Get and Set refuse it.
int StreamIndex(int stream) {
    return stream == 1 ? 1 : 0;
}

}  // namespace

SimResolution ResolutionSize(int index) {
    // Indexed directly by the resolution number, so the order of the entries must follow the
    // QV_RESOLUTION constants. An index outside the table gives 0x0.
    static const SimResolution kSizes[QV_RESOLUTION_COUNT] = {
        {640, 480}, {320, 240},  {160, 120}, {704, 576}, {352, 288},
        {176, 144}, {1280, 720}, {640, 360}, {320, 180}, {1920, 1080},
    };
    return In(index, 0, QV_RESOLUTION_COUNT - 1) ? kSizes[index] : SimResolution{0, 0};
}

void CDeviceConfig::RestoreDefaults() {
    std::lock_guard lock(m_lock);
    ResetLocked();
}

// The caller must hold m_lock. The camera's name and network are in SimCamera and stay as they
// are. The stream version is raised rather than reset, so that a reader holding an older number
// notices the change.
void CDeviceConfig::ResetLocked() {
    m_image = {128, 128, 128, 128};
    m_flip = {0, 0, 0};
    m_infrared = {0};
    // The second value repeats the array index as the stream number. The two must agree, because
    // Get sends the record back as it is stored.
    m_encode[1] = {0, 1, 2048, 25, 50, 0, 2};
    m_encode[0] = {0, 0, 384, 25, 50, 0, 4};
    std::memset(&m_osd, 0, sizeof(m_osd));
    m_osd.timeShown = 1;
    m_osd.nameShown = 1;
    m_audio[1] = {0, 1, 1, 0};
    m_audio[0] = {0, 0, 1, 0};
    m_audioInput = {QV_AUDIO_INPUT_MIC};
    m_resolution[1] = {0, 1, QV_RESOLUTION_720P};
    m_resolution[0] = {0, 0, QV_RESOLUTION_CIF};
    m_frequency = {50};
    m_ptzSerial = {0, 1, 9600, 8, 1, 0};
    // Areas are numbered from 1 while the array starts at 0. The four boxes are 60 wide and start
    // at x 20, 90, 160 and 230, which leaves gaps of 10, and only the first is enabled.
    for (int i = 0; i < 4; ++i) m_motion[i] = {1, i + 1, i == 0 ? 1 : 0, 50, 20 + 70 * i, 20, 60, 60};
    m_alarmInput = {1, 1};
    m_clockOffset = 0;
    ++m_streamVersion;
}

QV_SUPPORT_ATTR CDeviceConfig::Support() const {
    std::lock_guard lock(m_lock);
    QV_SUPPORT_ATTR a{};
    a.features = kFeatures;
    a.mainResolutions = kMainMask;
    a.subResolutions = kSubMask;
    a.maxFrameRate = MaxFrameRate();
    return a;
}

StreamSettings CDeviceConfig::Stream(int stream) const {
    std::lock_guard lock(m_lock);
    int s = StreamIndex(stream);
    StreamSettings out;
    SimResolution size = ResolutionSize(m_resolution[s].resolution);
    out.width = size.width;
    out.height = size.height;
    // The limit is applied on every read as well as in Set, so a stored rate of 30 gives 25 when
    // the limit is 25.
    out.frameRate = std::min(m_encode[s].frameRate, MaxFrameRate());
    out.bitRate = m_encode[s].bitRate;
    out.keyInterval = m_encode[s].iFrameInterval;
    out.audio = m_audio[s].capture == 1;
    // The sub stream's record may hold codec 2, which is reported here as 0, like every value
    // other than 1.
    out.audioCodec = m_audio[s].codec == 1 ? 1 : 0;
    return out;
}

uint32_t CDeviceConfig::StreamVersion() const {
    std::lock_guard lock(m_lock);
    return m_streamVersion;
}

// Seconds to add to the host's time to get the camera's, negative when the camera runs behind.
int64_t CDeviceConfig::ClockOffset() const {
    std::lock_guard lock(m_lock);
    return m_clockOffset;
}

int CDeviceConfig::Get(int command, std::vector<uint8_t>* data, SimCamera* camera) {
    int size = ConfigBlockSize(command);
    if (size <= 0) return kErrRefused;
    // The caller must pass a buffer of the full record size even for a read, because blocks with a
    // selector take it from there before the reply overwrites it.
    if (data->size() != static_cast<size_t>(size)) return kErrParam;
    std::lock_guard lock(m_lock);
    switch (command) {
        case QV_CFG_DEVICE_INFO: {
            QV_DEVICE_INFO info{};
            CopyUtf8(info.model, sizeof(info.model), camera->model);
            Store(data, info);
            return kOk;
        }
        case QV_CFG_IMAGE:
            Store(data, m_image);
            return kOk;
        case QV_CFG_FLIP:
            Store(data, m_flip);
            return kOk;
        case QV_CFG_INFRARED:
            Store(data, m_infrared);
            return kOk;
        case QV_CFG_VIDEO_ENCODE: {
            QV_VIDEO_ENCODE_CFG request;
            Load(*data, &request);
            // The stream number comes from the request and is used as an array index, so it must
            // be checked first.
            if (!In(request.stream, 0, 1)) return kErrParam;
            Store(data, m_encode[request.stream]);
            return kOk;
        }
        case QV_CFG_OSD: {
            // Works on a copy, since the name shown belongs to the camera and m_osd is only the
            // base for the other fields.
            QV_OSD_CFG osd = m_osd;
            CopyUtf8(osd.name, sizeof(osd.name), camera->name);
            Store(data, osd);
            return kOk;
        }
        case QV_CFG_AUDIO_ENCODE: {
            QV_AUDIO_ENCODE_CFG request;
            Load(*data, &request);
            if (!In(request.stream, 0, 1)) return kErrParam;
            Store(data, m_audio[request.stream]);
            return kOk;
        }
        case QV_CFG_AUDIO_INPUT:
            Store(data, m_audioInput);
            return kOk;
        case QV_CFG_RESOLUTION: {
            QV_RESOLUTION_CFG request;
            Load(*data, &request);
            if (!In(request.stream, 0, 1)) return kErrParam;
            Store(data, m_resolution[request.stream]);
            return kOk;
        }
        case QV_CFG_POWER_FREQUENCY:
            Store(data, m_frequency);
            return kOk;
        case QV_CFG_PTZ_SERIAL:
            Store(data, m_ptzSerial);
            return kOk;
        case QV_CFG_MOTION_AREA: {
            QV_MOTION_AREA_CFG request;
            Load(*data, &request);
            if (!In(request.area, 1, 4)) return kErrParam;
            // Area 1 is element 0 and area 4 is element 3.
            Store(data, m_motion[request.area - 1]);
            return kOk;
        }
        case QV_CFG_SYSTEM_TIME: {
            // The camera's time as 14 digits, YYYYMMDDhhmmss.
            QV_SYSTEM_TIME_CFG t{};
            // The offset is added to the running clock, so a camera whose time was set keeps
            // ticking. tm counts years from 1900 and months from 0, hence the additions below.
            struct tm lt = LocalTime(Now() + m_clockOffset);
            std::snprintf(t.text, sizeof(t.text), "%04d%02d%02d%02d%02d%02d", lt.tm_year + 1900,
                          lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
            Store(data, t);
            return kOk;
        }
        case QV_CFG_NETWORK: {
            // No network record is kept in this class: each read builds one from the camera. The
            // DNS mode is reported as 0 whatever was written.
            QV_NETWORK_CFG n{};
            CopyUtf8(n.ip, sizeof(n.ip), camera->ip);
            CopyUtf8(n.mask, sizeof(n.mask), camera->mask);
            CopyUtf8(n.gateway, sizeof(n.gateway), camera->gateway);
            CopyUtf8(n.mac, sizeof(n.mac), camera->mac);
            CopyUtf8(n.dns1, sizeof(n.dns1), camera->dns);
            CopyUtf8(n.dns2, sizeof(n.dns2), camera->dns2);
            n.ipMode = camera->dhcp ? 1 : 0;
            n.dnsMode = 0;
            n.httpPort = SimHttpPort(*camera);
            Store(data, n);
            return kOk;
        }
        case QV_CFG_ALARM_INPUT:
            Store(data, m_alarmInput);
            return kOk;
        default:
            return kErrRefused;
    }
}

int CDeviceConfig::Set(int command, const std::vector<uint8_t>& data, SimCamera* camera,
                       std::string* change) {
    int size = ConfigBlockSize(command);
    // A size of 0 passes here, unlike in Get, so that a command without a record can still act. It
    // must then come with empty data.
    if (size < 0 || command == QV_CFG_DEVICE_INFO) return kErrRefused;
    if (data.size() != static_cast<size_t>(size)) return kErrParam;
    char text[200];
    text[0] = '\0';
    std::lock_guard lock(m_lock);
    switch (command) {
        case QV_CFG_IMAGE: {
            QV_IMAGE_CFG v;
            Load(data, &v);
            // A brightness of -1 asks for the defaults of all four values. It has to be tested
            // before the range check, which would refuse it, and the other fields are ignored.
            if (v.brightness == -1) {
                m_image = {128, 128, 128, 128};
                std::snprintf(text, sizeof(text), "image settings restored to defaults");
                break;
            }
            if (!In(v.brightness, 0, 255) || !In(v.saturation, 0, 255) || !In(v.contrast, 0, 255) ||
                !In(v.hue, 0, 255))
                return kErrRefused;
            m_image = v;
            std::snprintf(text, sizeof(text), "image brightness %d saturation %d contrast %d hue %d",
                          v.brightness, v.saturation, v.contrast, v.hue);
            break;
        }
        case QV_CFG_FLIP: {
            QV_FLIP_CFG v;
            Load(data, &v);
            if (!In(v.flip, 0, 1) || !In(v.mirror, 0, 1) || !In(v.scene, 0, 2)) return kErrRefused;
            m_flip = v;
            std::snprintf(text, sizeof(text), "flip %d mirror %d scene %d", v.flip, v.mirror, v.scene);
            break;
        }
        case QV_CFG_INFRARED: {
            QV_INFRARED_CFG v;
            Load(data, &v);
            if (!In(v.mode, 0, 2)) return kErrRefused;
            m_infrared = v;
            std::snprintf(text, sizeof(text), "infrared mode %d", v.mode);
            break;
        }
        case QV_CFG_VIDEO_ENCODE: {
            QV_VIDEO_ENCODE_CFG v;
            Load(data, &v);
            // The stream is checked before it serves as an index below. The highest frame rate is
            // not fixed but is asked for at each write.
            if (!In(v.stream, 0, 1) || !In(v.bitRate, 16, 16384) || !In(v.frameRate, 1, MaxFrameRate()) ||
                !In(v.iFrameInterval, 1, 150) || !In(v.rateControl, 0, 1) || !In(v.quality, 1, 6))
                return kErrRefused;
            m_encode[v.stream] = v;
            ++m_streamVersion;
            std::snprintf(text, sizeof(text),
                          "%s stream: %d kbit/s, %d fps, key frame every %d, %s, quality %d",
                          v.stream ? "main" : "sub", v.bitRate, v.frameRate, v.iFrameInterval,
                          v.rateControl ? "CBR" : "VBR", v.quality);
            break;
        }
        case QV_CFG_OSD: {
            QV_OSD_CFG v;
            Load(data, &v);
            if (!In(v.timeShown, 0, 1) || !In(v.nameShown, 0, 1) || !Terminated(v.name, sizeof(v.name)))
                return kErrRefused;
            m_osd = v;
            // The name goes to the camera, from where Get reads it back, so a change of name made
            // elsewhere in SimCamera shows up in the OSD block too.
            camera->name = FieldText(v.name, sizeof(v.name));
            std::snprintf(text, sizeof(text), "OSD time %d name %d \"%s\"", v.timeShown, v.nameShown,
                          camera->name.c_str());
            break;
        }
        case QV_CFG_AUDIO_ENCODE: {
            QV_AUDIO_ENCODE_CFG v;
            Load(data, &v);
            // The highest codec depends on the stream: 2 for the sub stream and 1 for the main
            // one.
            if (!In(v.stream, 0, 1) || !In(v.capture, 0, 1) || !In(v.codec, 0, v.stream == 0 ? 2 : 1))
                return kErrRefused;
            // The channel is always stored as 1, so a later read shows 1 whatever the client sent.
            v.channel = 1;
            m_audio[v.stream] = v;
            ++m_streamVersion;
            std::snprintf(text, sizeof(text), "%s stream audio %s, codec %d", v.stream ? "main" : "sub",
                          v.capture ? "on" : "off", v.codec);
            break;
        }
        case QV_CFG_AUDIO_INPUT: {
            QV_AUDIO_INPUT_CFG v;
            Load(data, &v);
            if (v.input != QV_AUDIO_INPUT_MIC && v.input != QV_AUDIO_INPUT_LINE) return kErrRefused;
            m_audioInput = v;
            std::snprintf(text, sizeof(text), "audio input %s",
                          v.input == QV_AUDIO_INPUT_MIC ? "MIC" : "Line In");
            break;
        }
        case QV_CFG_RESOLUTION: {
            QV_RESOLUTION_CFG v;
            Load(data, &v);
            // The order of the tests matters: the resolution must be known to lie in the table
            // before it is used as a shift count. A wrong stream number picks the sub mask for a
            // moment and is then refused.
            int mask = v.stream == 1 ? kMainMask : kSubMask;
            if (!In(v.stream, 0, 1) || !In(v.resolution, 0, QV_RESOLUTION_COUNT - 1) ||
                !(mask & (1 << v.resolution)))
                return kErrRefused;
            m_resolution[v.stream] = v;
            ++m_streamVersion;
            SimResolution s = ResolutionSize(v.resolution);
            std::snprintf(text, sizeof(text), "%s stream resolution %dx%d", v.stream ? "main" : "sub",
                          s.width, s.height);
            break;
        }
        case QV_CFG_POWER_FREQUENCY: {
            QV_POWER_FREQUENCY_CFG v;
            Load(data, &v);
            if (v.frequency != 50 && v.frequency != 60) return kErrRefused;
            m_frequency = v;
            // The mains frequency counts as a stream change, so readers of the version fetch their
            // settings again.
            ++m_streamVersion;
            std::snprintf(text, sizeof(text), "mains frequency %d Hz", v.frequency);
            break;
        }
        case QV_CFG_PTZ_SERIAL: {
            QV_PTZ_SERIAL_CFG v;
            Load(data, &v);
            if (!In(v.protocol, 0, 1) || !In(v.address, 0, 255) || !IsBaud(v.baudRate) ||
                !In(v.dataBits, 5, 8) || !In(v.stopBits, 1, 2) || !In(v.parity, 0, 2))
                return kErrRefused;
            m_ptzSerial = v;
            // The parity picks its letter from "NOE": 0 is N, 1 is O and 2 is E. With 8 data bits
            // and 1 stop bit, parity 0 reads "8N1".
            std::snprintf(text, sizeof(text), "PTZ serial protocol %d address %d %d baud %d%c%d", v.protocol,
                          v.address, v.baudRate, v.dataBits, "NOE"[v.parity], v.stopBits);
            break;
        }
        case QV_CFG_MOTION_AREA: {
            QV_MOTION_AREA_CFG v;
            Load(data, &v);
            // Position and size only have to be non-negative, with no upper limit here. The area
            // number is checked because it becomes an index after subtracting 1.
            if (!In(v.area, 1, 4) || !In(v.enabled, 0, 1) || !In(v.sensitivity, 0, 100) || v.x < 0 ||
                v.y < 0 || v.width < 0 || v.height < 0)
                return kErrRefused;
            v.channel = 1;
            m_motion[v.area - 1] = v;
            std::snprintf(text, sizeof(text), "motion area %d %s, sensitivity %d, (%d,%d) %dx%d", v.area,
                          v.enabled ? "enabled" : "disabled", v.sensitivity, v.x, v.y, v.width, v.height);
            break;
        }
        case QV_CFG_SYSTEM_TIME: {
            QV_SYSTEM_TIME_CFG v;
            Load(data, &v);
            struct tm t {};
            int n = 0;
            // Writes take the dotted form, while reads return bare digits. %n stores how many
            // characters were used and does not add to the 6 results. Four digits for the year and
            // five groups of a dot and two digits make 19, so a one-digit month with the rest in
            // full gives 18 and is refused.
            if (!Terminated(v.text, sizeof(v.text)) ||
                std::sscanf(v.text, "%4d.%2d.%2d.%2d.%2d.%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday,
                            &t.tm_hour, &t.tm_min, &t.tm_sec, &n) != 6 ||
                n != 19 || !In(t.tm_year, 1970, 2099) || !In(t.tm_mon, 1, 12) || !In(t.tm_mday, 1, 31) ||
                !In(t.tm_hour, 0, 23) || !In(t.tm_min, 0, 59) || !In(t.tm_sec, 0, 59))
                return kErrRefused;
            t.tm_year -= 1900;
            t.tm_mon -= 1;
            // A negative value lets mktime work out for itself whether daylight saving time
            // applies to that local time.
            t.tm_isdst = -1;
            // Only the difference from the host's clock is kept: setting the camera one hour ahead
            // stores 3600. The host's own time is not touched.
            m_clockOffset = static_cast<int64_t>(mktime(&t)) - static_cast<int64_t>(Now());
            std::snprintf(text, sizeof(text), "system time set to %s", v.text);
            break;
        }
        case QV_CMD_REBOOT:
            // Changes no record: the caller learns of the reboot only from the text and kOk.
            std::snprintf(text, sizeof(text), "reboot");
            break;
        case QV_CMD_RESTORE_DEFAULTS: {
            // RestoreDefaults would lock m_lock a second time in this thread, so the variant that
            // expects it held is called.
            ResetLocked();
            std::snprintf(text, sizeof(text), "restored factory defaults");
            break;
        }
        case QV_CFG_NETWORK: {
            QV_NETWORK_CFG v;
            Load(data, &v);
            // Address, mask and gateway must be valid. The first DNS field only needs a
            // terminator, since an empty one means no change, and the second is checked where it
            // is used.
            if (!IsAddress(v.ip, sizeof(v.ip)) || !IsAddress(v.mask, sizeof(v.mask)) ||
                !IsAddress(v.gateway, sizeof(v.gateway)) || !Terminated(v.dns1, sizeof(v.dns1)) ||
                !In(v.ipMode, 0, 1) || !In(v.dnsMode, 0, 1) || !In(v.httpPort, 1, 65535))
                return kErrRefused;
            // Starts from the values NextNetwork gives, so whatever the record leaves out, such as
            // a DNS server that is not an address, keeps its value from there.
            SimNetworkChange next = NextNetwork(*camera);
            next.ip = v.ip;
            next.mask = v.mask;
            next.gateway = v.gateway;
            if (IsAddress(v.dns1, sizeof(v.dns1))) next.dns = v.dns1;
            if (IsAddress(v.dns2, sizeof(v.dns2))) next.dns2 = v.dns2;
            next.dhcp = v.ipMode == 1;
            next.httpPort = v.httpPort;
            TakeNetwork(*camera, next, std::chrono::steady_clock::now());
            // Written after TakeNetwork, because the last part of the text depends on whether the
            // camera then holds a pending networkChange.
            std::snprintf(text, sizeof(text), "network %s/%s gateway %s dns %s http %d%s%s", v.ip, v.mask,
                          v.gateway, next.dns.c_str(), v.httpPort, v.ipMode ? " (DHCP)" : "",
                          camera->networkChange ? ", taken at the restart" : "");
            break;
        }
        case QV_CFG_ALARM_INPUT: {
            QV_ALARM_INPUT_CFG v;
            Load(data, &v);
            if (!In(v.enabled, 0, 1) || !In(v.contactMode, 0, 1)) return kErrRefused;
            m_alarmInput = v;
            std::snprintf(text, sizeof(text), "alarm input %s, normally %s",
                          v.enabled ? "enabled" : "disabled", v.contactMode ? "open" : "closed");
            break;
        }
        default:
            return kErrRefused;
    }
    // Only accepted commands get here, so after a refusal *change still holds what the caller put
    // in it. The pointer may be null.
    if (change) *change = text;
    return kOk;
}
