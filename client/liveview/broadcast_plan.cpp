/*
 * Turns the ticked rows into a start plan: the first usable row sets the codec and the others must
 * match it.
 */
#include "broadcast_plan.h"

namespace liveview {

BroadcastPlan planBroadcast(const std::vector<BroadcastRow>& rows, int talkKey) {
    BroadcastPlan plan;
    if (talkKey != -1) {
        plan.refusal = L"Please stop the intercom!";
        return plan;
    }
    for (const auto& row : rows) {
        if (!row.ticked || !row.connected) continue;
        if (plan.keys.empty()) {
            plan.codec = row.codec;
        } else if (row.codec != plan.codec) {
            // Keys gathered so far are dropped too: codecs 0, 0, 1 refuse the whole broadcast at
            // the third row.
            return {L"Audio format is inconsistent, not broadcast!", -1, {}};
        }
        plan.keys.push_back(row.key);
    }
    if (plan.keys.empty()) plan.refusal = L"Please choose channels!";
    return plan;
}

const wchar_t* AudioColumnText(const BroadcastRow& row) {
    if (!row.connected) return L"Disconnect";
    return row.codec == 0 ? L"G711" : row.codec == 1 ? L"G726" : L"";
}

}  // namespace liveview
