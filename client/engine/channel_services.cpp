// Snapshots of live panes, PTZ and serial commands, and the alarm-sound loop.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "client/engine/channel_manager.h"
#include "client/engine/record_settings_guard.h"
#include "client/engine/engine_time.h"
#include "client/engine/record_path.h"
#include "client/store/channel_texts.h"
#include "platform/app_folder.h"
#include "platform/drive_reports.h"
#include "platform/file_util.h"
#include "platform/text_convert.h"

namespace {
using namespace std::chrono_literals;

const char* const kSoundFiles[kSoundCount] = {"Sound/AlarmMotionDetect.wav", "Sound/AlarmInput.wav",
                                              "Sound/AlarmVideoLoss.wav", "Sound/AlarmHardFull.wav",
                                              "Sound/AlarmHardError.wav"};

// The thread of snapshots into a photo folder that is no drive letter's (an absolute folder).
constexpr char kPhotoFolderThread = '/';
// How long the window waits for a snapshot to reach its photo folder's disk.
constexpr auto kSnapshotBound = 3000ms;

// Copies the file at `from` into the file `name` of the folder open on `folder` (a picture of the same name,
// taken in the same second by a counter that wrapped, is replaced); a link there is not followed.
bool CopyFileInto(const std::string& from, int folder, const std::string& name) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    std::vector<char> chunk(64 * 1024);
    while (ok) {
        const ssize_t n = read(in, chunk.data(), chunk.size());
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = WriteAll(out, std::string_view(chunk.data(), static_cast<size_t>(n)));
    }
    close(in);
    if (out >= 0 && close(out) != 0) ok = false;
    if (!ok && out >= 0) unlinkat(folder, name.c_str(), 0);  // no half picture stays
    return ok;
}
}  // namespace

int CChannelManager::TakeSnapshot(int slot) {
    if (slot < 0 || slot >= kLiveSlots) return -1;
    DISPLAY_SLOT& s = m_slots[slot];
    const int key = s.key;
    if (s.player == 0 || !IsValidKey(key) || !s.playing) return -1;
    const int device = KeyDevice(key), channel = KeyChannel(key);
    const DEVICE_INFO& dev = g_DeviceTable[device];
    std::wstring photo = g_SystemSettings.PHOTOPATH;
    if (photo.empty() || !IsSlotUsed(dev)) return -1;
    // The counter runs 0..99 so several snapshots in one second get distinct names.
    int counter = m_snapshotCounter.load();
    if (counter > 99) counter = 0;
    m_snapshotCounter = counter + 1;
    if (photo.back() != L'\\') {
        photo += L'\\';
        CopyWide(g_SystemSettings.PHOTOPATH, photo.c_str());
    }
    std::string folder;
    const bool bmp = g_SystemSettings.PHOTOTYPE != 0;
    const std::string photoPath = WideToUtf8(photo);
    const std::string path = BuildSnapshotPath(photoPath, WideToUtf8(dev.HOST), dev.PORT, channel,
                                               EngineNow(), counter, bmp, &folder);
    if (path.empty()) return -1;
    // A drive the last check found not taking files is not asked (its calls may hang).
    const bool onDrive = photoPath.size() > 2 && photoPath[1] == ':';
    const char thread = onDrive ? photoPath[0] : kPhotoFolderThread;
    if (onDrive) {
        const DriveHealth health = DriveReports().Get(thread).health;
        if (health != DriveHealth::Unknown && health != DriveHealth::Usable) return kSnapshotFolderRefused;
    }
    // The picture is taken now into a file of the runtime folder (memory); the photo folder's disk gets
    // it on a thread of that disk's own, waited for a bound, so the window never waits on the disk.
    const std::string runtime = RuntimeDir();
    if (runtime.empty()) return -1;
    const std::string name = path.substr(folder.size() + 1);
    const std::string temp = runtime + "/snapshot-" + std::to_string(getpid()) + "-" + name;
    unlink(temp.c_str());
    const int r = bmp ? m_player->SnapshotBmp(s.player, temp.c_str())
                      : m_player->SnapshotJpeg(s.player, temp.c_str(), 100);
    if (r != 0) {
        unlink(temp.c_str());
        return r;
    }
    auto result = std::make_shared<std::atomic<int>>(kSnapshotFolderRefused);
    // The log row's words are taken here, on the caller's thread.
    const std::wstring source = ChannelLogSource(dev, channel, dev.channels[channel].NAME);
    const std::wstring user = CurrentUserName();
    const bool ended = RunOnDrive(
        thread,
        [this, result, photoPath, folder, path, name, temp, source, user] {
            // Only the picture's own folders are made: inside the drive's folder while the drive is this
            // client's (never the drive's folder, nor in one its disk left), or inside a photo folder
            // that exists.
            const int made = MakeStoredFolder(photoPath, folder.substr(photoPath.size()),
                                              [this](char letter) { return DriveIsOurs(letter); });
            if (made >= 0) {
                if (CopyFileInto(temp, made, name)) {
                    *result = 0;
                    AddLog(2, 4, UiText("Photo"), source, user, Utf8ToWide(path));
                }
                close(made);
            }
            unlink(temp.c_str());
        },
        kSnapshotBound);
    return ended ? result->load() : kSnapshotFolderRefused;
}

