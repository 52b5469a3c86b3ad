#include "client/engine/channel_manager.h"
#include "client/engine/record_settings_guard.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <shared_mutex>
#include <vector>

#include "client/engine/engine_time.h"
#include "client/engine/talk.h"
#include "client/store/channel_texts.h"
#include "platform/app_folder.h"
#include "platform/text_convert.h"

CChannelManager* g_ChannelManager = nullptr;
std::atomic<int> g_PendingSound[kSoundCount];
std::atomic<int> g_RecordDrive{-1};

namespace {
std::mutex g_osdNameLock;  // every channel's osdName

using namespace std::chrono_literals;

constexpr int kCfgDeviceInfo = 0x1000;
constexpr int kCfgImage = 0x1001;
constexpr int kCfgOsd = 0x1005;
constexpr int kNoOutage = std::numeric_limits<int>::min();  // -1 is a row: a channel without one

bool ValidPair(int device, int channel) {
    return IsValidIndex(device) && IsValidIndex(channel);
}

int NetEventCallback(NetHandle, int eventType, intptr_t user) {
    static const int kCodes[] = {14, 15, 19, 17, 16, 18};
    const int code = eventType >= 0 && eventType <= 5 ? kCodes[eventType] : 22;
    if (CChannelManager* m = g_ChannelManager) m->OnDeviceEvent(code, static_cast<int>(user));
    return 0;
}

int NetSecondEventCallback(NetHandle, int, intptr_t) {
    return 0;
}

int NetStreamCallback(NetHandle conn, int dataType, const uint8_t* data, int length, intptr_t user) {
    if (CChannelManager* m = g_ChannelManager)
        m->OnStreamData(conn, dataType, data, length, static_cast<int>(user));
    return 0;
}

// The last word is 1 when the camera raises the alarm and 0 when it ends it. Only a raise is a report:
// the alarm lasts until ALARMLEN seconds after the last one, so an end neither starts nor prolongs it.
int NetAlarmCallback(NetHandle, int kind, int, int raised, intptr_t user) {
    if (raised == 0) return 0;
    if (CChannelManager* m = g_ChannelManager) m->OnDeviceAlarm(static_cast<int>(user), kind);
    return 0;
}

}  // namespace

CChannelManager::CChannelManager(const EngineDeps& deps)
    : m_net(deps.net ? deps.net : DefaultNetApi()),
      m_player(deps.player ? deps.player : DefaultPlayerApi()),
      m_microphoneSource(deps.microphone),
      m_sounds(deps.sounds),
      m_writers(new WriterSlot[kChannelKeys]),
      m_gates(new ChannelGate[kChannelKeys]),
      m_talkSenders(new std::atomic<CTalkSender*>[kChannelKeys]),
      m_alarmTable(new std::atomic<int>[kChannelKeys * 2]),
      m_outageRows(new std::atomic<int>[kChannelKeys]),
      m_claimDrive(deps.claimDrive),
      m_letDriveGo(deps.letDriveGo) {
    for (int i = 0; i < kChannelKeys; ++i) {
        m_talkSenders[i] = nullptr;
        m_alarmTable[2 * i] = -1;
        m_alarmTable[2 * i + 1] = -1;
        m_outageRows[i] = kNoOutage;
    }
    for (auto& flag : g_PendingSound) flag = 0;
    // No drive is usable until the disk watcher has checked one; what an engine before this one found
    // does not count.
    g_RecordDrive = -1;
    DriveReports().Clear();
    g_ChannelManager = this;
    OpenAndLoad(deps.databasePath.empty() ? AppFile("data.mdb") : deps.databasePath);
    FileReleasers().Add(this);
    FileReleasers().Add(m_player->FileReleaser());
    m_talkRing.Allocate(204800);
    if (m_microphoneSource) m_microphone = std::make_unique<CWaveInCapture>(m_microphoneSource, m_player);
    RecoverRecordings();
    m_deferThread = std::thread(&CChannelManager::DeferLoop, this);
}

