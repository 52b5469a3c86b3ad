#include "client/shell/controls/message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include "client/shell/controls/about_dlg.h"
#include "client/shell/controls/control_texts.h"
#include "client/shell/controls/message_box_layout.h"
#include "client/shell/controls/progress_dlg.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_progress.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/tests/test_skin.h"
#include "client/shell/controls/tests/widget_test_util.h"

namespace {

TEST(MessageBoxLayoutTest, WidthsAndButtonPlaces) {
    struct Case {
        int textWidth;
        bool withCancel;
        int width, okX, cancelX;
    } cases[] = {
        {30, false, 100, 10, 0},    // short text: OK centred at x 10
        {30, true, 200, 15, 105},   // with Cancel: OK at 15, Cancel at 105
        {80, false, 100, 10, 0},    // 80 + 20 is not larger than 100
        {81, false, 101, 10, 0},    // (101 - 80) / 2 = 10
        {300, true, 320, 75, 165},  // as wide as the text + 20
        {1500, false, 1520, 720, 0},  // wider than any screen: nothing is cut
    };
    for (const Case& c : cases) {
        const MessageBoxLayout l = LayoutMessageBox(c.textWidth, c.withCancel);
        EXPECT_EQ(l.width, c.width) << c.textWidth;
        EXPECT_EQ(l.height, 105);
        EXPECT_EQ(l.ok, (CtlRect{c.okX, 70, 80, 25})) << c.textWidth;
        if (c.withCancel) {
            EXPECT_EQ(l.cancel, (CtlRect{c.cancelX, 70, 80, 25}));
        }
        EXPECT_EQ(l.text, (CtlRect{3, 40, c.width - 9, 25}));
        EXPECT_EQ(l.caption, (CtlRect{5, 6, c.width - 40, 25}));
    }
    // Two lines of 18 pixels: the text is 36 high, the box and the buttons 11 pixels further down.
    const MessageBoxLayout two = LayoutMessageBox(300, true, 36);
    EXPECT_EQ(two.height, 116);
    EXPECT_EQ(two.text, (CtlRect{3, 40, 311, 36}));
    EXPECT_EQ(two.ok, (CtlRect{75, 81, 80, 25}));
    EXPECT_EQ(two.cancel, (CtlRect{165, 81, 80, 25}));
}

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTestSkin();
        SetControlTextLookup(nullptr);
    }
};

// Runs ShowMessageBox and lets `act` close the box once it is up.
bool RunBox(const QString& text, const QString& caption, bool withCancel,
            const std::function<void(CMessageBoxDlg*)>& act) {
    QTimer::singleShot(0, [act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<CMessageBoxDlg*>(w); box && box->isVisible()) act(box);
        }
    });
    return ShowMessageBox(text, caption, withCancel);
}

TEST_F(MessageBoxTest, ResultsOfEachWayOut) {
    EXPECT_TRUE(RunBox("Saved", "", false, [](CMessageBoxDlg* b) { b->OkButton()->click(); }));
    EXPECT_FALSE(RunBox("Remove?", "", true, [](CMessageBoxDlg* b) { b->CancelButton()->click(); }));
    EXPECT_TRUE(RunBox("Remove?", "", true, [](CMessageBoxDlg* b) { b->OkButton()->click(); }));
    // The close button cancels, also when the box has no Cancel.
    EXPECT_FALSE(RunBox("Saved", "", false, [](CMessageBoxDlg* b) { b->CloseButton()->click(); }));
    EXPECT_FALSE(RunBox("Saved", "", true, [](CMessageBoxDlg* b) {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(b, &e);
    }));
}

