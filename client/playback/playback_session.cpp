/*
 * Drives four playback panes through the player library: it turns channel keys into lists of
 * recordings, opens one file at a time per pane and moves on when a file ends or fails to open.
 * OpenPaneFile sends the slow disk work to a drive's thread; the result comes back as a posted
 * message to OnFileOpened, which starts the picture. The pane's player handle and open count tell
 * a current message from a stale one. These two are atomic because MessageCallback reads them on
 * player threads; the other pane fields are plain, so the remaining methods belong on one thread.
 */
#include "client/playback/playback_session.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "client/engine/record_path.h"
#include "client/store/store_types.h"
#include "platform/drive_reports.h"
#include "platform/drive_table.h"
#include "platform/drive_workers.h"
#include "platform/text_convert.h"

namespace {
// The selected pane can be out of range, since Select stores what it is given, so methods that
// index m_panes with it ask here first.
bool ValidPane(int pane) {
    return pane >= 0 && pane < kPlaybackPanes;
}

// The recording drive a stored path ("X:\...") lies on, or 0.
char DriveOfStoredPath(const std::string& stored) {
    // The size test comes first so that the indexing stays in range. Lower case is accepted, so
    // "d:\x" gives 'D', while A, B and non-letters give 0. The cast to unsigned char is needed
    // because toupper is undefined for negative values.
    if (stored.size() < 3 || stored[1] != ':' || stored[2] != '\\') return 0;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(stored[0])));
    return letter >= 'C' && letter <= 'Z' ? letter : 0;
}

// A drive known not to answer is not asked again: its thread is held.
bool DriveAnswers(char letter) {
    return DriveWorkers().Answering(letter) && DriveReports().Get(letter).health != DriveHealth::NotAnswering;
}

// The result goes through uint32_t so that a negative code does not spread its sign bits over the
// count: count 5 with result -1 packs as 0x00000005FFFFFFFF. This needs a 64-bit intptr_t, and the
// receiver must turn the low half back into a signed int.
intptr_t PackOpen(uint32_t openCount, int result) {
    return static_cast<intptr_t>((uint64_t{openCount} << 32) | static_cast<uint32_t>(result));
}
}  // namespace

PlaybackSession::PlaybackSession(IPlayerApi* player, IPlaybackPage* page, INotifyWindow* notify)
    : m_player(player),
      m_page(page),
      m_notify(notify),
      m_relay(std::make_shared<Relay>()),
      m_runOnDrive(
          [](char letter, std::function<void()> job) { return DriveWorkers().Post(letter, std::move(job)); }),
      m_openBound(CDriveWorkers::kBound) {
    // The relay is shared with the jobs on the drive threads, so a job that outlasts the session
    // still has a valid object to post through.
    m_relay->notify = notify;
}

PlaybackSession::~PlaybackSession() {
    {
        // An open still out on a drive's thread posts nowhere from now on.
        std::lock_guard<std::mutex> g(m_relay->lock);
        m_relay->notify = nullptr;
    }
    // The page must still be alive here, because StopAndClose unchecks its play button. For a pane
    // with an open still out, StopAndClose has already dropped the player and the second call
    // finds handle 0.
    for (int i = 0; i < kPlaybackPanes; ++i) {
        StopAndClose(i);
        DestroyPlayer(i);
    }
}

// Runs on a player thread: stamps the end of a file with the pane's open count. CloseFile returns only
// once no callback runs, so a count read here belongs to the file that ended. A released file is reported
// on the recycling thread.
int PlaybackSession::MessageCallback(PlayerHandle player, int flag, int type, intptr_t user) {
    auto* self = reinterpret_cast<PlaybackSession*>(user);
    if (flag != 0 || player == 0 || self == nullptr || self->m_notify == nullptr) return 0;
    int message;
    switch (type) {
        case kPlayerEndOfFile:
            message = WM_PLAYER_MESSAGE;
            break;
        case kPlayerFileReleased:
            message = WM_PLAYER_FILE_RELEASED;
            break;
        case kPlayerDiskNotAnswering:
            message = WM_PLAYER_DISK_SILENT;
            break;
        case kPlayerFileDamaged:
            message = WM_PLAYER_FILE_DAMAGED;
            break;
        default:
            return 0;
    }
    // A player that was dropped from its pane matches nothing here, so its late events are not
    // posted.
    for (const PlaybackPane& p : self->m_panes) {
        if (p.player.load() != player) continue;
        // A release carries no count; OnFileReleased goes by the pane's state instead.
        const intptr_t opens = message == WM_PLAYER_FILE_RELEASED ? 0 : static_cast<intptr_t>(p.opens.load());
        self->m_notify->PostMessage(message, player, opens);
    }
    return 0;
}