CChannelManager::~CChannelManager() {
    m_exiting = 1;
    FileReleasers().Remove(m_player->FileReleaser());
    FileReleasers().Remove(this);
    // Close every open channel in parallel and wait for each close to end. A close is bounded by the
    // network library's own time-outs (its stop and destroy calls return once no callback runs).
    std::vector<std::thread> closers;
    for (int d = 0; d < kMaxDevices; ++d)
        for (int c = 0; c < kMaxChannels; ++c)
            if (g_DeviceTable[d].channels[c].mainConnection != 0) {
                try {
                    closers.emplace_back([this, d, c] { DisconnectChannel(d, c); });
                } catch (const std::system_error&) {
                    DisconnectChannel(d, c);
                }
            }
    for (auto& t : closers) t.join();
    {
        std::lock_guard<std::mutex> g(m_deferLock);
        m_deferStop = true;
    }
    m_deferWake.notify_all();
    if (m_deferThread.joinable()) m_deferThread.join();
    StopBroadcast();
    StopSingleTalk();
    for (int key = 0; key < kChannelKeys; ++key) delete m_talkSenders[key].exchange(nullptr);
    // Files the closes above or a passing failure left unfinished get a last try; what remains is found
    // by the next start's recovery.
    // Writers held by their disks, and calls on the disks that use this engine, end before it goes: they
    // list files through it. The program bounds this wait itself (CClientApp ends the process instead).
    if (!WaitForDisks(m_exitDiskBound) && m_disksHeldAtExit) m_disksHeldAtExit();
    while (!WaitForDisks(std::chrono::seconds(10)))
        std::fprintf(stderr, "Recording: waiting at exit for %d writer(s) and %d call(s) on disks that do not answer\n",
                     HeldWriters(), m_driveJobsOut.load());
    using Unfinished = CUnfinishedRecordings;
    if (m_unfinished.Count() != 0 && FinishUnfinishedRecordings(Unfinished::Clock::now() + Unfinished::kMaxRetryWait) != 0)
        std::fprintf(stderr, "Recording: %zu files left unfinished are finished at the next start\n",
                     m_unfinished.Count());
    m_diskWatchRunning = 0;
    m_alarmSoundsRunning = 0;
    m_microphone.reset();
    if (g_ChannelManager == this) g_ChannelManager = nullptr;
}

void CChannelManager::SetNotifyWindow(INotifyWindow* window) {
    m_notify = window;
}

void CChannelManager::StopBackgroundLoops() {
    m_diskWatchRunning = 0;
    m_alarmSoundsRunning = 0;
}

void CChannelManager::Post(int message, intptr_t wparam, intptr_t lparam) {
    if (INotifyWindow* n = m_notify) n->PostMessage(message, wparam, lparam);
}

std::shared_ptr<CRecordWriter> CChannelManager::RecordWriter(int key) const {
    return IsValidKey(key) ? m_writers[key].Load() : nullptr;
}

STREAM_INFO CChannelManager::MainStreamOf(int key) {
    return g_DeviceTable[KeyDevice(key)].channels[KeyChannel(key)].mainStream.Get();
}

void CChannelManager::Defer(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> g(m_deferLock);
        if (m_deferStop) return;
        m_deferred.push_back(std::move(work));
    }
    m_deferWake.notify_one();
}

// Runs the deferred work in order; what is still queued at exit runs before the thread ends.
void CChannelManager::DeferLoop() {
    std::unique_lock<std::mutex> lk(m_deferLock);
    for (;;) {
        m_deferWake.wait(lk, [this] { return m_deferStop || !m_deferred.empty(); });
        if (m_deferred.empty()) return;
        std::function<void()> work = std::move(m_deferred.front());
        m_deferred.pop_front();
        lk.unlock();
        work();
        lk.lock();
    }
}

bool CChannelManager::ArmedFor(int device, int channel) const {
    const DEVICE_INFO& dev = g_DeviceTable[device];
    const CHANNEL_INFO& ch = dev.channels[channel];
    return LoadShared(dev.SETALARM) != 0 && ((LoadShared(ch.ALARMMD) | LoadShared(ch.ALARMINPUT)) & kAlarmRecord) != 0;
}

