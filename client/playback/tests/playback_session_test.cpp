#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "client/playback/playback_session.h"
#include "client/playback/tests/fake_file_player.h"
#include "client/store/store_types.h"
#include "platform/drive_table.h"

namespace {

// Lists per channel key: rows of (path tail, start, end); the page's day and kind are fixed.
class FakePage : public IPlaybackPage {
  public:
    std::map<int, std::vector<std::tuple<std::wstring, int, int>>> recordings;
    std::deque<FILE_RECORD_INFO> nodes;
    const FILE_RECORD_INFO* heads[kPlaybackPanes] = {};
    int failures = 0, empties = 0, silences = 0, damages = 0, channelOpen = 0, queries = 0, frees = 0,
        barResets = 0, timeClears = 0;
    bool playCheck = false;
    std::map<int, int> labels;

    const FILE_RECORD_INFO* ListHead(int pane) override { return heads[pane]; }
    void QueryList(int pane, int key) override {
        ++queries;
        heads[pane] = nullptr;
        FILE_RECORD_INFO** link = const_cast<FILE_RECORD_INFO**>(&heads[pane]);
        for (const auto& [tail, start, end] : recordings[key]) {
            FILE_RECORD_INFO& n = nodes.emplace_back();
            const std::wstring path = tail.empty() ? L"" : L"D:\\MediaRecord\\" + tail;
            path.copy(n.path, kPathChars - 1);
            n.kind = 1, n.start = start, n.end = end;
            *link = &n;
            link = &n.next;
        }
    }
    void FreeList(int pane) override {
        ++frees;
        heads[pane] = nullptr;
    }
    PaneWindow PaneWindowOf(int) override { return nullptr; }
    void ShowPlayFailed() override { ++failures; }
    void ShowFileEmpty() override { ++empties; }
    void ShowDiskNotAnswering() override { ++silences; }
    void ShowFileDamaged() override { ++damages; }
    void ShowChannelOpen() override { ++channelOpen; }
    void RepaintPane(int) override {}
    void SetPlayCheck(bool on) override { playCheck = on; }
    void ResetBar() override {
        playCheck = false;
        ++barResets;
    }
    void ClearBarTime() override { ++timeClears; }
    void SetRowLabel(int pane, int key) override { labels[pane] = key; }
    void RefreshTimeBar() override {}
};

class Notify : public INotifyWindow {
  public:
    std::vector<std::tuple<int, intptr_t, intptr_t>> posted;
    void PostMessage(int m, intptr_t w, intptr_t l) override { posted.emplace_back(m, w, l); }
};

class PlaybackSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("playback_session_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        g_DriveTable.Clear();
        g_DriveTable.Set('D', dir.string());
        // Channel 1 (key 1): three files with a gap 02:00..03:00; the second file is gone.
        page.recordings[1] = {{L"a.264", 3600, 7200}, {L"missing.264", 7200, 7300}, {L"b.264", 10800, 14400}};
        page.recordings[2] = {{L"c.264", 0, 600}};
        page.recordings[3] = {{L"", 0, 10}, {L"d.264", 10, 20}};
        page.recordings[4] = {};
        page.recordings[5] = {};
        // Opens run at once on this thread; their outcomes wait in `notify` for Pump().
        session.SetDriveRunner([](char, std::function<void()> job) {
            job();
            return true;
        });
        session.Activate();
    }
    // Hands the opens' outcomes to the session, as the page's queued calls do.
    void Pump() {
        for (size_t i = 0; i < notify.posted.size();) {
            const auto [message, wparam, lparam] = notify.posted[i];
            if (message != WM_PLAYER_FILE_OPENED) {
                ++i;
                continue;
            }
            notify.posted.erase(notify.posted.begin() + static_cast<ptrdiff_t>(i));
            session.OnFileOpened(wparam, static_cast<uint32_t>(static_cast<uint64_t>(lparam) >> 32),
                                 static_cast<int32_t>(static_cast<uint64_t>(lparam)));
            i = 0;
        }
    }
    void TearDown() override {
        g_DriveTable.Clear();
        std::filesystem::remove_all(dir);
    }
    std::string Local(const char* name) const { return (dir / "MediaRecord" / name).string(); }

