/*
 * Matches run events against a time window, the first fit in list order winning, and turns an
 * event into the seconds of missing frames it can account for.
 */
#include "tools/soak/fault_cause.h"

#include <algorithm>
#include <string>

#include "tools/soak/file_length.h"

namespace {

bool EndsConnections(const std::string& kind) {
    return kind == "drop" || kind == "stall" || kind == "kill" || kind == "restart" || kind == "dark" ||
           kind == "end";
}

}  // namespace

const RunEvent* CauseAt(const std::vector<RunEvent>& events, Effect effect, int port, double from, double to,
                        double grace) {
    for (const RunEvent& e : events) {
        const bool endsFiles = e.kind == "brim" || e.kind == "rate";
        if (!EndsConnections(e.kind) && !(effect == Effect::kRecording && endsFiles)) continue;
        if (e.port != 0 && e.port != port) continue;
        // An event at 100 lasting 10 s, with a grace of 5 s, explains windows that end at 99 or
        // later and begin at 115 or earlier.
        if (e.at - 1 <= to && from <= e.at + e.seconds + grace) return &e;
    }
    return nullptr;
}

double OutageAfter(const std::vector<CamsimLine>& camsim, int port, const RunEvent& e) {
    if (e.kind == "brim") return e.seconds + kKeyFrameSpacingSec;
    if (e.kind == "rate") return 0;
    // camsim's log gives whole seconds: a stream started in the second the outage ended counts.
    for (const CamsimLine& l : camsim)
        if (l.port == port && l.kind == CamsimLine::kMainStarted && l.at + 1 > e.at + e.seconds)
            return std::max(0.0, l.at - e.at);
    return 1e9;
}

// An outage of 10 s allows 10 + 5 + 2 + 0.5 = 17.5 s.
double CausedGapLimitSec(double outageSec) {
    return outageSec + LateSplitLimitSec() + kKeyFrameSpacingSec + 0.5;
}