bool CChannelManager::RecordingNeeds(int device, int channel) const {
    if (!ValidPair(device, channel) || !IsSlotUsed(g_DeviceTable[device])) return false;
    const CHANNEL_INFO& ch = g_DeviceTable[device].channels[channel];
    if (ch.loaded != 1) return false;
    return ch.manualRecord == 1 || ArmedFor(device, channel) ||
           (RecordSettingsCopy().PLANREC == 1 && ChannelPlanRecordsAny(ch));
}

bool CChannelManager::IsLive(int device, int channel) const {
    const CHANNEL_INFO& ch = g_DeviceTable[device].channels[channel];
    return ch.mainConnection != 0 && ch.state == kChannelConnected;
}

int CChannelManager::ConnectChannel(int device, int channel) {
    if (!ValidPair(device, channel)) return -1;
    DEVICE_INFO& dev = g_DeviceTable[device];
    CHANNEL_INFO& ch = dev.channels[channel];
    if (ch.mainConnection != 0) return 0;
    const int key = MakeChannelKey(device, channel);
    ChannelGate& gate = m_gates[key];
    // Counted before the row is read: a close from here on voids this connect.
    const unsigned closes = gate.closes;

    // The address as it is now: an edit of the device changes it under this lock while connects run.
    char host[128], user[128], pass[128];
    uint16_t port;
    int deviceId;
    {
        std::shared_lock rows(MirrorLock());
        if (!IsSlotUsed(dev)) return -1;
        WideToAnsi(dev.HOST, host, sizeof host);
        WideToAnsi(dev.USER, user, sizeof user);
        WideToAnsi(dev.PASS, pass, sizeof pass);
        port = static_cast<uint16_t>(dev.PORT);
        deviceId = dev.ID;
    }
    NetHandle conn = 0;
    const int r = m_net->Login(&conn, user, pass, host, port);
    if (r != 0) return r;
    if (conn == 0) return -1;

    // Logins and stream starts run without the gate; after each the gate is taken and the connect goes
    // on only while no close came and the slot still holds the row it read. A close took down whatever
    // was published before it; what this thread opened and had not published yet, or everything when
    // the row went, this thread closes itself.
    enum { kGoesOn, kClosed, kRowGone };
    std::unique_lock held(gate.lock);
    auto check = [&] {
        if (gate.closes != closes) return kClosed;
        std::shared_lock rows(MirrorLock());
        return IsSlotUsed(dev) && dev.ID == deviceId ? kGoesOn : kRowGone;
    };
    if (check() != kGoesOn) {
        held.unlock();
        m_net->Destroy(conn);
        return -1;
    }

    const int showMode = g_SystemSettings.SHOWMODE;
    int stream = 1;
    if (showMode == 0) {
        stream = ch.STREAM != 0 ? 1 : 0;
        ch.recordStream = 0;
    } else {
        ch.recordStream = showMode == 1 ? g_SystemSettings.RECSTREAM : 0;
    }
    m_net->SetEventCallback(conn, NetEventCallback, key);
    m_net->SetStreamCallback(conn, NetStreamCallback, key);
    m_net->SetAlarmCallback(conn, NetAlarmCallback, key);
    // Frames may arrive as soon as the stream starts, so the handle and the writer exist before it.
    ch.mainConnection = conn;
    WriterSlot& slot = m_writers[key];
    {
        std::shared_ptr<CRecordWriter> writer;
        try {
            writer = std::make_shared<CRecordWriter>(device, channel, static_cast<IRecordWriterHost*>(this));
        } catch (const std::bad_alloc&) {
        }
        if (writer) {
            writer->SetStreamInfo(0, 0, 0);
            writer->StartWriter(ArmedFor(device, channel), g_SystemSettings.PREREC);
            std::lock_guard<std::mutex> g(slot.control);
            slot.Exchange(std::move(writer));
        }
    }
    // With the gate held; after a close there is nothing left to take down.
    auto teardown = [&] {
        m_net->StopStream(conn);
        if (ch.secondConnection != 0) {
            m_net->StopStream(ch.secondConnection);
            m_net->Destroy(ch.secondConnection);
            ch.secondConnection = 0;
        }
        RetireWriter(slot, device, channel);
        m_net->Destroy(conn);
        ch.mainConnection = 0;
        ch.displayedConnection = 0;
    };
    held.unlock();
    const bool started = m_net->StartStream(conn, {channel + 1, stream, 0, 7}) == 0;
    held.lock();
    if (const int why = check(); why != kGoesOn || !started) {
        if (why != kClosed) teardown();
        return -1;
    }
    ch.displayedConnection = conn;
    ch.state = kChannelConnected;
    held.unlock();

    uint8_t block[72] = {};
    if (m_net->GetConfig(conn, kCfgDeviceInfo, block, 64) == 0)
        CopyUtf8(ch.deviceText, sizeof ch.deviceText, FieldText(reinterpret_cast<char*>(block), 64));
    int image[4];
    if (m_net->GetConfig(conn, kCfgImage, image, sizeof image) == 0)
        std::memcpy(ch.image, image, sizeof image);
    std::memset(block, 0, sizeof block);
    if (m_net->GetConfig(conn, kCfgOsd, block, 72) == 0) {
        // The OSD block: two words, then the 32-byte name field.
        SetOsdName(device, channel, Utf8ToWide(FieldText(reinterpret_cast<char*>(block) + 8, 32)));
    }
    held.lock();
    if (const int why = check(); why != kGoesOn) {
        if (why == kRowGone) {
            teardown();
            ch.state = kChannelIdle;
        }
        return -1;
    }
    if (showMode == 0) {
        EndOutage(device, channel);
        return 0;
    }

    for (int attempt = 0; attempt < 5; ++attempt) {
        held.unlock();
        if (attempt > 0) std::this_thread::sleep_for(200ms);
        NetHandle second = 0;
        const bool loggedIn = m_net->Login(&second, user, pass, host, port) == 0 && second != 0;
        if (!loggedIn && second != 0) {
            m_net->Destroy(second);
            second = 0;
        }
        held.lock();
        int why = check();
        if (why == kGoesOn && loggedIn) {
            m_net->SetEventCallback(second, NetSecondEventCallback, key);
            m_net->SetStreamCallback(second, NetStreamCallback, key);
            ch.secondConnection = second;
            held.unlock();
            const bool streaming = m_net->StartStream(second, {channel + 1, 0, 0, 3}) == 0;
            held.lock();
            // Published now: a close took it down with the main connection, a teardown takes it too.
            second = 0;
            why = check();
            if (why == kGoesOn && streaming) {
                NetHandle shown = ch.secondConnection;
                for (int s = 0; s < kLiveSlots; ++s)
                    if (m_slots[s].key == key) {
                        if (m_slots[s].mainStream == 1) shown = conn;
                        break;
                    }
                ch.displayedConnection = shown;
                EndOutage(device, channel);
                return 0;
            }
            if (why == kGoesOn) {
                m_net->Destroy(ch.secondConnection);
                ch.secondConnection = 0;
            }
        }
        if (why != kGoesOn) {
            if (second != 0) m_net->Destroy(second);
            if (why == kRowGone) {
                teardown();
                ch.state = kChannelIdle;
            }
            return -1;
        }
    }
    teardown();
    ch.state = kChannelIdle;
    return -1;
}