    std::filesystem::path dir;
    FakeFilePlayer player;
    FakePage page;
    Notify notify;
    PlaybackSession session{&player, &page, &notify};
};

TEST_F(PlaybackSessionTest, FailingFileIsReportedOnceAndTheNextTriedWithTheSamePercent) {
    session.OnTreeDblClk(1);
    Pump();
    ASSERT_EQ(session.Pane(0).key, 1);
    ASSERT_TRUE(session.SeekPaneToTime(0, 7250));  // half-way into the missing file
    Pump();
    ASSERT_EQ(player.opened.size(), 3u);
    EXPECT_EQ(player.opened[1], std::make_pair(Local("missing.264"), 50));
    EXPECT_EQ(player.opened[2], std::make_pair(Local("b.264"), 50));
    EXPECT_EQ(page.failures, 1);
    EXPECT_EQ(player.Count("destroy"), 1) << "a failed open destroys the player";
    EXPECT_TRUE(session.Pane(0).listPlaying);
    EXPECT_EQ(session.Pane(0).current, nullptr);
    EXPECT_TRUE(page.playCheck);

    // End of b.264: the list is exhausted.
    session.OnEndOfFile(session.Pane(0).player, session.Pane(0).opens);
    Pump();
    EXPECT_EQ(player.opened.size(), 3u);
    EXPECT_TRUE(session.Pane(0).listPlaying);
}

TEST_F(PlaybackSessionTest, EmptyPathsAreSkippedAndUnmappedPathsFail) {
    session.OnTreeDblClk(3);
    Pump();
    ASSERT_EQ(player.opened.size(), 1u);
    EXPECT_EQ(player.opened[0].first, Local("d.264"));
    g_DriveTable.Clear();
    session.OnTreeDblClk(3);  // restarts: D: no longer maps
    Pump();
    EXPECT_EQ(page.failures, 1);
    EXPECT_EQ(player.opened.size(), 1u);
    EXPECT_EQ(session.Pane(0).player, 0);
}

