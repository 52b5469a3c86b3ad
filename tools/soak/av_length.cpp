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

// The typical pace of the frames that begin in [from, to): the median of their intervals, which a
// single late frame or a burst after it does not move. 0 where too few frames tell.
double StretchRate(const std::vector<uint64_t>& t, size_t from, size_t to) {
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
    if (r.sound) {
        r.audioSec = static_cast<double>(f.audioBytes) / f.audioByteRate;
        r.difference = std::fabs(r.videoSec - r.audioSec);
    }
    const std::vector<uint64_t>& t = f.captureUs;
    auto deviation = [&](double rate) { return std::fabs(rate - f.headerRate) / f.headerRate; };
    std::string where;
    if (t.size() >= 2 && t.back() > t.front()) {
        r.measuredRate = static_cast<double>(t.size() - 1) * 1e6 / static_cast<double>(t.back() - t.front());
        r.rateDeviation = deviation(r.measuredRate);
        where = "over the whole file at " + Fixed(r.measuredRate, 2) + " fps";
        for (size_t from = 0; from < t.size();) {
            size_t to = from;
            while (to < t.size() && t[to] < t[from] + kRateStretchSec * 1e6) ++to;
            const double rate = StretchRate(t, from, to);
            if (rate > 0 && deviation(rate) > r.rateDeviation) {
                r.rateDeviation = deviation(rate);
                where = "from " + Fixed((t[from] - t.front()) / 1e6, 0) + " s into it at " + Fixed(rate, 2) + " fps";
            }
            from = to;
        }
    }
    if (r.difference > kAvLengthToleranceSec)
        r.fault = "pictures " + Fixed(r.videoSec, 2) + " s (" + std::to_string(f.videoFrames) + " at " +
                  Fixed(f.headerRate, 2) + " fps), sound " + Fixed(r.audioSec, 2) + " s";
    if (r.rateDeviation > kFrameRateTolerance)
        r.fault += (r.fault.empty() ? "" : "; ") + std::string("frames came ") + where + ", the header says " +
                   Fixed(f.headerRate, 2) + " fps";
    return r;
}