int CChannelManager::DisconnectChannel(int device, int channel) {
    if (!ValidPair(device, channel)) return -1;
    CHANNEL_INFO& ch = g_DeviceTable[device].channels[channel];
    const int key = MakeChannelKey(device, channel);
    ChannelGate& gate = m_gates[key];
    std::lock_guard held(gate.lock);
    // Also with nothing open yet: a connect logging in now closes what it opens.
    ++gate.closes;
    const NetHandle conn = ch.mainConnection;
    if (conn == 0) return -1;
    if (ch.talkOn) StopChannelTalk(key);
    WriterSlot& slot = m_writers[key];
    {
        std::lock_guard<std::mutex> g(slot.control);
        if (std::shared_ptr<CRecordWriter> w = slot.Load(); w && ch.recordKind != 0) {
            w->SetStreamInfo(0, 0, 0);
            StopRecordLocked(device, channel, w.get());
        }
    }
    // Both streams stop before the writer goes: either may still be delivering frames into it.
    m_net->StopStream(conn);
    const NetHandle second = ch.secondConnection;
    if (second != 0) m_net->StopStream(second);
    // A callback still holding the writer finds it refusing frames.
    RetireWriter(slot, device, channel);
    m_net->Destroy(conn);
    ch.mainConnection = 0;
    if (second != 0) {
        m_net->Destroy(second);
        ch.secondConnection = 0;
    }
    ch.displayedConnection = 0;
    ch.state = kChannelIdle;
    return 0;
}