TEST_F(PlaybackSessionTest, SeekToTimes) {
    session.OnTreeClick(1);
    Pump();
    struct Case {
        int second;
        bool accepted;
        std::string file;  // "" when nothing plays
        int percent;
    } cases[] = {
        {3600, true, "a.264", 0}, {5400, true, "a.264", 50}, {9000, true, "b.264", 0},  // gap
        {14400, true, "", 0},     {86400, true, "", 0},      {86401, false, "", 0},    {-1, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        player.opened.clear();
        EXPECT_EQ(session.SeekPaneToTime(0, c.second), c.accepted);
        Pump();
        if (c.file.empty()) {
            EXPECT_TRUE(player.opened.empty());
        } else {
            ASSERT_FALSE(player.opened.empty());
            EXPECT_EQ(player.opened[0], std::make_pair(Local(c.file.c_str()), c.percent));
        }
    }
    EXPECT_FALSE(session.SeekPaneToTime(4, 100));
    Pump();
}

TEST_F(PlaybackSessionTest, PlayPauseByStateInBothModes) {
    session.OnTreeClick(2);
    Pump();
    session.TogglePlayPause();  // nothing open: starts the list
    Pump();
    ASSERT_EQ(player.opened.size(), 1u);
    EXPECT_TRUE(session.Pane(0).started);
    EXPECT_TRUE(page.playCheck);
    session.TogglePlayPause();
    Pump();
    EXPECT_EQ(session.State(0), kPlayerPaused);
    EXPECT_FALSE(page.playCheck);
    session.TogglePlayPause();
    Pump();
    EXPECT_EQ(session.State(0), kPlayerPlaying);
    EXPECT_EQ(player.opened.size(), 1u) << "resumes the same file";

    session.SetFileMode(true);
    session.Select(1);
    session.TogglePlayPause();
    Pump();
    EXPECT_EQ(player.opened.size(), 1u) << "file mode: nothing to start";
}

TEST_F(PlaybackSessionTest, StepSpeedVolumeAndMute) {
    session.StepSelectedPane();
    session.SetSpeed(3);
    EXPECT_FALSE(session.SetMute(false));
    EXPECT_TRUE(player.calls.empty()) << "no player: nothing happens";

    session.OnTreeDblClk(2);
    Pump();
    session.StepSelectedPane();
    EXPECT_EQ(player.calls[player.calls.size() - 2], "pause");
    EXPECT_EQ(player.calls.back(), "step");
    EXPECT_FALSE(page.playCheck);
    session.StepSelectedPane();
    EXPECT_EQ(player.Count("pause"), 1) << "already paused";
    player.pauseResult = -1;
    player.state[session.Pane(0).player] = kPlayerPlaying;
    session.StepSelectedPane();
    EXPECT_EQ(player.Count("step"), 2) << "a failed pause stops the step";
    player.pauseResult = 0;

    player.state[session.Pane(0).player] = kPlayerPaused;
    session.SetSpeed(3);
    EXPECT_EQ(player.Count("rate 3"), 0) << "not while paused";
    player.state[session.Pane(0).player] = kPlayerPlaying;
    session.SetSpeed(3);
    session.SetSpeed(3);
    EXPECT_EQ(player.Count("rate 3"), 1);

    session.SeekSelectedPercent(40);
    EXPECT_EQ(player.Count("seek 40"), 1);
    player.state[session.Pane(0).player] = kPlayerPaused;
    session.SeekSelectedPercent(60);
    EXPECT_EQ(player.Count("seek 60"), 0);

    EXPECT_TRUE(session.SetMute(false));
    session.SetVolume(37);
    EXPECT_EQ(player.Count("volume " + std::to_string(VolumeWordFromPercent(37))), 1);
    bool muted = true;
    int percent = 0;
    ASSERT_TRUE(session.SoundState(&muted, &percent));
    EXPECT_FALSE(muted);
    EXPECT_EQ(percent, 98);
}

TEST_F(PlaybackSessionTest, StaleEndOfFileIsDropped) {
    session.OnTreeDblClk(1);  // plays a.264
    Pump();
    const PlayerHandle h = session.Pane(0).player;
    // The player reports the end of a.264 through the callback, then the user seeks before it arrives.
    ASSERT_NE(player.messageFn, nullptr);
    player.messageFn(h, 0, kPlayerEndOfFile, player.messageUser);
    player.messageFn(h, 0, 2, player.messageUser);
    ASSERT_EQ(notify.posted.size(), 1u);
    EXPECT_EQ(std::get<0>(notify.posted[0]), WM_PLAYER_MESSAGE);
    ASSERT_TRUE(session.SeekPaneToTime(0, 11000));  // reopens b.264 on the same player
    Pump();
    const size_t opens = player.opened.size();
    session.OnEndOfFile(std::get<1>(notify.posted[0]), static_cast<uint32_t>(std::get<2>(notify.posted[0])));
    Pump();
    EXPECT_EQ(player.opened.size(), opens) << "stale: b.264 keeps playing";
    session.OnEndOfFile(h + 100, session.Pane(0).opens);
    Pump();
    EXPECT_EQ(player.opened.size(), opens) << "unknown player";
}

// The disk recycling closed the file a pane plays: the player's owner hears of it through the message
// callback, and the pane and the bar show stopped; nothing goes on to the next file of the gone day. A
// pane that plays again by the time the message arrives is left alone.
TEST_F(PlaybackSessionTest, ARecycledFileShowsThePaneStopped) {
    session.OnTreeDblClk(1);  // plays a.264
    Pump();
    const PlayerHandle h = session.Pane(0).player;
    ASSERT_TRUE(page.playCheck);
    ASSERT_NE(player.messageFn, nullptr);
    player.state[h] = 0;  // what the release leaves
    player.messageFn(h, 0, kPlayerFileReleased, player.messageUser);
    ASSERT_EQ(notify.posted.size(), 1u);
    EXPECT_EQ(std::get<0>(notify.posted[0]), WM_PLAYER_FILE_RELEASED);
    EXPECT_EQ(std::get<1>(notify.posted[0]), h);
    session.OnFileReleased(h);
    EXPECT_FALSE(page.playCheck);
    EXPECT_EQ(page.timeClears, 1);
    EXPECT_FALSE(session.Pane(0).listPlaying);
    const size_t opens = player.opened.size();
    session.OnEndOfFile(h, session.Pane(0).opens);
    Pump();
    EXPECT_EQ(player.opened.size(), opens) << "no next file";

    // Played again before the message is handled: it plays on.
    player.messageFn(h, 0, kPlayerFileReleased, player.messageUser);
    session.OnTreeDblClk(1);
    Pump();
    ASSERT_TRUE(page.playCheck);
    session.OnFileReleased(h);
    EXPECT_TRUE(page.playCheck);
    EXPECT_TRUE(session.Pane(0).listPlaying);
    // A pane that is not selected changes, the bar does not.
    session.Select(1);
    player.state[h] = 0;
    session.OnFileReleased(h);
    EXPECT_FALSE(session.Pane(0).listPlaying);
    EXPECT_TRUE(page.playCheck);
    EXPECT_EQ(page.timeClears, 1);
}

// The end of a file chosen in file mode closes it and zeroes the time; the sound the user set stays on
// the bar, as it stays on the player.
TEST_F(PlaybackSessionTest, FileModeEndOfFileKeepsTheBarsSound) {
    session.SetFileMode(true);
    session.PlayFileInSelected(L"D:\\MediaRecord\\c.264", 2);
    Pump();
    ASSERT_NE(session.Pane(0).player.load(), 0);
    ASSERT_TRUE(page.playCheck);
    session.OnEndOfFile(session.Pane(0).player, session.Pane(0).opens);
    Pump();
    EXPECT_EQ(player.Count("close"), 1);
    EXPECT_FALSE(page.playCheck);
    EXPECT_EQ(page.timeClears, 1);
    EXPECT_EQ(page.barResets, 0) << "mute and volume are not reset";
}

TEST_F(PlaybackSessionTest, ClickDoubleClickAndDrop) {
    session.OnTreeClick(1);
    Pump();
    EXPECT_EQ(session.Pane(0).key, 1);
    EXPECT_TRUE(player.opened.empty()) << "a click only loads";
    session.OnTreeClick(1);
    Pump();
    EXPECT_EQ(page.queries, 1) << "a channel already shown is left alone";
    session.OnTreeClick(2);
    Pump();
    EXPECT_EQ(session.Pane(0).key, 2) << "replaces the selected pane's channel";
    EXPECT_EQ(page.frees, 1);

    session.OnTreeDblClk(4);  // selected pane busy: lowest empty pane
    Pump();
    EXPECT_EQ(session.Pane(1).key, 4);
    EXPECT_TRUE(session.Pane(1).started);
    session.OnTreeDblClk(2);  // shown: restarts pane 0
    Pump();
    EXPECT_TRUE(session.Pane(0).started);
    EXPECT_EQ(player.opened.back().first, Local("c.264"));

    session.OnDrop(2, 4);
    Pump();
    EXPECT_EQ(page.channelOpen, 1) << "shown in another pane";
    EXPECT_EQ(session.Pane(2).key, -1);
    session.OnDrop(-1, 5);
    Pump();
    EXPECT_EQ(session.PaneOfKey(5), -1) << "between panes";
    session.OnDrop(2, 5);
    Pump();
    EXPECT_EQ(session.Pane(2).key, 5);
    EXPECT_EQ(session.Selected(), 2);
    const size_t opens = player.opened.size();
    session.OnDrop(0, 2);
    Pump();
    EXPECT_EQ(page.channelOpen, 1) << "same pane: restart without a message";
    EXPECT_EQ(player.opened.size(), opens + 1);

    session.OnTreeDblClk(3);
    Pump();
    EXPECT_EQ(session.Pane(3).key, 3);
    session.OnTreeDblClk(99);
    Pump();
    EXPECT_EQ(session.PaneOfKey(99), -1) << "no empty pane";
}

TEST_F(PlaybackSessionTest, NewDayRestartsStartedPanesOnly) {
    session.OnTreeDblClk(2);  // pane 0, started
    Pump();
    session.Select(1);
    session.OnTreeClick(1);  // pane 1, only loaded
    Pump();
    page.recordings[2] = {{L"e.264", 0, 100}};
    page.recordings[1] = {{L"f.264", 0, 100}};
    player.opened.clear();
    session.LoadPaneFiles(-1, true);
    Pump();
    ASSERT_EQ(player.opened.size(), 1u);
    EXPECT_EQ(player.opened[0].first, Local("e.264"));
    EXPECT_NE(session.Pane(1).current, nullptr);
    EXPECT_EQ(page.labels[1], 1);
}

TEST_F(PlaybackSessionTest, StopAllBeforeActivateDoesNothing) {
    PlaybackSession fresh(&player, &page, &notify);
    fresh.StopAllPlayback();
    EXPECT_EQ(page.frees, 0);
    session.OnTreeDblClk(2);
    Pump();
    session.StopAllPlayback();
    Pump();
    EXPECT_EQ(page.frees, kPlaybackPanes);
    EXPECT_EQ(session.Pane(0).key, -1);
    EXPECT_FALSE(session.Pane(0).started);
    EXPECT_EQ(session.Pane(0).player, 0);
}

TEST_F(PlaybackSessionTest, ZoomDrags) {
    session.OnTreeDblClk(2);
    Pump();
    EXPECT_TRUE(session.ToggleZoomMode());
    session.ZoomPress(0, 100, 100);
    session.ZoomMove(0, 110, 111);  // 10 across: whole picture
    session.ZoomRelease();
    EXPECT_EQ(player.Count("region 0 0 0 0 1"), 1);
    session.ZoomPress(0, 100, 100);
    session.ZoomMove(0, 89, 89);  // 11 each way: zoom
    session.ZoomRelease();
    EXPECT_EQ(player.Count("region 89 89 100 100 0"), 1);
    session.ZoomPress(0, 100, 100);
    session.ZoomMove(1, 200, 200);  // another pane ends the drag
    EXPECT_FALSE(session.Dragging());
    EXPECT_FALSE(session.ToggleZoomMode());
    EXPECT_EQ(player.Count("region 0 0 0 0 1"), 2);
}

TEST_F(PlaybackSessionTest, SnapshotsNamesAndCounter) {
    const time_t when = 1700000000;  // one second for every shot
    const auto held = [](char) { return true; };
    EXPECT_EQ(session.TakeSnapshot(when, "D:\\Photo\\", "cam", 80, false, held), "") << "no player";
    session.OnTreeDblClk(2);  // key 2: slot 0, channel 2
    Pump();
    const std::string a = session.TakeSnapshot(when, "D:\\Photo\\", "cam", 80, false, held);
    const std::string b = session.TakeSnapshot(when, "D:\\Photo", "cam", 80, true, held);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(0, 31), "D:\\Photo\\Snap\\PB\\cam-80-C3\\PIC_");
    EXPECT_EQ(a.substr(a.size() - 7), "_00.jpg");
    EXPECT_EQ(b.substr(0, 31), "D:\\Photo\\Snap\\PB\\cam-80-C3\\PIC_") << "separator supplied";
    EXPECT_EQ(b.substr(b.size() - 7), "_01.bmp");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Photo" / "Snap" / "PB" / "cam-80-C3"));
    // The player gets the picture's name inside the folder as it was made.
    const std::string name = a.substr(a.rfind('\\') + 1);
    EXPECT_EQ(std::count_if(player.calls.begin(), player.calls.end(),
                            [&](const std::string& call) {
                                return call.starts_with("jpg ") && call.ends_with("/" + name);
                            }),
              1);

    while (session.SnapshotCounter() < 100) session.TakeSnapshot(when, "D:\\Photo\\", "cam", 80, false, held);
    const std::string wrapped = session.TakeSnapshot(when, "D:\\Photo\\", "cam", 80, false, held);
    EXPECT_EQ(wrapped.substr(wrapped.size() - 7), "_00.jpg");
    EXPECT_EQ(session.TakeSnapshot(when, "D:\\Photo\\", "bad..host", 80, false, held), "");

    // A picture that could not be written is no snapshot (the page logs nothing).
    player.snapshotResult = -1;
    EXPECT_EQ(session.TakeSnapshot(when, "D:\\Photo\\", "cam", 80, false, held), "");
    EXPECT_EQ(session.TakeSnapshot(when, "D:\\Photo\\", "cam", 80, true, held), "");
    player.snapshotResult = 0;

    for (int state : {0, 4}) {
        player.state[session.Pane(0).player] = state;
        EXPECT_EQ(session.TakeSnapshot(when, "D:\\Photo\\", "cam", 80, false, held), "") << state;
    }
}

