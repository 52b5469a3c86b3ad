#pragma once
// File mode's search: the recordings of one channel and day on every mapped drive whose start time of
// day lies in [start, end). Each drive's folder is listed on that drive's own thread, so a drive whose
// disk does not answer holds only its own part of the search.
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

struct FoundRecordFile {
    std::string storedPath;  // "X:\MediaRecord\..."
    std::string name;
};

// `key`: the channel key (slot x 128 + channel; -1 searches channel number 0 and normally finds
// nothing); `day`: any moment of the local day; `start`, `end`: "hh_mm_ss"; `kindEntry`: 0 all, 1 manual,
// 2 alarm, 3 plan.
struct FileModeQuery {
    std::string host;
    int port = 0;
    int key = -1;
    time_t day = 0;
    std::string start, end;
    int kindEntry = 0;
};

struct FileModeResult {
    std::vector<FoundRecordFile> files;  // sorted by name
    std::vector<char> silent;            // the drives that did not answer in time
};

// Runs a job on a drive's thread; false when refused (the drive does not answer). The job owns what it
// uses.
using FileModeDriveRunner = std::function<bool(char letter, std::function<void()> job)>;

// One drive's files of the query, listed on the calling thread.
std::vector<FoundRecordFile> ListDriveRecordFiles(char letter, const FileModeQuery& query);

// Lists every mapped drive on its own thread through `run` and waits for them at most `bound` in all:
// what the drives that answered found, and which did not. Call it off the window thread.
FileModeResult fileModeSearch(const FileModeQuery& query, const FileModeDriveRunner& run,
                              std::chrono::milliseconds bound);
