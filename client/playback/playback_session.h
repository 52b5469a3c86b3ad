#pragma once
// The four playback panes and what the page does with them: putting channels into panes, playing
// through a pane's result list, seeking, the bar's commands on the selected pane, the end of a file, the
// electronic zoom and snapshots. Plain C++ over IPlayerApi; the page supplies lists, messages and
// repaints through IPlaybackPage.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "client/engine/engine_apis.h"

struct FILE_RECORD_INFO;

inline constexpr int kPlaybackPanes = 4;
// Posted by the players' message callback when the disk recycling closed a pane's file: wparam the player.
inline constexpr int WM_PLAYER_FILE_RELEASED = WM_PLAYER_MESSAGE + 1;
// Posted from a drive's thread when a pane's open has returned: wparam the player, lparam the open's count
// (high 32 bits) and the open's result (low 32 bits).
inline constexpr int WM_PLAYER_FILE_OPENED = WM_PLAYER_MESSAGE + 2;
// Posted by the players' message callback: wparam the player, lparam the pane's open count. The file's
// disk does not answer (the file stopped); the file holds damage (it plays on).
inline constexpr int WM_PLAYER_DISK_SILENT = WM_PLAYER_MESSAGE + 3;
inline constexpr int WM_PLAYER_FILE_DAMAGED = WM_PLAYER_MESSAGE + 4;
// Player states reported by GetState.
enum : int { kPlayerPaused = 2, kPlayerPlaying = 3 };

// What the session needs from the page and the rest of the client.
class IPlaybackPage {
  public:
    virtual ~IPlaybackPage() = default;
    // Head of a pane's result list.
    virtual const FILE_RECORD_INFO* ListHead(int pane) = 0;
    // Fills a pane's list with the channel's recordings of the page's day and kind (key -1: empty list).
    virtual void QueryList(int pane, int key) = 0;
    virtual void FreeList(int pane) = 0;
    virtual PaneWindow PaneWindowOf(int pane) = 0;
    // "Play failed, the file may no longer exist!"
    virtual void ShowPlayFailed() = 0;
    // The file is empty or holds no whole frame.
    virtual void ShowFileEmpty() = 0;
    // The file's disk does not answer.
    virtual void ShowDiskNotAnswering() = 0;
    // Part of the file is damaged (it plays on).
    virtual void ShowFileDamaged() = 0;
    // "Channel playback has been opened!"
    virtual void ShowChannelOpen() = 0;
    virtual void RepaintPane(int pane) = 0;
    virtual void SetPlayCheck(bool on) = 0;
    // Play check off, speed "Normal", mute on with volume 0 (and the time text zero in file mode).
    virtual void ResetBar() = 0;
    // The bar's time text to zero (file mode).
    virtual void ClearBarTime() = 0;
    virtual void SetRowLabel(int pane, int key) = 0;
    virtual void RefreshTimeBar() = 0;
};

struct PlaybackPane {
    int key = -1;
    std::atomic<PlayerHandle> player{0};
    const FILE_RECORD_INFO* current = nullptr;  // the node tried next
    bool listPlaying = false;
    bool started = false;
    // Files opened so far; an end-of-file message carries the count of its open.
    std::atomic<uint32_t> opens{0};
    // An open is out on the file's drive thread (since `openSince`): the player is that open's until it
    // returns, and is dropped, never reused, when the pane moves on meanwhile.
    bool opening = false;
    std::chrono::steady_clock::time_point openSince;
    bool skipOnFail = false;  // a failed open goes on with the next file of the list, at `openStart`
    int openStart = 0;
};

// Runs a call on a drive's disk on a thread that may wait on it; false when it was refused (the drive
// does not answer). The job owns what it uses.
using DriveRunner = std::function<bool(char letter, std::function<void()> job)>;

class PlaybackSession {
  public:
    // `notify` receives WM_PLAYER_MESSAGE (player, open count) from the players' threads.
    PlaybackSession(IPlayerApi* player, IPlaybackPage* page, INotifyWindow* notify);
    ~PlaybackSession();

    // The draw callback every player of the session gets when it is created.
    void SetDrawCallback(PlayerDrawFn fn, intptr_t user) {
        m_drawFn = fn;
        m_drawUser = user;
    }
    void SetFileMode(bool on) { m_fileMode = on; }
    // Where opens run (default: the drive's own thread) and how long one may be out before its disk
    // counts as not answering (default: the drive bound).
    void SetDriveRunner(DriveRunner runner) { m_runOnDrive = std::move(runner); }
    void SetOpenBound(std::chrono::milliseconds bound) { m_openBound = bound; }
    bool FileMode() const { return m_fileMode; }
    void Activate() { m_activated = true; }
    int Selected() const { return m_selected; }
    void Select(int pane) { m_selected = pane; }
    const PlaybackPane& Pane(int pane) const { return m_panes[pane]; }
    int PaneOfKey(int key) const;