// A snapshot makes only its own folders: on a drive letter inside the drive's folder while the drive is
// this client's, and inside an absolute photo folder that exists. Anything else fails as a folder refused
// (the page says so) and makes nothing. Before, the whole path was made, the drive's folder included.
TEST_F(PlaybackSessionTest, ASnapshotMakesNothingAtOrAboveItsPhotoFolder) {
    const time_t when = 1700000000;
    session.OnTreeDblClk(2);
    Pump();
    const std::filesystem::path pictures = dir / "pictures";
    std::filesystem::create_directories(pictures);
    g_DriveTable.Set('E', (dir / "usb" / "cctv").string());
    struct Case {
        const char* name;
        std::string photo;
        bool held;
        bool taken;
        std::filesystem::path made;  // where the picture's folder is, or what must not exist
    } cases[] = {
        {"a drive this client holds", "D:\\", true, true, dir / "Snap" / "PB" / "cam-80-C3"},
        {"a drive not this client's", "D:\\Other\\", false, false, dir / "Other"},
        {"a drive whose folder is missing", "E:\\", true, false, dir / "usb"},
        {"an absolute folder", pictures.string() + "/", true, true, pictures / "Snap" / "PB" / "cam-80-C3"},
        {"a missing absolute folder", (dir / "nowhere").string(), true, false, dir / "nowhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool refused = true;
        const std::string path = session.TakeSnapshot(
            when, c.photo, "cam", 80, false, [&](char) { return c.held; }, &refused);
        EXPECT_EQ(!path.empty(), c.taken);
        EXPECT_EQ(refused, !c.taken);
        EXPECT_EQ(std::filesystem::is_directory(c.made), c.taken);
    }
}

}  // namespace

