/*
 * Answers the live page's questions about a channel straight from g_DeviceTable and passes its
 * actions on to the channel manager. Table reads go through one bounds-checked lookup, so a bad
 * device or channel yields a neutral value instead of an access outside the table. Forwarded calls
 * mostly hand their arguments and results through unchanged; a few add something first, such as
 * the time of day, the pane windows or the user's name.
 */
#include "client/liveview/live_engine.h"

#include "client/engine/engine_time.h"
#include "client/liveview/channel_key.h"
#include "client/store/data_store.h"

namespace liveview {

namespace {
// Null for a reference outside the table, which each caller must test. The pointer goes into the
// global table itself, so writes through it change the live entry.
CHANNEL_INFO* Channel(int device, int channel) {
    return ValidRef(device, channel) ? &g_DeviceTable[device].channels[channel] : nullptr;
}
}  // namespace

bool RecordMarkOn(const CChannelManager& engine, int device, int channel) {
    if (!ValidRef(device, channel)) return false;
    // The shared pointer keeps the writer alive during the IsWriting call even if its other owners
    // let go meanwhile. A channel without a writer gives null and shows no mark.
    const std::shared_ptr<CRecordWriter> writer = engine.RecordWriter(EncodeChannelKey(device, channel));
    return writer && writer->IsWriting();
}

CLiveEngine::CLiveEngine(CChannelManager& engine, INotifyWindow* notify, std::function<PaneWindow(int)> paneWindow,
                         std::function<std::wstring()> userName)
    : m_engine(engine), m_notify(notify), m_paneWindow(std::move(paneWindow)), m_userName(std::move(userName)) {}

int CLiveEngine::RecordKind(int device, int channel) {
    const CHANNEL_INFO* ch = Channel(device, channel);
    return ch ? ch->recordKind.Load() : 0;
}
int CLiveEngine::StopRecord(int device, int channel) {
    // The stop is stamped with the current second of the day, while StartRecordNow takes its
    // second from the caller.
    return m_engine.StopRecord(device, channel, SecondOfDay());
}
int CLiveEngine::StartRecordNow(int device, int channel, int drive, int second, int kind) {
    return m_engine.StartRecordNow(device, channel, drive, second, kind);
}
int CLiveEngine::GetSlotChannel(int slot) {
    // A slot outside 0 to kLiveSlots - 1 reads as -1 and never reaches the manager.
    return slot >= 0 && slot < kLiveSlots ? m_engine.GetSlotChannel(slot) : -1;
}
int CLiveEngine::StartSlot(int slot, int key, int stopFirst) { return m_engine.StartSlot(slot, key, stopFirst); }
int CLiveEngine::SwapSlots(int from, int to) {
    // Both windows are looked up at the moment of the swap, so m_paneWindow must hold a callable;
    // calling an empty std::function throws.
    return m_engine.SwapSlots(from, to, m_paneWindow(from), m_paneWindow(to));
}
int CLiveEngine::SetSplit(int code) { return m_engine.SetSplit(code); }
int CLiveEngine::SetMainStreamFlags(int code, int slot) { return m_engine.SetMainStreamFlags(code, slot); }
int CLiveEngine::SetDecodeMode(int mode, int slot) { return m_engine.SetDecodeMode(mode, slot); }
int CLiveEngine::SetSlotSound(int slot, int mute) { return m_engine.SetSlotSound(slot, mute); }
int CLiveEngine::SetSlotZoom(int slot, int l, int t, int r, int b, int restore) {
    return m_engine.SetSlotZoom(slot, l, t, r, b, restore);
}
int CLiveEngine::ApplyAutoAdjust(int slot) { return m_engine.ApplyAutoAdjust(slot); }
int CLiveEngine::SaveCurrentScreen(int pane, int value) { return m_engine.SaveCurrentScreen(pane, value); }

std::optional<DeviceText> CLiveEngine::Device(int device) {
    // The range tests must come first: they short-circuit before the table is indexed. An entry
    // not in use counts as no device.
    if (device < 0 || device >= kMaxDevices || !IsSlotUsed(g_DeviceTable[device])) return std::nullopt;
    const DEVICE_INFO& d = g_DeviceTable[device];
    return DeviceText{d.HOST, d.PORT, d.NAME};
}
bool CLiveEngine::ChannelOpen(int device, int channel) {
    const CHANNEL_INFO* ch = Channel(device, channel);
    // Looks at the main connection's handle, not at the state that ChannelConnected compares, so
    // the two can give different answers for the same channel.
    return ch && ch->mainConnection.Load() != 0;
}
bool CLiveEngine::ChannelConnected(int device, int channel) {
    const CHANNEL_INFO* ch = Channel(device, channel);
    return ch && ch->state.Load() == kChannelConnected;
}
int CLiveEngine::ChannelId(int device, int channel) {
    const CHANNEL_INFO* ch = Channel(device, channel);
    // Here the fallback is -1, while the other integer reads from the table fall back to 0.
    return ch ? ch->ID : -1;
}
int CLiveEngine::AutoAdjust(int device, int channel) {
    const CHANNEL_INFO* ch = Channel(device, channel);
    return ch ? ch->AUTOADJUST : 0;
}
int CLiveEngine::ManualFlag(int device, int channel) {
    const CHANNEL_INFO* ch = Channel(device, channel);
    return ch ? ch->manualRecord.Load() : 0;
}
void CLiveEngine::SetManualFlag(int device, int channel, int flag) {
    // An invalid reference is ignored silently. The flag is written straight into the table,
    // unlike SetChannelState, which goes through the manager.
    if (CHANNEL_INFO* ch = Channel(device, channel)) ch->manualRecord = flag;
}
int CLiveEngine::SetChannelOption(int device, int channel, int option, int value) {
    return m_engine.SetChannelOption(device, channel, option, value);
}
int CLiveEngine::DisconnectChannel(int device, int channel) { return m_engine.DisconnectChannel(device, channel); }
int CLiveEngine::TakeSnapshot(int slot) { return m_engine.TakeSnapshot(slot); }
int CLiveEngine::ToggleTalk(int slot) { return m_engine.ToggleTalk(slot); }
bool CLiveEngine::IsBroadcast() { return m_engine.IsBroadcast() != 0; }
int CLiveEngine::RecordDrive() { return g_RecordDrive.load(); }
// The leading :: is needed because the member's own name hides the free function of the same name.
int CLiveEngine::SecondOfDay() { return ::SecondOfDay(EngineNow()); }
void CLiveEngine::AddUserLog(int type, int event, const std::wstring& content, const std::wstring& source) {
    // The user name is fetched anew for each entry, so the log carries whoever is current then;
    // without a callback it is left empty.
    m_engine.AddLog(type, event, content, source, m_userName ? m_userName() : std::wstring(), L"");
}
void CLiveEngine::PostChannelState(int device, int channel) {
    // Only announces the channel and carries no state, so a receiver has to read that itself.
    // Without a notify window nothing is posted.
    if (m_notify) m_notify->PostMessage(WM_CHANNEL_STATE, device, channel);
}

int CLiveEngine::ChannelState(int device, int channel) {
    const CHANNEL_INFO* ch = Channel(device, channel);
    return ch ? ch->state.Load() : 0;
}
void CLiveEngine::SetChannelState(int device, int channel, int state) {
    m_engine.SetChannelState(device, channel, state);
}
int CLiveEngine::ConnectChannel(int device, int channel) { return m_engine.ConnectChannel(device, channel); }
void CLiveEngine::ReportOutage(int device, int channel) { m_engine.ReportOutage(device, channel); }
int CLiveEngine::ChannelRow(int device, int channel) { return m_engine.ChannelRow(device, channel); }
bool CLiveEngine::RecordingNeeds(int device, int channel) { return m_engine.RecordingNeeds(device, channel); }

}  // namespace liveview
