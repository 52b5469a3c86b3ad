// The live-view page's decisions with a scripted engine: layout codes, drop and double-click resolution,
// opening and clearing panes, manual record, talk results, the zoom drag, the page layout and the
// page's background threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/engine/record_path.h"
#include "client/liveview/live_page_layout.h"
#include "client/liveview/live_view_controller.h"
#include "client/liveview/page_threads.h"
#include "client/shell/shell_interfaces.h"

using namespace liveview;

namespace {

// Display slots, channels and recordings as plain tables; every call is logged.
class FakeEngine : public ILiveEngine {
  public:
    FakeEngine() { slots.fill(-1); }
    std::array<int, kPaneCount> slots;
    std::map<int, bool> open;  // key -> main connection up
    std::map<int, bool> connected;  // key -> up now (not connecting, not lost)
    std::map<int, int> kinds;  // key -> record kind
    std::map<int, bool> needed;  // key -> a recording needs the channel
    int talkResult = -2;
    bool broadcast = false;
    int soundResult = 0;
    std::vector<std::string> log;
    std::wstring host = L"10.0.0.5", name = L"Gate";

    void L(const std::string& s) { log.push_back(s); }
    static std::string N(int v) { return std::to_string(v); }

    int RecordKind(int d, int c) override { return kinds[d * 128 + c]; }
    int StopRecord(int d, int c) override {
        L("StopRecord " + N(d) + " " + N(c));
        kinds[d * 128 + c] = 0;
        return 0;
    }
    int StartRecordNow(int d, int c, int drive, int second, int kind) override {
        L("StartRecordNow " + N(d) + " " + N(c) + " " + N(drive) + " " + N(second) + " " + N(kind));
        kinds[d * 128 + c] = kind;
        return 0;
    }
    int GetSlotChannel(int slot) override { return slots[slot]; }
    int StartSlot(int slot, int key, int stopFirst) override {
        L("StartSlot " + N(slot) + " " + N(key) + " " + N(stopFirst));
        slots[slot] = key;
        return 0;
    }
    int SwapSlots(int from, int to) override {
        L("SwapSlots " + N(from) + " " + N(to));
        std::swap(slots[from], slots[to]);
        return 0;
    }
    int SetSplit(int code) override { L("SetSplit " + N(code)); return 0; }
    int SetMainStreamFlags(int code, int slot) override { L("SetMainStreamFlags " + N(code) + " " + N(slot)); return 0; }
    int SetDecodeMode(int mode, int slot) override { L("SetDecodeMode " + N(mode) + " " + N(slot)); return 0; }
    int SetSlotSound(int slot, int mute) override { L("SetSlotSound " + N(slot) + " " + N(mute)); return soundResult; }
    int SetSlotZoom(int slot, int l, int t, int r, int b, int restore) override {
        L("SetSlotZoom " + N(slot) + " " + N(l) + " " + N(t) + " " + N(r) + " " + N(b) + " " + N(restore));
        return 0;
    }
    int ApplyAutoAdjust(int slot) override { L("ApplyAutoAdjust " + N(slot)); return 0; }
    int SaveCurrentScreen(int pane, int value) override { L("SaveCurrentScreen " + N(pane) + " " + N(value)); return 0; }
    std::optional<DeviceText> Device(int device) override {
        if (device > 9) return std::nullopt;
        return DeviceText{host, 8000 + device, name};
    }
    bool ChannelOpen(int d, int c) override { return open[d * 128 + c]; }
    bool ChannelConnected(int d, int c) override { return connected[d * 128 + c]; }
    bool RecordingNeeds(int d, int c) override { return needed[d * 128 + c]; }
    int ChannelId(int d, int c) override { return 500 + d * 128 + c; }
    int AutoAdjust(int, int) override { return 0; }
    int ManualFlag(int, int) override { return 0; }
    void SetManualFlag(int d, int c, int flag) override { L("SetManualFlag " + N(d) + " " + N(c) + " " + N(flag)); }
    int SetChannelOption(int d, int c, int o, int v) override {
        L("SetChannelOption " + N(d) + " " + N(c) + " " + N(o) + " " + N(v));
        return 0;
    }
    int DisconnectChannel(int d, int c) override { L("DisconnectChannel " + N(d) + " " + N(c)); return 0; }
    int snapshotResult = 0;
    int TakeSnapshot(int slot) override {
        L("TakeSnapshot " + N(slot));
        return snapshotResult;
    }
    int ToggleTalk(int slot) override { L("ToggleTalk " + N(slot)); return talkResult; }
    bool IsBroadcast() override { return broadcast; }
    int RecordDrive() override { return 1; }
    int SecondOfDay() override { return 3600; }
    void AddUserLog(int type, int event, const std::wstring& content, const std::wstring& source) override {
        L("AddUserLog " + N(type) + " " + N(event) + " " + std::string(content.begin(), content.end()) + " | " +
          std::string(source.begin(), source.end()));
    }
    void PostChannelState(int d, int c) override { L("PostChannelState " + N(d) + " " + N(c)); }
};

class FakeView : public ILiveView {
  public:
    std::vector<std::string> log;
    std::array<bool, kPaneCount> pictures{};  // the pane holds a picture
    bool PaneHasPicture(int pane) override { return pictures[pane]; }
    void ShowSplit(int code) override { log.push_back("ShowSplit " + std::to_string(code)); }
    void RepaintPane(int pane) override { log.push_back("RepaintPane " + std::to_string(pane)); }
    void ResetSound() override { log.push_back("ResetSound"); }
    void RefreshCurrentScreen() override { log.push_back("RefreshCurrentScreen"); }
    void PaneSelected(int pane) override { log.push_back("PaneSelected " + std::to_string(pane)); }
    void SetZoomCursor(bool on) override { log.push_back(on ? "ZoomCursor on" : "ZoomCursor off"); }
};

class Rights : public IRights {
  public:
    bool granted = true;
    bool CheckUserRight(int) override { return granted; }
};

class Messages : public IMessages {
  public:
    std::vector<std::string> shown;
    bool ShowMessageBox(const std::string& text, const std::string&, bool) override {
        shown.push_back(text);
        return true;
    }
};

struct Page {
    FakeEngine engine;
    FakeView view;
    Rights rights;
    Messages messages;
    std::vector<ConnectJob> jobs;
    std::vector<int> cancelled;
    LiveViewController controller{engine, view, rights, messages,
                                  [this](const ConnectJob& j) {
                                      jobs.push_back(j);
                                      return true;
                                  },
                                  [this](int d, int c) { cancelled.push_back(d * 128 + c); }};
    bool switching = false;
    Page() { controller.SetSwitchingQuery([this] { return switching; }); }
    // Only the calls that change state (what the engine is told to do).
    std::vector<std::string> Calls(const char* prefix) const {
        std::vector<std::string> out;
        for (const auto& s : engine.log)
            if (s.rfind(prefix, 0) == 0) out.push_back(s);
        return out;
    }
};

TEST(LiveController, LayoutCodesAreNormalised) {
    const std::pair<int, int> cases[] = {{6, 16}, {8, 18}, {0, 2}, {19, 2}, {-1, 2}, {1, 1},
                                         {2, 2},  {3, 3},  {4, 4}, {16, 16}, {18, 18}, {5, 5}};
    for (auto [stored, used] : cases) EXPECT_EQ(NormaliseLayoutCode(stored), used) << stored;
    Page page;
    page.controller.SetSplit(8);
    EXPECT_EQ(page.view.log, std::vector<std::string>{"ShowSplit 18"});
    EXPECT_EQ(page.engine.log, (std::vector<std::string>{"SetSplit 18", "SetMainStreamFlags 18 -1",
                                                         "SaveCurrentScreen -1 18"}));
    page.engine.log.clear();
    page.controller.SetSplit(3, false);  // a group's layout is not the current screen's
    EXPECT_TRUE(page.Calls("SaveCurrentScreen").empty());
}

TEST(LiveController, CheckTimeTextIsThePcClock) {
    EXPECT_EQ(CheckTimeText(2026, 3, 7, 9, 5, 1), "2026.03.07.09.05.01");
}

TEST(LiveController, DoubleClickTargets) {
    std::array<int, kPaneCount> keys;
    keys.fill(-1);
    keys[0] = 10;
    keys[4] = 129;
    struct Case {
        int key, selected;
        DblClickTarget want;
    } cases[] = {
        {129, 0, {4, true}},   // already shown: rebind where it is
        {7, 2, {2, false}},    // selected pane is empty
        {7, 0, {1, false}},    // selected busy: the first empty pane
        {7, 4, {1, false}},
    };
    for (const Case& c : cases) {
        const DblClickTarget t = ResolveDoubleClick(keys, c.key, c.selected);
        EXPECT_EQ(t.pane, c.want.pane) << c.key << " " << c.selected;
        EXPECT_EQ(t.alreadyShown, c.want.alreadyShown) << c.key << " " << c.selected;
    }
    keys.fill(3);
    EXPECT_EQ(ResolveDoubleClick(keys, 7, 0).pane, -1);  // every pane busy
}

TEST(LiveController, DoubleClickOpensOnceAndRebindsWhatIsShown) {
    Page page;
    page.controller.DoubleClickChannel(1, 2);
    EXPECT_EQ(page.Calls("StartSlot"), std::vector<std::string>{"StartSlot 0 130 0"});
    ASSERT_EQ(page.jobs.size(), 1u);
    EXPECT_EQ(page.jobs[0].key(), 130);
    EXPECT_EQ(page.jobs[0].tries, 1);
    EXPECT_EQ(page.Calls("SaveCurrentScreen"), std::vector<std::string>{"SaveCurrentScreen 0 630"});
    // Shown already and now connected: rebound in its pane, no second connect.
    page.engine.open[130] = true;
    page.engine.log.clear();
    page.controller.DoubleClickChannel(1, 2);
    EXPECT_EQ(page.Calls("StartSlot"), std::vector<std::string>{"StartSlot 0 130 0"});
    EXPECT_EQ(page.jobs.size(), 1u);
    // Every pane busy: nothing happens.
    page.engine.slots.fill(5);
    page.engine.log.clear();
    page.controller.DoubleClickChannel(2, 0);
    EXPECT_TRUE(page.engine.log.empty());
    // A free device slot, an out-of-range channel and a refused right do nothing.
    page.engine.slots.fill(-1);
    page.controller.DoubleClickChannel(12, 0);
    page.controller.DoubleClickChannel(1, 128);
    page.rights.granted = false;
    page.controller.DoubleClickChannel(1, 3);
    EXPECT_TRUE(page.engine.log.empty());
}

TEST(LiveController, DropOpensRebindsOrMoves) {
    std::array<int, kPaneCount> keys;
    keys.fill(-1);
    keys[2] = 40;
    EXPECT_EQ(ResolveDrop(keys, 40, 2).kind, DropKind::Rebind);
    EXPECT_EQ(ResolveDrop(keys, 41, 2).kind, DropKind::Open);
    EXPECT_EQ(ResolveDrop(keys, 40, 5).kind, DropKind::Move);
    EXPECT_EQ(ResolveDrop(keys, 40, 5).from, 2);

    Page page;
    page.engine.slots[2] = 40;
    page.engine.slots[5] = 77;
    page.engine.open[40] = true;
    page.controller.Drop(0, 40, 5);
    // The target's channel is closed there, the moved channel's pane left empty.
    EXPECT_EQ(page.engine.log, (std::vector<std::string>{"StartSlot 5 -1 0", "SaveCurrentScreen 5 -1",
                                                         "SaveCurrentScreen 2 -1", "SwapSlots 2 5",
                                                         "SaveCurrentScreen 5 540"}));
    EXPECT_EQ(page.engine.slots[5], 40);
    EXPECT_EQ(page.engine.slots[2], -1);
    EXPECT_TRUE(page.jobs.empty());
    // A drop of a channel not shown anywhere on an empty pane connects it there.
    page.engine.log.clear();
    page.controller.Drop(0, 41, 7);
    EXPECT_EQ(page.Calls("StartSlot"), std::vector<std::string>{"StartSlot 7 41 0"});
    EXPECT_EQ(page.jobs.size(), 1u);
    // Group mode and a refused right take no drops.
    page.controller.SetGroupMode(true);
    EXPECT_FALSE(page.controller.BeginDrop());
    page.controller.SetGroupMode(false);
    page.rights.granted = false;
    EXPECT_FALSE(page.controller.BeginDrop());
}

TEST(LiveController, ClearAndCloseChannel) {
    Page page;
    page.engine.slots[1] = 9;
    page.engine.slots[3] = 9 + 128;
    page.controller.ClearPane(-1, true, 1);
    EXPECT_EQ(page.engine.log, (std::vector<std::string>{"StartSlot 1 -1 1", "StartSlot 3 -1 1"}));
    EXPECT_EQ(page.view.log.back(), "ResetSound");
    page.engine.log.clear();
    page.controller.ClearPane(4, true, 0);  // an empty pane: nothing but the sound controls
    EXPECT_TRUE(page.engine.log.empty());
    page.engine.slots[6] = 130;
    EXPECT_EQ(page.controller.CloseChannel(1, 2), 6);
    EXPECT_EQ(page.engine.log, (std::vector<std::string>{"DisconnectChannel 1 2", "StartSlot 6 -1 1",
                                                         "PostChannelState 1 2"}));
    EXPECT_EQ(page.controller.CloseChannel(1, 3), -1);  // shown in no pane
}

// A pane keeps its last picture while the page is hidden; one of a channel that is not connected (its
// camera went, though its connection is still open and tried again) lets go of it by a rebind, and only
// that one: a live channel's picture, a pane already black and an empty pane are left alone.
TEST(LiveController, PanesOfLostChannelsLetGoOfTheirPicture) {
    struct Case {
        const char* what;
        int key;         // shown in pane 2, -1 for none
        bool connected;  // the channel is up now
        bool picture;    // the pane holds a picture
        bool blanked;
    } cases[] = {
        {"camera went", 130, false, true, true},
        {"channel up", 130, true, true, false},
        {"black already", 130, false, false, false},
        {"empty pane", -1, false, true, false},
    };
    for (const Case& c : cases) {
        Page page;
        page.engine.slots[2] = c.key;
        page.engine.open[130] = true;
        page.engine.connected[130] = c.connected;
        page.view.pictures[2] = c.picture;
        page.controller.BlankLostPanes();
        EXPECT_EQ(page.engine.log, c.blanked ? std::vector<std::string>{"StartSlot 2 130 0"} : std::vector<std::string>{})
            << c.what;
        EXPECT_EQ(page.view.log, c.blanked ? std::vector<std::string>{"RepaintPane 2"} : std::vector<std::string>{})
            << c.what;
        EXPECT_EQ(page.engine.slots[2], c.key) << c.what << ": the pane stays bound";
    }
    // One channel's message touches only the panes that show it: every pane showing it.
    Page page;
    page.engine.slots[0] = page.engine.slots[2] = 130;
    page.engine.slots[1] = 131;
    page.view.pictures.fill(true);
    page.controller.BlankLostPanes(131);
    EXPECT_EQ(page.engine.log, std::vector<std::string>{"StartSlot 1 131 0"});
    page.engine.log.clear();
    page.controller.BlankLostPanes(130);
    EXPECT_EQ(page.engine.log, (std::vector<std::string>{"StartSlot 0 130 0", "StartSlot 2 130 0"}));
}

// A channel closed for its camera's move opens again in the pane that showed it while that pane is free,
// and the screen list shows it there. A pane taken meanwhile keeps what it shows; a channel the user
// showed in a pane meanwhile stays there alone, so that its next close leaves no pane bound to it.
// Nothing is saved as the current screen (it was never cleared).
TEST(LiveController, AReopenedChannelGoesBackToItsPaneWhileItIsFree) {
    constexpr int kKey = 130;  // device 1, channel 2
    struct Case {
        const char* name;
        std::map<int, int> before;  // pane -> key when the channel opens again
        bool open;                  // its main connection is up by then
        int pane;                   // the pane that showed it when it was closed
        std::vector<int> showing;   // the panes bound to it afterwards
        bool listed;                // the screen list was refreshed
    };
    const Case cases[] = {
        {"its pane is free", {}, false, 6, {6}, true},
        {"its pane was taken", {{6, 9}}, false, 6, {}, false},
        {"shown in another pane meanwhile", {{2, kKey}}, true, 6, {2}, false},
        {"shown in its own pane meanwhile", {{6, kKey}}, true, 6, {6}, false},
        {"shown in no pane", {}, false, -1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        for (auto [pane, key] : c.before) page.engine.slots[pane] = key;
        page.engine.open[kKey] = c.open;
        page.controller.ReopenChannel(1, 2, c.pane);
        auto showing = [&] {
            std::vector<int> out;
            for (int p = 0; p < kPaneCount; ++p)
                if (page.engine.slots[p] == kKey) out.push_back(p);
            return out;
        };
        EXPECT_EQ(showing(), c.showing);
        EXPECT_TRUE(page.Calls("SaveCurrentScreen").empty());
        std::vector<int> connects;
        for (const ConnectJob& j : page.jobs) connects.push_back(j.key());
        EXPECT_EQ(connects, c.open ? std::vector<int>{} : std::vector<int>{kKey});
        EXPECT_EQ(std::count(page.view.log.begin(), page.view.log.end(), "RefreshCurrentScreen"),
                  c.listed ? 1 : 0);
        page.controller.CloseChannel(1, 2);
        EXPECT_EQ(showing(), std::vector<int>{});
    }
}

// Which connects are kept (tried until they connect): a reopen always, the user's own opens only when a
// recording needs the channel. Closing the channel ends its job.
TEST(LiveController, ReopensAndChannelsARecordingNeedsAreKept) {
    const struct {
        const char* name;
        bool needed;
        std::function<void(LiveViewController&)> open;
        int tries;
        bool keep;
    } cases[] = {
        {"reopen", false, [](LiveViewController& c) { c.ReopenChannel(1, 2, 3); }, 3, true},
        {"double click", false, [](LiveViewController& c) { c.DoubleClickChannel(1, 2); }, 1, false},
        {"double click, recorded", true, [](LiveViewController& c) { c.DoubleClickChannel(1, 2); }, 1, true},
        {"drop, recorded", true, [](LiveViewController& c) { c.Drop(1, 2, 4); }, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.engine.needed[130] = c.needed;
        c.open(page.controller);
        EXPECT_EQ(page.jobs.size(), 1u);
        if (page.jobs.size() != 1) continue;
        EXPECT_EQ(page.jobs[0].key(), 130);
        EXPECT_EQ(page.jobs[0].tries, c.tries);
        EXPECT_EQ(page.jobs[0].keep, c.keep);
        page.controller.CloseChannel(1, 2);
        EXPECT_EQ(page.cancelled, std::vector<int>{130});
    }
}

TEST(LiveController, ManualRecordLeavesAnAlarmRecordingAlone) {
    struct Case {
        int kind;
        std::vector<std::string> calls;
        std::vector<std::string> shown;
    } cases[] = {
        {0, {"StopRecord 1 0", "StartRecordNow 1 0 1 3600 1", "SetManualFlag 1 0 1",
             "AddUserLog 2 3 Manual recording | 10.0.0.5:8001-C1", "PostChannelState 1 0"}, {}},
        {1, {"StopRecord 1 0", "SetManualFlag 1 0 0", "AddUserLog 2 3 Close manual recording | 10.0.0.5:8001-C1",
             "PostChannelState 1 0"}, {}},
        {2, {}, {"Open the manual recording failed!"}},
        {3, {"StopRecord 1 0", "StartRecordNow 1 0 1 3600 1", "SetManualFlag 1 0 1",
             "AddUserLog 2 3 Manual recording | 10.0.0.5:8001-C1", "PostChannelState 1 0"}, {}},
    };
    for (const Case& c : cases) {
        Page page;
        page.engine.slots[0] = 128;
        page.engine.kinds[128] = c.kind;
        page.controller.ToggleManualRecord();
        EXPECT_EQ(page.engine.log, c.calls) << c.kind;
        EXPECT_EQ(page.messages.shown, c.shown) << c.kind;
    }
    Page empty;  // an empty pane records nothing
    empty.controller.ToggleManualRecord();
    EXPECT_TRUE(empty.engine.log.empty());
}

TEST(LiveController, TalkResults) {
    struct Case {
        int result;
        bool broadcast, switching;
        std::vector<std::string> shown;
        bool posted;
    } cases[] = {
        {-2, false, false, {}, true},
        {-1, false, false, {"Close Talk Failure!"}, false},
        {3 * 128 + 1, false, false, {"10.0.0.5:8003-C2 Open intercom! turn off the intercom and then turn on!"}, false},
        {-2, true, false, {"Please stop the voice broadcast!"}, false},
        {-2, false, true, {"Please stop the group through the cut!"}, false},
    };
    for (const Case& c : cases) {
        Page page;
        page.engine.slots[0] = 5;
        page.engine.talkResult = c.result;
        page.engine.broadcast = c.broadcast;
        page.switching = c.switching;
        page.controller.ToggleTalk();
        EXPECT_EQ(page.messages.shown, c.shown) << c.result;
        EXPECT_EQ(!page.Calls("PostChannelState 0 5").empty(), c.posted) << c.result;
    }
}

// A snapshot whose photo folder cannot be had (its drive away or not this client's) says so; a refusal
// for the pane (no picture yet) and a picture taken say nothing.
TEST(LiveController, ASnapshotWithoutItsFolderSaysSo) {
    struct Case {
        int result;
        std::vector<std::string> shown;
    } cases[] = {
        {0, {}},
        {-1, {}},
        {kSnapshotFolderRefused, {kSnapshotFolderText}},
    };
    for (const Case& c : cases) {
        Page page;
        page.engine.slots[0] = 5;
        page.engine.snapshotResult = c.result;
        page.controller.TakeSnapshot();
        EXPECT_EQ(page.Calls("TakeSnapshot"), std::vector<std::string>{"TakeSnapshot 0"}) << c.result;
        EXPECT_EQ(page.messages.shown, c.shown) << c.result;
    }
}

TEST(LiveController, SoundFailuresAndEmptyPane) {
    Page page;
    page.controller.SetSound(true);  // empty pane: only the sound controls reset
    EXPECT_EQ(page.view.log, std::vector<std::string>{"ResetSound"});
    page.engine.slots[0] = 5;
    page.engine.soundResult = -1;
    page.controller.SetSound(true);
    EXPECT_EQ(page.Calls("SetSlotSound"), std::vector<std::string>{"SetSlotSound 0 0"});
    EXPECT_EQ(page.messages.shown, std::vector<std::string>{"On / off audio failed!"});
}

TEST(LiveController, ZoomDrag) {
    Page page;
    EXPECT_TRUE(page.controller.ToggleDigitalZoom());
    page.controller.OnPaneLButtonDown(3, 50, 40);
    page.controller.OnPaneMouseMove(3, 20, 100);
    page.controller.OnPaneLButtonUp();
    EXPECT_EQ(page.Calls("SetSlotZoom"), std::vector<std::string>{"SetSlotZoom 3 20 40 50 100 0"});
    // 10 pixels or less in either direction resets the zoom.
    page.engine.log.clear();
    page.controller.OnPaneLButtonDown(3, 50, 40);
    page.controller.OnPaneMouseMove(3, 60, 100);
    page.controller.OnPaneLButtonUp();
    EXPECT_EQ(page.Calls("SetSlotZoom"), std::vector<std::string>{"SetSlotZoom 3 0 0 0 0 1"});
    // Moving into another pane cancels the drag.
    page.controller.OnPaneLButtonDown(3, 50, 40);
    page.controller.OnPaneMouseMove(4, 200, 200);
    EXPECT_FALSE(page.controller.dragging());
    // A release after the drag was cancelled, or after a press made before zoom was on, shows the whole
    // picture; the old rectangle is never applied again.
    page.engine.log.clear();
    page.controller.OnPaneLButtonUp();
    page.controller.OnPaneLButtonDown(3, 50, 40);
    page.controller.OnPaneMouseMove(3, 20, 100);
    page.controller.OnPaneRButtonDown(3);
    page.controller.OnPaneLButtonUp();
    EXPECT_EQ(page.Calls("SetSlotZoom"),
              (std::vector<std::string>{"SetSlotZoom 3 0 0 0 0 1", "SetSlotZoom 3 0 0 0 0 1"}));
    // Turning it off resets every pane's zoom.
    page.engine.log.clear();
    EXPECT_FALSE(page.controller.ToggleDigitalZoom());
    EXPECT_EQ(page.Calls("SetSlotZoom").size(), size_t(kPaneCount));
    // While groups switch it refuses.
    page.switching = true;
    EXPECT_FALSE(page.controller.ToggleDigitalZoom());
    EXPECT_EQ(page.messages.shown, std::vector<std::string>{"Please stop the group through the cut!"});
}

TEST(LiveController, EnlargedPaneDecodesAlone) {
    Page page;
    page.controller.SetSplit(4);
    page.controller.OnPaneLButtonDown(6, 1, 1);
    page.engine.log.clear();
    page.controller.OnPaneDblClk(true);
    page.controller.OnPaneDblClk(false);
    EXPECT_EQ(page.engine.log, (std::vector<std::string>{"SetMainStreamFlags 4 6", "SetDecodeMode 1 6",
                                                         "SetMainStreamFlags 4 -1", "SetDecodeMode 0 -1"}));
}

TEST(LivePageLayout, ColumnsPanelsAndBars) {
    const LivePageLayout l = livePageLayout(1276, 935, true, true, -1);
    EXPECT_EQ(l.tree, (PageRect{1, 25, 228, 810}));
    EXPECT_EQ(l.panelButtons[0], (PageRect{0, 835, 230, 25}));
    EXPECT_EQ(l.panelButtons[3], (PageRect{0, 910, 230, 25}));
    EXPECT_EQ(l.split, (PageRect{236, 1, 1039, 804}));
    EXPECT_EQ(l.toolbar, (PageRect{236, 805, 1039, 30}));
    EXPECT_EQ(l.events, (PageRect{236, 835, 1039, 99}));
    EXPECT_EQ(l.strip, (PageRect{230, 467, 5, 51}));
    EXPECT_EQ(l.eventColumn3, 621);
    // Panel 1 open: the tree shrinks, the buttons after the open one move down by the panel.
    const LivePageLayout p = livePageLayout(1276, 935, true, true, 1);
    EXPECT_EQ(p.tree.h, 610);
    EXPECT_EQ(p.panelButtons[0].y, 635);
    EXPECT_EQ(p.panelButtons[1].y, 660);
    EXPECT_EQ(p.panelButtons[2].y, 885);
    EXPECT_EQ(p.panelButtons[3].y, 910);
    EXPECT_EQ(p.panels[1], (PageRect{1, 685, 228, 200}));
    // No left column and no event list: the panes take the room.
    const LivePageLayout n = livePageLayout(1276, 935, false, false, -1);
    EXPECT_FALSE(n.treeShown);
    EXPECT_EQ(n.split, (PageRect{6, 1, 1269, 904}));
    EXPECT_EQ(n.toolbar, (PageRect{6, 905, 1269, 30}));
    // A page narrower than its fixed columns gets no negative (or wrapped) event column.
    EXPECT_EQ(livePageLayout(600, 500, true, true, -1).eventColumn3, 0);
}

TEST(PageThreads, SchedulerTicksAndEveryThreadIsJoined) {
    std::atomic<int> ticks{0};
    std::atomic<bool> loopsRun{true};
    std::atomic<int> loopsEnded{0};
    auto loop = [&] {
        while (loopsRun) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++loopsEnded;
    };
    PageThreads threads({[&] { ++ticks; }, loop, loop, [&] { loopsRun = false; }}, std::chrono::milliseconds(5));
    threads.Start();
    while (ticks < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    threads.Stop();
    threads.Join();
    EXPECT_EQ(loopsEnded, 2);
    EXPECT_FALSE(threads.running());
    const int after = ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks, after);
}

}  // namespace
