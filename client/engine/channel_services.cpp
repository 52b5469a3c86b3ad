// Snapshots of live panes, PTZ and serial commands, and the alarm-sound loop.
#include <unistd.h>

#include <chrono>
#include <thread>

#include "client/engine/channel_manager.h"
#include "client/engine/record_settings_guard.h"
#include "client/engine/engine_time.h"
#include "client/engine/record_path.h"
#include "platform/app_folder.h"
#include "platform/text_convert.h"

namespace {
using namespace std::chrono_literals;

const char* const kSoundFiles[kSoundCount] = {"Sound/AlarmMotionDetect.wav", "Sound/AlarmInput.wav",
                                              "Sound/AlarmVideoLoss.wav", "Sound/AlarmHardFull.wav",
                                              "Sound/AlarmHardError.wav"};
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
    // Only the picture's own folders are made: inside the drive's folder while the drive is this client's
    // (never the drive's folder, nor in one its disk left), or inside a photo folder that exists.
    const int made = MakeStoredFolder(photoPath, folder.substr(photoPath.size()),
                                      [this](char letter) { return DriveIsOurs(letter); });
    if (made < 0) return kSnapshotFolderRefused;
    const std::string target = PathInOpenFolder(made, path.substr(folder.size() + 1));
    const int r = bmp ? m_player->SnapshotBmp(s.player, target.c_str())
                      : m_player->SnapshotJpeg(s.player, target.c_str(), 100);
    close(made);
    if (r == 0) LogChannel(2, 4, "Photo", device, channel, Utf8ToWide(path), true);
    return r;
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
