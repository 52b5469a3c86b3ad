#pragma once
// The pages' reads as worker jobs: each takes the login handle and returns what the page shows.
#include <string>
#include <vector>

#include "client/settings/param_sdk.h"

struct ColourRead {
    QV_SUPPORT_ATTR attr{};
    QV_IMAGE_CFG image{};
    QV_FLIP_CFG flip{};
    QV_INFRARED_CFG infrared{};
};
// Failed reads leave zeros, as the page shows them.
ColourRead ReadColour(IQvSdk& sdk, QV_HANDLE h);

struct VideoRead {
    QV_SUPPORT_ATTR attr{};
    QV_VIDEO_ENCODE_CFG encode[2]{};   // [0] main, [1] sub
    QV_RESOLUTION_CFG resolution[2]{};
    int frequency = 50;
};
VideoRead ReadVideo(IQvSdk& sdk, QV_HANDLE h);

struct AudioRead {
    QV_AUDIO_ENCODE_CFG encode[2]{{1, 1, 0, 0}, {1, 0, 0, 0}};
    int input = QV_AUDIO_INPUT_MIC;
    std::vector<std::string> messages;  // failure texts, in order
};
AudioRead ReadAudio(IQvSdk& sdk, QV_HANDLE h);

// A page's one-block read: the record as the camera sent it (zero when refused) and whether it came.
template <class T>
struct BlockRead {
    T record{};
    bool ok = false;
};
template <class T>
BlockRead<T> ReadBlock(IQvSdk& sdk, QV_HANDLE h, int command) {
    BlockRead<T> r;
    r.ok = sdk.GetConfig(h, command, &r.record, sizeof r.record) == 0;
    if (!r.ok) r.record = T{};
    return r;
}

// The four motion areas, each read with its selector (channel 1, area n). `ok` is false when the
// fourth read failed: the page then neither draws nor registers its callback.
struct MotionRead {
    QV_MOTION_AREA_CFG areas[4]{};
    bool ok = false;
};
MotionRead ReadMotion(IQvSdk& sdk, QV_HANDLE h);