// Empty panes hold key -1, so asking for -1 yields the first free pane. OnTreeDblClk relies on
// this.
int PlaybackSession::PaneOfKey(int key) const {
    for (int i = 0; i < kPlaybackPanes; ++i)
        if (m_panes[i].key == key) return i;
    return -1;
}

// Returns 0 for a pane without a player, which callers treat as neither playing nor paused.
int PlaybackSession::State(int pane) const {
    if (!ValidPane(pane) || m_panes[pane].player == 0) return 0;
    int state = 0;
    m_player->GetState(m_panes[pane].player, 0, &state);
    return state;
}

// Both parts must match. Counts run separately in each pane, so a count alone could fit two panes,
// and a player is reused for several files, so the handle alone could fit an older one. If a pane
// has gone from open 4 to open 5, a message stamped 4 gets -1.
int PlaybackSession::PaneOfOpen(PlayerHandle player, uint32_t openCount) const {
    if (player == 0) return -1;
    for (int i = 0; i < kPlaybackPanes; ++i)
        if (m_panes[i].player == player && m_panes[i].opens.load() == openCount) return i;
    return -1;
}

// Closes the file but normally keeps the player, so the next file can reuse it together with its
// window, mute and volume. Callers must not assume the handle survives: with an open out, the
// player is dropped and EnsurePlayer has to make a new one.
void PlaybackSession::StopAndClose(int pane) {
    const PlayerHandle h = m_panes[pane].player;
    if (h == 0) return;
    if (pane == m_selected) m_page->SetPlayCheck(false);
    if (m_panes[pane].opening) {
        // Its open is still out (its disk may not answer): the player is left to it.
        DestroyPlayer(pane);
        return;
    }
    m_player->Stop(h);
    m_player->CloseFile(h);
}

// The handle is taken out of the pane before the player is destroyed, so neither a player thread
// nor a late open result can match the pane any more. A second call does nothing.
void PlaybackSession::DestroyPlayer(int pane) {
    m_panes[pane].opening = false;
    const PlayerHandle h = m_panes[pane].player.exchange(0);
    if (h != 0) m_player->Destroy(h);
}

// Stops, drops the player and the list, and forgets the channel.
void PlaybackSession::EmptyPane(int pane) {
    PlaybackPane& p = m_panes[pane];
    p.listPlaying = false;
    StopAndClose(pane);
    DestroyPlayer(pane);
    m_page->FreeList(pane);
    // The old node belonged to the list just given up, so the pointer is taken afresh from the
    // page.
    p.current = m_page->ListHead(pane);
    p.key = -1;
    m_page->RepaintPane(pane);
    m_page->SetRowLabel(pane, -1);
    p.started = false;
}

// Both fields must be set before the load: the query uses the key, and autoplay skips panes that
// are not started.
void PlaybackSession::StartPane(int pane, int key) {
    m_panes[pane].started = true;
    m_panes[pane].key = key;
    LoadPaneFiles(pane, true);
}

// A single click only lists the channel's recordings. A channel already in a pane is left alone,
// and an occupied selected pane is emptied first, which also clears its started flag, so a later
// reload with autoplay does not start the new channel by itself.
void PlaybackSession::OnTreeClick(int key) {
    if (key < 0 || PaneOfKey(key) >= 0 || !ValidPane(m_selected)) return;
    if (m_panes[m_selected].key >= 0) EmptyPane(m_selected);
    m_panes[m_selected].key = key;
    LoadPaneFiles(m_selected, false);
}

