#pragma once
// Which fault the soak driver caused explains what a channel shows at a time, and how long the outage
// behind it lasted.
#include <vector>

#include "tools/soak/run_record.h"

// What is to be explained: a connection that ended (or a failure row), or a recording's files (a file
// that ends early, frames missing between files or inside one). A drive full for a moment or a new frame
// rate ends a file but no connection.
enum class Effect { kConnection, kRecording };

// The first event that explains `effect` on camera `port` between `from` and `to` (epoch seconds): a fault
// of that camera or of every camera (port 0) that began at most a second after `to` and was over no more
// than `grace` seconds before `from`. Null when none.
const RunEvent* CauseAt(const std::vector<RunEvent>& events, Effect effect, int port, double from, double to,
                        double grace);

// How long after the event the camera's frames could not reach a file: until camsim started its main
// stream again after an outage of the camera or the client; while the drive was full and then up to the
// next key frame for a brim; nothing for a new frame rate (its stream goes on from a key frame at once).
// A very large number when the camera never came back.
double OutageAfter(const std::vector<CamsimLine>& camsim, int port, const RunEvent& e);

// The longest a gap between files that a fault caused may last after its outage: recording resumes at the
// scheduler's next tick, which a loaded machine delays as it delays a split, in a file that opens at the
// camera's next key frame; camsim's log times the outage in whole seconds.
double CausedGapLimitSec(double outageSec);
