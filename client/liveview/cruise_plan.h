// The cruises of a channel: four preset indexes (CRUISE01..04); starting cruise n calls its preset.
// What the cruise set dialog selects from a tree click, and which channels a copy writes.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "client/liveview/channel_key.h"

namespace liveview {

// Channel key selected by a click on a tree item (item data, and the parent item's data); -1 for any
// item that is not a channel.
int CruiseSelection(int itemData, int parentData);

// Channels a Copy writes to: the one channel of the combo (its key, -1 for "Copy to all"), unless it
// is the source or out of range; or every loaded channel except the source.
std::vector<ChannelRef> CruiseCopyTargets(int sourceKey, int comboKey,
                                          const std::function<bool(int device, int channel)>& loaded);

}  // namespace liveview