// A channel already shown restarts from the head of the list it has, without a new query.
// Otherwise it goes to the selected pane if that is empty, else to the first empty one; with four
// occupied panes nothing happens.
void PlaybackSession::OnTreeDblClk(int key) {
    if (key < 0) return;
    const int shown = PaneOfKey(key);
    if (shown >= 0) {
        m_panes[shown].started = true;
        m_panes[shown].current = m_page->ListHead(shown);
        PlayNextFile(shown, 0);
        return;
    }
    int target = ValidPane(m_selected) && m_panes[m_selected].key < 0 ? m_selected : PaneOfKey(-1);
    if (target < 0) return;
    StartPane(target, key);
}

// The target pane becomes the selected one even if the drop is then refused because the channel
// plays in another pane. Unlike a double click, a drop may replace the channel a pane holds.
void PlaybackSession::OnDrop(int pane, int key) {
    if (!ValidPane(pane) || key < 0) return;
    m_selected = pane;
    const int shown = PaneOfKey(key);
    if (shown == pane) {
        m_panes[pane].started = true;
        m_panes[pane].current = m_page->ListHead(pane);
        PlayNextFile(pane, 0);
    } else if (shown >= 0) {
        m_page->ShowChannelOpen();
    } else {
        StartPane(pane, key);
    }
}

void PlaybackSession::LoadPaneFiles(int pane, bool autoplay) {
    const int from = pane < 0 ? 0 : pane;
    const int to = pane < 0 ? kPlaybackPanes - 1 : pane;
    for (int i = from; i <= to && ValidPane(i); ++i) {
        PlaybackPane& p = m_panes[i];
        p.listPlaying = false;
        StopAndClose(i);
        // A key combines a slot and a number below 128: key 300 is slot 2, remainder 44. Slots
        // above 127, meaning keys from 16384 up, are refused.
        const int slot = p.key < 0 ? -1 : p.key / 128;
        // This applies to a single pane, which is by now stopped but keeps its list and label. A
        // reload of all panes instead passes key -1 on, which gives an empty pane an empty list.
        if (pane >= 0 && (p.key < 0 || slot > 127)) break;
        m_page->QueryList(i, p.key);
        p.current = m_page->ListHead(i);
        m_page->SetRowLabel(i, p.key);
        if (autoplay && p.started) PlayNextFile(i, 0);
    }
    m_page->RefreshTimeBar();
}

// Does nothing when the pane has a player. A new one gets its callbacks and window before the
// handle is stored in the pane, and it starts muted, so a pane whose player was dropped and remade
// is silent until SetMute turns the sound on.
int PlaybackSession::EnsurePlayer(int pane) {
    PlaybackPane& p = m_panes[pane];
    if (p.player != 0) return 0;
    PlayerHandle h = 0;
    const int r = m_player->Create(&h);
    if (r != 0 || h == 0) return r != 0 ? r : -1;
    if (m_drawFn) m_player->SetDrawCallback(h, m_drawFn, m_drawUser);
    m_player->SetMessageCallback(h, &PlaybackSession::MessageCallback, reinterpret_cast<intptr_t>(this));
    m_player->SetWindow(h, m_page->PaneWindowOf(pane));
    m_player->SetMute(h, 0, 1);
    p.player = h;
    return 0;
}

