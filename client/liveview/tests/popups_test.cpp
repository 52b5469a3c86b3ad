// The alarm pop-up, the pop-up video and the voice broadcast dialog over the real channel manager:
// queue navigation, the zone control, sizes, and the display slots they bind and let go.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <filesystem>

#include "client/liveview/alarm_popup_dlg.h"
#include "client/liveview/broadcast_dlg.h"
#include "client/liveview/popup_video_dlg.h"
#include "client/liveview/single_video_wnd.h"
#include "client/liveview/video_split_wnd.h"
#include "client/liveview/tests/panel_fixture.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/tests/shown_texts.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "platform/app_folder.h"

using namespace liveview;

namespace {

class Popups : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        m_a = AddDevice(L"127.0.0.11", 2, L"Gate");
        m_b = AddDevice(L"127.0.0.12", 1, L"");
        g_AlarmPopupKey = -1;
    }
    int m_a = -1, m_b = -1;
};

TEST_F(Popups, AlarmQueueNavigationAndCancel) {
    auto popup = std::make_unique<CAlarmPopupDlg>(Ctx());
    int tick = 0;
    popup->now = [&tick] { return L"2026-12-14 21:00:0" + std::to_wstring(tick++); };
    popup->show();
    QApplication::processEvents();
    popup->AddAlarm(EncodeChannelKey(m_a, 1), 0);
    EXPECT_EQ(popup->Value(1273)->text(), "127.0.0.11:37777-C02 (Gate)");
    EXPECT_EQ(popup->Value(1274)->text(), "Motion Detection");
    EXPECT_EQ(popup->Value(1276)->text(), "2026-12-14 21:00:00");
    EXPECT_EQ(popup->Value(1275)->text(), "1");
    EXPECT_FALSE(popup->NextButton()->isEnabled());
    EXPECT_EQ(g_AlarmPopupKey, EncodeChannelKey(m_a, 1));
    EXPECT_EQ(m_engine->GetSlotChannel(kAlarmSlot), EncodeChannelKey(m_a, 1));
    // A second alarm only counts; an invalid key or kind is refused.
    popup->AddAlarm(EncodeChannelKey(m_b, 0), 1);
    popup->AddAlarm(-1, 0);
    popup->AddAlarm(EncodeChannelKey(m_b, 0), 2);
    EXPECT_EQ(popup->Value(1275)->text(), "2");
    EXPECT_EQ(popup->Value(1273)->text(), "127.0.0.11:37777-C02 (Gate)");
    EXPECT_TRUE(popup->NextButton()->isEnabled());
    SaveScreenshot(popup.get(), "alarm_popup");
    // The first camera's last picture is on the pane; Next clears it to black.
    CVideoPane* pane = popup->Video()->pane();
    QImage white(64, 48, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QVP_PICTURE picture{white.bits(), white.width(), white.height(), int(white.bytesPerLine())};
    pane->ShowPicture(picture, 0, 0, pane->width(), pane->height());
    QApplication::processEvents();
    const QPoint centre = pane->rect().center();
    ASSERT_EQ(pane->grab().toImage().pixelColor(centre), QColor(Qt::white));
    // Next shows the second and disables itself.
    popup->OnNext();
    QApplication::processEvents();
    EXPECT_EQ(pane->grab().toImage().pixelColor(centre), QColor(Qt::black));
    EXPECT_EQ(popup->Value(1273)->text(), "127.0.0.12:37777-C01");
    EXPECT_EQ(popup->Value(1274)->text(), "Input Alarm");
    EXPECT_EQ(popup->Value(1275)->text(), "1");
    EXPECT_FALSE(popup->NextButton()->isEnabled());
    EXPECT_EQ(m_engine->GetSlotChannel(kAlarmSlot), EncodeChannelKey(m_b, 0));
    // Cancel with three queued asks; Cancel in the box keeps all three.
    popup->AddAlarm(EncodeChannelKey(m_a, 0), 0);
    popup->AddAlarm(EncodeChannelKey(m_a, 0), 0);
    m_messages.answer = false;
    popup->OnCancel();
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0], "Alarm queue is greater than 1, confirm close the window?");
    EXPECT_EQ(m_messages.captions[0], "Check");
    EXPECT_EQ(popup->Queue().size(), 3u);
    EXPECT_TRUE(popup->IsOpen());
    m_messages.answer = true;
    popup->OnCancel();
    EXPECT_FALSE(popup->IsOpen());
    EXPECT_EQ(g_AlarmPopupKey, -1);
    EXPECT_EQ(m_engine->GetSlotChannel(kAlarmSlot), -1);
}

TEST_F(Popups, TheHundredAndFirstAlarmKeepsTheOneOnDisplay) {
    CAlarmPopupDlg popup(Ctx());
    for (int i = 0; i < 101; ++i) popup.AddAlarm(EncodeChannelKey(m_a, i % 2), i % 2);
    EXPECT_EQ(popup.Value(1275)->text(), "100");
    EXPECT_EQ(popup.Queue().head()->channel, 0);  // still the first, the one shown
    EXPECT_EQ(g_AlarmPopupKey, EncodeChannelKey(m_a, 0));
    popup.OnNext();  // the next one was queued after it, not the dropped second
    EXPECT_EQ(popup.Queue().head()->channel, 0);
    EXPECT_EQ(popup.Value(1275)->text(), "99");
}

