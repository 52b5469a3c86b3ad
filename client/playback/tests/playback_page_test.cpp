/*
 * Drives the playback bar, the time bar, the record picker and the whole playback page with mouse
 * events, keys and hand-emitted signals, and checks what comes out at the other end. The bar and
 * time bar tests run a widget alone, against a recording owner or hand-linked lists. The page
 * tests go from stored recordings through the page and its session to a FakeFilePlayer that notes
 * its calls. An open reports back through the event loop, so events have to run before its outcome
 * is checked. The last tests follow the split window as it leaves the page for full screen and
 * returns.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <array>
#include <filesystem>
#include <fstream>

#include "client/engine/record_path.h"
#include "client/liveview/full_screen_hint.h"
#include "client/liveview/video_split_wnd.h"
#include "client/playback/playback_bar.h"
#include "client/playback/record_search_dlg.h"
#include "client/playback/tests/fake_file_player.h"
#include "client/playback/tests/page_fixture.h"
#include "client/playback/time_bar.h"
#include "client/shell/controls/month_calendar.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/skin_slider.h"
#include "client/shell/controls/skin_tree.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "client/shell/main_pages.h"
#include "client/store/store_types.h"
#include "platform/drive_reports.h"
#include "platform/drive_table.h"

namespace {

// Records what the bar asks of its page.
class RecordingOwner : public IPlaybackBarOwner {
  public:
    // Requests in the order they came, with their arguments. A bool goes through QString::arg as a
    // number, so unmuting reads "mute 0" and the start of a drag "drag 1".
    QStringList calls;
    // The answers given by SetMute and ToggleZoomMode. The bar sets its check boxes from them, so
    // a test turns one to false to see how the bar takes a refusal.
    bool muteResult = true;
    bool zoomResult = true;
    void TogglePlayPause() override { calls << "play"; }
    void StopSelectedPane() override { calls << "stop"; }
    void StepSelectedPane() override { calls << "step"; }
    void TakeSnapshot() override { calls << "photo"; }
    bool SetMute(bool mute) override {
        calls << QString("mute %1").arg(mute);
        return muteResult;
    }
    void SetSpeed(int rate) override { calls << QString("speed %1").arg(rate); }
    void GotoTime(int second) override { calls << QString("goto %1").arg(second); }
    void SetVolume(int percent) override { calls << QString("volume %1").arg(percent); }
    void SeekSelectedPercent(int percent) override { calls << QString("seek %1").arg(percent); }
    bool ToggleZoomMode() override {
        calls << "zoom";
        return zoomResult;
    }
    void ToggleFullScreen() override { calls << "full"; }
    void ToggleTimeBar() override { calls << "timebar"; }
    void SetPositionDrag(bool dragging) override { calls << QString("drag %1").arg(dragging); }
};

// Press and release both land in the centre of the widget, in its own coordinates, which makes a
// full click for a button.
void Click(QWidget* w) {
    Press(w, w->rect().center());
    Release(w, w->rect().center());
}

TEST(PlaybackBarWidget, EachControlReachesThePageAndThePageSetsTheBar) {
    LoadTestSkin();
    RecordingOwner owner;
    CPlaybackBarDlg bar(&owner);
    bar.resize(900, 30);
    bar.show();
    const struct {
        int id;
        const char* call;
    } buttons[] = {{kBarPlay, "play"},   {kBarStop, "stop"},       {kBarFrame, "step"},
                   {kBarPhoto, "photo"}, {kBarFullScreen, "full"}, {kBarTimeBarSwitch, "timebar"},
                   {kBarZoom, "zoom"}};
    for (const auto& b : buttons) {
        // Cleared before the click so that the comparison below proves one call and no other, not
        // merely that the expected one is somewhere in the list.
        owner.calls.clear();
        Click(bar.Control(b.id));
        EXPECT_EQ(owner.calls, QStringList{b.call}) << b.id;
    }
    auto* zoom = static_cast<CSkinButton*>(bar.Control(kBarZoom));
    EXPECT_TRUE(zoom->isChecked()) << "the zoom check follows the page's answer";
    // The same click with the opposite answer: the check has to end up as the page says, not as
    // the button would toggle by itself.
    owner.zoomResult = false;
    Click(zoom);
    EXPECT_FALSE(zoom->isChecked());

    // Mute: checked mutes; a refusal (no player) checks the box again.
    auto* mute = static_cast<CSkinButton*>(bar.Control(kBarMute));
    // The box starts checked, so the first click unchecks it and asks for mute 0. With the refusal
    // it must return to checked, and the second click then asks for the same thing again, this
    // time with success.
    EXPECT_TRUE(mute->isChecked());
    owner.calls.clear();
    owner.muteResult = false;
    Click(mute);
    EXPECT_EQ(owner.calls, QStringList{"mute 0"});
    EXPECT_TRUE(mute->isChecked());
    owner.muteResult = true;
    Click(mute);
    EXPECT_FALSE(mute->isChecked());

    // Speed: the chosen entry's rate code; the page's rate codes select entries (unknown ones "X1/2").
    auto* speed = static_cast<CSkinComboBox*>(bar.Control(kBarSpeed));
    EXPECT_EQ(speed->currentIndex(), 3);
    owner.calls.clear();
    // Setting the index in code sends the page nothing; the single expected call comes from the
    // activated signal emitted next. The entry's rate code is not its index: index 6 sends 7.
    speed->setCurrentIndex(6);
    emit speed->activated(6);
    EXPECT_EQ(owner.calls, QStringList{"speed 7"});
    for (int rate : {2, 4, -2, -4}) {
        bar.SetSpeedFromRate(rate);
        EXPECT_EQ(speed->currentIndex(), 2) << rate;
    }

    // Go to time: the picker's second of the day.
    owner.calls.clear();
    static_cast<QTimeEdit*>(bar.Control(kBarTimePicker))->setTime(QTime(10, 30, 5));
    Click(bar.Control(kBarGoto));
    // 10:30:05 is 10 * 3600 + 30 * 60 + 5 = 37805.
    EXPECT_EQ(owner.calls, QStringList{"goto 37805"});

    // Sliders: volume on release; position sets and clears the drag flag around its seek.
    bar.SetFileMode(true);
    // File mode swaps the time picker for the position slider, so one is visible exactly when the
    // other is hidden. The slider signals are emitted by hand, with the control's id as the slider
    // itself would give it.
    auto* position = static_cast<CSkinSlider*>(bar.Control(kBarPosition));
    ASSERT_TRUE(position->isVisible());
    EXPECT_FALSE(bar.Control(kBarTimePicker)->isVisible());
    owner.calls.clear();
    emit position->WM_SLIDER_MOVING(kBarPosition, 40);
    emit position->WM_SLIDER_MOVED(kBarPosition, 40);
    EXPECT_EQ(owner.calls, (QStringList{"drag 1", "seek 40", "drag 0"}));
    owner.calls.clear();
    auto* volume = static_cast<CSkinSlider*>(bar.Control(kBarVolume));
    emit volume->WM_SLIDER_MOVED(kBarVolume, 55);
    EXPECT_EQ(owner.calls, QStringList{"volume 55"});

    // A volume of 98 is shown as 100 while 97 is shown as it is, so the two calls stand on either
    // side of that step. The mute box follows the first argument.
    bar.SetSoundState(false, 98);
    EXPECT_EQ(volume->GetPos(), 100);
    EXPECT_FALSE(mute->isChecked());
    bar.SetSoundState(true, 97);
    EXPECT_EQ(volume->GetPos(), 97);
    // 3725 seconds is 1:02:05 and 7200 is 2:00:00. The slider gets the whole percent, cut and not
    // rounded: 372500 / 7200 is 51.7, which gives 51.
    bar.SetTime(3725, 7200);
    EXPECT_EQ(bar.TimeText(), "1:02:05/2:00:00");
    EXPECT_EQ(position->GetPos(), 51);
    SaveScreenshot(&bar, "playback_bar_file_mode");
    // A length of zero has no percent; the slider has to go to 0 without a division by that
    // length.
    bar.SetTime(0, 0);
    EXPECT_EQ(bar.TimeText(), "0:00:00/0:00:00");
    EXPECT_EQ(position->GetPos(), 0);
    bar.SetFileMode(false);
    bar.SetPlayCheck(true);
    SaveScreenshot(&bar, "playback_bar_time_mode");
}

// Three recordings on row 0, one across 10:00 on row 1 and one late file on row 2.
struct TimeBarLists {
    // The nodes are linked by the addresses of their sibling members, so a copy of this struct
    // would still point into the one it was copied from. The kind follows the path: 1 is drawn
    // green, 2 red and 3 blue.
    FILE_RECORD_INFO a, b, c, d, e, f;
    TimeBarLists() {
        a = {{}, 1, 1 * 3600, 3 * 3600, 1, &b};
        b = {{}, 2, 9 * 3600 + 1800, 10 * 3600 + 1200, 1, &c};  // across 10:00
        c = {{}, 3, 14 * 3600, 16 * 3600, 1, nullptr};
        d = {{}, 3, 10 * 3600 + 600, 12 * 3600, 1, &e};  // cut at 12:00 in the 10:00-12:00 view
        e = {{}, 1, 13 * 3600, 14 * 3600, 1, nullptr};
        f = {{}, 0, 20 * 3600, 23 * 3600, 1, nullptr};  // kind 0: green
    }
    // Rows past the third have no list, so the bar also has to paint rows whose head is null.
    const FILE_RECORD_INFO* Head(int row) { return row == 0 ? &a : row == 1 ? &d : row == 2 ? &f : nullptr; }
};

TEST(TimeBarWidget, BlocksInBothViewsAndClicksMapToSeconds) {
    LoadTestSkin();
    TimeBarLists lists;
    CTimeBar bar;
    // The bar keeps no list of its own here but asks for a row's head through this callback. The
    // lists are declared before the bar and so outlive it.
    bar.listHead = [&](int row) { return lists.Head(row); };
    std::vector<std::pair<int, int>> seeks;
    bar.onSeek = [&](int pane, int second) { seeks.emplace_back(pane, second); };
    // The width is 100 pixels of labels, 24 hours of 40 pixels and 20 pixels over. The height of
    // 105 makes five rows of 21: the hour scale on top, then one row for a pane, so pane n is at
    // row n + 1. Hour h starts at x = 100 + 40 * h.
    bar.resize(120 + 24 * 40, 105);  // 40 pixels an hour, rows of 21
    bar.SetRowLabel(0, "Gate-C1");
    bar.SetRowLabel(1, "A rather long device name-C2");
    bar.show();
    const QImage day = SaveScreenshot(&bar, "time_bar_day");
    const int r = 21;
    // x = 180 is 02:00, the middle of the first recording, and y = 31 is the middle of pane 0's
    // row.
    EXPECT_EQ(day.pixelColor(100 + 2 * 40, r + r / 2), QColor(0, 255, 0)) << "manual, 01:00-03:00";
    EXPECT_EQ(day.pixelColor(100 + 15 * 40, r + r / 2), QColor(0, 0, 255)) << "plan, blue";
    EXPECT_EQ(day.pixelColor(100 + 21 * 40, 3 * r + r / 2), QColor(0, 255, 0)) << "kind 0 drawn as manual";

    // A move sets the cursor second; the press plays the row's pane from it.
    Move(&bar, QPoint(100 + 10 * 40 + 20, 2 * r + 5), Qt::NoButton);
    EXPECT_EQ(bar.Model().CursorTime(), 10 * 3600 + 1800);
    // This press lies at 03:00 and no move goes before it, so the cursor second is still 10:30.
    // The seek has to carry that second, while the pane comes from the press itself.
    SendMouse(&bar, QEvent::MouseButtonPress, QPoint(100 + 3 * 40, 2 * r + 5));
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0], std::make_pair(1, 10 * 3600 + 1800))
        << "the second of the last move, not of the click";
    // x = 90 is left of the first hour at 100, and y = 20 in the next press is the last pixel line
    // of the hour scale.
    SendMouse(&bar, QEvent::MouseButtonPress, QPoint(90, 2 * r + 5));
    SendMouse(&bar, QEvent::MouseButtonPress, QPoint(300, r - 1));
    EXPECT_EQ(seeks.size(), 1u) << "label column and hour scale do nothing";

    // Right click zooms to the two hours from the cursor's hour; the 12:00 limit cuts row 1's block.
    Move(&bar, QPoint(100 + 10 * 40 + 20, 2 * r + 5), Qt::NoButton);
    // 10:30 lies in the hour from 10:00, so the view becomes 10:00 to 12:00. The same 960 pixels
    // now hold two hours, 480 to an hour.
    SendMouse(&bar, QEvent::MouseButtonPress, QPoint(100 + 10 * 40 + 20, 2 * r + 5), Qt::RightButton,
              Qt::RightButton);
    EXPECT_EQ(bar.Model().HoursShown(), 2);
    EXPECT_EQ(bar.Model().FirstHour(), 10);
    const QImage zoomed = SaveScreenshot(&bar, "time_bar_two_hours");
    // The block starts half an hour before the view and must be clipped at x = 100. Drawn from its
    // true start it would run into the label column.
    EXPECT_EQ(zoomed.pixelColor(103, r + r / 2), QColor(255, 0, 0))
        << "the alarm from 09:30 starts at the left end";
    // At 480 pixels an hour one pixel is 7.5 seconds, so two pixels before the right end is
    // 11:59:45, still inside the recording.
    EXPECT_EQ(zoomed.pixelColor(100 + 2 * 480 - 2, 2 * r + r / 2), QColor(0, 0, 255)) << "plan cut at 12:00";
    // A right click in the two-hour view goes back to the whole day instead of zooming further.
    SendMouse(&bar, QEvent::MouseButtonPress, QPoint(300, 50), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(bar.Model().HoursShown(), 24);
}

TEST_F(PlaybackPageTest, PickerListsChannelsAndRefusesAnEndBeforeTheStart) {
    CRecordSearchDlg picker;
    QStringList messages;
    picker.showMessage = [&](const QString& m) { messages << m; };
    picker.resize(228, 160);
    picker.show();
    picker.Reset(Day());
    ASSERT_EQ(picker.ChannelBox()->count(), 2);
    EXPECT_EQ(picker.ChannelBox()->itemText(1), "Gate-C02");
    // A channel's key is its slot times 128 plus its number counted from zero, so the entry
    // labelled C02 carries slot * 128 + 1. The page tests below build their keys the same way.
    EXPECT_EQ(picker.ChannelBox()->itemData(1).toInt(), m_slot * 128 + 1);
    EXPECT_EQ(picker.DatePicker()->date(), QDate(2024, 3, 5));
    SaveScreenshot(&picker, "record_search_picker");

    SearchSelection sel;
    QDate date;
    // Only the start is changed. The end keeps its default of 23:59:59 and the channel box its
    // first entry, which the checks on sel.end and sel.key rely on.
    picker.StartPicker()->setTime(QTime(8, 5, 9));
    ASSERT_TRUE(picker.GetSelection(&sel, &date));
    EXPECT_EQ(sel.day, "2024_03_05");
    EXPECT_EQ(sel.start, "08_05_09");
    EXPECT_EQ(sel.end, "23_59_59");
    EXPECT_EQ(sel.key, m_slot * 128);
    // One second before the start is the smallest range that runs backwards. The selection is
    // refused through the return value, and the reason goes to showMessage, so no dialog box stops
    // the test.
    picker.EndPicker()->setTime(QTime(8, 5, 8));
    EXPECT_FALSE(picker.GetSelection(&sel, &date));
    EXPECT_EQ(messages, QStringList{"Not be less than the start time end time!"});
}

TEST_F(PlaybackPageTest, TimeModeFromTheTreeToThePanesAndTheBar) {
    AddRecording(0, 1, 8 * 3600, 9 * 3600);
    const std::wstring second = AddRecording(0, 2, 10 * 3600, 11 * 3600);
    AddRecording(0, 3, 15 * 3600, 17 * 3600);
    AddRecording(1, 3, 6 * 3600, 20 * 3600);
    // Declared before the page, so that it is destroyed after it: the page and its session hold a
    // pointer to this player. The other page tests keep the same order.
    FakeFilePlayer player;
    auto page = MakePage(&player);
    page->Activate();
    // The calendar marks the days that have recordings: the 5th has them, the 6th has none.
    EXPECT_EQ(page->Calendar()->Model().DayMark(5), 1);
    EXPECT_EQ(page->Calendar()->Model().DayMark(6), 0);

    // Double click: the first empty pane (the selected one) takes the channel and plays its first file.
    QTreeWidgetItem* c1 = page->ChannelItem(m_slot * 128);
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(c1->text(0), "Channel 01");
    // The signal is emitted directly, so the test depends neither on where the tree paints the
    // item nor on double-click timing.
    emit page->Tree()->itemDoubleClicked(c1, 0);
    QCoreApplication::processEvents();  // the open's outcome
    EXPECT_EQ(page->Session().Pane(0).key, m_slot * 128);
    ASSERT_EQ(player.opened.size(), 1u);
    // The file's name carries the recording's start, here 08:00:00, which shows that the earliest
    // of the channel's three files was chosen.
    EXPECT_NE(player.opened[0].first.find("RecordNt_24_03_05_08_00_00.264"), std::string::npos);
    EXPECT_EQ(page->TimeBar()->RowLabel(0), "Gate-C1");
    EXPECT_TRUE(static_cast<CSkinButton*>(page->Bar()->Control(kBarPlay))->isChecked());

    // A single click on the second channel with pane 1 selected puts it there without playing.
    page->Session().Select(1);
    emit page->Tree()->itemClicked(page->ChannelItem(m_slot * 128 + 1), 0);
    EXPECT_EQ(page->Session().Pane(1).key, m_slot * 128 + 1);
    EXPECT_EQ(player.opened.size(), 1u);
    const QImage shot = SaveScreenshot(page.get(), "playback_page_time_mode");
    (void)shot;

    // A click on the time bar at 10:30 in pane 0's row plays the second file from its middle.
    CTimeBar* bar = page->TimeBar();
    const int r = bar->height() / 5;
    const int hw = (bar->width() - 120) / 24;
    // The same mapping as in the bar, reversed: 10:30 is 37800 seconds, or 10.5 hours of hw pixels
    // past the label column. Both divisions cut downwards, so one pixel is added to stay at or
    // after the wanted time.
    const int x = 100 + (10 * 3600 + 1800) * hw / 3600 + 1;
    Move(bar, QPoint(x, r + 5), Qt::NoButton);
    SendMouse(bar, QEvent::MouseButtonPress, QPoint(x, r + 5));
    QCoreApplication::processEvents();
    ASSERT_EQ(player.opened.size(), 2u);
    EXPECT_EQ(player.opened[1].first, LocalOf(second));
    // 10:30 is half of a file from 10:00 to 11:00. One pixel is 3600 / hw seconds, or 100 / hw
    // percent of such a file, so the percent can only be near 50.
    EXPECT_NEAR(player.opened[1].second, 50, 3);

    // The bar acts on the selected pane: pause, step, speed only while playing.
    page->Session().Select(0);
    Click(page->Bar()->Control(kBarPlay));
    EXPECT_EQ(page->Session().State(0), kPlayerPaused);
    auto* speed = static_cast<CSkinComboBox*>(page->Bar()->Control(kBarSpeed));
    // Index 5 is the entry with rate code 3. The bar still passes it on while the pane is paused;
    // it is the player that must not receive it.
    emit speed->activated(5);
    EXPECT_EQ(player.Count("rate 3"), 0) << "not while paused";
    Click(page->Bar()->Control(kBarPlay));
    emit speed->activated(5);
    EXPECT_EQ(player.Count("rate 3"), 1);
    // A step leaves the pane paused, which is why play is clicked again before the snapshot.
    Click(page->Bar()->Control(kBarFrame));
    EXPECT_EQ(player.calls.back(), "step");
    EXPECT_EQ(page->Session().State(0), kPlayerPaused);

    // A snapshot: a file name under the photo folder, and its log row.
    Click(page->Bar()->Control(kBarPlay));
    Click(page->Bar()->Control(kBarPhoto));
    ASSERT_FALSE(page->LastSnapshot().empty());
    // rfind with position 0 tests for a prefix. The folder is made of host, port and the channel
    // counted from one; the name is the date and time followed by a two-digit counter that keeps
    // shots within one second apart.
    EXPECT_EQ(page->LastSnapshot().rfind("D:\\Photo\\Snap\\PB\\cam1-80-C1\\PIC_24_03_05_12_00_00_00.jpg", 0),
              0u)
        << page->LastSnapshot();
    // On Linux a path under /proc/self/fd goes through a descriptor this process holds open. The
    // picture therefore lands in the directory that was opened, even if the name of that directory
    // leads elsewhere by then.
    EXPECT_EQ(player.calls.back().rfind("jpg /proc/self/fd/", 0), 0u) << "into the folder as it was made";
    EXPECT_TRUE(std::filesystem::is_directory(m_dir + "/D/Photo/Snap/PB/cam1-80-C1"));
    EXPECT_EQ(
        Scalar(
            "select count(*) from LOGS where [TYPE] = 2 and [EVENT] = 4 and [SOURCE] = 'cam1:80-C1 (Gate)'"),
        1);
    // With D: away the snapshot is refused, said so, and neither logged nor made.
    DriveReports().Set('D', {DriveHealth::Away, false, 0, 0, {}});
    // The last snapshot and the number of player calls are kept, so that finding both unchanged
    // shows the refusal came before the player was asked for a picture.
    const std::string taken = page->LastSnapshot();
    const size_t calls = player.calls.size();
    Click(page->Bar()->Control(kBarPhoto));
    EXPECT_EQ(m_messages, QStringList{kSnapshotFolderText});
    // Cleared after the expected message, since the end of the test requires that no other message
    // was shown.
    m_messages.clear();
    EXPECT_EQ(page->LastSnapshot(), taken);
    EXPECT_EQ(player.calls.size(), calls);
    DriveReports().Set('D', {DriveHealth::Usable, true, 50ull << 30, 100ull << 30, {}});

    // Another day empties the rows; a started pane plays its new list (here: nothing).
    page->Calendar()->SetDate(2024, 3, 6);
    emit page->Calendar()->WM_CALENDAR_CHANGED(0, 0);
    EXPECT_EQ(g_RecordFileLists[0], nullptr);
    EXPECT_EQ(page->Session().Pane(0).key, m_slot * 128);

    // Leaving the page empties the four panes.
    page->StopAllPlayback();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(page->Session().Pane(i).key, -1);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("\n").toStdString();
}

TEST_F(PlaybackPageTest, DropOnAPaneAndOnePaneAChannel) {
    AddRecording(0, 1, 8 * 3600, 9 * 3600);
    FakeFilePlayer player;
    auto page = MakePage(&player);
    page->Activate();
    liveview::CVideoSplitWnd* split = page->SplitWnd();
    // A pane's geometry is relative to the split window, so the split window's position is added
    // to get a point in the page, which is what the drop signal carries.
    const QPoint pane3 = split->pos() + split->pane(3)->geometry().center();
    // The drop signal names no channel, so the channel being dragged is made the tree's current
    // item first.
    page->Tree()->setCurrentItem(page->ChannelItem(m_slot * 128));
    emit page->Tree()->WM_TREE_DROP(2000, pane3);
    EXPECT_EQ(page->Session().Pane(3).key, m_slot * 128);
    EXPECT_EQ(page->Session().Selected(), 3);
    EXPECT_EQ(player.opened.size(), 1u);
    const QPoint pane2 = split->pos() + split->pane(2)->geometry().center();
    // The channel already plays in pane 3. Dropping it on another pane is refused with a message
    // and leaves both panes as they were.
    emit page->Tree()->WM_TREE_DROP(2000, pane2);
    EXPECT_EQ(m_messages, QStringList{"Channel playback has been opened!"});
    EXPECT_EQ(page->Session().Pane(2).key, -1);
    emit page->Tree()->WM_TREE_DROP(2000, QPoint(5, 5));  // the tree itself
    EXPECT_EQ(m_messages.size(), 1);

    // Full screen from the bar; Escape brings the panes back into the page.
    const QRect inPage = split->geometry();
    Click(page->Bar()->Control(kBarFullScreen));
    EXPECT_TRUE(split->isWindow());
    EXPECT_EQ(split->geometry(), split->screen()->geometry());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key to the split window at once, so the test needs neither keyboard
    // focus nor an active window.
    QCoreApplication::sendEvent(split, &escape);
    EXPECT_FALSE(split->isWindow());
    EXPECT_EQ(split->geometry(), inPage);
}

TEST_F(PlaybackPageTest, FileModeListsThePickersFilesAndPlaysOne) {
    const std::wstring early = AddRecording(1, 1, 8 * 3600, 9 * 3600);
    const std::wstring alarm = AddRecording(1, 2, 9 * 3600 + 5, 9 * 3600 + 600);
    const std::wstring late = AddRecording(1, 1, 22 * 3600, 23 * 3600, "avi");
    // The search needs files on the disk, so one-byte files are put at the recordings' local
    // paths. Their folders are made first because ofstream creates none. The fake player does not
    // mind the contents.
    for (const std::wstring& p : {early, alarm, late}) {
        const std::string local = LocalOf(p);
        std::filesystem::create_directories(std::filesystem::path(local).parent_path());
        std::ofstream(local) << "x";
    }
    FakeFilePlayer player;
    auto page = MakePage(&player);
    page->Activate();
    // The page's buttons are found by object name. This one switches to file mode, "1351" below
    // switches back to time mode, and "1030" hides the left panel.
    Click(page->findChild<QWidget*>("1352"));
    ASSERT_TRUE(page->FileMode());
    EXPECT_TRUE(page->Picker()->isVisible());
    EXPECT_FALSE(page->TimeBar()->isVisible());
    // The files were recorded on channel 1, which is the second entry of the box; the first entry
    // would find nothing.
    page->Picker()->ChannelBox()->setCurrentIndex(1);
    page->Picker()->EndPicker()->setTime(QTime(22, 0, 0));  // a file starting at the end is not listed
    Click(page->SearchButton());
    // The search runs on after the click returns, so the rows may be read only once Searching() is
    // false. The same wait follows each later search.
    ASSERT_TRUE(WaitUntil([&] { return !page->Searching(); }));
    ASSERT_EQ(page->FileList()->rowCount(), 2);
    // Sorted by name: the kind letter comes first.
    EXPECT_EQ(page->FileList()->item(0, 1)->text(), "RecordAt_24_03_05_09_00_05.264");
    EXPECT_EQ(page->FileList()->item(1, 1)->text(), "RecordNt_24_03_05_08_00_00.264");
    page->KindBox()->setCurrentIndex(2);
    Click(page->SearchButton());
    ASSERT_TRUE(WaitUntil([&] { return !page->Searching(); }));
    ASSERT_EQ(page->FileList()->rowCount(), 1);
    // The kind filter had cut the list to one row. This search lifts it again, so that row 0 is
    // the alarm file when it is opened below.
    page->KindBox()->setCurrentIndex(0);
    Click(page->SearchButton());
    ASSERT_TRUE(WaitUntil([&] { return !page->Searching(); }));
    SaveScreenshot(page.get(), "playback_page_file_mode");

    page->OnFileListDblClk(0);
    QCoreApplication::processEvents();
    ASSERT_EQ(player.opened.size(), 1u);
    EXPECT_EQ(player.opened[0].first, LocalOf(alarm));
    EXPECT_EQ(page->Session().Pane(0).key, m_slot * 128 + 1);
    // The timer shows the position of the playing file.
    page->OnTimer();
    EXPECT_EQ(page->Bar()->TimeText(), "0:00:00/0:00:00") << "the fake player has no length";

    Click(page->findChild<QWidget*>("1030"));
    EXPECT_FALSE(page->LeftPanelShown());
    EXPECT_FALSE(page->Picker()->isVisible());
    // With the panel gone the panes move left to take its room, and the picker, being part of the
    // panel, is hidden with it.
    EXPECT_EQ(page->SplitWnd()->x(), 6);
    SaveScreenshot(page.get(), "playback_page_file_mode_panel_hidden");
    Click(page->findChild<QWidget*>("1351"));
    EXPECT_FALSE(page->FileMode());
    EXPECT_EQ(page->Session().Pane(0).key, -1) << "a mode change stops every pane";
}

}  // namespace

namespace {

// Picks the entry of command `id` in the pop-up menu that opens next.
void ChooseMenuEntry(int id) {
    QTimer::singleShot(50, [id] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // ASSERT_NE leaves the lambda only, not the test. If no menu opened, the wait in the test
        // is what ends it.
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->data().toInt() == id) menu->setActiveAction(a);
        // Return triggers the entry made active in the loop, so the choice does not depend on
        // where the menu is on the screen.
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

TEST_F(PlaybackPageTest, PaneMenuActsOnThePaneClicked) {
    AddRecording(0, 1, 8 * 3600, 9 * 3600);
    FakeFilePlayer player;
    auto page = MakePage(&player);
    page->Activate();
    emit page->Tree()->itemDoubleClicked(page->ChannelItem(m_slot * 128), 0);
    // No events are run first: the pane holds its player's handle before the open's outcome is
    // handled. The handle is atomic, hence the load.
    ASSERT_NE(page->Session().Pane(0).player.load(), 0);

    // Photo from the menu of pane 0, then "Stop Playing" empties it.
    liveview::CVideoPane* pane = page->SplitWnd()->pane(0);
    ChooseMenuEntry(1527);
    SendMouse(pane, QEvent::MouseButtonPress, QPoint(20, 20), Qt::RightButton, Qt::RightButton);
    // The snapshot is a result of the menu choice, which comes through a timer, so the test waits
    // for it before queuing the next choice. Queued too early, that choice could go to the wrong
    // menu.
    ASSERT_TRUE(WaitUntil([&] { return !page->LastSnapshot().empty(); }, 5000));
    ChooseMenuEntry(1530);
    SendMouse(pane, QEvent::MouseButtonPress, QPoint(20, 20), Qt::RightButton, Qt::RightButton);
    ASSERT_TRUE(WaitUntil([&] { return page->Session().Pane(0).key == -1; }, 5000));
    EXPECT_EQ(page->Session().Pane(0).player.load(), 0);
    EXPECT_EQ(page->TimeBar()->RowLabel(0), "");
}

}  // namespace

namespace {

// Full screen makes the split window a window of its own; a page deleted meanwhile takes it along.
TEST_F(PlaybackPageTest, FullScreenSplitWindowGoesWithThePage) {
    FakeFilePlayer player;
    auto page = MakePage(&player);
    page->Activate();
    // A QPointer turns null when its object is destroyed, so the test can ask about the split
    // window after the page is gone without touching freed memory.
    QPointer<QWidget> split = page->SplitWnd();
    page->ToggleFullScreen();
    ASSERT_TRUE(split->isWindow());
    // One full round trip comes first, to show that the page is the parent again. Then the panes
    // go out once more, so that the page is deleted in the state in question.
    page->ToggleFullScreen();
    EXPECT_EQ(split->parentWidget(), page.get());
    page->ToggleFullScreen();
    page.reset();
    EXPECT_TRUE(split.isNull());
}

}  // namespace

namespace {

// Leaving the page while its panes fill the screen brings them home first: coming back shows the panes
// in the page, and a channel played then shows there.
TEST_F(PlaybackPageTest, ASwitchAwayBringsTheFullScreenPanesHome) {
    AddRecording(0, 1, 8 * 3600, 9 * 3600);
    FakeFilePlayer player;
    auto page = MakePage(&player);
    CMainPageWidget live(nullptr);
    // The places in this array are page numbers, live view first and playback second. The others
    // stay null because the test never switches to them.
    std::array<IMainPage*, kPageCount> pages = {&live, page.get(), nullptr, nullptr, nullptr};
    PageMonitorTable table{};
    CPageSwitcher switcher(pages, table, nullptr);
    switcher.ShowPage(kPagePlayback);
    liveview::CVideoSplitWnd* split = page->SplitWnd();
    const QRect inPage = split->geometry();
    emit page->Tree()->itemDoubleClicked(page->ChannelItem(m_slot * 128), 0);
    ASSERT_NE(page->Session().Pane(0).player.load(), 0);
    Click(page->Bar()->Control(kBarFullScreen));
    ASSERT_TRUE(split->isWindow());

    // Switching away has to do three things together: take the panes out of full screen, hide the
    // page and stop the playback. The parent is checked as well, since a split window that is
    // merely hidden would not return with the page.
    switcher.ShowPage(kPageLiveView);
    EXPECT_FALSE(split->isWindow()) << "no window of panes left behind the main window";
    EXPECT_EQ(split->parentWidget(), page.get());
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(page->Session().Pane(0).player.load(), 0) << "the switch stops the panes";

    switcher.ShowPage(kPagePlayback);
    ASSERT_TRUE(page->isVisible());
    EXPECT_TRUE(split->isVisible());
    EXPECT_EQ(split->geometry(), inPage);
    // Qt hides a widget when its parent is changed, so a correct geometry does not prove that the
    // panes can be seen. Visibility is checked for the split window and for the panes inside it.
    for (int i = 0; i < kPlaybackPanes; ++i) EXPECT_TRUE(split->pane(i)->isVisible()) << i;
    emit page->Tree()->itemDoubleClicked(page->ChannelItem(m_slot * 128), 0);
    EXPECT_NE(page->Session().Pane(0).player.load(), 0);
    EXPECT_TRUE(page->Pane(0)->isVisible());
    // Being visible is not enough, as a pane in a separate window would be visible too; it must
    // also lie within the page's own widget tree.
    EXPECT_TRUE(page->isAncestorOf(page->Pane(0)));
    SaveScreenshot(page.get(), "playback_page_back_from_full_screen");
    // Full screen still comes and goes; choosing the page again (its tab, with the main window brought in
    // front of the panes) brings them home too.
    Click(page->Bar()->Control(kBarFullScreen));
    EXPECT_TRUE(split->isWindow());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(split, &escape);
    EXPECT_EQ(split->parentWidget(), page.get());
    Click(page->Bar()->Control(kBarFullScreen));
    ASSERT_TRUE(split->isWindow());
    // The playback page is already the current one. Choosing it again must still bring the panes
    // home, so the switcher cannot simply skip a request for the page it shows.
    switcher.ShowPage(kPagePlayback);
    EXPECT_EQ(split->parentWidget(), page.get());
    EXPECT_TRUE(split->isVisible());
    EXPECT_EQ(split->geometry(), inPage);
}

}  // namespace

namespace {

// While the panes fill a screen of their own, the page says in their place how to get them back (the
// main window can be brought in front of them); the line follows that place as the page is laid out.
TEST_F(PlaybackPageTest, WhileThePanesAreOutThePageSaysHowToGetThemBack) {
    FakeFilePlayer player;
    auto page = MakePage(&player);
    page->Activate();
    liveview::CVideoSplitWnd* split = page->SplitWnd();
    liveview::CFullScreenHint* hint = page->FullScreenHint();
    // Kept by value while the panes are still in the page; the hint has to fill exactly this place
    // once they leave it.
    const QRect place = split->geometry();
    EXPECT_FALSE(hint->isVisible());
    Click(page->Bar()->Control(kBarFullScreen));
    ASSERT_TRUE(split->isWindow());
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->geometry(), place);
    SaveScreenshot(page.get(), "playback_page_with_its_panes_in_full_screen");
    // Toggling the time bar gives its height to the panes' place. The split window is not in the
    // page at this moment, so the hint is what shows that the layout still keeps that place up to
    // date.
    page->ToggleTimeBar();
    const QRect larger = hint->geometry();
    EXPECT_GT(larger.height(), place.height());
    page->LeaveFullScreen();
    EXPECT_FALSE(hint->isVisible());
    // The panes return to the place as it is now, not to the smaller one they left.
    EXPECT_EQ(split->geometry(), larger);
}

}  // namespace
