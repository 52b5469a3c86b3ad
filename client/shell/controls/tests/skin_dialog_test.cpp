/*
 * Checks a skinned dialog by its pixels, mask, geometry and response to mouse and keys, and the
 * row table for rounded corners without any window. The fixture installs the test skin before each
 * dialog test; the skin lives in globals, one of which a test overwrites. Child controls are
 * created before InitSkin, and InitSkin comes before show, so the dialog is fully skinned when it
 * appears.
 */
#include "client/shell/controls/skin_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <cstdlib>

#include "client/shell/controls/round_region.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_edit.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/tests/test_skin.h"
#include "client/shell/controls/tests/widget_test_util.h"

namespace {

class SkinDialogTest : public ::testing::Test {
protected:
    void SetUp() override { InstallTestSkin(); }
};

TEST_F(SkinDialogTest, FrameSlicesLandWhereTheyBelong) {
    CSkinDialog dlg;
    dlg.InitSkin();
    dlg.resize(200, 120);
    const QImage img = dlg.grab().toImage();
    // Slices 0 to 3 are the top, bottom, left and right edges; 4 to 7 are the upper left, upper
    // right, lower left and lower right corners. In a dialog 200 wide, x = 198 is the last column
    // but one.
    struct Probe {
        QPoint at;
        int slice;
    } probes[] = {
        {{100, 10}, 0},  {{100, 118}, 1}, {{1, 60}, 2},   {{198, 60}, 3},
        {{5, 20}, 4},    {{194, 20}, 4 + 1}, {{5, 115}, 6}, {{194, 115}, 7},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(img.pixel(probe.at), FrameSliceColor(probe.slice)) << probe.at.x() << "," << probe.at.y();
    // Inside the frame: the skin's dialog colour.
    EXPECT_EQ(QColor(img.pixel(100, 60)), fromColorRef(g_SkinDialogColor));
}

TEST_F(SkinDialogTest, BackgroundColourAndMissingFrame) {
    // Index 0 holds the frame bitmap; a null image there leaves the dialog without a frame.
    g_SkinBitmaps[0] = QImage();
    CSkinDialog dlg;
    dlg.InitSkin(0x000000FF, true);  // an explicit colour is used as given: red
    dlg.resize(120, 80);
    EXPECT_EQ(dlg.BackgroundColor(), 0x000000FFu);
    const QImage img = dlg.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(60, 5)), QColor(255, 0, 0));  // no frame: background everywhere
    CSkinDialog black;
    // Zero means black and not "no colour given"; the skin's own colour is asked for with
    // kSkinDefaultColor.
    black.InitSkin(0, true);
    EXPECT_EQ(black.BackgroundColor(), 0u);
}

TEST_F(SkinDialogTest, CloseButtonAndRoundedCornersFollowTheSize) {
    CSkinDialog dlg;
    dlg.InitSkin();
    dlg.resize(300, 200);
    dlg.show();  // a hidden widget gets its resize event when shown
    ASSERT_NE(dlg.CloseButton(), nullptr);
    // The button's x is the width less 40, which leaves 5 pixels to its right: 300 gives 260, and
    // after the resize 100 gives 60.
    EXPECT_EQ(dlg.CloseButton()->geometry(), QRect(260, 2, 35, 18));
    EXPECT_EQ(dlg.ClientWidth(), 300);
    EXPECT_EQ(dlg.ClientHeight(), 200);
    const QRegion mask = dlg.mask();
    // The cut is small: the first and the last pixel, (0, 0) and (299, 199), are outside, but two
    // pixels along either edge is inside again.
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(299, 199)));
    EXPECT_TRUE(mask.contains(QPoint(2, 0)));
    EXPECT_TRUE(mask.contains(QPoint(0, 2)));
    EXPECT_TRUE(mask.contains(QPoint(150, 100)));
    dlg.resize(100, 60);
    EXPECT_EQ(dlg.CloseButton()->geometry(), QRect(60, 2, 35, 18));
    CSkinDialog noClose(nullptr, false);
    EXPECT_EQ(noClose.CloseButton(), nullptr);
}

TEST(RoundRegionTest, CornerRows) {
    // The result has one rectangle of height 1 per row, as x, y, width and height. A row inset by
    // 1 loses it on both sides, so 20 becomes 18 in rows 0 and 9, and row 2 is full.
    const auto rows = RoundRectRows(20, 10, 5, 5);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], (CtlRect{1, 0, 18, 1}));
    EXPECT_EQ(rows[2], (CtlRect{0, 2, 20, 1}));
    EXPECT_EQ(rows[9], (CtlRect{1, 9, 18, 1}));
    // With a corner 10 high the inset shrinks from 3 in row 0 to 2 in row 1 and is gone by row 5,
    // half that height.
    const auto tip = RoundRectRows(50, 30, 12, 10);
    EXPECT_EQ(tip[0].x, 3);
    EXPECT_EQ(tip[1].x, 2);
    EXPECT_EQ(tip[5].x, 0);
    // A width of zero gives no rows at all, even though the height is 5.
    EXPECT_TRUE(RoundRectRows(0, 5, 5, 5).empty());
}

