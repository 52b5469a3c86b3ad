// News of the start-up waits for the main window to show, then goes up without a modal loop: the main
// window runs (and may end) with the notice open and nobody clicking it.
#include "client/shell/when_shown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "client/shell/controls/message_box.h"

namespace {

TEST(WhenShownTest, ANoticeWaitsForTheMainWindowAndHoldsNothingUp) {
    QDialog window;
    CallWhenShown(&window, &window,
                  [&window] { ShowMessageNotice("Ended unexpectedly", QString(), &window); });
    QCoreApplication::processEvents();
    EXPECT_EQ(window.findChild<CMessageBoxDlg*>(), nullptr) << "nothing before the window shows";

    // The window runs its own modal loop as the main window does, and ends itself once the notice is up.
    QPointer<CMessageBoxDlg> notice;
    bool noticeModal = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        auto* box = window.findChild<CMessageBoxDlg*>();
        if (!box || !box->isVisible()) return;
        notice = box;
        noticeModal = box->isModal() || QApplication::activeModalWidget() == box;
        window.done(QDialog::Accepted);
    });
    poll.start(10);
    // Only against a hang: the notice never came.
    QTimer::singleShot(20000, &window, [&window] { window.done(QDialog::Rejected); });
    EXPECT_EQ(window.exec(), QDialog::Accepted) << "no notice over the shown window";
    ASSERT_TRUE(notice);
    EXPECT_FALSE(noticeModal);
    EXPECT_EQ(notice->TextLabel()->text(), "Ended unexpectedly");
    EXPECT_TRUE(notice->isVisible()) << "nobody closed it, and the window's loop ended all the same";
}

// How often and when the call comes, counted.
TEST(WhenShownTest, CalledOnceAfterTheFirstShowAndNeverWhenItsWindowOrContextGoesFirst) {
    int calls = 0;
    const auto count = [&calls] { ++calls; };

    CallWhenShown(nullptr, nullptr, count);
    EXPECT_EQ(calls, 1) << "no window: at once";

    QWidget shown;
    shown.show();
    calls = 0;
    CallWhenShown(&shown, nullptr, count);
    EXPECT_EQ(calls, 1) << "already visible: at once";

    QWidget later;
    calls = 0;
    CallWhenShown(&later, nullptr, count);
    later.show();
    EXPECT_EQ(calls, 0) << "after the Show, from the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    later.hide();
    later.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1) << "the first Show only";

    calls = 0;
    auto neverShown = std::make_unique<QWidget>();
    CallWhenShown(neverShown.get(), nullptr, count);
    neverShown.reset();
    QCoreApplication::processEvents();

    QWidget window;
    auto context = std::make_unique<QObject>();
    CallWhenShown(&window, context.get(), count);
    context.reset();
    window.show();
    QCoreApplication::processEvents();

    // Gone between the Show and the event loop's turn.
    QWidget shownThenGone;
    context = std::make_unique<QObject>();
    CallWhenShown(&shownThenGone, context.get(), count);
    shownThenGone.show();
    context.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

}  // namespace