namespace {

// Opens whose drive thread holds them: the page goes on, and learns the outcome later or never.
class HeldDriveTest : public PlaybackSessionTest {
  protected:
    void SetUp() override {
        PlaybackSessionTest::SetUp();
        session.SetDriveRunner([this](char letter, std::function<void()> job) {
            if (refusing) return false;
            held.emplace_back(letter, std::move(job));
            return true;
        });
    }
    std::vector<std::pair<char, std::function<void()>>> held;
    bool refusing = false;
};

TEST_F(HeldDriveTest, AnOpenOutPastTheBoundIsSaidAndItsLateOutcomeDropped) {
    session.OnTreeDblClk(2);  // c.264 on D:
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].first, 'D');
    EXPECT_TRUE(player.opened.empty()) << "nothing on the disk from the window's thread";
    EXPECT_TRUE(session.Pane(0).opening);
    session.TogglePlayPause();
    EXPECT_EQ(held.size(), 1u) << "play while it opens starts nothing new";
    session.CheckPendingOpens();
    EXPECT_EQ(page.silences, 0) << "within the bound";

    session.SetOpenBound(std::chrono::milliseconds(0));
    session.CheckPendingOpens();
    session.CheckPendingOpens();
    EXPECT_EQ(page.silences, 1) << "said once";
    EXPECT_FALSE(session.Pane(0).opening);
    EXPECT_EQ(session.Pane(0).player, 0) << "the player is left to its open";
    EXPECT_FALSE(page.playCheck);

    // The disk answers: the open returns, and nothing plays.
    held[0].second();
    Pump();
    EXPECT_EQ(player.Count("open"), 1);
    EXPECT_EQ(player.Count("play"), 0);
    EXPECT_EQ(page.failures, 0);
}

