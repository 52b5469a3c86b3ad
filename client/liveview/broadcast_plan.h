// Which ticked channels a voice broadcast starts on, and with what audio codec: every connected
// ticked channel, all with the same codec, or a refusal.
#pragma once

#include <vector>

namespace liveview {

struct BroadcastRow {
    int key = -1;
    bool ticked = false;
    bool connected = false;  // main connection open and state 2
    int codec = -1;          // main stream audio codec: 0 G711, 1 G726
};

struct BroadcastPlan {
    const wchar_t* refusal = nullptr;  // UI text, nullptr when the broadcast may start
    int codec = -1;
    std::vector<int> keys;  // in list order
};

// talkKey: the single-channel talk running (-1 none).
BroadcastPlan planBroadcast(const std::vector<BroadcastRow>& rows, int talkKey);

// Column 2 of a row: "G711", "G726", "" or "Disconnect".
const wchar_t* AudioColumnText(const BroadcastRow& row);

}  // namespace liveview