int CChannelManager::ChannelRow(int device, int channel) const {
    if (!ValidPair(device, channel)) return -1;
    std::shared_lock rows(MirrorLock());
    const DEVICE_INFO& d = g_DeviceTable[device];
    return IsSlotUsed(d) && channel < d.CHNM && d.channels[channel].loaded ? d.channels[channel].ID : -1;
}

// One exchange each: of two paths that see the same outage, or connect the channel at once, one logs it.
void CChannelManager::ReportOutage(int device, int channel) {
    if (!ValidPair(device, channel)) return;
    const int key = MakeChannelKey(device, channel), row = ChannelRow(device, channel);
    if (m_outageRows[key].exchange(row) != row) Post(WM_DEVICE_EVENT, kEventConnectFailure, key);
}

void CChannelManager::EndOutage(int device, int channel) {
    const int key = MakeChannelKey(device, channel), row = ChannelRow(device, channel);
    // Another row's outage is dropped unlogged: that device has gone, and row IDs are never reused.
    if (m_outageRows[key].exchange(kNoOutage) == row) Post(WM_DEVICE_EVENT, kEventConnectSuccess, key);
}

int CChannelManager::SetDeviceConfig(int device, int channel, int command, const void* data, int length) {
    if (!ValidPair(device, channel) || !IsLive(device, channel)) return -1;
    return m_net->SetConfig(g_DeviceTable[device].channels[channel].mainConnection, command, data, length);
}

int CChannelManager::GetDeviceConfig(int device, int channel, int command, void* buffer, int length) {
    if (!ValidPair(device, channel) || !IsLive(device, channel)) return -1;
    return m_net->GetConfig(g_DeviceTable[device].channels[channel].mainConnection, command, buffer, length);
}

int CChannelManager::UpdateAlarmPreRecord(int device, int channel) {
    if (!ValidPair(device, channel) || g_DeviceTable[device].channels[channel].mainConnection == 0) return -1;
    WriterSlot& slot = m_writers[MakeChannelKey(device, channel)];
    std::lock_guard<std::mutex> g(slot.control);
    const std::shared_ptr<CRecordWriter> w = slot.Load();
    if (!w) return -1;
    w->SetAlarmArmed(ArmedFor(device, channel));
    return 0;
}

void CChannelManager::FeedSlotVideo(int slot, const FRAME_HEADER& h, const uint8_t* payload,
                                    const STREAM_INFO& info) {
    DISPLAY_SLOT& s = m_slots[slot];
    m_player->SetPictureSize(s.player, info.width, info.height);
    m_player->InputVideo(s.player, payload, static_cast<int>(h.length), h.keyFlag == 1 ? 1 : 0, h.timestamp);
}