int PlaybackSession::OpenPaneFile(int pane, const std::wstring& storedPath, int startPercent) {
    PlaybackPane& p = m_panes[pane];
    const std::string stored = WideToUtf8(storedPath);
    const char letter = DriveOfStoredPath(stored);
    // Only a path on a mapped drive opens; anything else counts as a file that no longer exists.
    if (letter == 0 || g_DriveTable.Folder(letter).empty()) {
        m_page->ShowPlayFailed();
        DestroyPlayer(pane);
        return -1;
    }
    // Asked before a player is made or a job queued, so a disk already known to be silent costs no
    // wait. The separate code -2 tells PlayNextFile to stop rather than try the next file.
    if (!DriveAnswers(letter)) {
        m_page->ShowDiskNotAnswering();
        DestroyPlayer(pane);
        return -2;
    }
    if (p.opening) DestroyPlayer(pane);  // the open before is left to its drive
    if (EnsurePlayer(pane) != 0) {
        m_page->ShowPlayFailed();
        DestroyPlayer(pane);
        return -1;
    }
    // The count rises before the job is queued, so the job carries the new number and messages
    // still under way from the previous file become stale.
    const uint32_t opens = p.opens.fetch_add(1) + 1;
    p.opening = true;
    p.openSince = std::chrono::steady_clock::now();
    // The path is resolved (its folders looked at) and the file opened and walked on the drive's thread;
    // the job owns what it uses. The player library's adapter lives as long as the process.
    IPlayerApi* api = m_player;
    const PlayerHandle h = p.player;
    const int start = std::max(0, startPercent);
    // The job captures copies and not the session, which may be gone before a slow disk returns.
    // The outcome finds its pane again only through the handle and count.
    const bool queued = m_runOnDrive(letter, [relay = m_relay, api, h, stored, start, opens] {
        std::string local;
        const int r = g_DriveTable.ToLocalPath(stored, &local) ? api->OpenFile(h, local.c_str(), start)
                                                               : kPlayerFileMissing;
        relay->Post(WM_PLAYER_FILE_OPENED, h, PackOpen(opens, r));
    });
    // No result will arrive for a refused job, so the opening flag must be cleared here, which
    // DestroyPlayer does.
    if (!queued) {
        m_page->ShowDiskNotAnswering();
        DestroyPlayer(pane);
        return -2;
    }
    return 0;
}

void PlaybackSession::OnFileOpened(PlayerHandle player, uint32_t openCount, int result) {
    const int pane = PaneOfOpen(player, openCount);
    // An open is dropped here when its pane has since lost its player or started a newer open.
    if (pane < 0 || !m_panes[pane].opening) return;
    PlaybackPane& p = m_panes[pane];
    p.opening = false;
    if (result == 0) {
        if (m_player->Play(player) == 0 && pane == m_selected) m_page->SetPlayCheck(true);
        return;
    }
    if (result == kPlayerFileEmpty)
        m_page->ShowFileEmpty();
    else
        m_page->ShowPlayFailed();
    DestroyPlayer(pane);
    // A list goes on with its next file.
    if (p.skipOnFail) PlayNextFile(pane, p.openStart);
}

void PlaybackSession::CheckPendingOpens() {
    const auto now = std::chrono::steady_clock::now();
    for (int i = 0; i < kPlaybackPanes; ++i) {
        PlaybackPane& p = m_panes[i];
        // An open still within the bound is left alone. Once the player is dropped, a result that
        // arrives later matches no pane in OnFileOpened.
        if (!p.opening || now - p.openSince < m_openBound) continue;
        // Its disk does not answer: the pane stops here (the list's next file most likely lies on the
        // same disk), and its open's outcome is dropped with its player.
        DestroyPlayer(i);
        p.listPlaying = false;
        m_page->ShowDiskNotAnswering();
        m_page->RepaintPane(i);
        if (i == m_selected) m_page->SetPlayCheck(false);
    }
}

// Sends out at most one open per call and leaves `current` on the node after it; OnEndOfFile or a
// failed OnFileOpened then calls again to continue. Nodes with an empty path are skipped, and so
// are files refused at once with -1.
void PlaybackSession::PlayNextFile(int pane, int startPercent) {
    PlaybackPane& p = m_panes[pane];
    StopAndClose(pane);
    while (p.current != nullptr) {
        const FILE_RECORD_INFO* n = p.current;
        p.current = n->next;
        if (n->path[0] == L'\0') continue;
        p.listPlaying = true;
        const int r = OpenPaneFile(pane, n->path, startPercent);
        if (r == 0) {
            // A failed open goes on from here (OnFileOpened).
            p.skipOnFail = true;
            // Both fields are set after the open has gone out. That is in time as long as the
            // posted result is handled later on this same thread, not from inside the runner.
            p.openStart = startPercent;
            return;
        }
        if (r == -2) break;  // the drive does not answer: said once, and the list stops
    }
    m_page->RepaintPane(pane);
    p.listPlaying = true;
}

