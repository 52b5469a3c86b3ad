/*
 * Checks the weekly plan grid without a window, feeding pixel positions straight to Press, Move
 * and Release. Grid loads a plan under a channel key and Drag makes one complete selection; the
 * results are read back with Planned, Selection and GetPlan. A press only starts a selection, a
 * move with the button held extends it, and the release inverts the cells it covers.
 */
#include <gtest/gtest.h>

#include <cwchar>

#include "client/playback/plan_grid.h"

namespace {

// Cells of 10 x 20 pixels: cell (d, k) spans x 80 + 10k .. 90 + 10k, y 25 + 20d .. 45 + 20d.
int CellX(int k) {
    return 85 + 10 * k;
}
int CellY(int d) {
    return 35 + 20 * d;
}

// The plan starts zeroed and at most kPlanChars - 1 characters are copied, so each day keeps its
// terminator.
RECORD_PLAN PlanOf(const wchar_t* every) {
    RECORD_PLAN p{};
    for (auto& day : p.day) std::wcsncpy(day, every, kPlanChars - 1);
    return p;
}

PlanGrid Grid(int key, const RECORD_PLAN& plan) {
    PlanGrid g;
    // The label column takes 80 pixels and the header 25: (560 - 80) / 48 gives 10 and (165 - 25)
    // / 7 gives 20, the cell size CellX and CellY count on.
    g.SetSize(560, 165);
    g.SetPlan(key, &plan);
    return g;
}

void Drag(PlanGrid& g, int d0, int k0, int d1, int k1) {
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(g.Press(CellX(k0), CellY(d0)), PlanGrid::MouseResult::kChanged);
    g.Move(CellX(k1), CellY(d1), true);
    ASSERT_EQ(g.Release(), PlanGrid::MouseResult::kChanged);
}

TEST(PlanGrid, DefaultDayOf47FlagsIsPaddedAndTheLastHalfHourSaves) {
    const std::wstring n47(47, L'N');
    PlanGrid g = Grid(5, PlanOf(n47.c_str()));
    for (int k = 0; k < kPlanCells; ++k) EXPECT_FALSE(g.Planned(0, k));
    // The move ends on the point of the press and still selects that one cell; without the move
    // nothing would be toggled.
    Drag(g, 0, 47, 0, 47);
    int key = -1;
    RECORD_PLAN out{};
    ASSERT_TRUE(g.GetPlan(&key, &out));
    EXPECT_EQ(key, 5);
    EXPECT_EQ(out.day[0][47], L'P');
    EXPECT_EQ(out.day[0][48], L'\0');
    EXPECT_EQ(std::wstring(out.day[0]), n47 + L"P");
    EXPECT_EQ(std::wstring(out.day[1]), n47 + L"N") << "a short day is padded";
}

TEST(PlanGrid, ShortDayPaddedSoToggledCellsAreKept) {
    PlanGrid g = Grid(1, PlanOf(L"PPPP"));
    EXPECT_TRUE(g.Planned(3, 3));
    EXPECT_FALSE(g.Planned(3, 4));
    // Cell 30 lies far behind the four stored flags. Unless the gap is filled, the terminator at
    // index 4 would hide the new flag from string functions.
    Drag(g, 3, 30, 3, 30);
    RECORD_PLAN out{};
    int key = 0;
    ASSERT_TRUE(g.GetPlan(&key, &out));
    EXPECT_EQ(std::wcslen(out.day[3]), 48u);
    EXPECT_EQ(out.day[3][30], L'P');
}

TEST(PlanGrid, PressAndReleaseWithoutMovingTogglesNothing) {
    const std::wstring n48(48, L'N');
    PlanGrid g = Grid(1, PlanOf(n48.c_str()));
    ASSERT_EQ(g.Press(CellX(4), CellY(2)), PlanGrid::MouseResult::kChanged);
    EXPECT_TRUE(g.IsModified());
    g.Release();
    EXPECT_FALSE(g.IsModified());
    for (int d = 0; d < kDaysPerWeek; ++d)
        for (int k = 0; k < kPlanCells; ++k) EXPECT_FALSE(g.Planned(d, k));
}

TEST(PlanGrid, MondayEightToTenTogglesFourCellsEachOnItsOwn) {
    std::wstring day(48, L'N');
    day[17] = L'P';  // 08:30 already planned
    PlanGrid g = Grid(1, PlanOf(day.c_str()));
    // 08:00 to 09:59: from the 08:00 cell to a point inside the 09:30 cell.
    Drag(g, 1, 16, 1, 19);
    for (int k = 0; k < kPlanCells; ++k) {
        // Each cell is inverted, not set: 17 was planned and goes off, while 16, 18 and 19 go on.
        const bool want = k == 16 || k == 18 || k == 19;
        EXPECT_EQ(g.Planned(1, k), want) << k;
        EXPECT_EQ(g.Planned(0, k), k == 17) << k;
        EXPECT_EQ(g.Planned(2, k), k == 17) << k;
    }
}

TEST(PlanGrid, MovesLeftOrAboveTheStartAndWithoutButtonsChangeNothing) {
    const std::wstring n48(48, L'N');
    PlanGrid g = Grid(1, PlanOf(n48.c_str()));
    g.Press(CellX(10), CellY(3));
    EXPECT_EQ(g.Move(CellX(9), CellY(4), true), PlanGrid::MouseResult::kIgnored);
    EXPECT_EQ(g.Move(CellX(12), CellY(2), true), PlanGrid::MouseResult::kIgnored);
    EXPECT_EQ(g.Move(CellX(12), CellY(4), false), PlanGrid::MouseResult::kIgnored);
    int x0, y0, x1, y1;
    g.Selection(&x0, &y0, &x1, &y1);
    // The refused moves leave both corners on the starting point.
    EXPECT_EQ(x1, x0);
    EXPECT_EQ(y1, y0);
    g.Move(CellX(11), CellY(4), true);
    g.Selection(&x0, &y0, &x1, &y1);
    // The corners snap to cell edges: cell 10 starts at 80 + 100 = 180 and day 3 at 25 + 60 = 85.
    // Cell 11 ends at 200 and day 4 at 125, and the far corner lies one pixel beyond, at 201 and
    // 126.
    EXPECT_EQ(x0, 180);
    EXPECT_EQ(y0, 85);
    EXPECT_EQ(x1, 201);
    EXPECT_EQ(y1, 126);
    g.ClearModified();
    EXPECT_EQ(g.Release(), PlanGrid::MouseResult::kIgnored) << "a dropped selection changes nothing";
    EXPECT_FALSE(g.Planned(3, 10));
}

TEST(PlanGrid, ChannelRules) {
    PlanGrid g;
    g.SetSize(560, 165);
    int key = 0;
    RECORD_PLAN out{};
    EXPECT_FALSE(g.GetPlan(&key, &out)) << "no channel";
    EXPECT_EQ(g.Press(CellX(1), CellY(1)), PlanGrid::MouseResult::kNoChannel);
    EXPECT_EQ(g.Release(), PlanGrid::MouseResult::kNoChannel);

    const RECORD_PLAN all = PlanOf(std::wstring(48, L'P').c_str());
    const RECORD_PLAN none = PlanOf(std::wstring(48, L'N').c_str());
    EXPECT_TRUE(g.SetPlan(7, &all));
    EXPECT_FALSE(g.SetPlan(7, &none)) << "same key not reloaded";
    EXPECT_TRUE(g.Planned(0, 0));
    // The key alone decides whether a plan is loaded, so a changed plan under the same key needs
    // this reset first.
    EXPECT_TRUE(g.SetPlan(-1, nullptr));
    EXPECT_FALSE(g.Planned(0, 0));
    EXPECT_TRUE(g.SetPlan(7, &none));
    EXPECT_FALSE(g.Planned(0, 0));

    EXPECT_EQ(g.Press(79, CellY(1)), PlanGrid::MouseResult::kIgnored) << "label column";
    EXPECT_EQ(g.Press(CellX(1), 25), PlanGrid::MouseResult::kIgnored) << "header line";
    EXPECT_FALSE(g.IsModified());
}

}  // namespace
