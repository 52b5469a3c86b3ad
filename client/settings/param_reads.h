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
