#pragma once
// Finishing a recording that was never closed whole: cut by a crash, or left unfinished by a write or a
// close that failed (a full drive). The file's frames are walked to find how far they really go, and the
// file is finished as the writer's close would have finished them. The start's recovery and the running
// client's finisher of cut files share it.
#include <cstdint>
#include <ctime>
#include <string>

// What a walk of a recording found.
struct RecordingWalk {
    bool playable = false;    // at least one video frame
    bool empty = false;       // no frame reached the disk: at most the header and part of a first frame
    uint32_t durationMs = 0;  // first to last video frame, by their stamps (the index's duration)
    // The frames' length as a row counts it (record_length.h): their steps, and the frame interval
    // that the last picture's own time adds.
    uint64_t lengthMs = 0;
    int frameIntervalMs = 40;
    bool failed = false;  // finishing the file failed: it is to be tried again
};

// One recording after RepairRecordingAt.
struct RepairedRecording {
    bool opened = false;  // the file was found and opened (else nothing was done; errno says why)
    RecordingWalk walk;
    uint64_t size = 0;     // bytes, after the repair
    time_t lastWrite = 0;  // when its bytes last changed before the repair
};

// The recording `name` in the folder open as `folder` (stored: its stored path, for messages). A ".264"
// or ".avi" file whose tail is what a cut leaves (nothing, part of a frame or chunk, an index being
// written, zeros) is finished; a finished file is left as it is. An AVI file's journal, when it has one,
// gives what the close takes from the writer's memory and is removed once the file is finished.
// onlyJournaled: an AVI file without its journal is not opened (its close finished it). Each finish is
// said on standard error; one that failed only when sayFailure (a finisher that tries again says it once).
RepairedRecording RepairRecordingAt(int folder, const std::string& name, const std::string& stored, bool avi,
                                    bool onlyJournaled, bool sayFailure = true);