// On the offscreen platform (these tests' own) nobody sees the box: its text also goes to standard error.
TEST_F(MessageBoxTest, AnUnseenBoxAlsoGoesToStandardError) {
    testing::internal::CaptureStderr();
    RunBox("Resolution too small", "", false, [](CMessageBoxDlg* b) { b->OkButton()->click(); });
    RunBox("Remove?", "Check", true, [](CMessageBoxDlg* b) { b->CancelButton()->click(); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Message: Resolution too small\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Check: Remove?\n"), std::string::npos) << err;
}

// A notice returns at once with the box up over its window, not modal; OK closes the box and it goes.
TEST_F(MessageBoxTest, ANoticeReturnsAtOnceAndGoesWhenClosed) {
    QDialog window;
    window.show();
    testing::internal::CaptureStderr();
    ShowMessageNotice("Camera found elsewhere", "", &window);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Message: Camera found elsewhere\n"),
              std::string::npos);
    QPointer<CMessageBoxDlg> box = window.findChild<CMessageBoxDlg*>();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->TextLabel()->text(), "Camera found elsewhere");
    box->OkButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(box);
}

// News that goes on changes the open notice in place, laid out for its new text.
TEST_F(MessageBoxTest, AnOpenNoticeTakesNewTextInPlace) {
    QDialog window;
    window.show();
    CMessageBoxDlg* box = ShowMessageNotice("Looked for: cam", "", &window);
    const QSize before = box->size();
    UpdateMessageNotice(*box, "Looked for: cam\n\nFound at 12:00:00 where it was asked to go: another camera");
    EXPECT_EQ(window.findChildren<CMessageBoxDlg*>().size(), 1);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->TextLabel()->text().count('\n'), 2);
    EXPECT_GT(box->size().height(), before.height());
    EXPECT_GT(box->size().width(), before.width());
    EXPECT_EQ(box->CaptionLabel()->text(), "Message");
}

TEST_F(MessageBoxTest, LaysOutForItsContent) {
    CMessageBoxDlg box;
    box.SetContent("Hi", "", false);
    box.show();
    EXPECT_EQ(box.size(), QSize(100, 105));
    EXPECT_EQ(box.OkButton()->pos(), QPoint(10, 70));
    EXPECT_FALSE(box.CancelButton()->isVisible());
    EXPECT_EQ(box.CaptionLabel()->text(), "Message");  // an empty caption
    EXPECT_EQ(box.TextLabel()->geometry(), QRect(3, 40, 91, 25));
    EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
    box.close();

    CMessageBoxDlg two;
    two.SetContent("Hi", "Tips", true);
    two.show();
    EXPECT_EQ(two.size(), QSize(200, 105));
    EXPECT_EQ(two.OkButton()->pos(), QPoint(15, 70));
    EXPECT_EQ(two.CancelButton()->pos(), QPoint(105, 70));
    EXPECT_TRUE(two.CancelButton()->isVisible());
    EXPECT_EQ(two.CaptionLabel()->text(), "Tips");
    two.close();

    const QString longText(120, QChar('W'));
    CMessageBoxDlg wide;
    wide.SetContent(longText, "", false);
    wide.show();
    EXPECT_EQ(wide.width(), wide.fontMetrics().horizontalAdvance(longText) + 20);
    wide.close();

    // A second line is not cut off under OK: the box grows by it and the buttons move below the text.
    const QString first = "Export succeeded.";
    const QString second = "The file holds the cameras' user names and passwords; keep it private.";
    CMessageBoxDlg lines;
    lines.SetContent(first + "\n" + second, "", false);
    lines.show();
    const QFontMetrics fm = lines.fontMetrics();
    EXPECT_EQ(lines.width(), fm.horizontalAdvance(second) + 20);
    EXPECT_GE(lines.TextLabel()->height(), 2 * fm.lineSpacing());
    EXPECT_GE(lines.OkButton()->y(), lines.TextLabel()->geometry().bottom());
    EXPECT_EQ(lines.height() - 105, lines.TextLabel()->height() - 25);
    EXPECT_EQ(lines.OkButton()->y(), 70 + lines.height() - 105);
    lines.close();

    // Paths and names that look like markup show as typed.
    CMessageBoxDlg markup;
    markup.SetContent("<b>D:\\Maps\\<i>plan</i>.bmp</b>", "<u>Tips</u>", false);
    markup.show();
    EXPECT_EQ(markup.TextLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(markup.CaptionLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(markup.width(), markup.fontMetrics().horizontalAdvance(markup.TextLabel()->text()) + 20);
    markup.close();
}

// The shipped Chinese language file's entry for `english` (section "String", "English=translation").
QString ShippedChinese(const QString& english) {
    QFile file(SUITE_SOURCE_DIR "/client/data/langchn.dat");
    if (!file.open(QIODevice::ReadOnly)) return english;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(english + "=")) return line.mid(english.size() + 1);
    }
    return english;
}

