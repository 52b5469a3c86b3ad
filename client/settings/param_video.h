#pragma once
// The video page's decisions: offered resolutions, the value checks and the records it writes.
#include <optional>
#include <string>
#include <vector>

#include "client/settings/param_text.h"
#include "sdk/devproto/config_blocks.h"

const char* ResolutionName(int index);  // "" outside the table

struct ResolutionEntry {
    std::string name;
    int index;
};
// The resolutions whose bit is set in `mask`, in index order.
std::vector<ResolutionEntry> ResolutionList(int mask);
// Position of `stored` in the list, -1 when absent.
int ResolutionSelection(const std::vector<ResolutionEntry>& list, int stored);

// The three translated parts of the range messages.
struct VideoMessages {
    std::string bitRate = "Bit Rate out of range";
    std::string iFrame = "I Frame Spaced out of range";
    std::string reset = "Please Reset!";
};
// The fields as typed. Returns the message to show, or "" when the values pass. A field that is empty
// or not digits is refused with its range message.
std::string CheckVideoValues(const std::string& resolutionName, const std::string& bitRateText,
                             const std::string& iFrameText, const VideoMessages& m = {});

// The encode record of Config; nullopt (message "Please select frame rate and quality!") when the
// frame-rate or quality list has no selection. Takes values already checked.
std::optional<QV_VIDEO_ENCODE_CFG> BuildVideoRecord(bool subStream, int bitRate, int frameRateIndex,
                                                    int iFrameInterval, bool cbr, int qualityIndex);
QV_VIDEO_ENCODE_CFG DefaultVideoRecord(bool subStream);
// The log line's about text: "[Main Stream] Bit Rate:1536 Frame Rate:25 ...".
std::string VideoLogAbout(const QV_VIDEO_ENCODE_CFG& r, const TranslateFn& tr);