bool PlaybackSession::SeekPaneToTime(int pane, int second) {
    if (!ValidPane(pane) || second < 0 || second > 86400) return false;
    if (EnsurePlayer(pane) != 0) return false;
    PlaybackPane& p = m_panes[pane];
    p.listPlaying = false;
    StopAndClose(pane);
    // Takes the first recording that ends after the wanted second, which is the right one only if
    // the list is in time order. Entries whose end is not above their start are passed over.
    const FILE_RECORD_INFO* n = m_page->ListHead(pane);
    while (n != nullptr && !(n->end > n->start && n->end > second)) n = n->next;
    // Nothing is recorded at or after that second. The pane stays stopped, yet the request counts
    // as accepted.
    if (n == nullptr) {
        m_page->RepaintPane(pane);
        return true;
    }
    p.current = n;
    p.started = true;
    // A second in a gap lies before the chosen file: it starts at its beginning.
    const int percent = std::max(0, static_cast<int>((second - n->start) * 100LL / (n->end - n->start)));
    // The search guarantees end above start and end above the second, so the divisor is positive
    // and the percent lies in 0..99. For a file from 3600 to 7200, second 4500 gives 900 * 100 /
    // 3600 = 25; second 3000 lies before it, gives -16 and is raised to 0.
    PlayNextFile(pane, percent);
    return true;
}

void PlaybackSession::PlayFileInSelected(const std::wstring& storedPath, int key) {
    if (!ValidPane(m_selected)) return;
    PlaybackPane& p = m_panes[m_selected];
    if (p.key >= 0) {
        StopAndClose(m_selected);
        p.key = -1;
    }
    // A single file has no successor, so its failure must not lead on into a list. After a refusal
    // the flag does not matter, since no result will come.
    if (OpenPaneFile(m_selected, storedPath, 0) == 0) p.skipOnFail = false;
    p.key = key;
    p.listPlaying = true;
}

// Paused resumes and playing pauses. In other states, including no player at all, time mode starts
// the pane's list from its head, while file mode does nothing because it has no list to start.
void PlaybackSession::TogglePlayPause() {
    if (!ValidPane(m_selected)) return;
    PlaybackPane& p = m_panes[m_selected];
    if (p.opening) return;  // its file plays as its open returns
    const int state = State(m_selected);
    if (state == kPlayerPaused) {
        if (m_player->Play(p.player) == 0) m_page->SetPlayCheck(true);
    } else if (state == kPlayerPlaying) {
        m_player->Pause(p.player);
        m_page->SetPlayCheck(false);
    } else if (!m_fileMode) {
        p.started = true;
        p.current = m_page->ListHead(m_selected);
        PlayNextFile(m_selected, 0);
    }
}

// More than a stop: the pane also loses its channel, list and player, so the time bar and the
// controls are refreshed as well.
void PlaybackSession::StopSelectedPane() {
    if (!ValidPane(m_selected)) return;
    EmptyPane(m_selected);
    m_page->RefreshTimeBar();
    m_page->ResetBar();
}

void PlaybackSession::StepSelectedPane() {
    if (!ValidPane(m_selected) || m_panes[m_selected].player == 0) return;
    const PlayerHandle h = m_panes[m_selected].player;
    // Stepping works from a paused picture, so a playing one is paused first; if the pause fails,
    // no step is made.
    if (State(m_selected) != kPlayerPaused) {
        if (m_player->Pause(h) != 0) return;
        m_page->SetPlayCheck(false);
    }
    m_player->StepFrame(h);
}

void PlaybackSession::SeekSelectedPercent(int percent) {
    // A paused pane is not moved; the seek takes effect only while playing.
    if (!ValidPane(m_selected) || State(m_selected) != kPlayerPlaying) return;
    m_player->Seek(m_panes[m_selected].player, std::clamp(percent, 0, 100));
}

