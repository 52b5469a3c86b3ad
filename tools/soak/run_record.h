#pragma once
// What the soak driver wrote down while the suite ran: the faults it caused (events), camsim's logs and
// the resource samples of each program.
#include <map>
#include <string>
#include <vector>

// One line of the events file: "<epoch seconds> <kind> <camera port or 0> [<seconds>]".
// Kinds: start, warm, drop, stall, kill, restart, full, dark (every camera silent for <seconds>), end.
struct RunEvent {
    double at = 0;
    std::string kind;
    int port = 0;
    double seconds = 0;
};

// One line of a camsim log that concerns a camera's connections.
struct CamsimLine {
    double at = 0;  // epoch seconds (the log has the time of day only)
    int port = 0;
    enum Kind { kLogin, kDisconnected, kMainStarted, kAlarm, kDropping } kind = kLogin;
};

// One resource sample: "<epoch> <label> <program> <rss kB> <fds> <threads> <cpu ticks>".
struct ResourceSample {
    double at = 0;
    std::string label;  // warm, tick (every few minutes) or end
    std::string program;
    long rssKb = 0, fds = 0, threads = 0, cpuTicks = 0;
};

std::vector<RunEvent> ReadEvents(const std::string& path);
// dayStart: the epoch of 00:00:00 (UTC, the soak's time zone) of the day the run started.
std::vector<CamsimLine> ReadCamsimLog(const std::string& path, double dayStart);
std::vector<ResourceSample> ReadSamples(const std::string& path);
