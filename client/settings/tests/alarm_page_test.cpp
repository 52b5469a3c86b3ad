// The alarm linkage page and Sound Test on a copy of the shipped database.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include "client/audio/async_sound.h"
#include "client/settings/alarm_linkage_dlg.h"
#include "client/settings/alarm_sound_dlg.h"
#include "client/settings/settings_ui.h"
#include "client/settings/tests/settings_fixture.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "platform/app_folder.h"

namespace {

// Keeps what was played; a new sound replaces the one playing, as the real player does.
struct FakeSounds : IAsyncSoundPlayer {
    std::vector<std::string> played;
    std::string playing;
    void Play(const std::string& path) override {
        played.push_back(path);
        playing = path;
    }
    // Leaves the played list alone, so a test can still check what was heard after the sound has
    // ended.
    void Stop() override { playing.clear(); }
};

class AlarmPageTest : public SettingsTest {
  protected:
    void SetUp() override {
        // Must come first: the lines below already use the store.
        SettingsTest::SetUp();
        ASSERT_EQ(m_store->AddArea(0, L"Hall", &m_area), 0);
        m_front = Add(L"10.0.6.1", L"Front", 3, m_area);
        m_hidden = Add(L"10.0.6.2", L"Yard", 2, 0);  // root area: not in the tree, still copied to
    }
    int Add(const wchar_t* host, const wchar_t* name, int channels, int area) {
        return AddDevice(host, name, channels, area);
    }
    void Open(CAlarmLinkageDlg& page) {
        page.resize(1090, 830);
        page.show();
        // These are the calls RefreshShownPage makes for the linkage page, in the same order. No
        // channel is chosen until Pick.
        page.FillDeviceTree();
        page.ShowChannelLinkage(-1);
        page.Tree()->expandAll();
    }
    void Pick(CAlarmLinkageDlg& page, int channel) {
        // Goes from the area to its first device and then the channel. Front is the only device in
        // Hall, so child(0) is m_front.
        page.OnTreeClick(FindAreaItemIn(page.Tree(), m_area)->child(0)->child(channel));
    }
    // Clicks a box as the user does (the box toggles, then the handler runs).
    static void Click(CAlarmLinkageDlg& page, int box) { page.Box(box)->click(); }
    int StoredWord(int slot, int channel, const char* column) {
        // Reads the database row and not g_DeviceTable, so a test can tell a stored word from one
        // changed only in memory. The column name becomes part of the SQL text because a parameter
        // can only stand for a value.
        CDbRecordset rs(m_store->GetDbConnection());
        rs.Open(std::string("select [") + column + "] as W from CHANNEL where [ID] = ?", 1,
                {g_DeviceTable[slot].channels[channel].ID});
        return rs.GetInt("W");
    }
    int m_area = -1, m_front = -1, m_hidden = -1;
};

TEST_F(AlarmPageTest, ClicksStoreWordsPerKind) {
    FakeSounds sounds;
    CAlarmLinkageDlg page(Ctx(), nullptr, &sounds);
    Open(page);
    // No channel: the click is taken back.
    Click(page, 0);
    EXPECT_FALSE(page.Box(0)->isChecked());
    EXPECT_EQ(m_messages.Last(), "Please choose channels!");

    std::vector<int> rearmed;
    // Collects the channels the page asks to re-arm, as keys that can be compared in one step.
    page.rearmPreRecord = [&](int device, int channel) {
        rearmed.push_back(MakeChannelKey(device, channel));
    };
    Pick(page, 1);
    EXPECT_EQ(page.CurrentKey(), MakeChannelKey(m_front, 1));
    Click(page, 0);
    EXPECT_TRUE(rearmed.empty()) << "only the record box re-arms";
    Click(page, 2);
    EXPECT_EQ(rearmed, std::vector<int>{MakeChannelKey(m_front, 1)});
    // Box 0 adds 1 and box 2 adds 4. The database and the table in memory must both hold the sum.
    EXPECT_EQ(StoredWord(m_front, 1, "ALARMMD"), 1 + 4);
    EXPECT_EQ(g_DeviceTable[m_front].channels[1].ALARMMD, 5);
    // Lost connection: popup, e-map and record are disabled but still shown and stored as they stand.
    ASSERT_EQ(m_store->SetChannelOption(m_front, 1, 3, 2 + 16), 0);
    // Choosing a kind loads its word into the boxes, so the 2 + 16 stored just before appears as
    // box 1 alone.
    page.Radio(3)->click();
    EXPECT_FALSE(page.Box(0)->isEnabled());
    EXPECT_TRUE(page.Box(3)->isEnabled());
    EXPECT_TRUE(page.Box(1)->isChecked());
    Click(page, 3);
    EXPECT_EQ(StoredWord(m_front, 1, "ALARMDISCONN"), 2 + 8);  // bit 16 is gone with the click
    // Back to kind 1, whose word is still 5: the click made under kind 3 must not have touched it.
    page.Radio(1)->click();
    EXPECT_TRUE(page.Box(0)->isEnabled());
    EXPECT_TRUE(page.Box(0)->isChecked());
    SaveScreenshot(&page, "alarm_linkage_page");
    // An area item clears the boxes.
    page.OnTreeClick(FindAreaItemIn(page.Tree(), m_area));
    EXPECT_EQ(page.CurrentKey(), -1);
    EXPECT_FALSE(page.Box(0)->isChecked());
    Restart();
    EXPECT_EQ(g_DeviceTable[m_front].channels[1].ALARMMD, 5);
    // 2 + 8: the disabled e-map box counted along with the sound box.
    EXPECT_EQ(g_DeviceTable[m_front].channels[1].ALARMDISCONN, 10);
}

TEST_F(AlarmPageTest, AFailedStoreShowsTheStoredWordAgain) {
    CAlarmLinkageDlg page(Ctx());
    Open(page);
    Pick(page, 0);
    // While the guard is held the store refuses the write. The click has already ticked the box,
    // so the page has to load the old word again, and the table in memory must stay at 0.
    ASSERT_TRUE(m_store->TrySetWriteGuard());
    Click(page, 3);
    EXPECT_FALSE(page.Box(3)->isChecked());
    EXPECT_EQ(m_messages.Last(), "Saving the alarm linkage failed!");
    EXPECT_EQ(g_DeviceTable[m_front].channels[0].ALARMMD, 0);
    // Released before the second click, which repeats the first one and now succeeds, storing 8
    // for box 3.
    m_store->ClearWriteGuard();
    Click(page, 3);
    EXPECT_TRUE(page.Box(3)->isChecked());
    EXPECT_EQ(StoredWord(m_front, 0, "ALARMMD"), 8);
}

TEST_F(AlarmPageTest, CopyWritesWholeWordsToEveryOtherLoadedChannel) {
    CAlarmLinkageDlg page(Ctx());
    std::vector<int> rearmed;
    page.rearmPreRecord = [&](int device, int channel) {
        rearmed.push_back(MakeChannelKey(device, channel));
    };
    Open(page);
    // 15 + 32 = 47 carries a bit that no box shows. A click would drop it, but the copy takes the
    // word as it stands, so 47 must arrive.
    ASSERT_EQ(m_store->SetChannelOption(m_front, 0, 1, 15 + 32), 0);
    ASSERT_EQ(m_store->SetChannelOption(m_front, 0, 5, 8), 0);
    // Gives a target channel an input word that the source lacks. After the copy it must read 0,
    // which shows that empty words overwrite too.
    ASSERT_EQ(m_store->SetChannelOption(m_front, 2, 2, 4), 0);
    Pick(page, 0);
    // The copy-to entry of the current channel copies nothing.
    page.CopyTo()->setCurrentIndex(1);
    page.OnCopy();
    EXPECT_EQ(g_DeviceTable[m_front].channels[1].ALARMMD, 0);
    page.CopyTo()->setCurrentIndex(0);
    page.OnCopy();
    // The two other channels of Front and both of Yard, although Yard is not in the tree.
    for (int key : {MakeChannelKey(m_front, 1), MakeChannelKey(m_front, 2), MakeChannelKey(m_hidden, 0),
                    MakeChannelKey(m_hidden, 1)}) {
        EXPECT_EQ(StoredWord(KeyDevice(key), KeyChannel(key), "ALARMMD"), 47) << key;
        EXPECT_EQ(StoredWord(KeyDevice(key), KeyChannel(key), "ALARMDISKERR"), 8) << key;
        EXPECT_EQ(StoredWord(KeyDevice(key), KeyChannel(key), "ALARMINPUT"), 0) << key;
    }
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_EQ(rearmed.size(), 4u) << "each written channel is re-armed";
}

TEST_F(AlarmPageTest, SoundTestPlaysTheFixedFilesAndANewSoundReplacesTheLast) {
    FakeSounds sounds;
    CAlarmLinkageDlg page(Ctx(), nullptr, &sounds);
    Open(page);
    // Queued before OnSoundTest, because the dialog runs and closes inside that call.
    m_dialogs.Then<CAlarmSoundDlg>([](CAlarmSoundDlg& d) {
        EXPECT_EQ(Control<QLineEdit>(&d, 1281)->text().toStdString(), "Sound/AlarmVideoLoss.wav");
        Control<QLineEdit>(&d, 1279)->setText("elsewhere.wav");  // never read
        SaveScreenshot(&d, "alarm_sound_dialog");
        // The clicks follow the order checked below: 1274 plays the motion sound, 1278 the hard
        // error sound, and 1 closes the dialog.
        Control<QAbstractButton>(&d, 1274)->click();
        Control<QAbstractButton>(&d, 1278)->click();
        Control<QAbstractButton>(&d, 1)->click();
    });
    page.OnSoundTest();
    // An ASSERT, since the next lines index the list and must not run when it is shorter.
    ASSERT_EQ(sounds.played.size(), 2u);
    EXPECT_EQ(sounds.played[0], AppFile("Sound/AlarmMotionDetect.wav"));
    EXPECT_EQ(sounds.played[1], AppFile("Sound/AlarmHardError.wav"));
    EXPECT_TRUE(sounds.playing.empty()) << "closing the dialog ends the sound";
}

}  // namespace