void CChannelManager::OnStreamData(NetHandle conn, int dataType, const uint8_t* data, int length, int key) {
    if (!IsValidKey(key) || data == nullptr || length < 0) return;
    const int device = KeyDevice(key), channel = KeyChannel(key);
    CHANNEL_INFO& ch = g_DeviceTable[device].channels[channel];
    const NetHandle mainConn = ch.mainConnection, secondConn = ch.secondConnection;
    if (conn == 0) return;
    int live = -1;
    for (int s = 0; s < kLiveSlots; ++s)
        if (m_slots[s].key == key) {
            live = s;
            break;
        }
    const bool dual = g_SystemSettings.SHOWMODE == 1;
    const NetHandle recordConn = dual && ch.recordStream == 1 ? secondConn : mainConn;
    const std::shared_ptr<CRecordWriter> writer = m_writers[key].Load();

    if (dataType == 1) {
        if (length < static_cast<int>(sizeof(STREAM_INFO))) return;
        STREAM_INFO info;
        std::memcpy(&info, data, sizeof info);
        if (conn == mainConn)
            ch.mainStream = info;
        else if (conn == secondConn)
            ch.secondStream = info;
        else
            return;
        if (conn == recordConn && writer) writer->SetStreamInfo(info.width, info.height, info.audioCodec);
        if (conn == mainConn && live >= 0 && m_slots[live].player != 0) StartSlot(live, key, 0);
        for (int s : {16, 17})
            if (m_slots[s].key == key && m_slots[s].player != 0 && QV_ChnM_Stop(s) == 0) PlaySlot(s, key);
        return;
    }
    if (dataType == 2) {
        int rate;
        if (length < 4) return;
        std::memcpy(&rate, data, 4);
        if (conn == mainConn) ch.frameRate = rate;
        if (conn == recordConn && writer) writer->SetFrameRate(rate);
        return;
    }
    if (dataType != 0) return;
    // The device's frame header is checked before anything trusts its length.
    if (length < static_cast<int>(sizeof(FRAME_HEADER))) return;
    FRAME_HEADER h;
    std::memcpy(&h, data, sizeof h);
    if (h.length != static_cast<uint32_t>(length) - sizeof h) return;
    const uint8_t* payload = data + sizeof h;
    if (HasMagic(h.magic, kVideoFrameMagic)) {
        if (conn == recordConn && writer)
            writer->PushFrame(data, static_cast<uint32_t>(length), h.timestamp, true);
        if (conn == mainConn) {
            for (int s : {16, 17}) {
                DISPLAY_SLOT& slot = m_slots[s];
                std::lock_guard<std::mutex> g(slot.lock);
                if (slot.key == key && slot.player != 0 && slot.playing)
                    FeedSlotVideo(s, h, payload, ch.mainStream.Get());
            }
        }
        if (live < 0) return;
        DISPLAY_SLOT& slot = m_slots[live];
        std::lock_guard<std::mutex> g(slot.lock);
        if (slot.player == 0 || !slot.playing || slot.key != key) return;
        if (dual) {
            const NetHandle wanted = slot.mainStream == 1 ? mainConn : secondConn;
            if (ch.displayedConnection != wanted && conn == wanted && h.keyFlag == 1)
                ch.displayedConnection = wanted;
        }
        if (conn != ch.displayedConnection) return;
        if (live < m_visiblePanes) {
            FeedSlotVideo(live, h, payload,
                          conn == secondConn && secondConn != 0 ? ch.secondStream.Get() : ch.mainStream.Get());
        } else {
            m_player->HidePicture(slot.player);
            m_player->DropPicture(slot.player);
        }
    } else if (HasMagic(h.magic, kAudioFrameMagic)) {
        if (conn == recordConn && writer) writer->PushFrame(data, static_cast<uint32_t>(length), 0, false);
        if (conn != mainConn || live < 0) return;
        DISPLAY_SLOT& slot = m_slots[live];
        std::lock_guard<std::mutex> g(slot.lock);
        if (slot.player == 0 || !slot.playing || slot.key != key) return;
        int mute = 1;
        if (m_player->GetMute(slot.player, 0, &mute) == 0 && mute == 0)
            m_player->InputAudio(slot.player, payload, static_cast<int>(h.length), h.timestamp);
    }
}