TEST_F(Popups, DeletingThePopupWithoutCancelStopsItsSlot) {
    auto popup = std::make_unique<CAlarmPopupDlg>(Ctx());
    popup->AddAlarm(EncodeChannelKey(m_a, 0), 0);
    EXPECT_EQ(m_engine->GetSlotChannel(kAlarmSlot), EncodeChannelKey(m_a, 0));
    popup.reset();
    EXPECT_EQ(m_engine->GetSlotChannel(kAlarmSlot), -1);
    EXPECT_EQ(g_AlarmPopupKey, -1);
    // The same for the pop-up video and slot 17.
    auto video = std::make_unique<CPopupVideoDlg>(Ctx());
    video->deviceSlot = m_a;
    video->channelIndex = 1;
    ASSERT_TRUE(video->Open());
    EXPECT_EQ(m_engine->GetSlotChannel(kPopupVideoSlot), EncodeChannelKey(m_a, 1));
    video.reset();
    EXPECT_EQ(m_engine->GetSlotChannel(kPopupVideoSlot), -1);
}

// Zones of a 434 x 354 picture (the pop-up's video window): cx / 3 = 144, cy / 3 = 118.
TEST_F(Popups, ZonesSteerTheAlarmChannelOnlyForTheLiveRight) {
    CAlarmPopupDlg popup(Ctx());
    popup.show();
    QApplication::processEvents();
    ASSERT_EQ(popup.Video()->size(), QSize(434, 354));
    CVideoPane* pane = popup.Video()->pane();
    // Nothing bound yet: nothing sent.
    Press(pane, {10, 10});
    Release(pane, {10, 10});
    EXPECT_TRUE(Sent().empty());
    popup.AddAlarm(EncodeChannelKey(m_a, 1), 0);
    const int d = m_a, c = 1;
    Press(pane, {10, 10});
    Release(pane, {10, 10});
    Press(pane, {200, 150});  // centre, 300 / 144 = 2: zoom in
    Release(pane, {200, 150});
    Press(pane, {200, 230});  // centre, lower: zoom out
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(pane, &leave);  // leaving after a press stops once more
    EXPECT_EQ(Sent(), (std::vector<SentPtz>{{d, c, PTZ_UP, 32, false}, {d, c, PTZ_LEFT, 32, true}, {d, c, PTZ_STOP, 0, false},
                                            {d, c, PTZ_ZOOM_IN, 32, false}, {d, c, PTZ_STOP, 0, false},
                                            {d, c, PTZ_ZOOM_OUT, 32, false}, {d, c, PTZ_STOP, 0, false}}));
    ClearSent();
    // A right click selects but never moves the camera.
    SendMouse(pane, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
    SendMouse(pane, QEvent::MouseButtonRelease, {10, 10}, Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(Sent().empty());
    // The last columns and the bottom rows stay in the right and bottom zones.
    Press(pane, {433, 353});
    Release(pane, {433, 353});
    EXPECT_EQ(Sent(), (std::vector<SentPtz>{{d, c, PTZ_DOWN, 32, false}, {d, c, PTZ_RIGHT, 32, true}, {d, c, PTZ_STOP, 0, false}}));
    ClearSent();
    // A guest, or nobody logged in: nothing, and no login prompt.
    g_CurrentUser.Set("visitor", kLevelGuest);
    Press(pane, {10, 10});
    Release(pane, {10, 10});
    g_CurrentUser.Clear();
    Press(pane, {10, 10});
    Release(pane, {10, 10});
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(m_rights.asked, 0);
}

TEST_F(Popups, PopupVideoSizesFollowTheStream) {
    g_DeviceTable[m_a].channels[1].mainStream.Set(STREAM_INFO{0, 1280, 720, 0});
    CPopupVideoDlg video(Ctx());
    video.deviceSlot = m_a;
    video.channelIndex = 1;
    ASSERT_TRUE(video.Open());
    QApplication::processEvents();
    EXPECT_EQ(video.size(), QSize(491, 300));
    EXPECT_EQ(video.Caption()->text(), "Gate[127.0.0.11:37777-C2]");
    EXPECT_EQ(video.Video()->geometry(), QRect(4, 28, 483, 268));
    SaveScreenshot(&video, "popup_video");
    video.OnPaneDblClk();
    EXPECT_EQ(video.size(), QSize(896, 528));
    video.OnPaneDblClk();
    EXPECT_EQ(video.size(), QSize(491, 300));
    // A press in the top-right zone moves up and right at speed 32.
    const QSize s = video.Video()->size();
    Press(video.Video()->pane(), {s.width() - 5, 5});
    Release(video.Video()->pane(), {s.width() - 5, 5});
    EXPECT_EQ(Sent(), (std::vector<SentPtz>{{m_a, 1, PTZ_UP, 32, false}, {m_a, 1, PTZ_RIGHT, 32, true}, {m_a, 1, PTZ_STOP, 0, false}}));
    // Close: slot 17 stops.
    video.OnCancel();
    EXPECT_EQ(m_engine->GetSlotChannel(kPopupVideoSlot), -1);
    // No stream size: 4:3; a bad channel opens nothing and leaves slot 17 alone.
    CPopupVideoDlg plain(Ctx());
    plain.deviceSlot = m_b;
    plain.channelIndex = 0;
    ASSERT_TRUE(plain.Open());
    EXPECT_EQ(plain.size(), QSize(370, 300));
    CPopupVideoDlg bad(Ctx());
    bad.deviceSlot = m_b;
    bad.channelIndex = 128;
    EXPECT_FALSE(bad.Open());
    EXPECT_EQ(m_engine->GetSlotChannel(kPopupVideoSlot), EncodeChannelKey(m_b, 0));
}

TEST_F(Popups, BroadcastNeedsOneCodecAmongTheConnectedTicks) {
    ASSERT_EQ(m_engine->ConnectChannel(m_a, 0), 0);
    ASSERT_EQ(m_engine->ConnectChannel(m_a, 1), 0);
    g_DeviceTable[m_a].channels[0].mainStream.Set(STREAM_INFO{0, 704, 576, 0});
    g_DeviceTable[m_a].channels[1].mainStream.Set(STREAM_INFO{0, 704, 576, 1});
    CBroadcastDlg dlg(Ctx());
    dlg.show();
    QApplication::processEvents();
    CSkinListCtrl* list = dlg.List();
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->item(0, 1)->text(), "Gate-C01");
    EXPECT_EQ(list->item(0, 2)->text(), "G711");
    EXPECT_EQ(list->item(1, 2)->text(), "G726");
    EXPECT_EQ(list->item(2, 1)->text(), "127.0.0.12:37777-C01");
    EXPECT_EQ(list->item(2, 2)->text(), "Disconnect");
    EXPECT_EQ(dlg.BroadcastButton()->text(), "Broadcast");
    // Select All ticks everything; two codecs: refused.
    dlg.OnSelectAll();
    SaveScreenshot(&dlg, "broadcast_dialog");
    dlg.OnBroadcast();
    EXPECT_EQ(m_messages.shown, std::vector<std::string>{"Audio format is inconsistent, not broadcast!"});
    EXPECT_FALSE(m_engine->IsBroadcast());
    // Select All again unticks everything: nothing chosen.
    dlg.OnSelectAll();
    dlg.OnBroadcast();
    EXPECT_EQ(m_messages.shown.back(), "Please choose channels!");
    // The G726 channel and the disconnected one: a G726 broadcast to the connected channel only.
    list->item(1, 0)->setCheckState(Qt::Checked);
    list->item(2, 0)->setCheckState(Qt::Checked);
    dlg.OnBroadcast();
    EXPECT_TRUE(m_engine->IsBroadcast());
    EXPECT_EQ(g_DeviceTable[m_a].channels[1].talkOn, 1);
    EXPECT_EQ(g_DeviceTable[m_a].channels[0].talkOn, 0);
    EXPECT_EQ(dlg.BroadcastButton()->text(), "Stop");
    // Reopened: "Stop" and the broadcasting channel ticked; Stop ends it.
    CBroadcastDlg again(Ctx());
    EXPECT_EQ(again.BroadcastButton()->text(), "Stop");
    EXPECT_EQ(again.List()->item(1, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(again.List()->item(0, 0)->checkState(), Qt::Unchecked);
    again.OnBroadcast();
    EXPECT_FALSE(m_engine->IsBroadcast());
    EXPECT_EQ(g_DeviceTable[m_a].channels[1].talkOn, 0);
    EXPECT_EQ(again.BroadcastButton()->text(), "Broadcast");
    m_engine->DisconnectChannel(m_a, 0);
    m_engine->DisconnectChannel(m_a, 1);
}

}  // namespace

namespace {

// With the shipped language file in place, the pop-up's labels and buttons and the alarm's kind are
// Chinese; the channel's own name stays as the user typed it.
TEST_F(Popups, AlarmPopupShowsNoEnglishWithTheLanguageFile) {
    const std::string language = g_AppFolder + "/langchn.dat";
    std::filesystem::copy_file(SUITE_SOURCE_DIR "/client/data/langchn.dat", language,
                               std::filesystem::copy_options::overwrite_existing);
    {
        CAlarmPopupDlg popup(Ctx());
        popup.show();
        popup.AddAlarm(EncodeChannelKey(m_b, 0), 0);
        popup.AddAlarm(EncodeChannelKey(m_b, 0), 1);
        QStringList english = EnglishTexts(&popup);
        english.removeAll(popup.Value(1273)->text());  // host, port and channel
        EXPECT_EQ(english.join(" | ").toStdString(), "");
        SaveScreenshot(&popup, "alarm_popup_chinese");
    }
    std::filesystem::remove(language);
}

}  // namespace