    // Channels into panes (time mode).
    void OnTreeClick(int key);
    void OnTreeDblClk(int key);
    // A drop on `pane` (-1: between panes).
    void OnDrop(int pane, int key);
    // Re-queries one pane or all (-1); started panes play their new list from the start when `autoplay`.
    void LoadPaneFiles(int pane, bool autoplay);

    // Playing.
    int EnsurePlayer(int pane);
    // Opens a stored path ("X:\...", through the drive table) at a start percent on the drive's thread,
    // and plays it when the open returns (OnFileOpened). 0: the open is out; -1: refused at once (not on a
    // mapped drive, no player); -2: the drive does not answer. Refusals are shown.
    int OpenPaneFile(int pane, const std::wstring& storedPath, int startPercent);
    // An open's outcome, from WM_PLAYER_FILE_OPENED; one for a pane that moved on meanwhile is dropped.
    void OnFileOpened(PlayerHandle player, uint32_t openCount, int result);
    // Opens out past the bound: their disks do not answer. The page calls it from a timer.
    void CheckPendingOpens();
    void PlayNextFile(int pane, int startPercent);
    // Second 0..86400 of the day; false when refused.
    bool SeekPaneToTime(int pane, int second);
    // File mode: plays one stored path in the selected pane for channel `key`.
    void PlayFileInSelected(const std::wstring& storedPath, int key);
    int State(int pane) const;

    // The bar's commands on the selected pane.
    void TogglePlayPause();
    void StopSelectedPane();
    void StepSelectedPane();
    void SeekSelectedPercent(int percent);
    void SetSpeed(int rate);
    bool SetMute(bool mute);
    void SetVolume(int percent);
    // Muted flag and volume percent of the selected pane's player; false without one.
    bool SoundState(bool* muted, int* percent) const;
    void StopAllPlayback();

    // End of a file, from WM_PLAYER_MESSAGE. A message from before the pane's latest open is stale.
    void OnEndOfFile(PlayerHandle player, uint32_t openCount);
    // The disk recycling closed the player's file (WM_PLAYER_FILE_RELEASED): its pane shows stopped,
    // unless the pane plays a file again by now.
    void OnFileReleased(PlayerHandle player);
    // The player's file disk does not answer (WM_PLAYER_DISK_SILENT): the pane shows stopped.
    void OnDiskNotAnswering(PlayerHandle player, uint32_t openCount);
    // The player's file holds damage (WM_PLAYER_FILE_DAMAGED).
    void OnFileDamaged(PlayerHandle player, uint32_t openCount);

    // Electronic zoom: drag in the selected pane's client coordinates.
    bool ToggleZoomMode();
    bool ZoomMode() const { return m_zoomMode; }
    void ZoomPress(int pane, int x, int y);
    void ZoomMove(int pane, int x, int y);
    void ZoomRelease();
    bool Dragging() const { return m_dragging; }
    // A right click or double click drops a drag without zooming.
    void CancelDrag() { m_dragging = false; }
    void DragRect(int* x0, int* y0, int* x1, int* y1) const {
        *x0 = m_x0, *y0 = m_y0, *x1 = m_x1, *y1 = m_y1;
    }

    // Snapshot of the selected pane; the stored path taken, or "" when none (no player, state 0 or 4, bad
    // slot or HOST, its folder not to be had). Its folders are made as the live view's are
    // (MakeStoredFolder): on a drive letter only while `driveHeld` says the drive is this client's.
    // *folderRefused (optional): the picture's folder could not be had.
    std::string TakeSnapshot(time_t now, const std::string& photoPath, const std::string& host, int port,
                             bool bmp, const std::function<bool(char letter)>& driveHeld,
                             bool* folderRefused = nullptr);
    int SnapshotCounter() const { return m_snapCounter; }

  private:
    // Where the drive threads' results go; cleared when the session goes.
    struct Relay {
        std::mutex lock;
        INotifyWindow* notify = nullptr;
        void Post(int message, intptr_t wparam, intptr_t lparam) {
            std::lock_guard<std::mutex> g(lock);
            if (notify) notify->PostMessage(message, wparam, lparam);
        }
    };
    static int MessageCallback(PlayerHandle player, int flag, int type, intptr_t user);
    void StopAndClose(int pane);
    void DestroyPlayer(int pane);
    void EmptyPane(int pane);
    void StartPane(int pane, int key);
    // The pane whose player is `player` and whose latest open is `openCount`, or -1.
    int PaneOfOpen(PlayerHandle player, uint32_t openCount) const;

    IPlayerApi* m_player;
    IPlaybackPage* m_page;
    INotifyWindow* m_notify;
    std::shared_ptr<Relay> m_relay;
    DriveRunner m_runOnDrive;
    std::chrono::milliseconds m_openBound;
    PlayerDrawFn m_drawFn = nullptr;
    intptr_t m_drawUser = 0;
    PlaybackPane m_panes[kPlaybackPanes];
    int m_selected = 0;
    bool m_fileMode = false;
    bool m_activated = false;
    bool m_zoomMode = false;
    bool m_dragging = false;
    int m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0;
    int m_snapCounter = 0;
};