void CChannelManager::OnDeviceEvent(int code, int key) {
    if (!IsValidKey(key) || m_exiting) return;
    const int device = KeyDevice(key), channel = KeyChannel(key);
    DEVICE_INFO& dev = g_DeviceTable[device];
    CHANNEL_INFO& ch = dev.channels[channel];
    const std::shared_ptr<CRecordWriter> writer = m_writers[key].Load();
    switch (code) {
        case 3:
            if (m_talkKey == key) m_talkKey = -1;
            break;
        // The library reconnected: an outage it or a connect job logged ends.
        case 15:
            ch.state = kChannelConnected;
            EndOutage(device, channel);
            break;
        // Stopping talk waits for the microphone (the audio thread): it runs on the engine's worker, never
        // on the network library's thread.
        case 16:
            ch.state = kChannelIdle;
            if (writer) writer->SetStreamInfo(0, 0, 0);
            if (ch.talkOn)
                Defer([this, key] {
                    if (g_DeviceTable[KeyDevice(key)].channels[KeyChannel(key)].talkOn) StopChannelTalk(key);
                });
            break;
        case 17:
            ch.state = kChannelIdle;
            if (writer) writer->SetStreamInfo(0, 0, 0);
            if (LoadShared(dev.SETALARM) && (LoadShared(ch.ALARMDISCONN) & kAlarmSound)) g_PendingSound[kSoundVideoLoss] = 1;
            if (ch.talkOn)
                Defer([this, key, device, channel] {
                    CHANNEL_INFO& c = g_DeviceTable[device].channels[channel];
                    if (!c.talkOn) return;
                    StopChannelTalk(key);
                    if (c.talkOn) Post(WM_CHANNEL_STATE, device, channel);
                });
            Post(WM_DEVICE_EVENT, kEventLostConnect, key);
            break;
        case 18:
            ch.state = kChannelIdle;
            break;
        case 19:
            ch.state = kChannelIdle;
            ReportOutage(device, channel);
            break;
        case 21:
            if (LoadShared(dev.SETALARM) && (LoadShared(ch.ALARMDISKERR) & kAlarmSound)) g_PendingSound[kSoundDiskError] = 1;
            break;
        default:
            break;
    }
}

int CChannelManager::OnDeviceAlarm(int key, int kind) {
    if (!IsValidKey(key)) return -1;
    if (kind != 0 && kind != 1) return 0;
    const int device = KeyDevice(key), channel = KeyChannel(key);
    DEVICE_INFO& dev = g_DeviceTable[device];
    CHANNEL_INFO& ch = dev.channels[channel];
    ch.alarmMark = kind == 0 ? 1 : 2;
    if (m_notify.load() == nullptr) return 0;
    const int word = kind == 0 ? LoadShared(ch.ALARMMD) : LoadShared(ch.ALARMINPUT);
    std::atomic<int>& entry = m_alarmTable[key * 2 + kind];
    if (entry == -1) {
        Post(WM_CHANNEL_STATE, device, channel);
        Post(WM_DEVICE_EVENT, kind == 0 ? kEventMotionStart : kEventInputStart, key);
        if (dev.SETALARM && (word & kAlarmPopup)) Post(WM_ALARM_POPUP, key, kind);
    }
    entry = SecondOfDay(EngineNow());
    if (dev.SETALARM && (word & kAlarmSound)) g_PendingSound[kind == 0 ? kSoundMotion : kSoundInput] = 1;
    return 0;
}

// --- record writer host ---

void CChannelManager::OnRecordFileClosed(const RecordFileRow& row) {
    FILE_RECORD_INFO info;
    AnsiToWide(row.path.c_str(), info.path, kPathChars);
    info.kind = row.kind;
    info.start = row.start;
    info.end = row.end;
    info.size = row.sizeMb;
    // A row the database refuses waits in the store until it takes writes; without a database the file
    // is listed by the recovery of a later start that has one.
    if (AddFileInfo(&info) != 0)
        std::fprintf(stderr, "Recording: %s is not listed: no database\n", row.path.c_str());
}

void CChannelManager::OnRecordFileCut(int device, int channel, const std::string& path) {
    LogChannel(1, 3, "A write to the disk failed; the recording file ends after its last whole frame", device,
               channel, Utf8ToWide(path), false);
}

size_t CChannelManager::FinishUnfinishedRecordings(CUnfinishedRecordings::Clock::time_point now) {
    // A drive whose disk does not answer or refuses writes is not asked (its calls would hang or fail).
    return m_unfinished.FinishDue(
        [this](char letter) {
            const DriveHealth health = DriveReports().Get(letter).health;
            return health != DriveHealth::NotAnswering && health != DriveHealth::Refusing && DriveIsOurs(letter);
        },
                                  [this](const RecordFileRow& row) { OnRecordFileClosed(row); }, now);
}

void CChannelManager::OnRecordWriteError(int device, int channel) {
    OnDeviceEvent(21, MakeChannelKey(device, channel));
    // A disk that refuses writes (read-only, I/O errors) is looked at now, not at the next check.
    WakeDiskWatcher();
}

