// The other-settings page on a copy of the shipped database: general settings, the remote playback
// option, the autostart entry, export and import behind the administrator's password, and Harbeck.
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimeEdit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "client/liveview/cruise_dlg.h"
#include "client/settings/other_settings.h"
#include "client/settings/other_settings_dlg.h"
#include "client/settings/settings_ui.h"
#include "client/settings/tests/settings_fixture.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_edit.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "client/shell/login_dlg.h"
#include "client/shell/recorder_option.h"
#include "db/tests/db_fixture.h"
#include "platform/app_folder.h"
#include "platform/command_channel.h"
#include "server/host/host_control.h"

namespace fs = std::filesystem;

namespace {

// Adds to the settings fixture a changed administrator password and a configuration folder inside
// the test's own folder. The helpers show a filled page and queue the answer to the verify login.
class OtherPageTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        int admin = -1;
        // The login with the shipped account is made to get the user's id, which ModifyUser needs.
        // With the password changed, a page that accepted the shipped one would not pass for
        // correct.
        ASSERT_EQ(m_store->CheckLogin(L"admin", L"admin", &admin), 0);
        ASSERT_EQ(m_store->ModifyUser(admin, L"s3cret-pass", 0), 0);
        m_xdg = m_dir + "/config";
        // The autostart entry is placed under this folder, so the tests do not touch the one of
        // the user who runs them.
        setenv("XDG_CONFIG_HOME", m_xdg.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        SettingsTest::TearDown();
    }
    // Replace hooks such as monitorsPresent before calling this: showing and loading decide which
    // monitor combos are enabled.
    COtherSettingsDlg* Open(COtherSettingsDlg& page) {
        page.resize(1060, 830);
        page.show();
        page.LoadValues();
        return &page;
    }
    // The verify login, answered with `password`.
    void Login(const char* password) {
        // Only queues the answer, so it has to be called before OnExport or OnImport opens the
        // dialog. The lambda keeps the pointer, not the text, which suits the literals passed
        // here.
        m_dialogs.Then<CLoginDlg>([password](CLoginDlg& d) {
            d.UserList()->setCurrentIndex(d.UserList()->findText("admin"));
            d.PasswordEdit()->setText(password);
            d.OkButton()->click();
        });
    }
    std::string m_xdg;
};

TEST_F(OtherPageTest, GeneralSettingsAreStoredAndShownAgain) {
    g_SystemSettings.LOGMONTH = 5;  // no item: kept by Save
    COtherSettingsDlg page(Ctx());
    // Just the first secondary monitor is present, so combo 1298 is enabled and 1299 is not.
    page.monitorsPresent = [] { return std::array<bool, 3>{true, false, false}; };
    Open(page);
    // Index -1 is a combo without a selection, since month 5 has no item to show.
    EXPECT_EQ(Control<QComboBox>(&page, 1333)->currentIndex(), -1);
    EXPECT_TRUE(Control<QComboBox>(&page, 1298)->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(&page, 1299)->isEnabled());
    EXPECT_EQ(Control<QComboBox>(&page, 1298)->count(), 4);
    Control<QLineEdit>(&page, 1329)->setText("/srv/snapshots");
    Control<QComboBox>(&page, 1331)->setCurrentIndex(1);
    Control<QCheckBox>(&page, 1332)->click();
    EXPECT_TRUE(Control<QTimeEdit>(&page, 1230)->isEnabled());
    Control<QTimeEdit>(&page, 1230)->setTime(QTime(1, 2, 3));
    Control<QCheckBox>(&page, 1401)->setChecked(true);
    page.OnSaveGeneral();
    Control<QComboBox>(&page, 1298)->setCurrentIndex(2);  // EMap on monitor 1
    // Called by hand after the index was set in code. This call stores the monitor choice itself:
    // the one OnSaveGeneral that follows is refused, yet the value 2 is there after the restart.
    page.OnMonitorChanged(0);
    EXPECT_TRUE(m_messages.shown.empty()) << m_messages.Last();
    SaveScreenshot(&page, "other_settings_page");

    // A path PHOTOPATH cannot hold is refused, not cut.
    Control<QLineEdit>(&page, 1329)->setText(QString(128, 'x'));
    page.OnSaveGeneral();
    EXPECT_EQ(m_messages.Last(), "The image capture path is too long (at most 127 characters)!");

    // Reloads the settings from the database, so the checks below see what was stored and not what
    // was left in memory.
    Restart();
    // Still the first path, so the refused save of 128 characters changed nothing.
    EXPECT_EQ(std::wstring(g_SystemSettings.PHOTOPATH), L"/srv/snapshots");
    EXPECT_EQ(g_SystemSettings.PHOTOTYPE, 1);
    EXPECT_EQ(g_SystemSettings.LOGMONTH, 5);
    EXPECT_EQ(g_SystemSettings.ENABLETIME, 1);
    // Seconds since midnight: 1 * 3600 + 2 * 60 + 3 = 3723.
    EXPECT_EQ(g_SystemSettings.CHECKTIME, 3723);
    EXPECT_EQ(g_SystemSettings.ENABLEOSD, 1);
    EXPECT_EQ(g_SystemSettings.SCREEN[0], 2);
    // With no secondary monitor the page stores 0 when it is shown.
    COtherSettingsDlg again(Ctx());
    again.monitorsPresent = [] { return std::array<bool, 3>{}; };
    Open(again);
    EXPECT_EQ(Control<QLineEdit>(&again, 1329)->text().toStdString(), "/srv/snapshots");
    EXPECT_EQ(Control<QTimeEdit>(&again, 1230)->time(), QTime(1, 2, 3));
    // The second restart shows that the 0 reached the database and not just the global settings.
    Restart();
    EXPECT_EQ(g_SystemSettings.SCREEN[0], 0);
}

