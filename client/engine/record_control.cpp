// Recording control of the channel manager: starting, splitting and stopping a channel's recording.
#include "client/engine/channel_manager.h"
#include "client/engine/engine_time.h"
#include "client/engine/record_path.h"
#include "platform/drive_table.h"
#include "platform/text_convert.h"

std::string CChannelManager::BuildPathFor(int device, int channel, int drive, int kind, int* format) {
    const int rectype = g_SystemSettings.RECTYPE;
    if (rectype != kRecordFormatAvi && rectype != kRecordFormatStream) return {};
    *format = rectype;
    const DEVICE_INFO& dev = g_DeviceTable[device];
    const std::string host = WideToUtf8(dev.HOST);
    const time_t now = EngineNow();
    const std::string folder = BuildRecordFolder(drive, host, dev.PORT, channel, now);
    // Only the stored path is built here, on the scheduler's thread, which makes no call on a disk: the
    // writer makes the file's folders where it opens the file, inside the drive's folder as it holds it.
    if (folder.empty() || g_DriveTable.Folder(folder[0]).empty()) return {};
    return folder + "\\" + BuildRecordFileName(kind, now, rectype);
}

// The log row of an alarm recording names the alarm that started it.
void CChannelManager::LogAlarmRecording(int device, int channel, const std::string& path) {
    const int mark = g_DeviceTable[device].channels[channel].alarmMark;
    if (mark == 0) return;
    LogChannel(3, mark == 1 ? 1 : 2, mark == 1 ? "Recording motion detection" : "Input Recording", device,
               channel, Utf8ToWide(path), false);
}

int CChannelManager::StartRecord(int device, int channel, int drive, bool start, bool split, int secondOfDay,
                                 int kind) {
    if (!IsValidIndex(device) || !IsValidIndex(channel)) return -1;
    WriterSlot& slot = m_writers[MakeChannelKey(device, channel)];
    std::lock_guard<std::mutex> g(slot.control);
    const std::shared_ptr<CRecordWriter> w = slot.Load();
    if (!w || !IsLive(device, channel) || !IsSlotUsed(g_DeviceTable[device])) return -1;
    CHANNEL_INFO& ch = g_DeviceTable[device].channels[channel];
    if (!start) {
        // Ending a recording needs no path, so it works with no usable drive (drive -1).
        const int r = w->StartRecord({}, false, split, kind, ch.frameRate, kRecordFormatStream);
        if (r != 0) return r;
        ch.recordKind = 0;
        ch.recordStart = -1;
        return 0;
    }
    int format = 1;
    const std::string path = BuildPathFor(device, channel, drive, kind, &format);
    if (path.empty()) return -1;
    const int r = w->StartRecord(path, start, split, kind, ch.frameRate, format);
    if (r != 0) return r;
    if (split) {
        ch.recordKind = 0;
        ch.recordStart = -1;
    }
    if (kind == kRecordAlarm) LogAlarmRecording(device, channel, path);
    ch.recordKind = kind;
    ch.recordStart = secondOfDay;
    return 0;
}

int CChannelManager::StartRecordNow(int device, int channel, int drive, int secondOfDay, int kind) {
    if (!IsValidIndex(device) || !IsValidIndex(channel)) return -1;
    CHANNEL_INFO& ch = g_DeviceTable[device].channels[channel];
    WriterSlot& slot = m_writers[MakeChannelKey(device, channel)];
    std::lock_guard<std::mutex> g(slot.control);
    const std::shared_ptr<CRecordWriter> w = slot.Load();
    if (!w || !IsLive(device, channel) || !IsSlotUsed(g_DeviceTable[device]) || ch.recordKind != 0) return -1;
    int format = 1;
    const std::string path = BuildPathFor(device, channel, drive, kind, &format);
    if (path.empty()) return -1;
    w->SetDriveIndex(g_RecordDrive);
    const int r = w->StartRecordNow(path, kind, ch.frameRate, format);
    if (r != 0) return r;
    if (kind == kRecordAlarm) LogAlarmRecording(device, channel, path);
    ch.recordKind = kind;
    ch.recordStart = secondOfDay;
    return 0;
}

// With the channel's control lock held.
int CChannelManager::StopRecordLocked(int device, int channel, CRecordWriter* writer) {
    CHANNEL_INFO& ch = g_DeviceTable[device].channels[channel];
    if (ch.mainConnection == 0 || !writer) return -1;
    if (writer->StopRecord() != 0) return -1;
    ch.recordKind = 0;
    ch.recordStart = -1;
    // The scheduler no longer owns a recording here: its next tick starts one when something wants it,
    // not only at the next RECLEN split (which, just after midnight, is RECLEN minutes away).
    ch.scheduled = 0;
    return 0;
}

int CChannelManager::ReleaseFilesUnder(const std::string& path) {
    int closed = 0;
    for (int key = 0; key < kChannelKeys; ++key) {
        WriterSlot& slot = m_writers[key];
        std::lock_guard<std::mutex> g(slot.control);
        const std::shared_ptr<CRecordWriter> writer = slot.Load();
        if (!writer) continue;
        const std::string stored = writer->OpenFilePath();
        std::string local;
        if (stored.empty() || !g_DriveTable.ToLocalPath(stored, &local) || !PathIsUnder(local, path))
            continue;
        if (StopRecordLocked(KeyDevice(key), KeyChannel(key), writer.get()) == 0) ++closed;
    }
    return closed;
}

int CChannelManager::StopRecord(int device, int channel, int /*secondOfDay*/) {
    if (!IsValidIndex(device) || !IsValidIndex(channel)) return -1;
    WriterSlot& slot = m_writers[MakeChannelKey(device, channel)];
    std::lock_guard<std::mutex> g(slot.control);
    return StopRecordLocked(device, channel, slot.Load().get());
}