// The lowest row of `label` that its text inks when the label has room to spare below it.
int LowestInkedRow(const QLabel& label) {
    QLabel probe(label.text());
    probe.setFont(label.font());
    probe.setAlignment(label.alignment());
    probe.setTextFormat(label.textFormat());
    probe.resize(label.width(), label.height() + 100);
    const QImage img = probe.grab().toImage();
    const QRgb background = img.pixel(0, img.height() - 1);
    for (int y = img.height() - 1; y >= 0; --y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != background) return y;
    return -1;
}

// The log viewer's question about a workbook that exists, in Chinese: the path on the first line, the
// question on the second, drawn in the client's fonts, where the Chinese line comes from the CJK fallback
// font and stands taller than a line of the Latin one. Both lines stay whole above the buttons.
TEST_F(MessageBoxTest, ChineseLinesAreNotCutByTheButtons) {
    SetControlTextLookup(ShippedChinese);
    LoadSharedSkin();
    ApplySkinStyle(*qApp);
    const QString question = ShippedChinese("File already exists, replace the original file?");
    ASSERT_NE(question, "File already exists, replace the original file?") << "no entry in the language file";
    QFont clientFont;
    clientFont.setFamilies({"Liberation Sans", "Noto Sans CJK SC", "Noto Sans"});
    clientFont.setPixelSize(12);
    for (bool withCancel : {true, false}) {
        CMessageBoxDlg box;
        box.setFont(clientFont);
        box.SetContent("/home/operator/logs/2026-12-15_01.xlsx\n" + question, ShippedChinese("Check"),
                       withCancel);
        box.show();
        const QLabel* text = box.TextLabel();
        const int inked = LowestInkedRow(*text);
        ASSERT_GT(inked, text->fontMetrics().lineSpacing()) << "the second line draws nothing";
        EXPECT_LT(inked, text->height()) << "the second line is cut at the label's foot";
        EXPECT_LE(text->sizeHint().height(), text->height());
        EXPECT_LE(text->geometry().bottom(), box.OkButton()->y());
        EXPECT_EQ(box.OkButton()->text(), "确定");
        if (withCancel) {
            EXPECT_EQ(box.CancelButton()->y(), box.OkButton()->y());
            EXPECT_LE(box.CancelButton()->geometry().bottom(), box.height() - 1);
            SaveScreenshot(&box, "message_box_export_chinese");
        }
        EXPECT_LE(box.OkButton()->geometry().bottom(), box.height() - 1);
        // Every line as wide as it is drawn: the path is not cut at the sides either.
        EXPECT_GE(text->width(),
                  text->fontMetrics().horizontalAdvance("/home/operator/logs/2026-12-15_01.xlsx"));
        box.close();
    }
    SetControlTextLookup(nullptr);
}

TEST_F(MessageBoxTest, TextsGoThroughTheLookup) {
    SetControlTextLookup([](const QString& key) { return key == "Message" ? QString("XX") : "<" + key + ">"; });
    CMessageBoxDlg box;
    box.SetContent("Hi", "", true);
    box.show();
    EXPECT_EQ(box.CaptionLabel()->text(), "XX");
    EXPECT_EQ(box.OkButton()->text(), "<OK>");
    EXPECT_EQ(box.CancelButton()->text(), "<Cancel>");
    EXPECT_EQ(box.TextLabel()->text(), "Hi") << "the message itself is not translated";
    box.close();
    SetControlTextLookup(nullptr);
}