TEST_F(SkinDialogTest, CaptionDragStartsAboveY25AndOnlyWhenMovable) {
    // Row 24 is the last that starts a drag, and only if InitSkin was told the dialog is movable.
    struct Case {
        bool movable;
        int y;
        bool drags;
    } cases[] = {{true, 24, true}, {true, 25, false}, {false, 5, false}, {false, 24, false}};
    for (const Case& c : cases) {
        CSkinDialog dlg;
        dlg.InitSkin(CSkinDialog::kSkinDefaultColor, c.movable);
        dlg.setGeometry(100, 100, 200, 150);
        dlg.show();
        Press(&dlg, QPoint(50, c.y));
        // The press alone starts the drag; no movement is needed first.
        EXPECT_EQ(dlg.IsCaptionDragging(), c.drags) << c.y;
        Move(&dlg, QPoint(80, c.y + 10));
        // The pointer goes 30 right and 10 down, so a dragged dialog moves from (100, 100) to
        // (130, 110).
        EXPECT_EQ(dlg.pos(), c.drags ? QPoint(130, 110) : QPoint(100, 100)) << c.y;
        Release(&dlg, QPoint(80, c.y + 10));
        EXPECT_FALSE(dlg.IsCaptionDragging());
    }
}

TEST_F(SkinDialogTest, StaticsTakeTheTextColourEditsWriteBlue) {
    CSkinDialog dlg;
    auto* label = new QLabel("x", &dlg);
    auto* edit = new QLineEdit(&dlg);
    dlg.InitSkin();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), fromColorRef(g_SkinTextColor));
    // Unfilled, the label lets the dialog's background show through behind its text.
    EXPECT_FALSE(label->autoFillBackground());
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(0, 0, 255));
}

TEST_F(SkinDialogTest, EnterAcceptsEscapeAndCloseButtonCancel) {
    // Key 0 is never sent; it selects the click on the close button.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape), 0}) {
        CSkinDialog dlg;
        dlg.InitSkin();
        dlg.resize(200, 100);
        dlg.show();
        if (key) {
            // Sent straight to the dialog, so the test does not depend on which widget has the
            // focus.
            QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(&dlg, &e);
        } else {
            dlg.CloseButton()->click();
        }
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected);
    }
}

// A disabled edit is told apart at a glance: it shows the window's background and grey text, not the
// white and blue the dialog gives its edits; the enabled one beside it keeps them.
TEST_F(SkinDialogTest, ADisabledEditShowsTheBackgroundAndGreyText) {
    CSkinDialog dlg;
    dlg.setPalette(SkinPalette());  // the program's palette of the skin's colours
    dlg.resize(320, 90);
    auto* enabled = new CSkinEdit(&dlg);
    auto* disabled = new CSkinEdit(&dlg);
    enabled->setGeometry(20, 40, 130, 22);
    disabled->setGeometry(170, 40, 130, 22);
    for (CSkinEdit* e : {enabled, disabled}) e->setText("10.0.0.5 W");
    // Disabled before InitSkin, so the skin meets an edit that is already disabled when it hands
    // out its colours.
    disabled->setEnabled(false);
    dlg.InitSkin();
    dlg.show();
    SaveScreenshot(&dlg, "skin_edit_enabled_and_disabled");
    const QColor back = fromColorRef(g_SkinDialogColor);
    // The skin's grey: halfway between the background and the text.
    const QColor text = fromColorRef(g_SkinTextColor);
    const QColor grey((back.red() + text.red()) / 2, (back.green() + text.green()) / 2,
                      (back.blue() + text.blue()) / 2);
    struct Look {
        QColor background;
        int blue = 0, grey = 0;  // pixels of the edit's blue text, of grey text
    };
    const auto look = [&](CSkinEdit* e) {
        const QImage img = e->grab().toImage();
        // The text is short and starts at the left, so a pixel 4 from the right edge at half
        // height shows plain background.
        Look l{QColor(img.pixel(img.width() - 4, img.height() / 2))};
        // The outermost pixels are skipped because the edit's frame is painted there.
        for (int y = 1; y + 1 < img.height(); ++y)
            for (int x = 1; x + 1 < img.width(); ++x) {
                const QColor c(img.pixel(x, y));
                // A margin of 100 lets smoothed glyph edges count: half blue on white, about (127,
                // 127, 255), still passes, while white does not.
                if (c.blue() > c.red() + 100 && c.blue() > c.green() + 100) ++l.blue;
                // The three channel differences are summed, so 24 allows about 8 per channel.
                if (std::abs(c.red() - grey.red()) + std::abs(c.green() - grey.green()) +
                        std::abs(c.blue() - grey.blue()) < 24)
                    ++l.grey;
            }
        return l;
    };
    const Look on = look(enabled), off = look(disabled);
    EXPECT_EQ(on.background, QColor(Qt::white));
    EXPECT_GT(on.blue, 0);
    EXPECT_EQ(off.background, back);
    EXPECT_EQ(off.blue, 0) << "the disabled edit writes in the enabled one's blue";
    EXPECT_GT(off.grey, 0) << "no grey text";
    // Enabled again, it looks as it did.
    disabled->setEnabled(true);
    // InitSkin is not called again: enabling the edit has to be enough to bring its colours back.
    const Look again = look(disabled);
    EXPECT_EQ(again.background, QColor(Qt::white));
    EXPECT_GT(again.blue, 0);
}

}  // namespace