TEST_F(HeldDriveTest, APaneThatMovesOnDropsItsOpensOutcome) {
    session.OnTreeDblClk(1);  // a.264, held
    ASSERT_EQ(held.size(), 1u);
    const PlayerHandle first = session.Pane(0).player;
    ASSERT_TRUE(session.SeekPaneToTime(0, 11000));  // b.264 on a new player: the first is left to its open
    ASSERT_EQ(held.size(), 2u);
    EXPECT_NE(session.Pane(0).player, first);
    held[1].second();
    held[0].second();  // the older open returns last
    Pump();
    ASSERT_EQ(player.opened.size(), 2u);
    EXPECT_EQ(player.Count("play"), 1) << "only the open the pane waits for plays";
    EXPECT_EQ(session.State(0), kPlayerPlaying);

    // Stopped while its open is out: its outcome finds no pane.
    ASSERT_TRUE(session.SeekPaneToTime(0, 3600));
    session.StopSelectedPane();
    held.back().second();
    Pump();
    EXPECT_EQ(player.Count("play"), 1);
}

TEST_F(HeldDriveTest, ADriveKnownNotToAnswerIsRefusedAtOnceAndTheListStops) {
    refusing = true;
    session.OnTreeDblClk(1);  // three files on D:
    Pump();
    EXPECT_EQ(page.silences, 1);
    EXPECT_EQ(page.failures, 0);
    EXPECT_TRUE(player.opened.empty());
    EXPECT_EQ(session.Pane(0).player, 0);

    session.SetFileMode(true);
    session.PlayFileInSelected(L"D:\\MediaRecord\\c.264", 2);
    EXPECT_EQ(page.silences, 2);
    EXPECT_TRUE(player.opened.empty());
}