TEST_F(OtherPageTest, StreamModePortAndAutostart) {
    COtherSettingsDlg page(Ctx());
    Open(page);
    Control<QComboBox>(&page, 1334)->setCurrentIndex(0);
    page.OnSaveStreamMode();
    EXPECT_EQ(m_messages.Last(), "Setting success, need to restart the software to take effect!");
    // The guard makes the next save fail. It must be cleared before later steps write to the
    // store.
    ASSERT_TRUE(m_store->TrySetWriteGuard());
    Control<QComboBox>(&page, 1334)->setCurrentIndex(1);
    page.OnSaveStreamMode();
    EXPECT_EQ(m_messages.Last(), "Saving the stream mode failed!");
    m_store->ClearWriteGuard();
    CDbRecordset rs(m_store->GetDbConnection());
    rs.Open("select [SHOWMODE] from SYSTERM");
    // 0 comes from the first save; the failed change to index 1 left no trace in the database.
    EXPECT_EQ(rs.GetInt("SHOWMODE"), 0);

    // The option is a global that outlives the page, so it is copied here and put back once the
    // port checks are done.
    const RECORDER_SERVER_OPTION before = g_RecorderServerOption;
    // Values just outside the allowed ones, which are 80 by itself and 1024 to 49151, and a text
    // that is no number.
    for (const char* bad : {"79", "1023", "49152", "abc"}) {
        Control<QLineEdit>(&page, 1405)->setText(bad);
        page.OnSavePlayback();
        EXPECT_EQ(m_messages.Last(), "HTTP port error! Must be 80 or between 1024 and 49151.") << bad;
    }
    EXPECT_EQ(g_RecorderServerOption.port, before.port);
    Control<QLineEdit>(&page, 1405)->setText("8080");
    Control<QCheckBox>(&page, 1404)->setChecked(true);
    page.OnSavePlayback();
    RECORDER_SERVER_OPTION read;
    // A save has to reach both the configuration file, read here, and the global checked below.
    ASSERT_TRUE(ReadRecorderServerOption(m_configPath, &read));
    EXPECT_EQ(read.port, 8080);
    EXPECT_EQ(read.autostart, 1);
    EXPECT_EQ(g_RecorderServerOption.port, 8080);
    g_RecorderServerOption = before;

    const std::string entry = m_xdg + "/autostart/Vistrel.desktop";
    auto* autorun = Control<QCheckBox>(&page, 1352);
    EXPECT_FALSE(autorun->isChecked());
    autorun->click();
    EXPECT_TRUE(autorun->isChecked());
    ASSERT_TRUE(fs::exists(entry));
    std::ifstream in(entry);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program's path must be in quotes, or a folder name with a space would split the command.
    EXPECT_NE(text.find("Exec=\"" + AppFile("Vistrel") + "\""), std::string::npos) << text;
    // After a reload the box must still agree with the entry on disk.
    page.LoadValues();
    EXPECT_TRUE(autorun->isChecked());
    autorun->click();
    EXPECT_FALSE(autorun->isChecked());
    EXPECT_FALSE(fs::exists(entry));
}

TEST_F(OtherPageTest, CruiseSetOpensTheCruiseDialog) {
    COtherSettingsDlg page(Ctx());
    Open(page);
    bool shown = false;
    // The handler just notes that the dialog ran. The flag can be checked right after click(),
    // since the dialog has run by the time the click returns.
    m_dialogs.Then<liveview::CCruiseSetDlg>([&](liveview::CCruiseSetDlg&) { shown = true; });
    Control<CSkinButton>(&page, 1101)->click();
    EXPECT_TRUE(shown);
}

