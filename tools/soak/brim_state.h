#pragma once
// The recording drive at a brim (another program took all its free space for a moment), measured by the
// soak driver while everything runs: once while the drive is still full, which tells the files the brim
// left unfinished (cut) from those closed whole, and again some time after the space came back, when
// each is to be finished again (or still being written, when the brim did not end it) and no AVI journal
// may be left beside a file nobody writes.
#include <cstdint>
#include <string>
#include <vector>

struct BrimFile {
    enum State { kWhole, kUnfinished, kRecording, kGone } state = kWhole;
    double heldMtime = 0;  // its last write while the drive was full (listed as the space was given back)
    uint64_t heldSize = 0;
    std::string path;      // local
};

struct BrimState {
    bool measured = false;
    double at = 0;  // epoch seconds of the measurement
    std::vector<BrimFile> files;
    std::vector<std::string> journals;  // AVI journals beside files nobody writes
};

// A file written this recently is being recorded.
inline constexpr double kStillWrittenSec = 5;

// Whether a recording file is finished: an AVI's movi size set and its idx1 there, without its journal
// beside it; a ".264" file's index trailer in place.
bool RecordingFinished(const std::string& path);
// What a file listed at the brim is `now` (epoch seconds). While the drive is full (`held`) nothing is
// being written: a file is whole or unfinished.
BrimFile::State BrimFileState(const std::string& path, double now, bool held);

// The two measures: while the drive is full, and after the space came back.
enum class BrimStage { kHeld, kAfter };
// Measures the files the driver listed in <run>/brim.txt ("<mtime> <size> <path>" each) and the journals
// under <drive>/MediaRecord now, into <run>/brim-held.txt or <run>/brim-state.txt; 0 on success.
int MeasureBrim(const std::string& runFolder, const std::string& drive, BrimStage stage);
// What MeasureBrim wrote for `stage`; not measured when there is no such file.
BrimState ReadBrimState(const std::string& runFolder, BrimStage stage);
