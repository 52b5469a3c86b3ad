#pragma once
// File mode's search: the recordings of one channel and day on every mapped drive whose start time of
// day lies in [start, end).
#include <ctime>
#include <string>
#include <vector>

struct FoundRecordFile {
    std::string storedPath;  // "X:\MediaRecord\..."
    std::string name;
};

// `key`: the channel key (slot x 128 + channel; -1 searches channel number 0 and normally finds
// nothing); `day`: any moment of the local day; `start`, `end`: "hh_mm_ss"; `kindEntry`: 0 all, 1 manual,
// 2 alarm, 3 plan. Sorted by name.
std::vector<FoundRecordFile> fileModeSearch(const std::string& host, int port, int key, time_t day,
                                            const std::string& start, const std::string& end, int kindEntry);