TEST_F(OtherPageTest, ExportAndImportNeedTheAdministratorsPassword) {
    // overwrite_existing is needed because copy_file fails when an earlier run left the file in
    // the application folder.
    fs::copy_file(SUITE_APP_DIR "/Data_Copy.dat", AppFile("Data_Copy.dat"),
                  fs::copy_options::overwrite_existing);
    const std::string folder = m_dir + "/exports";
    fs::create_directories(folder);
    COtherSettingsDlg page(Ctx());
    page.chooseFolder = [folder] { return QString::fromStdString(folder); };
    Open(page);
    // The refused export goes first, while the folder is known to be empty, so a file written in
    // spite of the wrong password would be noticed.
    Login("wrong");
    page.OnExport();
    EXPECT_TRUE(fs::is_empty(folder));
    Login("s3cret-pass");
    page.OnExport();
    ASSERT_FALSE(fs::is_empty(folder));
    // The folder was empty before this export, so its first entry is the exported file, whose name
    // the test cannot know beforehand.
    const fs::path exported = fs::directory_iterator(folder)->path();
    EXPECT_EQ(exported.extension(), ".dat");
    struct stat st {};
    ASSERT_EQ(::stat(exported.c_str(), &st), 0);
    // Read and write for the owner and nothing for others, as the file holds the passwords that
    // the message has to mention.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // rfind with position 0 can match only at the start, so this checks what the message begins
    // with.
    EXPECT_EQ(m_messages.Last().rfind("Export Parameters success! " + exported.string(), 0), 0u)
        << m_messages.Last();
    EXPECT_NE(m_messages.Last().find("passwords"), std::string::npos);

    // Import is refused while a channel connects, before anything is asked.
    int area = -1;
    // Added after the export, so the file does not contain it. Whether it is still there tells
    // later if an import replaced the data.
    ASSERT_EQ(m_store->AddArea(0, L"Added later", &area), 0);
    page.chooseImportFile = [exported] { return QString::fromStdString(exported.string()); };
    g_DeviceTable[0].channels[0].state = 1;
    const int runs = m_dialogs.runs;
    page.OnImport();
    EXPECT_EQ(m_messages.Last(), "Other channel is in use, please stop all channels connected!");
    // An unchanged count of dialogs shows that the password was not asked for.
    EXPECT_EQ(m_dialogs.runs, runs);
    // Back to closed, or the imports below would be refused for the same reason.
    g_DeviceTable[0].channels[0].state = 0;
    // A file that is no configuration: the live view opens nothing (and drops what it waited to try of
    // rows that may have gone).
    const std::string bogus = m_dir + "/not-a-configuration.dat";
    std::ofstream(bogus) << "no database";
    page.chooseImportFile = [bogus] { return QString::fromStdString(bogus); };
    Login("s3cret-pass");
    m_messages.answers = {true};  // "... continue?"
    page.OnImport();
    EXPECT_EQ(m_messages.Last(), "Import Parameters failed!");
    EXPECT_EQ(m_liveView.startedOver, 0);
    EXPECT_EQ(m_liveView.forgotten, 1);
    // The area is still there, so the failed import left the current data in place.
    EXPECT_NE(FindArea(area), nullptr);
    // The exported configuration: the live view opens the channels, all closed for the import, as a start
    // would.
    page.chooseImportFile = [exported] { return QString::fromStdString(exported.string()); };
    Login("s3cret-pass");
    // The earlier import used up its login and its answer, so both are queued again.
    m_messages.answers = {true};
    page.OnImport();
    EXPECT_EQ(m_messages.Last(), "Import Parameters success!");
    EXPECT_EQ(FindArea(area), nullptr) << "the export had no such area";
    EXPECT_EQ(m_liveView.startedOver, 1);
}

TEST_F(OtherPageTest, StartAndStopHarbeck) {
    const std::string run = m_dir + "/run";
    fs::create_directories(run);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    // The page starts the server from the application folder, so the program is copied there and
    // removed at the end.
    fs::copy_file(SUITE_APP_DIR "/Harbeck", AppFile("Harbeck"), fs::copy_options::overwrite_existing);
    std::ofstream(AppFile("Config.ini")) << "[REWINDO]\nLISTEN=127.0.0.1\n";
    COtherSettingsDlg page(Ctx());
    Open(page);
    // Polls because the server is a process of its own that starts and stops in its own time. It
    // gives up after 200 tries of 50 ms, about 10 seconds.
    auto waitFor = [](bool running) {
        for (int i = 0; i < 200; ++i) {
            if (FindCommandReceiver("Harbeck") == running) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    // A receiver that was already there would make the wait after OnStartServer pass without a
    // start.
    ASSERT_FALSE(FindCommandReceiver("Harbeck"));
    page.OnStartServer();
    EXPECT_TRUE(waitFor(true));
    page.OnStartServer();  // already running: nothing
    page.OnStopServer();
    EXPECT_TRUE(waitFor(false));
    // If the stop did not work, the server is closed here so that it does not outlive the test.
    if (FindCommandReceiver("Harbeck")) SendRecorderServerCommand("CLOSE", 0);
    fs::remove(AppFile("Harbeck"));
    fs::remove(AppFile("Config.ini"));
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(m_messages.shown.empty()) << m_messages.Last();
}

}  // namespace