int CChannelManager::SendPtzCommand(int device, int channel, int command, int parameter) {
    if (!IsValidIndex(device) || !IsValidIndex(channel) || !IsLive(device, channel)) return -1;
    const NetHandle conn = g_DeviceTable[device].channels[channel].mainConnection;
    if (command >= 0x3000 && command <= 0x3010) return m_net->PtzMove(conn, command, parameter);
    if (command >= 0x3015 && command <= 0x3017) return m_net->PtzPreset(conn, command, parameter);
    if (command >= 0x3021 && command <= 0x3029) return m_net->PtzSwitch(conn, command);
    if (command >= 0x3050 && command <= 0x3051) return m_net->PtzSetting(conn, command, parameter);
    return -1;
}

int CChannelManager::SendTransparentData(int device, int channel, const void* data, int length) {
    if (!IsValidIndex(device) || !IsValidIndex(channel) || !IsLive(device, channel) || data == nullptr ||
        length <= 0)
        return -1;
    return m_net->SendSerial(g_DeviceTable[device].channels[channel].mainConnection, data, length);
}

bool CChannelManager::SoundStillActive(int sound) const {
    for (int d = 0; d < kMaxDevices; ++d) {
        const DEVICE_INFO& dev = g_DeviceTable[d];
        if (!IsSlotUsed(dev)) continue;
        for (int c = 0; c < kMaxChannels; ++c) {
            const CHANNEL_INFO& ch = dev.channels[c];
            if (ch.mainConnection == 0) continue;
            if (sound == kSoundMotion && LoadShared(dev.SETALARM) && (LoadShared(ch.ALARMMD) & kAlarmSound) && ch.alarmMark != 0)
                return true;
            if (sound == kSoundInput && LoadShared(dev.SETALARM) && (LoadShared(ch.ALARMINPUT) & kAlarmSound) && ch.alarmMark != 0)
                return true;
            if (sound == kSoundVideoLoss && (LoadShared(ch.ALARMDISCONN) & kAlarmSound) && ch.state != kChannelConnected)
                return true;
        }
    }
    return false;
}

void CChannelManager::AlarmSoundLoop() {
    while (m_alarmSoundsRunning == 1) {
        bool played = false;
        for (int sound = 0; sound < kSoundCount && m_alarmSoundsRunning == 1; ++sound) {
            if (g_PendingSound[sound] == 0) continue;
            if (m_sounds) m_sounds->PlaySync(AppFile(kSoundFiles[sound]));
            played = true;
            std::this_thread::sleep_for(100ms);
            if (sound <= kSoundVideoLoss && !SoundStillActive(sound)) g_PendingSound[sound] = 0;
        }
        if (!played) std::this_thread::sleep_for(1000ms);
    }
}
