// Manual recording of a channel from the toolbar, the pane menu and the tree. The engine's StopRecord
// stops every kind of recording, so a running alarm recording is refused here instead of being stopped.
#pragma once

namespace liveview {

class IManualRecordEngine {
  public:
    virtual ~IManualRecordEngine() = default;
    virtual int RecordKind(int device, int channel) = 0;  // 0 none, 1 manual, 2 alarm, 3 plan
    virtual int StopRecord(int device, int channel) = 0;  // 0 on success
    virtual int StartRecordNow(int device, int channel, int drive, int second, int kind) = 0;
};

enum class RecordRequest { Toggle, Start, Stop };

struct ManualRecordOutcome {
    const wchar_t* failure = nullptr;  // UI text to show, nullptr when none
    const wchar_t* logText = nullptr;  // log row content when the state changed
    int manualFlag = -1;               // new manual-record flag, -1 unchanged
};

// drive: the record drive (-1 none chosen); second: second of the day for the file's start.
ManualRecordOutcome RunManualRecord(IManualRecordEngine& engine, int device, int channel, RecordRequest request,
                                    int drive, int second);

}  // namespace liveview
