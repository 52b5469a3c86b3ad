// Table tests of the live-view models: pane layouts, keys, labels, zones, PTZ steps, alarms, events,
// colour ranges, pop-up sizes and group switching.
#include <gtest/gtest.h>

#include "client/liveview/alarm_queue.h"
#include "client/liveview/channel_key.h"
#include "client/liveview/channel_labels.h"
#include "client/liveview/colour_ranges.h"
#include "client/liveview/event_log.h"
#include "client/liveview/group_rotation.h"
#include "client/liveview/popup_size.h"
#include "client/liveview/ptz_commands.h"
#include "client/liveview/split_layout.h"
#include "client/liveview/zone_control.h"

using namespace liveview;

namespace {

// One expected rectangle: split code, window size, pane index, then left, top, right and bottom.
// All four edges belong to the pane; the hit test below finds (159, 119) in a pane that ends
// there.
struct LayoutCase {
    int code, width, height;
    int pane;
    PaneRect rect;
};

TEST(SplitLayout, RectanglesOfEachLayout) {
    // The expected numbers of the grids fit a pitch of (side - 2) / n, rounded down, starting at
    // 2, with each pane two short of its pitch and the last column and row stretched to side - 2.
    // For code 3 at 640 x 480 the pitch is 212 by 159: pane 4 starts at 2 + 212 = 214 and ends at
    // 424, while pane 8 runs from 426 to 638 instead of 636. Codes 16 and 18 use the 3 x 3 and 4 x
    // 4 pitch, with pane 0 covering 2 x 2 and 3 x 3 cells.
    const LayoutCase cases[] = {
        // 641 x 481 is laid out as 640 x 480.
        {1, 641, 481, 0, {1, 1, 639, 479}},
        {2, 641, 481, 0, {2, 2, 319, 239}},
        {2, 641, 481, 3, {321, 241, 638, 478}},
        {3, 641, 481, 4, {214, 161, 424, 318}},
        {3, 641, 481, 8, {426, 320, 638, 478}},
        {4, 641, 481, 0, {2, 2, 159, 119}},
        {4, 641, 481, 3, {479, 2, 638, 119}},
        {4, 641, 481, 15, {479, 359, 638, 478}},
        {16, 800, 600, 0, {2, 2, 532, 398}},
        {16, 800, 600, 1, {534, 2, 798, 199}},
        {16, 800, 600, 2, {534, 201, 798, 398}},
        {16, 800, 600, 3, {2, 400, 266, 598}},
        {16, 800, 600, 4, {268, 400, 532, 598}},
        {16, 800, 600, 5, {534, 400, 798, 598}},
        {18, 640, 480, 0, {2, 2, 477, 357}},
        {18, 640, 480, 1, {479, 2, 638, 119}},
        {18, 640, 480, 3, {479, 240, 638, 357}},
        {18, 640, 480, 4, {2, 359, 159, 478}},
        {18, 640, 480, 6, {320, 359, 477, 478}},
        {18, 640, 480, 7, {479, 359, 638, 478}},
        // n >= 5: an n x n grid, only the first 16 cells filled.
        {5, 640, 480, 4, {510, 2, 638, 95}},
        {5, 640, 480, 15, {2, 287, 127, 380}},
    };
    for (const auto& c : cases) {
        SplitState s;
        s.SetSplit(c.code);
        s.Resize(c.width, c.height);
        EXPECT_EQ(s.rects()[c.pane], c.rect) << "code " << c.code << " pane " << c.pane;
    }
}

TEST(SplitLayout, ShownPaneCounts) {
    // Pairs of split code and panes shown. Codes 16 and 18 have one large pane plus 5 or 7 small
    // ones, and codes 5 and 7 stop at 16 panes although their grids have 25 and 49 cells.
    const std::pair<int, int> counts[] = {{1, 1}, {2, 4}, {3, 9}, {4, 16}, {16, 6}, {18, 8}, {5, 16}, {7, 16}};
    for (auto [code, shown] : counts) {
        const auto rects = LayoutPanes(code, 640, 480);
        int n = 0;
        // A pane that the layout leaves out has an empty rectangle, so counting the others gives
        // the panes shown.
        for (const auto& r : rects) n += r.empty() ? 0 : 1;
        EXPECT_EQ(n, shown) << "code " << code;
    }
    // Before the first SetSplit nothing shows.
    SplitState s;
    // The size alone makes no panes: without a split code the point (100, 100) hits nothing.
    s.Resize(640, 480);
    EXPECT_EQ(s.HitTestPane(100, 100), -1);
}

TEST(SplitLayout, HitTestOnEdgesAndGaps) {
    SplitState s;
    s.SetSplit(4);
    s.Resize(640, 480);
    // Panes are one pixel apart here: pane 0 ends at x 159 and pane 1 begins at 161, so x 160
    // belongs to neither. The same holds for y 120, between rows ending at 119 and beginning at
    // 121.
    const struct {
        int x, y, pane;
    } cases[] = {
        {2, 2, 0}, {1, 1, -1}, {159, 119, 0}, {160, 50, -1}, {161, 50, 1},
        {50, 120, -1}, {50, 121, 4}, {638, 478, 15}, {639, 479, -1},
    };
    for (const auto& c : cases) {
        std::vector<Notice> notes;
        EXPECT_EQ(s.HitTestPane(c.x, c.y, &notes), c.pane) << c.x << "," << c.y;
        // A miss must stay silent, or a drop or click on a gap would change the selection.
        if (c.pane < 0) {
            EXPECT_TRUE(notes.empty());
        } else {
            ASSERT_EQ(notes.size(), 1u);
            // The notice carries the point as it was passed in, not relative to the pane: the hit
            // at (161, 50) in pane 1 reports 161, not 0.
            EXPECT_EQ(notes[0], (Notice{PaneNote::LButtonDown, c.pane, c.x, c.y}));
            EXPECT_EQ(s.selected(), c.pane);
        }
    }
}

TEST(SplitLayout, DoubleClickZoomsAndNotifiesInOrder) {
    SplitState s;
    s.SetSplit(4);
    s.Resize(640, 480);
    auto notes = s.OnDblClk(5, 10, 20);
    // The selection notice has to come before the double click, so that a receiver handling them
    // in order already has pane 5 selected when it gets the second one.
    EXPECT_EQ(notes, (std::vector<Notice>{{PaneNote::LButtonDown, 5, 10, 20}, {PaneNote::DblClk, 5, 10, 20}}));
    EXPECT_TRUE(s.zoomed());
    // A zoomed pane gets the rectangle of layout 1, with its border of one pixel, and the other
    // panes become empty.
    EXPECT_EQ(s.rects()[5], (PaneRect{1, 1, 639, 479}));
    EXPECT_TRUE(s.rects()[0].empty());
    // Zoom follows resizing and full screen.
    s.SetFullScreen(true, 1280, 1024);
    EXPECT_EQ(s.rects()[5], (PaneRect{1, 1, 1279, 1023}));
    // Leaving full screen restores the size of the last Resize, 640 x 480; the screen size passed
    // along does not count here.
    s.SetFullScreen(false, 1280, 1024);
    EXPECT_EQ(s.rects()[5], (PaneRect{1, 1, 639, 479}));
    // A second double click ends the zoom and brings back the rectangles of code 4.
    s.OnDblClk(5, 0, 0);
    EXPECT_FALSE(s.zoomed());
    EXPECT_EQ(s.rects()[0], (PaneRect{2, 2, 159, 119}));

    // Right click: the selection notice comes first.
    EXPECT_EQ(s.OnRButtonDown(2, 1, 1),
              (std::vector<Notice>{{PaneNote::LButtonDown, 2, 1, 1}, {PaneNote::RButtonDown, 2, 1, 1}}));

    // In layout 1 a double click only selects; SetSplit(1) selects pane 0 and says so.
    EXPECT_EQ(s.SetSplit(1), (std::vector<Notice>{{PaneNote::LButtonDown, 0, 0, 0}}));
    EXPECT_EQ(s.selected(), 0);
    // A single pane already fills the window, so there is nothing to zoom and no DblClk notice
    // follows.
    EXPECT_EQ(s.OnDblClk(0, 3, 4), (std::vector<Notice>{{PaneNote::LButtonDown, 0, 3, 4}}));
    EXPECT_FALSE(s.zoomed());
    // The same code again does nothing unless zoomed; SetSplit always ends the zoom.
    EXPECT_TRUE(s.SetSplit(1).empty());
    s.SetSplit(3);
    s.OnDblClk(7, 0, 0);
    // An empty result does not mean nothing changed: the repeated code sends no notice and keeps
    // pane 7 selected, but still ends the zoom.
    EXPECT_TRUE(s.SetSplit(3).empty());
    EXPECT_FALSE(s.zoomed());
    EXPECT_EQ(s.selected(), 7);
}

TEST(ChannelKey, RejectsOutOfRangeKeys) {
    // A key is device * 128 + channel with both parts from 0 to 127, so 130 is device 1, channel
    // 2, and 16383 is the last valid key. Negative keys need their own check: -128 leaves
    // remainder 0, which would pass for channel 0.
    EXPECT_EQ(DecodeChannelKey(-1), std::nullopt);
    EXPECT_EQ(DecodeChannelKey(-128), std::nullopt);
    EXPECT_EQ(DecodeChannelKey(128 * 128), std::nullopt);
    EXPECT_EQ(DecodeChannelKey(0), (ChannelRef{0, 0}));
    EXPECT_EQ(DecodeChannelKey(130), (ChannelRef{1, 2}));
    EXPECT_EQ(DecodeChannelKey(128 * 128 - 1), (ChannelRef{127, 127}));
    EXPECT_FALSE(ValidRef(128, 0));
    EXPECT_FALSE(ValidRef(0, -1));
}

TEST(ChannelLabels, EachFormat) {
    const DeviceText named{L"10.0.0.5", 8000, L"Gate"};
    const DeviceText bare{L"10.0.0.5", 8000, L""};
    // Channels and panes count from 0 and are printed from 1. Popup, Member and Screen pad the
    // channel to two digits, while Source, Caption and RecordSource do not. The pane matters for
    // Screen alone, where pane 15 gives "16-". Without a device name, host and port stand in for
    // it or the bracketed name is dropped.
    const struct {
        ChannelLabel kind;
        // A reference, so the table must not outlive the two devices declared above it.
        const DeviceText& device;
        int channel, pane;
        const wchar_t* text;
    } cases[] = {
        {ChannelLabel::Popup, named, 0, 0, L"10.0.0.5:8000-C01 (Gate)"},
        {ChannelLabel::Popup, bare, 11, 0, L"10.0.0.5:8000-C12"},
        {ChannelLabel::Source, named, 2, 0, L"10.0.0.5:8000-C3 (Gate)"},
        {ChannelLabel::Source, bare, 2, 0, L"10.0.0.5:8000-C3"},
        {ChannelLabel::Member, named, 0, 0, L"Gate-C01"},
        {ChannelLabel::Member, bare, 0, 0, L"10.0.0.5:8000-C01"},
        {ChannelLabel::Screen, named, 1, 2, L"3-Gate-C02"},
        {ChannelLabel::Screen, bare, 1, 15, L"16-10.0.0.5:8000-C02"},
        {ChannelLabel::Caption, named, 3, 0, L"Gate[10.0.0.5:8000-C4]"},
        {ChannelLabel::RecordSource, named, 3, 0, L"10.0.0.5:8000-C4"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatChannel(c.kind, c.device, c.channel, c.pane), c.text);
    EXPECT_EQ(DeviceLabel(named), L"Gate");
    EXPECT_EQ(DeviceLabel(bare), L"10.0.0.5:8000");
    EXPECT_EQ(ChannelName(L"", 0), L"Channel 01");
    EXPECT_EQ(ChannelName(L"Door", 0), L"Door");
    // The order of the marks is fixed, [T] before [S], whichever of them are set.
    EXPECT_EQ(WithStateMarks(L"Door", true, true), L"Door[T][S]");
    EXPECT_EQ(WithStateMarks(L"Door", false, true), L"Door[S]");
}

TEST(ZoneControl, ZonesWithEdgeColumnsAndRows) {
    // At 434 x 354 a zone is 144 by 118, and its index is row * 3 + column. Column 432 / 144 = 3
    // is past the last one and is held at 2. The first two points share zone 4, whose rows run
    // from 118 to 235, but lie in its upper and lower half and so give different ids. A 2 x 2 area
    // has zones of size 0 and must give the default hit rather than a division by zero.
    const struct {
        int x, y, cx, cy;
        ZoneHit hit;
    } cases[] = {
        {200, 150, 434, 354, {4, true, 339}},
        {200, 230, 434, 354, {4, false, 334}},
        {10, 10, 434, 354, {0, false, 340}},
        // The last cx mod 3 columns belong to the right column, the bottom rows to the bottom row.
        {432, 10, 434, 354, {2, false, 341}},
        {433, 200, 434, 354, {5, false, 337}},
        {10, 354, 434, 355, {6, false, 342}},
        {433, 354, 434, 355, {8, false, 343}},
        {1, 1, 2, 2, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(HitZone(c.x, c.y, c.cx, c.cy), c.hit) << c.x << "," << c.y;
}

TEST(ZoneControl, PressReleaseLeave) {
    ZoneControl z;
    EXPECT_TRUE(z.Press(10, 10, 434, 354).empty());  // no channel bound
    // Both conditions have to hold before a press gives steps: a bound channel and the PTZ right.
    z.SetTarget(true, false);
    EXPECT_TRUE(z.Press(10, 10, 434, 354).empty());  // no PTZ right
    z.SetTarget(true, true);
    // A corner zone is two moves, the vertical one first; the second step carries the extra flag.
    EXPECT_EQ(z.Press(10, 10, 434, 354), (PtzSteps{{PTZ_UP, 32}, {PTZ_LEFT, 32, true}}));
    EXPECT_EQ(z.Press(430, 10, 434, 354), (PtzSteps{{PTZ_UP, 32}, {PTZ_RIGHT, 32, true}}));
    // Release sends a stop but leaves moving() true, so a following Leave sends another one. That
    // Leave clears the state, and a second Leave sends nothing.
    EXPECT_EQ(z.Release(), (PtzSteps{{PTZ_STOP, 0}}));
    EXPECT_TRUE(z.moving());
    EXPECT_EQ(z.Leave(), (PtzSteps{{PTZ_STOP, 0}}));
    EXPECT_FALSE(z.moving());
    EXPECT_TRUE(z.Leave().empty());
}

TEST(PtzCommands, ButtonSequences) {
    // Diagonals are sent as two commands, vertical then horizontal, at the same speed.
    EXPECT_EQ(PressSteps(kUpLeft, 34), (PtzSteps{{PTZ_UP, 34}, {PTZ_LEFT, 34, true}}));
    EXPECT_EQ(PressSteps(kDownRight, 5), (PtzSteps{{PTZ_DOWN, 5}, {PTZ_RIGHT, 5, true}}));
    EXPECT_EQ(PressSteps(kShrink, 63), (PtzSteps{{0x3010, 63}}));
    // The centre button does nothing on the press; its stop comes from ClickSteps below.
    EXPECT_TRUE(PressSteps(kCentre, 34).empty());
    // Buttons that act while held: letting go of any of them has to stop the camera, or it would
    // keep moving.
    for (int id : {kUpLeft, kUp, kUpRight, kLeft, kRight, kDownLeft, kDown, kDownRight, kZoomIn, kZoomOut,
                   kFocusIn, kFocusOut, kEnlarge, kShrink}) {
        EXPECT_EQ(ReleaseSteps(id), (PtzSteps{{PTZ_STOP, 0}})) << id;
    }
    // For these ids a release must add no stop, as their work, where they have any, is not tied to
    // holding the button.
    for (int id : std::initializer_list<int>{kCentre, kLightOn, kWiperOn, kLightOff, 1037, 1055}) EXPECT_TRUE(ReleaseSteps(id).empty()) << id;
    EXPECT_EQ(ClickSteps(kCentre, 34, 98), (PtzSteps{{PTZ_STOP, 0}}));
    // The arguments after the id are the speed and the preset. The speed goes out first as its own
    // step, so the cruise start itself carries 0; the scan range likewise sets the speed and then
    // goes to preset 98. The wiper ignores both values.
    EXPECT_EQ(ClickSteps(kCruiseStart, 20, 98), (PtzSteps{{PTZ_SET_SPEED, 20}, {PTZ_AUTO_CRUISE_START, 0, true}}));
    EXPECT_EQ(ClickSteps(kScanRange, 20, 98), (PtzSteps{{PTZ_SET_SPEED, 20}, {PTZ_PRESET_GOTO, 98, true}}));
    EXPECT_EQ(ClickSteps(kWiperOff, 20, 98), (PtzSteps{{PTZ_WIPER_OFF, 0}}));
}

TEST(PtzCommands, PresetsFramesAndScan) {
    // Preset indexes run from 0 to 255, and -1, an empty choice, is refused like 256. The text
    // shown is one higher: index 0 reads "001", and "099" stands for index 98.
    EXPECT_EQ(PresetStep(PresetAction::Goto, 0), (PtzStep{PTZ_PRESET_GOTO, 0}));
    EXPECT_EQ(PresetStep(PresetAction::Clear, 255), (PtzStep{PTZ_PRESET_CLEAR, 255}));
    EXPECT_EQ(PresetStep(PresetAction::Set, -1), std::nullopt);
    EXPECT_EQ(PresetStep(PresetAction::Set, 256), std::nullopt);
    EXPECT_EQ(PresetNumber(0), L"001");
    EXPECT_EQ(PresetNumber(255), L"256");
    // The frame is text, two hex digits to a byte, which makes 14 characters. The comparison also
    // fixes the case of the letters, which differs between the front and the end.
    EXPECT_EQ(ScanSpeedFrame(0), "FF01002B00012d");
    EXPECT_EQ(ScanSpeedFrame(30), "FF01002B001f4b");
    EXPECT_EQ(ScanSpeedFrame(0).size(), 14u);
    // Combos on "099" (start), "092" (left), "093" (right).
    EXPECT_EQ(ScanFromCombos(98, 91, 92), (ScanPresets{98, 91, 92}));
    // The first argument must be true and the second false; a true second argument blocks even a
    // permitted action.
    EXPECT_TRUE(PtzMayAct(true, false));
    EXPECT_FALSE(PtzMayAct(true, true));
    EXPECT_FALSE(PtzMayAct(false, false));
}

TEST(AlarmQueue, ShowsHeadAndCountsTheRest) {
    AlarmQueue q;
    // A negative key and a kind other than 0 or 1 are refused with no result, so callers must
    // check before reading it.
    EXPECT_EQ(q.Add(-1, 0, L"t"), std::nullopt);
    EXPECT_EQ(q.Add(130, 2, L"t"), std::nullopt);
    auto first = q.Add(130, 0, L"t0");
    ASSERT_TRUE(first && first->show);
    // Key 130 is split into device 1 and channel 2 as the entry is stored.
    EXPECT_EQ(*first->show, (AlarmEntry{1, 2, 0, L"t0"}));
    EXPECT_EQ(first->length, 1u);
    EXPECT_FALSE(first->nextEnabled);
    auto second = q.Add(5, 1, L"t1");
    // The display changes only for the first alarm. A later one just updates the count, which
    // includes the alarm on show, and enables Next.
    EXPECT_FALSE(second->show);
    EXPECT_EQ(second->length, 2u);
    EXPECT_TRUE(second->nextEnabled);
    EXPECT_TRUE(q.CancelNeedsConfirm());
    // Next drops the displayed alarm and shows the one behind it. With a single alarm left there
    // is no further step, and cancelling needs no question.
    auto next = q.Next();
    ASSERT_TRUE(next.show);
    EXPECT_EQ(next.show->channel, 5);
    EXPECT_FALSE(next.nextEnabled);
    EXPECT_FALSE(q.CancelNeedsConfirm());
    EXPECT_EQ(AlarmKindText(1), std::wstring(L"Input Alarm"));
}

TEST(AlarmQueue, OverflowKeepsTheDisplayedAlarm) {
    AlarmQueue q;
    // Keys 0 to 100 are all channels of device 0. The 101st alarm exceeds the limit of 100, and
    // alarm 1 goes instead of alarm 0, because the user is still looking at 0. After Next, alarms
    // 2 to 100 remain, which makes 99.
    for (int i = 0; i < 101; ++i) q.Add(i, 0, std::to_wstring(i));
    EXPECT_EQ(q.size(), 100u);
    EXPECT_EQ(q.head()->channel, 0);  // still the one on display
    // The dropped one is the oldest behind it, so Next shows alarm 2, never shown before.
    auto next = q.Next();
    ASSERT_TRUE(next.show);
    EXPECT_EQ(next.show->channel, 2);
    EXPECT_EQ(next.length, 99u);
}

TEST(EventLog, RowsSourcesAndUsers) {
    EventLog log;
    // Only device 1 is known, and key 130 resolves to it; channel 2 of that key prints as C3.
    const DeviceLookup lookup = [](int device) -> std::optional<DeviceText> {
        if (device == 1) return DeviceText{L"10.0.0.5", 8000, L"Gate"};
        return std::nullopt;
    };
    // The defaults let refused cases end after the third value. Key -1 stands for the system
    // itself, while -2 and 16384 are no keys at all. The user name is passed for each case but
    // logged only with codes 5 and 6, the start and end of the rota.
    const struct {
        int code;
        intptr_t key;
        bool added;
        const wchar_t* source = L"";
        const wchar_t* text = L"";
        int icon = 0, type = 0, event = 0;
        const wchar_t* user = L"";
    } cases[] = {
        {0, 130, true, L"10.0.0.5:8000-C3 (Gate)", L"Connect Failure!", 2, 1, 2, L""},
        {1, 130, true, L"10.0.0.5:8000-C3 (Gate)", L"Start Motion Alarm", 0, 3, 1, L""},
        {5, -1, true, L"Systerm", L"Start rota", 3, 2, 7, L"alice"},
        {6, -1, true, L"Systerm", L"End of rota", 3, 2, 7, L"alice"},
        {8, -1, true, L"Systerm", L"Has no choose disk", 3, 1, 3, L""},
        {10, -1, true, L"Systerm", L"No drive takes the recordings", 3, 1, 3, L""},
        {11, 130, true, L"10.0.0.5:8000-C3 (Gate)", L"Connect Success!", 5, 1, 2, L""},
        {12, -1, false}, {-1, -1, false},
        {0, 128 * 128, false},  // out-of-range key
        {0, -2, false},
    };
    for (const auto& c : cases) {
        auto r = log.Add(c.code, c.key, lookup, L"alice", L"26-12-14 19:00:00");
        ASSERT_EQ(r.has_value(), c.added) << c.code;
        // A refused event has no row or log entry to compare, and reading the empty result would
        // be undefined.
        if (!r) continue;
        EXPECT_EQ(r->row, (EventRow{c.icon, c.source, L"26-12-14 19:00:00", c.text}));
        EXPECT_EQ(r->log, (EventLogEntry{c.type, c.event, c.text, c.source, c.user}));
    }
    EXPECT_EQ(FormatEventTime(2026, 1, 2, 3, 4, 5), L"26-01-02 03:04:05");
}

TEST(EventLog, KeepsTwoHundredNewestFirst) {
    EventLog log;
    // The time text serves as a serial number, to show which row was dropped: "0" goes and "1" is
    // the oldest left. An empty lookup will do, as key -1 names no device.
    for (int i = 0; i < 201; ++i) log.Add(8, -1, nullptr, L"", std::to_wstring(i));
    ASSERT_EQ(log.rows().size(), 200u);
    EXPECT_EQ(log.rows().front().time, L"200");
    EXPECT_EQ(log.rows().back().time, L"1");
}

TEST(ColourRanges, ModelMarks) {
    // The mark may stand anywhere in the description, as in "S9x" or "model S8". A description
    // without a known mark gets the default ranges.
    const struct {
        const char* description;
        ColourRanges ranges;
    } cases[] = {
        {"QV-S6 IPC", {4, 2, 4, false}},
        {"S5", {6, 6, 8, false}},
        {"model S8", {6, 6, 8, false}},
        {"S7", {7, 255, 7, false}},
        {"S9x", {7, 255, 7, false}},
        {"S6 S5", {4, 2, 4, false}},  // first mark in test order wins
        {"S3", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(colourRanges(c.description), c.ranges) << c.description;
    // Values above the limit are cut and lower ones kept: 7 becomes 4, 9 becomes 2, 1 stays, and
    // 300 becomes 255.
    EXPECT_EQ(ClampToRanges({7, 9, 1, 300}, colourRanges("S6")), (ImageValues{4, 2, 1, 255}));
    // The slider's control id picks the value to replace: 1308 the first, 1310 the third. The
    // others pass through unchanged.
    EXPECT_EQ(WithSlider({10, 20, 30, 40}, 1310, 3), (ImageValues{10, 20, 3, 40}));
    EXPECT_EQ(WithSlider({10, 20, 30, 40}, 1308, 0), (ImageValues{0, 20, 30, 40}));
}

TEST(PopupSize, FollowsTheStreamAspect) {
    // The expected sizes fit a picture 27 lower and 6 narrower than the window: 300 - 27 = 273,
    // times 1280 / 720 gives 485, plus 6 is 491. A width or height of 0 or less counts as unknown
    // and falls back to 4:3, so 273 gives 364 + 6 = 370.
    EXPECT_EQ(popupSize(1280, 720, false), (WindowSize{491, 300}));
    EXPECT_EQ(popupSize(1280, 720, true), (WindowSize{896, 528}));
    EXPECT_EQ(popupSize(0, 720, false), (WindowSize{370, 300}));
    EXPECT_EQ(popupSize(1280, -1, true), (WindowSize{674, 528}));
}

TEST(GroupRotation, SplitCodesAndStepping) {
    // Pairs of a group's pane count and the split code for it. Counts without a layout of their
    // own, such as 5 and 0, fall back to code 2, four panes.
    const std::pair<int, int> codes[] = {{1, 1}, {4, 2}, {6, 16}, {8, 18}, {9, 3}, {16, 4}, {5, 2}, {0, 2}};
    for (auto [split, code] : codes) EXPECT_EQ(LayoutForSplit(split), code) << split;

    GroupRotation g;
    std::array<bool, kGroupCopies> named{};
    named[2] = named[7] = named[19] = true;
    g.SetNamed(named);  // counted at the fill, so stepping works before any switching
    EXPECT_EQ(g.namedCount(), 3);
    // Step only answers which group would be next; the position moves with SetCurrent. That is why
    // both directions can be tried here from the same start.
    EXPECT_EQ(g.Step(true), 2);    // no current: next from copy 0
    EXPECT_EQ(g.Step(false), 19);  // previous from copy 19
    g.SetCurrent(7);
    EXPECT_EQ(g.Step(true), 19);
    g.SetCurrent(19);
    EXPECT_EQ(g.Step(true), 2);  // wraps 19 -> 0
    g.SetCurrent(2);
    EXPECT_EQ(g.Step(false), 19);  // wraps 0 -> 19
    named = {};
    named[4] = true;
    g.SetNamed(named);
    // One named group is not enough to step, so the answer is -1 even though the current group,
    // still 2, is not the named one.
    EXPECT_EQ(g.Step(true), -1);
}

TEST(GroupRotation, StartRefusalsAndTicks) {
    GroupRotation g;
    std::array<bool, kGroupCopies> named{};
    // The refusals are checked in a fixed order. No group exists yet either, but the wrong mode is
    // reported first.
    EXPECT_EQ(g.Start(false, 10), RotaStart::NotGroupMode);
    EXPECT_EQ(g.Start(true, 10), RotaStart::NoGroups);
    named[0] = true;
    g.SetNamed(named);
    EXPECT_EQ(g.Start(true, 10), RotaStart::OneGroup);
    named[1] = true;
    g.SetNamed(named);
    // The interval is in seconds and 5 is the least allowed; a refused start leaves the rotation
    // stopped.
    EXPECT_EQ(g.Start(true, 4), RotaStart::TooShort);
    EXPECT_FALSE(g.running());
    EXPECT_NE(RotaRefusal(RotaStart::TooShort), nullptr);
    EXPECT_EQ(g.Start(true, 5), RotaStart::Started);
    EXPECT_EQ(RotaRefusal(RotaStart::Started), nullptr);
    // Ten 500 ms ticks show a group for 5 s; a restart of the interval delays the switch.
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(g.tick()) << i;
    EXPECT_TRUE(g.tick());
    // Half the interval has passed when it is restarted. Without the restart the switch would come
    // at the fifth tick of the next loop, not after nine quiet ones.
    for (int i = 0; i < 5; ++i) g.tick();
    g.RestartInterval();
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(g.tick());
    EXPECT_TRUE(g.tick());
    g.Stop();
    // Twenty ticks cover two full intervals, so a stopped rotation that still counted would show
    // here.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(g.tick());
}

}  // namespace

#include "client/liveview/manual_record.h"

namespace {

// Stands in for the recording engine with a single channel's state: a successful stop sets the
// kind to 0, a successful start sets the one asked for, and a failure returns -1 and leaves the
// kind as it was.
class FakeRecorder : public IManualRecordEngine {
  public:
    int RecordKind(int, int) override { return kind; }
    int StopRecord(int, int) override {
        // Counted before the failure check, so a refused stop still shows as an attempt.
        ++stops;
        if (stopFails) return -1;
        kind = 0;
        return 0;
    }
    int StartRecordNow(int, int, int drive, int, int k) override {
        startedOn = drive;
        if (startFails) return -1;
        kind = k;
        return 0;
    }
    int kind = 0, stops = 0, startedOn = -1;
    bool stopFails = false, startFails = false;
};

TEST(ManualRecord, Decisions) {
    // Kinds are 0 idle, 1 manual, 2 alarm and 3 plan. The flag is 1 after a start, 0 after a stop
    // and -1 when the caller should leave it alone. A start first calls StopRecord, even when
    // idle, which is why "no drive" and "start refused" count one stop; "no drive" then ends
    // without a message. An alarm recording is refused before any stop, so it keeps running.
    const struct {
        const char* name;
        int kind;
        RecordRequest request;
        int drive;
        bool stopFails, startFails;
        const wchar_t* failure;
        int flag, endKind, stops;
    } cases[] = {
        {"start idle", 0, RecordRequest::Toggle, 3, false, false, nullptr, 1, 1, 1},
        {"plan gives way", 3, RecordRequest::Start, 3, false, false, nullptr, 1, 1, 1},
        {"alarm recording left alone", 2, RecordRequest::Toggle, 3, false, false, L"Open the manual recording failed!", -1, 2, 0},
        {"no drive", 0, RecordRequest::Toggle, -1, false, false, nullptr, -1, 0, 1},
        {"start refused", 0, RecordRequest::Start, 3, false, true, L"Open the manual recording failed!", -1, 0, 1},
        {"stop manual", 1, RecordRequest::Toggle, 3, false, false, nullptr, 0, 0, 1},
        {"stop refused", 1, RecordRequest::Stop, 3, true, false, L"Close the manual recording failed!", -1, 1, 1},
        {"stop when not manual", 3, RecordRequest::Stop, 3, false, false, nullptr, -1, 3, 0},
        {"start when manual", 1, RecordRequest::Start, 3, false, false, nullptr, -1, 1, 0},
    };
    for (const auto& c : cases) {
        FakeRecorder r;
        r.kind = c.kind;
        r.stopFails = c.stopFails;
        r.startFails = c.startFails;
        const auto out = RunManualRecord(r, 0, 0, c.request, c.drive, 100);
        // Null is compared first, because building a std::wstring from a null pointer is
        // undefined.
        EXPECT_EQ(out.failure == nullptr, c.failure == nullptr) << c.name;
        if (c.failure && out.failure) {
            EXPECT_EQ(std::wstring(out.failure), c.failure) << c.name;
        }
        EXPECT_EQ(out.manualFlag, c.flag) << c.name;
        EXPECT_EQ(r.kind, c.endKind) << c.name;
        EXPECT_EQ(r.stops, c.stops) << c.name;
    }
}

}  // namespace

#include "client/liveview/broadcast_plan.h"

namespace {

TEST(BroadcastPlan, CodecsAndRefusals) {
    using Rows = std::vector<BroadcastRow>;
    // Kept in a variable that outlives the table, since the first case stores a pointer into it.
    const std::wstring inconsistent = L"Audio format is inconsistent, not broadcast!";
    // A row is key, ticked, connected and codec. Rows that are unticked or disconnected are left
    // out before codecs are compared, so a differing codec there does no harm. A talk key of 0 or
    // more refuses the broadcast whatever the rows hold, and a refusal leaves codec -1 and no
    // keys.
    const struct {
        const char* name;
        Rows rows;
        int talkKey;
        const wchar_t* refusal;
        int codec;
        std::vector<int> keys;
    } cases[] = {
        {"mixed codecs", {{1, true, true, 0}, {2, true, true, 1}}, -1, inconsistent.c_str(), -1, {}},
        {"disconnected skipped", {{1, true, true, 1}, {2, true, false, 0}}, -1, nullptr, 1, {1}},
        {"unticked skipped", {{1, false, true, 0}, {2, true, true, 1}, {3, true, true, 1}}, -1, nullptr, 1, {2, 3}},
        {"none connected", {{1, true, false, 0}}, -1, L"Please choose channels!", -1, {}},
        {"talk running", {{1, true, true, 0}}, 130, L"Please stop the intercom!", -1, {}},
    };
    for (const auto& c : cases) {
        const auto plan = planBroadcast(c.rows, c.talkKey);
        EXPECT_EQ(plan.refusal ? std::wstring(plan.refusal) : L"", c.refusal ? std::wstring(c.refusal) : L"") << c.name;
        EXPECT_EQ(plan.codec, c.codec) << c.name;
        EXPECT_EQ(plan.keys, c.keys) << c.name;
    }
    // Being disconnected hides the codec, and an unknown codec such as 7 gives an empty text
    // rather than a wrong name.
    EXPECT_EQ(std::wstring(AudioColumnText({1, false, false, 0})), L"Disconnect");
    EXPECT_EQ(std::wstring(AudioColumnText({1, false, true, 1})), L"G726");
    EXPECT_EQ(std::wstring(AudioColumnText({1, false, true, 7})), L"");
}

}  // namespace
