/*
 * Drives a skinned button with Qt events and reads the outcome from painted pixels, geometry,
 * check state and posted messages. A fixture installs the test skin and shows a parent window
 * before each test; the tests then put their own buttons on it. Each state has an image of its own
 * colour, so one grabbed pixel tells which image was painted. Notifications are posted, so the
 * sink stays empty until sendPostedEvents runs.
 */
#include "client/shell/controls/skin_button.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <vector>

#include "client/shell/controls/posted_messages.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/tests/test_skin.h"
#include "client/shell/controls/tests/widget_test_util.h"

namespace {

// Collects the messages posted to it.
class CMessageSink : public QObject {
public:
    // The values are copied out because Qt deletes a posted event once it has been delivered.
    struct Msg {
        unsigned message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Msg> received;

protected:
    void customEvent(QEvent* e) override {
        // The type is checked before the cast, as customEvent receives every user event type.
        if (e->type() == CPostedMessageEvent::EventType()) {
            auto* m = static_cast<CPostedMessageEvent*>(e);
            received.push_back({m->message, m->wParam, m->lParam});
        }
    }
};

class SkinButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTestSkin();
        parent.resize(300, 200);
        parent.show();
    }
    // The buttons are locals of the test bodies, so they go before this member does and the parent
    // never deletes a stack object.
    QWidget parent;
};

// Reads the middle column but row 1, so (15, 1) for a 30 by 20 button. grab() paints at once, with
// no paint event to wait for.
QRgb Centre(CSkinButton* b) {
    return b->grab().toImage().pixel(b->width() / 2, 1);
}

TEST_F(SkinButtonTest, SetBitmapTakesOneImageSizeAndKeepsOrMovesThePlace) {
    CSkinButton b(&parent);
    b.setGeometry(50, 60, 100, 30);
    // The image decides the size, so 100 by 30 is lost; only the corner (50, 60) is kept.
    b.SetBitmap(g_SkinBitmaps[4], CSkinButton::kKeepPosition, CSkinButton::kKeepPosition);
    EXPECT_EQ(b.geometry(), QRect(50, 60, kTestButtonW, kTestButtonH));
    // Zero is a real coordinate here and moves the button to the parent's corner.
    b.SetBitmap(g_SkinBitmaps[4], 0, 0);
    EXPECT_EQ(b.geometry(), QRect(0, 0, kTestButtonW, kTestButtonH));
}

TEST_F(SkinButtonTest, StatesPaintTheirImages) {
    CSkinButton b(&parent);
    b.SetBitmap(g_SkinBitmaps[4], 10, 10);
    b.show();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&b, &leave);  // wherever the offscreen cursor is
    EXPECT_EQ(Centre(&b), ButtonImageColor(0));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(15, 15));
    QCoreApplication::sendEvent(&b, &enter);
    EXPECT_EQ(Centre(&b), ButtonImageColor(2));
    // Hover ends before the focus is given, so that image 4 is checked without it.
    QCoreApplication::sendEvent(&b, &leave);
    b.setFocus();
    // Focus needs an active window, which not every platform plugin grants; without it this one
    // check is skipped.
    if (b.hasFocus()) {
        EXPECT_EQ(Centre(&b), ButtonImageColor(4));
    }
    // If the button did get the focus, this also shows that the pushed image wins over the focused
    // one.
    b.setDown(true);
    EXPECT_EQ(Centre(&b), ButtonImageColor(1));
    b.setDown(false);
    b.setEnabled(false);
    EXPECT_EQ(Centre(&b), ButtonImageColor(3));
    // Without a bitmap the face colour shows.
    CSkinButton plain(&parent);
    plain.resize(30, 20);
    EXPECT_EQ(QColor(Centre(&plain)), plain.palette().color(QPalette::Button));
}