void PlaybackSession::SetSpeed(int rate) {
    if (!ValidPane(m_selected) || m_panes[m_selected].player == 0) return;
    const PlayerHandle h = m_panes[m_selected].player;
    int current = 0;
    m_player->GetRate(h, &current);
    // The rate is sent only when it differs from the player's own and the pane is playing.
    if (current != rate && State(m_selected) == kPlayerPlaying) m_player->SetRate(h, rate);
}

bool PlaybackSession::SetMute(bool mute) {
    if (!ValidPane(m_selected) || m_panes[m_selected].player == 0) return false;
    return m_player->SetMute(m_panes[m_selected].player, 0, mute ? 1 : 0) == 0;
}

void PlaybackSession::SetVolume(int percent) {
    if (!ValidPane(m_selected) || m_panes[m_selected].player == 0) return;
    const int v = VolumeWordFromPercent(percent);
    m_player->SetVolume(m_panes[m_selected].player, 0, v, v);
}

bool PlaybackSession::SoundState(bool* muted, int* percent) const {
    if (!ValidPane(m_selected) || m_panes[m_selected].player == 0) return false;
    // These starting values make a player that reports nothing read as muted at volume word 0.
    // Without a player the caller's variables stay untouched.
    int m = 1, v = 0;
    m_player->GetMute(m_panes[m_selected].player, 0, &m);
    m_player->GetVolume(m_panes[m_selected].player, 0, &v);
    *muted = m != 0;
    *percent = PercentFromVolumeWord(v);
    return true;
}

void PlaybackSession::StopAllPlayback() {
    // Until Activate has been called this does nothing; afterwards each pane is emptied, so the
    // channels have to be chosen again.
    if (!m_activated) return;
    for (int i = 0; i < kPlaybackPanes; ++i) EmptyPane(i);
    m_page->RefreshTimeBar();
}

void PlaybackSession::OnEndOfFile(PlayerHandle player, uint32_t openCount) {
    if (player == 0) return;
    int pane = -1;
    for (int i = 0; i < kPlaybackPanes; ++i)
        if (m_panes[i].player == player) pane = i;
    // The count guards against an end posted just before the user opened another file on the same
    // player; without it the new file would be cut off.
    if (pane < 0 || m_panes[pane].opens.load() != openCount) return;
    if (m_fileMode) {
        StopAndClose(pane);
        m_page->RepaintPane(pane);
        // Only the time text goes back to zero: the user's sound and speed stay for the next file.
        if (pane == m_selected) m_page->ClearBarTime();
    } else if (m_panes[pane].listPlaying) {
        if (pane == m_selected) m_page->SetPlayCheck(false);
        // The next file starts at its beginning, even when the one that ended was entered by a
        // seek. OnFileOpened sets the play check again once it plays.
        PlayNextFile(pane, 0);
    }
}

void PlaybackSession::OnFileReleased(PlayerHandle player) {
    if (player == 0) return;
    int pane = -1;
    for (int i = 0; i < kPlaybackPanes; ++i)
        if (m_panes[i].player == player) pane = i;
    // The message may come after the user opened a file again: that one plays on.
    if (pane < 0 || State(pane) == kPlayerPlaying || State(pane) == kPlayerPaused) return;
    m_panes[pane].listPlaying = false;
    m_page->RepaintPane(pane);
    if (pane != m_selected) return;
    m_page->SetPlayCheck(false);
    m_page->ClearBarTime();
}

void PlaybackSession::OnDiskNotAnswering(PlayerHandle player, uint32_t openCount) {
    const int pane = PaneOfOpen(player, openCount);
    if (pane < 0) return;
    // With this cleared, a late end-of-file for the same open does not start the next file. The
    // channel and its list stay, so the play button can start it again.
    m_panes[pane].listPlaying = false;
    m_page->ShowDiskNotAnswering();
    m_page->RepaintPane(pane);
    if (pane == m_selected) m_page->SetPlayCheck(false);
}

void PlaybackSession::OnFileDamaged(PlayerHandle player, uint32_t openCount) {
    if (PaneOfOpen(player, openCount) >= 0) m_page->ShowFileDamaged();
}

