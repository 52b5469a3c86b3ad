/*
 * Drives the plan grid widget with real mouse events and checks both the plan it returns and the
 * colours it paints. It first works without a channel, where each attempt must give a message,
 * then loads a working week under key 3 and drags over it.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <cwchar>

#include "client/playback/record_plan_grid.h"
#include "client/shell/controls/tests/widget_test_util.h"

namespace {

TEST(RecordPlanGridWidget, DragTogglesCellsAndTheScreenshotShowsThePattern) {
    CRecordPlanGrid grid;
    QStringList messages;
    grid.showMessage = [&](const QString& m) { messages << m; };
    grid.resize(80 + 48 * 14, 25 + 7 * 30);  // cells of 14 x 30
    grid.show();

    RECORD_PLAN plan{};
    RECORD_PLAN out{};
    int key = -1;
    EXPECT_FALSE(grid.GetPlan(&key, &out));
    // The point lies in cell 8 of day 2, as (200 - 80) / 14 is 8 and (100 - 25) / 30 is 2, so only
    // the missing channel can stop the press.
    QTest::mousePress(&grid, Qt::LeftButton, {}, QPoint(200, 100));
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_EQ(messages.size(), 3) << "every press, release and read without a channel";
    EXPECT_EQ(messages.value(0), "Please choose channels!");

    // Working days 08:00-18:00, the weekend with the table's default (47 'N').
    for (int d = 0; d < kDaysPerWeek; ++d) {
        std::wstring day(d == 0 || d == 6 ? 47 : 48, L'N');
        if (d != 0 && d != 6)
            for (int k = 16; k < 36; ++k) day[k] = L'P';
        std::wcsncpy(plan.day[d], day.c_str(), kPlanChars - 1);
    }
    grid.SetPlan(3, &plan);

    // Saturday 22:00 to the end of the day, dragged with the button held.
    const auto cell = [](int d, int k) { return QPoint(80 + k * 14 + 7, 25 + d * 30 + 15); };
    Press(&grid, cell(6, 44));
    EXPECT_TRUE(grid.IsModified());
    Move(&grid, cell(6, 45));
    Move(&grid, cell(6, 47));
    // Taken before the release, while the selection is still drawn.
    SaveScreenshot(&grid, "plan_grid_selecting");
    Release(&grid, cell(6, 47));
    EXPECT_FALSE(grid.IsModified());
    // Monday 12:00-13:00 cleared out of the working day.
    Press(&grid, cell(1, 24));
    Move(&grid, cell(1, 25));
    Release(&grid, cell(1, 25));

    ASSERT_TRUE(grid.GetPlan(&key, &out));
    EXPECT_EQ(key, 3);
    // Saturday was stored with 47 flags; cells 44 to 47 can all read back as planned only because
    // the day was padded to 48.
    EXPECT_EQ(std::wstring(out.day[6]).substr(44), L"PPPP");
    EXPECT_EQ(std::wcslen(out.day[6]), 48u);
    // Cells 22 to 27 are 11:00 to 14:00, so the two cleared flags show between planned neighbours.
    EXPECT_EQ(std::wstring(out.day[1]).substr(22, 6), L"PPNNPP");

    const QImage shot = SaveScreenshot(&grid, "plan_grid_pattern");
    EXPECT_EQ(shot.pixelColor(cell(2, 20)), QColor(0, 255, 0));
    EXPECT_EQ(shot.pixelColor(cell(1, 24)), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(cell(0, 20)), QColor(Qt::white));

    // A selection the owner drops changes nothing.
    Press(&grid, cell(3, 2));
    Move(&grid, cell(4, 4));
    // Dropping the selection before the button comes up leaves the release nothing to toggle.
    grid.ClearModified();
    Release(&grid, cell(4, 4));
    ASSERT_TRUE(grid.GetPlan(&key, &out));
    EXPECT_EQ(out.day[3][2], L'N');
}

}  // namespace