// The down and up messages frame the whole press wherever it ends, while clicked() comes only when
// the release is inside the button.
TEST_F(SkinButtonTest, PressDragOffBackReleaseGivesOnePressAndOneRelease) {
    CMessageSink sink;
    struct Case {
        bool backInside;
        int clicks;
    } cases[] = {{true, 1}, {false, 0}};
    for (const Case& c : cases) {
        sink.received.clear();
        CSkinButton b(&parent);
        // The numeric object name comes back as lParam: "1204" arrives as 1204.
        b.setObjectName("1204");
        b.SetBitmap(g_SkinBitmaps[4], 10, 10);
        b.SetNotifyTarget(&sink, WM_PTZ_BUTTON);
        b.show();
        int clicks = 0;
        QObject::connect(&b, &QAbstractButton::clicked, [&] { ++clicks; });
        Press(&b, QPoint(5, 5));
        EXPECT_EQ(Centre(&b), ButtonImageColor(1));
        Move(&b, QPoint(200, 100));  // off the button: not pushed
        // Only "not pushed" is asked for, since hover or focus may decide which other image shows.
        EXPECT_NE(Centre(&b), ButtonImageColor(1));
        if (c.backInside) {
            Move(&b, QPoint(6, 6));
            EXPECT_EQ(Centre(&b), ButtonImageColor(1));
        }
        Release(&b, c.backInside ? QPoint(6, 6) : QPoint(200, 100));
        EXPECT_TRUE(sink.received.empty()) << "posted, not sent";
        QCoreApplication::sendPostedEvents(&sink);
        // An assertion that stops the test, because the lines below index both messages.
        ASSERT_EQ(sink.received.size(), 2u);
        EXPECT_EQ(sink.received[0].message, WM_PTZ_BUTTON);
        EXPECT_EQ(sink.received[0].wParam, WM_LBUTTONDOWN);
        EXPECT_EQ(sink.received[0].lParam, 1204);
        EXPECT_EQ(sink.received[1].wParam, WM_LBUTTONUP);
        EXPECT_EQ(sink.received[1].lParam, 1204);
        EXPECT_EQ(clicks, c.clicks);
    }
}

TEST_F(SkinButtonTest, ReleaseWithoutPressIsSwallowed) {
    CMessageSink sink;
    CSkinButton b(&parent);
    b.SetBitmap(g_SkinBitmaps[4], 10, 10);
    b.SetNotifyTarget(&sink, WM_PTZ_BUTTON);
    int clicks = 0;
    QObject::connect(&b, &QAbstractButton::clicked, [&] { ++clicks; });
    Release(&b, QPoint(5, 5));
    // Messages are queued, so an empty sink proves something only after this call.
    QCoreApplication::sendPostedEvents(&sink);
    EXPECT_TRUE(sink.received.empty());
    EXPECT_EQ(clicks, 0);
}

TEST_F(SkinButtonTest, KindsCheckLikeTheirControls) {
    CSkinButton radio1(&parent, CSkinButton::kRadioButton), radio2(&parent, CSkinButton::kRadioButton);
    CSkinButton check(&parent, CSkinButton::kCheckBox), push(&parent);
    for (CSkinButton* b : {&radio1, &radio2, &check, &push}) b->resize(20, 10);
    // Checked beforehand, so that the radio clicks below would show it if they cleared it.
    check.setChecked(true);
    radio1.click();
    EXPECT_TRUE(radio1.isChecked());
    radio1.click();  // a checked radio button stays checked
    EXPECT_TRUE(radio1.isChecked());
    radio2.click();
    EXPECT_TRUE(radio2.isChecked());
    EXPECT_FALSE(radio1.isChecked());
    EXPECT_TRUE(check.isChecked()) << "a check box is not part of the radio group";
    check.click();
    EXPECT_FALSE(check.isChecked());
    push.click();
    // Neither a click nor a direct call may leave a push button checked.
    push.setChecked(true);
    EXPECT_FALSE(push.isChecked());
}

TEST_F(SkinButtonTest, TextColourReturnsThePreviousOne) {
    CSkinButton b(&parent);
    // Before any colour is set, the previous one is the palette's button text.
    const uint32_t first = b.SetTextColor(0xFFFFFF);
    EXPECT_EQ(first, toColorRef(parent.palette().color(QPalette::ButtonText)));
    EXPECT_EQ(b.SetTextColor(0x0000FF), 0xFFFFFFu);
}

}  // namespace
