// IPlayerApi over libQVPlayer. A pane window is an IQvFrameSink.
#include "client/engine/player_api.h"

#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "client/store/file_release.h"
#include "sdk/qvplayer/qvplayer.h"

namespace {

class CQvPlayerApi : public IPlayerApi, private IFileReleaser {
  public:
    explicit CQvPlayerApi(std::function<void()> releaseGap = {}) : m_releaseGap(std::move(releaseGap)) {}

    int Create(PlayerHandle* out) override {
        QVP_HANDLE h = 0;
        const int r = QVP_Create(&h);
        *out = h;
        return r;
    }
    int Destroy(PlayerHandle p) override {
        {
            // After this no release reaches the player or its owner's callback.
            std::lock_guard<std::mutex> g(m_filesLock);
            m_files.erase(p);
            m_owners.erase(p);
        }
        return QVP_Destroy(p);
    }
    int SetWindow(PlayerHandle p, PaneWindow w) override {
        return QVP_SetWindow(p, static_cast<IQvFrameSink*>(w));
    }
    int SetDrawCallback(PlayerHandle p, PlayerDrawFn cb, intptr_t user) override {
        return QVP_SetDrawCallback(p, cb, user);
    }
    int SetMessageCallback(PlayerHandle p, PlayerMessageFn cb, intptr_t user) override {
        std::lock_guard<std::mutex> g(m_filesLock);
        const int r = QVP_SetMessageCallback(p, cb, user);
        if (r == 0) m_owners[p] = {cb, user};
        return r;
    }
    int OpenStream(PlayerHandle p, const STREAM_INFO& info) override {
        return QVP_OpenStream(p, &info, sizeof info);
    }
    int Play(PlayerHandle p) override { return QVP_Play(p); }
    int ResetStream(PlayerHandle p) override { return QVP_ResetStream(p); }
    int Stop(PlayerHandle p) override { return QVP_Stop(p); }
    int SetPictureSize(PlayerHandle p, int w, int h) override { return QVP_SetPictureSize(p, w, h); }
    int InputVideo(PlayerHandle p, const uint8_t* d, int l, int key, uint32_t ts) override {
        return QVP_InputVideo(p, d, l, key, ts, 0);
    }
    int InputAudio(PlayerHandle p, const uint8_t* d, int l, uint32_t ts) override {
        return QVP_InputAudio(p, d, l, ts, 0);
    }
    int HidePicture(PlayerHandle p) override { return QVP_HidePicture(p); }
    int DropPicture(PlayerHandle p) override { return QVP_DropPicture(p); }
    int SetDecoding(PlayerHandle p, int on) override { return QVP_SetDecoding(p, on); }
    int SetMute(PlayerHandle p, int ch, int mute) override { return QVP_SetMute(p, ch, mute); }
    int GetMute(PlayerHandle p, int ch, int* mute) override { return QVP_GetMute(p, ch, mute); }
    int SetVolume(PlayerHandle p, int ch, int l, int r) override { return QVP_SetVolume(p, ch, l, r); }
    int GetVolume(PlayerHandle p, int ch, int* v) override { return QVP_GetVolume(p, ch, v); }
    int SnapshotBmp(PlayerHandle p, const char* path) override { return QVP_SnapshotBmp(p, path); }
    int SnapshotJpeg(PlayerHandle p, const char* path, int q) override {
        return QVP_SnapshotJpeg(p, path, q);
    }
    int ToggleAutoAdjust(PlayerHandle p) override { return QVP_ToggleAutoAdjust(p); }
    int GetAutoAdjust(PlayerHandle p) override { return QVP_GetAutoAdjust(p); }
    int SetDisplayRegion(PlayerHandle p, int l, int t, int r, int b, int restore) override {
        return QVP_SetDisplayRegion(p, l, t, r, b, restore);
    }
    int ReadParam(PlayerHandle p, int id, int32_t* buffer) override { return QVP_ReadParam(p, id, buffer); }
    // The open walks the file, whose disk may not answer: it runs outside the lock, with the file in the
    // map from the start. A release or a close that took the file out meanwhile closes it as the open
    // returns (the open fails), so a released file never plays.
    int OpenFile(PlayerHandle p, const char* path, int start) override {
        {
            std::lock_guard<std::mutex> g(m_filesLock);
            m_files[p] = path;
        }
        const int r = QVP_OpenFile(p, path, start);
        std::lock_guard<std::mutex> g(m_filesLock);
        const auto it = m_files.find(p);
        const bool kept = it != m_files.end() && it->second == path;
        if (r == 0 && kept) return 0;
        if (kept) m_files.erase(it);  // a failed open leaves the player without a file
        if (r == 0) QVP_CloseFile(p);
        return r != 0 ? r : QVP_ERR_FILE;
    }
    int Pause(PlayerHandle p) override { return QVP_Pause(p); }
    int CloseFile(PlayerHandle p) override {
        std::lock_guard<std::mutex> g(m_filesLock);
        m_files.erase(p);
        return QVP_CloseFile(p);
    }
    IFileReleaser* FileReleaser() override { return this; }
    int Seek(PlayerHandle p, int percent) override { return QVP_Seek(p, percent); }
    int StepFrame(PlayerHandle p) override { return QVP_StepFrame(p); }
    int GetState(PlayerHandle p, int reserved, int* state) override {
        return QVP_GetState(p, reserved, state);
    }
    int GetRate(PlayerHandle p, int* rate) override { return QVP_GetRate(p, rate); }
    int SetRate(PlayerHandle p, int rate) override { return QVP_SetRate(p, rate); }
    int GetTimes(PlayerHandle p, int* played) override { return QVP_GetTimes(p, played); }
    void* NewEncoderState() override { return new (std::nothrow) QV_VOICE_STATE{}; }
    void FreeEncoderState(void* s) override { delete static_cast<QV_VOICE_STATE*>(s); }
    int EncReset(void* s, int mode) override {
        return QV_VOICE_EncReset(static_cast<QV_VOICE_STATE*>(s), mode);
    }
    int EncodeFrame(void* s, const int16_t* pcm, uint8_t* out, int n) override {
        return QV_VOICE_EncodeFrame(static_cast<QV_VOICE_STATE*>(s), pcm, out, n);
    }