void CChannelManager::OnRecordStateChanged(int device, int channel) {
    Post(WM_CHANNEL_STATE, device, channel);
}

// One row per stall: the file that ended before the gap, and how much of the stream the gap holds.
void CChannelManager::OnRecordFramesDropped(int device, int channel, const std::string& path, uint64_t frames,
                                            int seconds) {
    std::wstring counts = UiText("%1 frames, %2 s");
    auto put = [&counts](const wchar_t* mark, const std::wstring& value) {
        if (const size_t at = counts.find(mark); at != std::wstring::npos) counts.replace(at, 2, value);
    };
    put(L"%1", std::to_wstring(frames));
    put(L"%2", std::to_wstring(seconds));
    LogChannel(1, 3, "Frames were dropped: the disk did not take them in time", device, channel,
               Utf8ToWide(path) + L" (" + counts + L")", false);
}

void CChannelManager::LogChannel(int type, int event, const char* text, int device, int channel,
                                 const std::wstring& about, bool withUser) {
    const DEVICE_INFO& dev = g_DeviceTable[device];
    const CHANNEL_INFO& ch = dev.channels[channel];
    AddLog(type, event, UiText(text), ChannelLogSource(dev, channel, ch.NAME),
           withUser ? CurrentUserName() : std::wstring(), about);
}

void CChannelManager::SetOsdName(int device, int channel, std::wstring_view name) {
    if (device < 0 || device >= kMaxDevices || channel < 0 || channel >= kMaxChannels) return;
    const std::wstring text(name);
    std::lock_guard<std::mutex> g(g_osdNameLock);
    CopyWide(g_DeviceTable[device].channels[channel].osdName, text.c_str());
}

std::wstring CChannelManager::OsdName(int device, int channel) {
    if (device < 0 || device >= kMaxDevices || channel < 0 || channel >= kMaxChannels) return {};
    std::lock_guard<std::mutex> g(g_osdNameLock);
    return g_DeviceTable[device].channels[channel].osdName;
}

void CChannelManager::RetireWriter(WriterSlot& slot, int device, int channel) {
    std::lock_guard<std::mutex> g(slot.control);
    if (std::shared_ptr<CRecordWriter> w = slot.Exchange(nullptr)) {
        // A writer held by its disk would hold this thread (a close, the exit) for as long as the disk
        // does: it is shut down on a thread of its own once the disk answers.
        if (StopRecordLocked(device, channel, w.get()) != 0 && w->DiskCallMs() > 0) {
            m_heldWriters.Add(std::move(w));
            return;
        }
        w->Shutdown();
    }
}

bool CChannelManager::ReplaceHeldWriter(int device, int channel) {
    WriterSlot& slot = m_writers[MakeChannelKey(device, channel)];
    std::lock_guard<std::mutex> g(slot.control);
    const std::shared_ptr<CRecordWriter> held = slot.Load();
    if (!held || held->DiskCallMs() <= kWriterHeldBound.count()) return false;
    std::shared_ptr<CRecordWriter> fresh;
    try {
        fresh = std::make_shared<CRecordWriter>(device, channel, static_cast<IRecordWriterHost*>(this));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The new writer takes the stream as the held one knew it; its recording starts at the next tick, on
    // the drive chosen then, from the next key frame.
    fresh->SetStreamInfo(held->Width(), held->Height(), held->AudioCodec());
    fresh->SetFrameRate(held->AnnouncedRate());
    fresh->StartWriter(held->Armed(), held->PreRecordSeconds());
    slot.Exchange(fresh);
    CHANNEL_INFO& ch = g_DeviceTable[device].channels[channel];
    ch.recordKind = 0;
    ch.recordStart = -1;
    ch.scheduled = 0;
    const std::string path = held->OpenFilePath();
    std::fprintf(stderr,
                 "Recording: the disk of %s has not answered for %lld s; the channel goes on in a new file on a "
                 "drive that answers, and this one is finished once its disk answers\n",
                 path.empty() ? "a new file" : path.c_str(), static_cast<long long>(held->DiskCallMs() / 1000));
    m_heldWriters.Add(held);
    Post(WM_CHANNEL_STATE, device, channel);
    return true;
}
