/*
 * Turns a start, stop or toggle request into engine calls, chosen by the kind of recording the
 * engine reports. It keeps no state and shows nothing itself: the outcome carries the message, log
 * text and flag for the caller to apply.
 */
#include "manual_record.h"

namespace liveview {

namespace {
constexpr int kManual = 1, kAlarm = 2;
constexpr const wchar_t* kOpenFailed = L"Open the manual recording failed!";
constexpr const wchar_t* kCloseFailed = L"Close the manual recording failed!";
}  // namespace

ManualRecordOutcome RunManualRecord(IManualRecordEngine& engine, int device, int channel, RecordRequest request,
                                    int drive, int second) {
    const int kind = engine.RecordKind(device, channel);
    // Toggle becomes a stop only for kind 1; with 0, 2 or 3 it is handled as a start.
    const bool stop = request == RecordRequest::Stop || (request == RecordRequest::Toggle && kind == kManual);
    if (stop) {
        if (kind != kManual) return {};
        if (engine.StopRecord(device, channel) != 0) return {kCloseFailed};
        return {nullptr, L"Close manual recording", 0};
    }
    if (kind == kManual) return {};
    if (kind == kAlarm) return {kOpenFailed};  // the alarm recording keeps running
    if (engine.StopRecord(device, channel) != 0) return {kOpenFailed};  // a plan recording gives way
    if (drive < 0) return {};
    if (engine.StartRecordNow(device, channel, drive, second, kManual) != 0) return {kOpenFailed};
    return {nullptr, L"Manual recording", 1};
}

}  // namespace liveview
