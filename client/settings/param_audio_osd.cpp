/*
 * Turns list positions on the audio and OSD pages into camera record values and back; the two
 * record builders answer unusable input with nullopt.
 */
#include "client/settings/param_audio_osd.h"

#include <cstring>

std::vector<std::string> AudioCodecList(bool subStream) {
    std::vector<std::string> list{"G711", "G726"};
    if (subStream) list.push_back("AMR");
    return list;
}

int AudioCodecSelection(int codec, bool subStream) {
    if (codec == 1) return 1;
    if (codec == 2) return subStream ? 2 : -1;
    return 0;
}

std::optional<QV_AUDIO_ENCODE_CFG> BuildAudioRecord(bool subStream, bool captureOn, int codecIndex) {
    // The upper limit is the last position of AudioCodecList: 2 (AMR) on the sub stream, 1 (G726)
    // on the main stream.
    if (codecIndex < 0 || codecIndex > (subStream ? 2 : 1)) return std::nullopt;
    return QV_AUDIO_ENCODE_CFG{1, subStream ? 0 : 1, captureOn ? 1 : 0, codecIndex};
}

int AudioInputValue(int listIndex) {
    return listIndex == 1 ? QV_AUDIO_INPUT_LINE : QV_AUDIO_INPUT_MIC;
}

int AudioInputIndex(int value) {
    return value == QV_AUDIO_INPUT_LINE ? 1 : 0;
}

std::optional<QV_OSD_CFG> OsdWithName(const QV_OSD_CFG& stored, const std::string& name) {
    // A zero byte inside the name would end it early for whoever reads the field.
    if (name.size() > sizeof stored.name - 1 || name.find('\0') != std::string::npos) return std::nullopt;
    QV_OSD_CFG r = stored;
    std::memcpy(r.name, name.c_str(), name.size() + 1);
    return r;
}
