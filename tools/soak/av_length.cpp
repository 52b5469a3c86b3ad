#include "tools/soak/av_length.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string Fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// The pace of the frames that begin in [from, to): the median of their intervals. camsim takes pictures on
// its frame clock, so this is its frame rate, which a late picture, a burst after it or the pictures an
// encoder behind dropped do not move. 0 where too few frames tell.
double PaceRate(const std::vector<uint64_t>& t, size_t from, size_t to) {
    std::vector<uint64_t> intervals;
    for (size_t i = from; i < to && i + 1 < t.size(); ++i)
        if (t[i + 1] > t[i]) intervals.push_back(t[i + 1] - t[i]);
    if (intervals.size() < 20) return 0;
    std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
    return 1e6 / static_cast<double>(intervals[intervals.size() / 2]);
}

}  // namespace

AvLength JudgeAvLength(const AvFacts& f) {
    AvLength r;
    if (f.headerRate <= 0) {
        r.fault = "no video frame rate in its header";
        return r;
    }
    r.videoSec = f.videoFrames / f.headerRate;
    r.sound = f.audioByteRate > 0;
    if (!r.sound && f.audioBytes > 0) {
        r.fault = "sound without a byte rate in its header";
        return r;
    }
    if (r.sound) r.audioSec = static_cast<double>(f.audioBytes) / f.audioByteRate;
    const std::vector<uint64_t>& t = f.captureUs;
    auto add = [&r](const std::string& what) { r.fault += (r.fault.empty() ? "" : "; ") + what; };
    const std::string pictures =
        "pictures " + Fixed(r.videoSec, 2) + " s (" + std::to_string(f.videoFrames) + " at " + Fixed(f.headerRate, 2) + " fps)";
    if (t.size() < 2 || t.back() <= t.front()) {
        // Without camsim's account, the file's pictures and sound can only be held against each other.
        if (r.sound) r.difference = std::fabs(r.videoSec - r.audioSec);
        if (r.difference > kAvLengthToleranceSec) add(pictures + ", sound " + Fixed(r.audioSec, 2) + " s");
        return r;
    }
    const double spanSec = static_cast<double>(t.back() - t.front()) / 1e6;
    r.paceRate = PaceRate(t, 0, t.size());
    r.measuredRate = static_cast<double>(t.size() - 1) / spanSec;
    // The last picture stands for one interval of the frame clock, as the first one's does before it.
    r.sentSec = spanSec + (r.paceRate > 0 ? 1 / r.paceRate : spanSec / static_cast<double>(t.size() - 1));
    const std::string sent = "camsim sent them over " + Fixed(r.sentSec, 2) + " s";
    // The sound: camsim sent as much as its clock ran while it sent the pictures.
    if (r.sound) {
        const double excess = r.audioSec - r.sentSec;
        const double lack = excess < 0 || !f.cut ? std::fabs(excess) : std::max(0.0, excess - kCutSoundLeadSec);
        r.difference = lack;
        if (lack > kAvLengthToleranceSec)
            add("sound " + Fixed(r.audioSec, 2) + " s where " + sent + " with their sound");
    }
    // The pictures: the header's rate gives them the time they took, up to its rounding to whole frames.
    const double pictureMiss = std::fabs(r.videoSec - r.sentSec);
    r.difference = std::max(r.difference, pictureMiss);
    const bool rounded = std::fabs(f.headerRate - r.measuredRate) <= kHeaderRateRounding;
    auto deviation = [&](double rate, double from) { return std::fabs(rate - from) / from; };
    r.rateDeviation = deviation(r.measuredRate, f.headerRate);
    // At a few frames per second the rounding alone misses by more than the tolerance's share.
    if (!rounded && (pictureMiss > kAvLengthToleranceSec || r.rateDeviation > kFrameRateTolerance))
        add(pictures + " where " + sent + " at " + Fixed(r.measuredRate, 2) + " fps");
    // One frame clock over the whole file: a stretch paced otherwise went on at another rate.
    if (r.paceRate > 0) {
        double worst = 0;
        std::string where;
        for (size_t from = 0; from < t.size();) {
            size_t to = from;
            while (to < t.size() && t[to] < t[from] + kRateStretchSec * 1e6) ++to;
            const double rate = PaceRate(t, from, to);
            if (rate > 0 && deviation(rate, r.paceRate) > worst) {
                worst = deviation(rate, r.paceRate);
                where = "from " + Fixed((t[from] - t.front()) / 1e6, 0) + " s into it at " + Fixed(rate, 2) + " fps";
            }
            from = to;
        }
        r.rateDeviation = std::max(r.rateDeviation, worst);
        if (worst > kFrameRateTolerance)
            add("frames came " + where + ", the file's pace " + Fixed(r.paceRate, 2) + " fps, its header " +
                Fixed(f.headerRate, 2) + " fps");
    }
    return r;
}