// An empty file (or one without a whole frame) is said as such, not as gone, and the list goes on; a file
// whose disk stops answering while it plays, and one with damage, are said through the player's messages.
TEST_F(PlaybackSessionTest, EmptyDamagedAndSilentFilesAreSaidAsSuch) {
    page.recordings[6] = {{L"empty.264", 0, 10}, {L"e.264", 10, 20}};
    session.OnTreeDblClk(6);
    Pump();
    EXPECT_EQ(page.empties, 1);
    EXPECT_EQ(page.failures, 0);
    ASSERT_EQ(player.opened.size(), 2u);
    EXPECT_EQ(player.opened[1].first, Local("e.264"));
    ASSERT_TRUE(page.playCheck);

    const PlayerHandle h = session.Pane(0).player;
    player.messageFn(h, 0, kPlayerFileDamaged, player.messageUser);
    player.messageFn(h, 0, kPlayerDiskNotAnswering, player.messageUser);
    ASSERT_EQ(notify.posted.size(), 2u);
    EXPECT_EQ(std::get<0>(notify.posted[0]), WM_PLAYER_FILE_DAMAGED);
    EXPECT_EQ(std::get<0>(notify.posted[1]), WM_PLAYER_DISK_SILENT);
    for (const auto& [message, wparam, lparam] : notify.posted) {
        if (message == WM_PLAYER_FILE_DAMAGED) session.OnFileDamaged(wparam, static_cast<uint32_t>(lparam));
        if (message == WM_PLAYER_DISK_SILENT)
            session.OnDiskNotAnswering(wparam, static_cast<uint32_t>(lparam));
    }
    EXPECT_EQ(page.damages, 1);
    EXPECT_EQ(page.silences, 1);
    EXPECT_FALSE(page.playCheck);
    EXPECT_FALSE(session.Pane(0).listPlaying);
    // From a file before the pane's latest open: dropped.
    session.OnFileDamaged(h, session.Pane(0).opens - 1);
    EXPECT_EQ(page.damages, 1);
}

}  // namespace