bool PlaybackSession::ToggleZoomMode() {
    if (!m_zoomMode) return m_zoomMode = true;
    // Leaving zoom mode restores the whole picture in each pane that has a player, not just in the
    // selected one.
    for (const PlaybackPane& p : m_panes)
        if (p.player != 0) m_player->SetDisplayRegion(p.player, 0, 0, 0, 0, 1);
    m_zoomMode = false;
    return false;
}

void PlaybackSession::ZoomPress(int pane, int x, int y) {
    m_selected = pane;
    if (!m_zoomMode) return;
    m_dragging = true;
    // Both corners start at the press point, so a click without movement leaves an empty
    // rectangle, which ZoomRelease treats as no zoom.
    m_x0 = m_x1 = x;
    m_y0 = m_y1 = y;
}

void PlaybackSession::ZoomMove(int pane, int x, int y) {
    if (!m_dragging) return;
    if (pane != m_selected) {
        m_dragging = false;
        // Leaving the pane makes the rectangle zero wide, so the following release fails the size
        // test and shows the whole picture instead of zooming.
        m_x0 = m_x1;
        return;
    }
    m_x1 = x;
    m_y1 = y;
}

void PlaybackSession::ZoomRelease() {
    m_dragging = false;
    if (!m_zoomMode || !ValidPane(m_selected) || m_panes[m_selected].player == 0) return;
    const PlayerHandle h = m_panes[m_selected].player;
    // The drag must exceed 10 in both directions; a smaller one resets the view. The corners are
    // sorted, so dragging up and left works too: from (200,150) to (80,40) the region is 80, 40,
    // 200, 150.
    if (std::abs(m_x0 - m_x1) > 10 && std::abs(m_y0 - m_y1) > 10)
        m_player->SetDisplayRegion(h, std::min(m_x0, m_x1), std::min(m_y0, m_y1), std::max(m_x0, m_x1),
                                   std::max(m_y0, m_y1), 0);
    else
        m_player->SetDisplayRegion(h, 0, 0, 0, 0, 1);
}

std::string PlaybackSession::TakeSnapshot(time_t now, const std::string& photoPath, const std::string& host,
                                          int port, bool bmp, const std::function<bool(char)>& driveHeld,
                                          bool* folderRefused) {
    if (folderRefused) *folderRefused = false;
    if (!ValidPane(m_selected) || m_panes[m_selected].player == 0) return {};
    const int state = State(m_selected);
    if (state == 0 || state == 4) return {};
    // The counter runs from 0 to 99 and then starts over. It advances before the later checks, so
    // a snapshot that fails still uses up a number.
    if (m_snapCounter >= 100) m_snapCounter = 0;
    const int counter = m_snapCounter++;
    const int key = m_panes[m_selected].key;
    if (key < 0 || key / 128 > 127) return {};
    std::string folder;
    const std::string stored =
        BuildPlaybackSnapshotPath(photoPath, host, port, key % 128, now, counter, bmp, &folder);
    if (stored.empty()) return {};
    // Only the picture's own folders are made, never a drive's folder nor one its disk left behind.
    size_t base = photoPath.size();
    if (base < folder.size() && (folder[base] == '\\' || folder[base] == '/')) ++base;
    // The part of the folder below photoPath is handed over separately: with "D:\photo" and
    // "D:\photo\a\b" it is "a\b". This relies on the built folder beginning with photoPath.
    const int made = MakeStoredFolder(photoPath, folder.substr(base), driveHeld);
    if (made < 0) {
        if (folderRefused) *folderRefused = true;
        return {};
    }
    // The file name is what follows the folder and one separator. The result is a descriptor of
    // the open folder, so it must stay open until the player has written the picture, and is
    // closed only after that.
    const std::string target = PathInOpenFolder(made, stored.substr(folder.size() + 1));
    const PlayerHandle h = m_panes[m_selected].player;
    const int saved =
        bmp ? m_player->SnapshotBmp(h, target.c_str()) : m_player->SnapshotJpeg(h, target.c_str(), 100);
    close(made);
    // A picture that was not written is no snapshot: nothing to log or report.
    return saved == 0 ? stored : std::string();
}