TEST_F(MessageBoxTest, ProgressWindowBarAndText) {
    CProgressDlg dlg;
    dlg.SetText("", "Exporting Logs, Please wait...");
    dlg.show();
    EXPECT_FALSE(dlg.ProgressBar()->isVisible());
    dlg.ShowProgressBar();
    dlg.SetText("ignored", "Exporting");
    EXPECT_EQ(dlg.size(), QSize(330, 70));
    EXPECT_EQ(dlg.TextLabel()->geometry(), QRect(0, 45, 330, 20));
    EXPECT_GE(dlg.TextLabel()->y(), dlg.ProgressBar()->geometry().bottom());
    EXPECT_EQ(dlg.TextLabel()->text(), "Exporting");
    dlg.SetPos(40);
    for (int bad : {101, -1}) {
        dlg.SetPos(bad);
        EXPECT_EQ(dlg.ProgressBar()->value(), 40) << bad;
    }
    dlg.SetPos(0);
    EXPECT_EQ(dlg.ProgressBar()->value(), 0);
    dlg.SetPos(100);
    EXPECT_EQ(dlg.ProgressBar()->value(), 100);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &esc);
    EXPECT_TRUE(dlg.isVisible()) << "Escape is swallowed";
}

TEST_F(MessageBoxTest, ProgressBarFill) {
    CSkinProgressCtrl bar;
    bar.resize(100, 10);
    bar.setRange(0, 100);
    bar.setValue(0);
    QImage img = bar.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(1, 5)), fromColorRef(g_SkinDialogColor));
    bar.setValue(100);
    img = bar.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(99, 5)), fromColorRef(g_SkinControlColor));
    bar.setValue(30);
    img = bar.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(29, 5)), fromColorRef(g_SkinControlColor));
    EXPECT_EQ(QColor(img.pixel(30, 5)), fromColorRef(g_SkinDialogColor));
}

TEST_F(MessageBoxTest, AboutBoxKeepsTheBaseDefaults) {
    CAboutDlg about(nullptr, "1.0.0");
    EXPECT_EQ(about.CloseButton(), nullptr);
    EXPECT_EQ(about.BackgroundColor(), 0u);
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("关于 Vistrel"));
    about.show();
    EXPECT_EQ(about.findChild<QLabel*>("version")->text(), "Vistrel 1.0.0");
    about.OkButton()->click();
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

// Screenshots for a person: the boxes with the real skin.
TEST(MessageBoxScreenshot, RealSkin) {
    LoadSharedSkin();
    ApplySkinStyle(*qApp);
    CMessageBoxDlg box;
    box.SetContent("Are you sure to delete the map?", "", true);
    box.show();
    SaveScreenshot(&box, "message_box_with_cancel");
    box.close();
    CMessageBoxDlg ok;
    ok.SetContent("Saved", "Tips", false);
    ok.show();
    SaveScreenshot(&ok, "message_box_ok");
    ok.close();
    CMessageBoxDlg lines;
    lines.SetContent("Export succeeded.\nThe file holds the cameras' user names and passwords; keep it private.", "", false);
    lines.show();
    SaveScreenshot(&lines, "message_box_two_lines");
    lines.close();
    CProgressDlg progress;
    progress.SetText("", "Exporting Logs, Please wait...");
    progress.ShowProgressBar();
    progress.SetPos(60);
    progress.show();
    SaveScreenshot(&progress, "progress_window");
    CAboutDlg about(nullptr, "1.0.0");
    about.show();
    SaveScreenshot(&about, "about_box");
}

}  // namespace
