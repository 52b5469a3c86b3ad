/*
 * Tests the rules behind the alarm linkage page and the e-map as plain functions, on device tables
 * and icons made in memory, with no window or database. The linkage tests go from radio buttons
 * and boxes to stored words and copy targets. The e-map tests share a page of 836 × 434, whose
 * picture view is 600 × 400, and follow the mouse from panning and hit testing to dropping an
 * icon. The last ones cover blinking and picture file names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "client/settings/alarm_linkage.h"
#include "client/settings/emap_geometry.h"

namespace {

TEST(AlarmLinkage, KindPrecedenceWordsAndEnabledBoxes) {
    struct Case {
        std::array<bool, 5> radios;
        int shown, stored;
    } cases[] = {
        {{false, false, false, false, false}, 0, 1},
        {{true, false, false, false, false}, 1, 1},
        {{true, false, true, false, false}, 3, 3},  // a later checked radio wins
        {{false, true, false, false, true}, 5, 5},
    };
    for (const Case& c : cases) {
        // The second argument is the kind returned when no radio is checked: 0 for what is shown,
        // 1 for what is stored. With a radio checked both calls agree.
        EXPECT_EQ(SelectedAlarmKind(c.radios, 0), c.shown);
        EXPECT_EQ(SelectedAlarmKind(c.radios, 1), c.stored);
    }
    EXPECT_TRUE(LinkageBoxesEnabled(1));
    EXPECT_TRUE(LinkageBoxesEnabled(2));
    for (int kind : {3, 4, 5}) EXPECT_FALSE(LinkageBoxesEnabled(kind));

    // Bits above 8 are not shown and are gone after the next click composes the word.
    const int stored = 16 | kAlarmEmap | kAlarmSound;
    // Box i stands for bit 1 << i, so 16 + 2 + 8 ticks boxes 1 and 3. With box 0 added the word
    // becomes 1 + 2 + 8 = 11.
    auto boxes = LinkageBoxes(stored);
    EXPECT_EQ(boxes, (std::array<bool, 4>{false, true, false, true}));
    boxes[0] = true;
    EXPECT_EQ(ComposeLinkageWord(boxes), kAlarmPopup | kAlarmEmap | kAlarmSound);

    CHANNEL_INFO ch;
    // Each kind gets a different word, so a value landing in the wrong field shows: kind 1 stores
    // 3 in ALARMMD and kind 5 stores 15 in ALARMDISKERR. Kind 0 has no field and reads as 0.
    for (int kind = 1; kind <= 5; ++kind) StoreAlarmWord(ch, kind, kind * 3);
    EXPECT_EQ(ch.ALARMMD, 3);
    EXPECT_EQ(ch.ALARMDISKERR, 15);
    EXPECT_EQ(AlarmWordOf(ch, 3), 9);
    EXPECT_EQ(AlarmWordOf(ch, 0), 0);
}

TEST(AlarmLinkage, CopyTargetsSkipTheCurrentChannel) {
    auto table = std::make_unique<DEVICE_INFO[]>(kMaxDevices);
    for (int c = 0; c < 3; ++c) table[1].channels[c].loaded = 1;
    table[90].channels[7].loaded = 1;  // a device the tree may not show
    const int current = MakeChannelKey(1, 1);
    // A target of -1 means every loaded channel but the current one. Naming the current channel as
    // target, or having no current channel, gives an empty list.
    EXPECT_EQ(AlarmCopyTargets(table.get(), current, -1),
              (std::vector<int>{MakeChannelKey(1, 0), MakeChannelKey(1, 2), MakeChannelKey(90, 7)}));
    EXPECT_TRUE(AlarmCopyTargets(table.get(), current, current).empty());
    EXPECT_EQ(AlarmCopyTargets(table.get(), current, MakeChannelKey(1, 2)), std::vector<int>{MakeChannelKey(1, 2)});
    EXPECT_TRUE(AlarmCopyTargets(table.get(), -1, -1).empty());
}

TEST(EmapGeometry, CentringAndPanPerAxis) {
    // View 600 × 400 (page 836 × 434); the picture is wider but lower.
    MapGeometry g = MakeMapGeometry(836, 434, 1000, 300);
    // The width 1000 exceeds 600, so that axis pans and has no offset; the height 300 fits and is
    // centred at (400 − 300) / 2 = 50.
    EXPECT_TRUE(g.largerX);
    EXPECT_FALSE(g.largerY);
    EXPECT_EQ(g.offsetX, 0);
    EXPECT_EQ(g.offsetY, 50);
    EXPECT_TRUE(PanMap(&g, 500, 200, 300, 100));  // drag left and up by 200 and 100
    EXPECT_EQ(g.scrollX, 200);
    EXPECT_EQ(g.scrollY, 0);  // never scrolls the axis that fits
    // 200 + 900 is cut to 1000 − 600 = 400. The drag back below would reach 400 − 900 and stops at
    // 0.
    PanMap(&g, 900, 0, 0, 0);
    EXPECT_EQ(g.scrollX, 400);  // stops at the far edge
    EXPECT_FALSE(PanMap(&g, 0, 0, 900, 0));
    EXPECT_EQ(g.scrollX, 0);

    const MapGeometry small = MakeMapGeometry(836, 434, 200, 100);
    EXPECT_FALSE(CanPan(small));
    // Both axes fit, so both are centred: (600 − 200) / 2 and (400 − 100) / 2.
    EXPECT_EQ(small.offsetX, 200);
    EXPECT_EQ(small.offsetY, 150);
}

TEST(EmapGeometry, StrictHitTestSkipsDeletedChannels) {
    MapGeometry g = MakeMapGeometry(836, 434, 1000, 1000);
    g.scrollX = 10;
    std::vector<MAP_CHANNEL> icons(3);
    // Lies exactly on icon 1 and earlier in the list, so it would win the hit if icons with device
    // -1 were not skipped.
    icons[0].LEFT = 300, icons[0].TOP = 100, icons[0].device = -1, icons[0].channel = -1;
    icons[1].LEFT = 300, icons[1].TOP = 100, icons[1].device = 0, icons[1].channel = 0;
    icons[2].LEFT = 310, icons[2].TOP = 100, icons[2].device = 0, icons[2].channel = 1;
    // The scroll of 10 is added to x before the comparison, and both borders are excluded. Icon 1
    // thus covers 301 to 331: x 291 gives 301 and hits, while 322 gives 332 and falls through to
    // icon 2, which ends at 341.
    struct Case {
        int x, y, hit;
    } cases[] = {
        {290, 110, -1},  // x + scroll = LEFT: the border does not hit
        {291, 101, 1},   // just inside; the first in list order wins over icon 2
        {322, 131, 2},   // past icon 1, inside icon 2
        {331, 120, 2},
        {332, 120, -1},  // LEFT + 32 of icon 2
        {291, 132, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(HitMapIcon(icons, g, c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(EmapGeometry, DropBoundsAndClamps) {
    // The limits tested below are inclusive: x from 414 to 652 and y from 164 to 300.
    const MapGeometry g = MakeMapGeometry(836, 434, 200, 100);  // offsets 200, 150
    struct Case {
        int x, y;
        bool inside;
    } bounds[] = {{414, 164, true}, {413, 164, false}, {652, 300, true}, {653, 300, false},
                  {500, 163, false}, {500, 300, true}, {500, 301, false}};
    for (const Case& c : bounds) EXPECT_EQ(DropInsideMap(g, 836, 434, c.x, c.y), c.inside) << c.x << "," << c.y;

    int left = 0, top = 0;
    // The icon is placed 16 pixels left of and above the cursor, then clamped. This drop gives
    // 404, 154 and is raised on both axes; the next gives 634, 284 and is lowered on both; 500,
    // 200 needs no clamp and gives 484, 184.
    DroppedIconPosition(g, 420, 170, &left, &top);
    EXPECT_EQ(left, 430);  // raised to offset + 230
    EXPECT_EQ(top, 180);
    DroppedIconPosition(g, 650, 300, &left, &top);
    EXPECT_EQ(left, 598);  // view width − offset + 198
    EXPECT_EQ(top, 248);   // view height − offset − 2
    DroppedIconPosition(g, 500, 200, &left, &top);
    EXPECT_EQ(left, 484);
    EXPECT_EQ(top, 184);

    // The corners themselves still count; x 245 and y 419 are one pixel outside.
    EXPECT_TRUE(InsideMapClickArea(836, 434, 246, 46));
    EXPECT_TRUE(InsideMapClickArea(836, 434, 820, 418));
    EXPECT_FALSE(InsideMapClickArea(836, 434, 245, 100));
    EXPECT_FALSE(InsideMapClickArea(836, 434, 400, 419));
}

TEST(EmapBlink, FlipsOnLinkedAlarmAndRedrawsWhenCleared) {
    auto table = std::make_unique<DEVICE_INFO[]>(kMaxDevices);
    CHANNEL_INFO& ch = table[2].channels[3];
    MAP_CHANNEL icon;
    icon.device = 2, icon.channel = 3;
    // The steps depend on their order, since the icon keeps its blink flag from one to the next.
    // The mark selects the word that must hold the e-map bit: mark 1 looks at ALARMMD, mark 2 at
    // ALARMINPUT.
    struct Step {
        int mark, setAlarm, md, input;
        BlinkAction action;
        int blink;
    } steps[] = {
        {0, 1, kAlarmEmap, 0, BlinkAction::None, 0},
        {1, 1, kAlarmEmap, 0, BlinkAction::Flip, 1},
        {1, 1, kAlarmEmap, 0, BlinkAction::Flip, 0},
        {2, 1, 0, kAlarmEmap | kAlarmSound, BlinkAction::Flip, 1},
        {1, 0, kAlarmEmap, 0, BlinkAction::None, 1},        // alarm switch off
        {1, 1, kAlarmPopup, kAlarmSound, BlinkAction::None, 1},  // no e-map bit
        {0, 1, kAlarmEmap, 0, BlinkAction::Redraw, 1},       // cleared while hidden: drawn again, flag stays
    };
    for (const Step& s : steps) {
        ch.alarmMark = s.mark;
        table[2].SETALARM = s.setAlarm;
        ch.ALARMMD = s.md;
        ch.ALARMINPUT = s.input;
        EXPECT_EQ(BlinkTick(&icon, table.get()), s.action);
        EXPECT_EQ(icon.blink, s.blink);
        // A set flag alone does not hide the icon: in the last step blink is still 1, but the mark
        // is 0 and the icon shows.
        EXPECT_EQ(MapIconHidden(icon, table.get()), s.blink && s.mark > 0);
    }
    MAP_CHANNEL deleted;  // device -1
    deleted.blink = 1;
    // The set flag without an alarm would otherwise ask for a redraw; device -1 must end the check
    // before it indexes the table.
    EXPECT_EQ(BlinkTick(&deleted, table.get()), BlinkAction::None);
}

TEST(EmapFiles, PlainNamesAndFreePictureNames) {
    for (const wchar_t* ok : {L"20260101120000.bmp", L"a.b.bmp"}) EXPECT_TRUE(IsPlainMapFileName(ok)) << ok;
    for (const wchar_t* bad : {L"", L"..", L"../x.bmp", L"a/b.bmp", L"a\\b.bmp", L"x..bmp"})
        EXPECT_FALSE(IsPlainMapFileName(bad));
    // The process ID keeps test runs at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("emap_names_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    EXPECT_EQ(FreeMapPictureName(dir.string(), "20261214194500"), "20261214194500.bmp");
    std::ofstream(dir / "20261214194500.bmp") << "x";
    std::ofstream(dir / "20261214194500_2.bmp") << "x";
    // The plain name is tried first and numbering starts at 2, so with the plain name and _2 taken
    // the next free one is _3.
    EXPECT_EQ(FreeMapPictureName(dir.string(), "20261214194500"), "20261214194500_3.bmp");
    std::filesystem::remove_all(dir);
}

}  // namespace
