/*
 * Runs each page's series of camera requests and packs the answers into one plain value, touching
 * no page state. Where a record holds a selector, such as the stream or the motion area, it is set
 * before the request.
 */
#include "client/settings/param_reads.h"

namespace {
template <class T>
int Get(IQvSdk& sdk, QV_HANDLE h, int command, T* record) {
    return sdk.GetConfig(h, command, record, sizeof *record);
}
}  // namespace

ColourRead ReadColour(IQvSdk& sdk, QV_HANDLE h) {
    ColourRead r;
    sdk.GetSupportAttr(h, &r.attr);
    Get(sdk, h, QV_CFG_IMAGE, &r.image);
    Get(sdk, h, QV_CFG_FLIP, &r.flip);
    Get(sdk, h, QV_CFG_INFRARED, &r.infrared);
    return r;
}

VideoRead ReadVideo(IQvSdk& sdk, QV_HANDLE h) {
    VideoRead r;
    r.encode[0].stream = 1;
    r.resolution[0].stream = 1;
    sdk.GetSupportAttr(h, &r.attr);
    for (auto& e : r.encode) Get(sdk, h, QV_CFG_VIDEO_ENCODE, &e);
    for (auto& res : r.resolution) Get(sdk, h, QV_CFG_RESOLUTION, &res);
    // Preset to 50, so a request that fails without writing leaves the default.
    QV_POWER_FREQUENCY_CFG f{50};
    Get(sdk, h, QV_CFG_POWER_FREQUENCY, &f);
    r.frequency = f.frequency;
    return r;
}

AudioRead ReadAudio(IQvSdk& sdk, QV_HANDLE h) {
    AudioRead r;
    for (auto& e : r.encode) {
        // A failed call may have changed the record, so the starting values are kept and put back.
        // If both streams fail, the same text is added twice.
        const QV_AUDIO_ENCODE_CFG initial = e;
        if (Get(sdk, h, QV_CFG_AUDIO_ENCODE, &e) != 0) {
            e = initial;
            r.messages.push_back("Read audio settings failed!");
        }
    }
    QV_AUDIO_INPUT_CFG in{QV_AUDIO_INPUT_MIC};
    if (Get(sdk, h, QV_CFG_AUDIO_INPUT, &in) != 0) {
        in.input = QV_AUDIO_INPUT_MIC;
        r.messages.push_back("Read audio input settings failed!");
    }
    r.input = in.input;
    return r;
}

MotionRead ReadMotion(IQvSdk& sdk, QV_HANDLE h) {
    MotionRead r;
    int rc = 0;
    for (int n = 0; n < 4; ++n) {
        r.areas[n].channel = 1;
        // Areas are numbered from 1: areas[0] asks for area 1 and areas[3] for area 4.
        r.areas[n].area = n + 1;
        rc = Get(sdk, h, QV_CFG_MOTION_AREA, &r.areas[n]);
    }
    r.ok = rc == 0;
    return r;
}