  private:
    // Closes the files of every player (live pop-ups, playback panes) that plays one under `path`, and
    // tells the player's owner through its message callback: the pane shows no picture, as after a
    // failed open, and its page shows it stopped. The players are collected first and each is closed
    // only if it still plays the file collected: one reopened on another file meanwhile keeps it.
    int ReleaseFilesUnder(const std::string& path) override {
        std::vector<std::pair<PlayerHandle, std::string>> players;
        {
            std::lock_guard<std::mutex> g(m_filesLock);
            for (const auto& [player, file] : m_files)
                if (PathIsUnder(file, path)) players.emplace_back(player, file);
        }
        if (m_releaseGap) m_releaseGap();
        int closed = 0;
        for (const auto& [player, file] : players) {
            std::lock_guard<std::mutex> g(m_filesLock);
            const auto it = m_files.find(player);
            if (it == m_files.end() || it->second != file) continue;
            m_files.erase(it);
            if (QVP_CloseFile(player) == 0) ++closed;
            // Under the lock: Destroy waits for it, so the owner is still there.
            const auto owner = m_owners.find(player);
            if (owner != m_owners.end() && owner->second.first)
                owner->second.first(player, 0, kPlayerFileReleased, owner->second.second);
        }
        return closed;
    }

    const std::function<void()> m_releaseGap;
    std::mutex m_filesLock;                       // the two maps, and every open and close of a file
    std::map<PlayerHandle, std::string> m_files;  // the file each player has open
    std::map<PlayerHandle, std::pair<PlayerMessageFn, intptr_t>> m_owners;  // each player's message callback
};

}  // namespace

IPlayerApi* DefaultPlayerApi() {
    // Never destroyed: when the process exits without closing its channels (the window system went
    // away), their threads may still call it while static objects are torn down.
    static auto* const api = new CQvPlayerApi;
    return api;
}

std::unique_ptr<IPlayerApi> MakePlayerApi(std::function<void()> releaseGap) {
    return std::make_unique<CQvPlayerApi>(std::move(releaseGap));
}
