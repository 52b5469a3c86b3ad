/*
 * Decides what the video page offers and accepts, and converts between list positions and stored
 * encode values. A resolution mask becomes a list whose entries keep their table index, which
 * ResolutionSelection compares with the stored one. On saving, the typed numbers have to pass
 * CheckVideoValues before BuildVideoRecord takes them, as the latter checks only the list
 * selections.
 */
#include "client/settings/param_video.h"

#include <cstdio>
#include <cstring>

#include "client/settings/param_text.h"

namespace {
const char* const kNames[QV_RESOLUTION_COUNT] = {"VGA", "QVGA", "QQVGA", "D1",    "CIF",
                                                 "QCIF", "720P", "Q720", "QQ720", "UXQA"};
struct BitRange {
    const char* names[2];
    int low, high;
    const char* text;
};
const BitRange kRanges[] = {
    {{"720P", nullptr}, 1024, 6144, "(1024-6144 kbps), "},
    {{"D1", "VGA"}, 32, 2048, "(32-2048 kbps), "},
    {{"CIF", "QVGA"}, 32, 512, "(32-512 kbps), "},
    {{"QCIF", "QQVGA"}, 32, 256, "(32-256 kbps), "},
};
}  // namespace

const char* ResolutionName(int index) {
    return index >= 0 && index < QV_RESOLUTION_COUNT ? kNames[index] : "";
}

std::vector<ResolutionEntry> ResolutionList(int mask) {
    std::vector<ResolutionEntry> list;
    // Bit i stands for kNames[i]: a mask of 9 has bits 0 and 3 set and gives VGA and D1, so a
    // stored 3 is found at position 1.
    for (int i = 0; i < QV_RESOLUTION_COUNT; ++i)
        if (static_cast<unsigned>(mask) & (1u << i)) list.push_back({kNames[i], i});
    return list;
}

int ResolutionSelection(const std::vector<ResolutionEntry>& list, int stored) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].index == stored) return static_cast<int>(i);
    return -1;
}

std::string CheckVideoValues(const std::string& resolutionName, const std::string& bitRateText,
                             const std::string& iFrameText, const VideoMessages& m) {
    const BitRange* range = nullptr;
    // A name without a row, such as UXQA or Q720, leaves range null: its bit rate then only has to
    // be a number ParseDigits takes.
    for (const auto& r : kRanges)
        for (const char* n : r.names)
            if (n && resolutionName == n) range = &r;
    int bitRate = 0;
    const bool bitRateNumber = ParseDigits(bitRateText, &bitRate);
    if (!bitRateNumber || (range && (bitRate < range->low || bitRate > range->high)))
        return m.bitRate + (range ? range->text : "") + m.reset;
    int iFrame = 0;
    // ParseDigits takes no minus sign, so zero is the only value below 1 left to refuse.
    if (!ParseDigits(iFrameText, &iFrame) || iFrame == 0 || iFrame > 150)
        return m.iFrame + "(1-150), " + m.reset;
    return {};
}

std::optional<QV_VIDEO_ENCODE_CFG> BuildVideoRecord(bool subStream, int bitRate, int frameRateIndex,
                                                    int iFrameInterval, bool cbr, int qualityIndex) {
    if (frameRateIndex < 0 || qualityIndex < 0) return std::nullopt;
    // List positions count from 0 and the record from 1: position 24 is stored as frame rate 25.
    return QV_VIDEO_ENCODE_CFG{1, subStream ? 0 : 1, bitRate, frameRateIndex + 1, iFrameInterval,
                               cbr ? 1 : 0, qualityIndex + 1};
}

QV_VIDEO_ENCODE_CFG DefaultVideoRecord(bool subStream) {
    if (subStream) return {1, 0, 384, 25, 50, 0, 4};
    return {1, 1, 1536, 25, 25, 0, 1};
}

std::string VideoLogAbout(const QV_VIDEO_ENCODE_CFG& r, const TranslateFn& tr) {
    char text[512];
    std::snprintf(text, sizeof text, "[%s] %s%d %s%d %s%d %s%s %s%d",
                  tr(r.stream == 0 ? "Sub Stream" : "Main Stream").c_str(), tr("Bit Rate:").c_str(),
                  r.bitRate, tr("Frame Rate:").c_str(), r.frameRate, tr("I Frame Spaced:").c_str(),
                  r.iFrameInterval, tr("Rate Control:").c_str(),
                  tr(r.rateControl == 1 ? "CBR" : "VBR").c_str(), tr("Rate Quality:").c_str(), r.quality);
    return text;
}
