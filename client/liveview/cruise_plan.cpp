/*
 * Works out selections and copy targets from integer keys alone; the device table is reached only
 * through the loaded callback, so the rules need no widgets.
 */
#include "client/liveview/cruise_plan.h"

#include "client/liveview/live_tree.h"

namespace liveview {

int CruiseSelection(int itemData, int parentData) {
    if (itemData < kChannelData || parentData < kDeviceData) return -1;
    // The remainder by 1000 drops the level's base: remainders 7 for the parent and 2 for the item
    // give slot 7, channel 2.
    const int device = parentData % 1000, channel = itemData % 1000;
    return ValidRef(device, channel) ? EncodeChannelKey(device, channel) : -1;
}

std::vector<ChannelRef> CruiseCopyTargets(int sourceKey, int comboKey,
                                          const std::function<bool(int, int)>& loaded) {
    std::vector<ChannelRef> out;
    const auto source = DecodeChannelKey(sourceKey);
    if (!source) return out;
    if (comboKey != -1) {
        const auto target = DecodeChannelKey(comboKey);
        if (target && comboKey != sourceKey) out.push_back(*target);
        return out;
    }
    for (int d = 0; d < 128; ++d)
        for (int c = 0; c < 128; ++c)
            if (!(d == source->device && c == source->channel) && loaded(d, c)) out.push_back({d, c});
    return out;
}

}  // namespace liveview
