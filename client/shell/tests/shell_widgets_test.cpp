// The shell's windows on the offscreen screen (1280 x 1024), with the real skin, a copy of the shipped
// database and scripted message boxes and logins. Screenshots go to <tests>/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "client/engine/channel_manager.h"
#include "client/shell/client_font.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_edit.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "client/shell/current_user.h"
#include "client/shell/login_dlg.h"
#include "client/shell/main_dlg.h"
#include "client/shell/splash_wnd.h"
#include "client/shell/tests/recording_page.h"
#include "client/shell/tests/shell_fakes.h"
#include "client/shell/tests/shell_window_fixture.h"
#include "client/shell/translate_window.h"
#include "client/shell/ui_text.h"
#include "client/shell/user_manage_dlg.h"
#include "db/tests/db_fixture.h"
#include "platform/app_folder.h"
#include "platform/background_work.h"
#include "platform/clock.h"
#include "platform/command_channel.h"
#include "server/host/host_control.h"

namespace fs = std::filesystem;

namespace {

TEST_F(ShellWindowTest, TranslateWindowLeavesEditsAndGrandchildren) {
    Chinese();
    QWidget window;
    window.setWindowTitle("Login");
    auto* label = new QLabel("Password:", &window);
    auto* button = new CSkinButton("Cancel", &window);
    auto* edit = new CSkinEdit(&window);
    edit->setText("Password:");
    auto* inner = new QWidget(&window);
    auto* grandchild = new QLabel("Password:", inner);
    auto* unknown = new QLabel("Not in the file", &window);
    TranslateWindow(&window);
    EXPECT_EQ(window.windowTitle(), "登录");
    EXPECT_EQ(label->text(), "密码：");
    EXPECT_EQ(button->text(), "取消");
    EXPECT_EQ(edit->text(), "Password:");
    EXPECT_EQ(grandchild->text(), "Password:");
    EXPECT_EQ(unknown->text(), "Not in the file");
}

TEST_F(ShellWindowTest, Splash) {
    Chinese();
    CWzdSplash splash;
    splash.Create(QString::fromStdString(TranslateText("Loading, please wait...")));
    ASSERT_TRUE(splash.PictureLoaded());
    EXPECT_EQ(splash.size(), QSize(482, 302));
    EXPECT_EQ(splash.pos(), QPoint((1280 - 480) / 2, (1024 - 300) / 2));
    SaveScreenshot(&splash, "splash_zh");
    fs::remove(m_dir + "/splash.bmp");
    CWzdSplash blank;
    blank.Create("x");
    EXPECT_FALSE(blank.PictureLoaded());
    EXPECT_EQ(blank.size(), QSize(402, 302));
}

TEST_F(ShellWindowTest, MainWindowInEnglishAndChinese) {
    for (bool zh : {false, true}) {
        zh ? Chinese() : English();
        CMainDlg* main = MakeMain();
        ASSERT_TRUE(main->Init());
        main->show();
        EXPECT_EQ(main->geometry(), QRect(0, 0, 1280, 1024));
        ASSERT_NE(main->NavBar(), nullptr);
        EXPECT_EQ(main->NavBar()->geometry(), QRect(2, 25, 1276, 62));
        EXPECT_EQ(main->Page(kPageLiveView)->geometry(), QRect(2, 87, 1276, 935));
        EXPECT_TRUE(main->Page(kPageLiveView)->isVisible());
        EXPECT_FALSE(main->Page(kPagePlayback)->isVisible());
        EXPECT_EQ(main->TrayButton()->geometry(), QRect(1210, 2, 30, 18));
        EXPECT_EQ(main->HelpButton()->geometry(), QRect(1180, 2, 30, 18));
        EXPECT_EQ(main->TitleStrip()->text(), QString::fromStdString(TranslateText("Vistrel Client")) + "-" + g_AppVersion);
        EXPECT_EQ(main->NavBar()->UserText(), zh ? "用户: 无" : "Users: none");
        EXPECT_FALSE(main->HelpPath().empty());
        main->NavBar()->Tick(1910181906);  // a fixed moment for the picture
        EXPECT_EQ(m_login.runs, 0) << "automatic login is on in the shipped database";
        EXPECT_EQ(LogRows(zh ? "进入系统" : "Enter Systerm"), 1);
        SaveScreenshot(main, zh ? "main_zh" : "main_en");
        // No tray on the offscreen platform: the tray button minimises instead of hiding.
        EXPECT_FALSE(main->HasTrayIcon());
        main->TrayButton()->click();
        EXPECT_TRUE(main->windowState() & Qt::WindowMinimized);
        m_main.reset();
    }
}

TEST_F(ShellWindowTest, ScreenWidth1023Refused1024Accepted) {
    English();
    CMainDlg* narrow = MakeMain([] { return QRect(0, 0, 1023, 768); });
    EXPECT_FALSE(narrow->Init());
    EXPECT_EQ(m_messages.Last(), "Resolution not less than 1024*768");
    EXPECT_EQ(narrow->NavBar(), nullptr);
    EXPECT_EQ(m_login.runs, 0);
    m_messages.shown.clear();
    CMainDlg* wide = MakeMain([] { return QRect(0, 0, 1024, 600); });
    ASSERT_TRUE(wide->Init()) << m_messages.Last() << " logins " << m_login.runs << " auto " << g_SystemSettings.AUTOMATIC;
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_EQ(wide->NavBar()->width(), 1020);
}

TEST_F(ShellWindowTest, LoginRefusedAtStartEndsTheWindow) {
    English();
    g_SystemSettings.AUTOMATIC = 0;
    CMainDlg* main = MakeMain();
    EXPECT_FALSE(main->Init());
    g_SystemSettings.AUTOMATIC = 1;
    EXPECT_EQ(m_login.runs, 1);
    EXPECT_EQ(main->NavBar(), nullptr);
    EXPECT_EQ(main->Page(kPageLiveView), nullptr);
}

TEST_F(ShellWindowTest, ExitRules) {
    English();
    // The host's command channel, as Harbeck listens on it, in a runtime folder of the test's own.
    fs::create_directories(m_dir + "/run");
    fs::permissions(m_dir + "/run", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (m_dir + "/run").c_str(), 1);
    std::vector<std::string> received;
    std::mutex lock;
    CCommandReceiver host;
    ASSERT_TRUE(host.Start("Harbeck", [&](const COPY_DATA& d) {
        std::lock_guard guard(lock);
        received.emplace_back(reinterpret_cast<const char*>(d.data.data()), d.data.size());
        return intptr_t{0};
    }));
    CMainDlg* main = MakeMain();
    ASSERT_TRUE(main->Init());
    // Escape and Enter do nothing.
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(main, &press);
    }
    EXPECT_TRUE(m_messages.shown.empty());
    // Not confirmed.
    m_messages.answers = {false};
    main->ExitSequence();
    EXPECT_EQ(m_login.runs, 0);
    // Confirmed, login cancelled: keeps running, nothing logged.
    m_messages.answers = {true};
    main->ExitSequence();
    EXPECT_EQ(m_login.runs, 1);
    EXPECT_FALSE(main->Ended());
    // A user (not an administrator) may not exit; he stays logged in.
    ScriptLogin("erin", kLevelUser);
    m_messages.answers = {true};
    main->ExitSequence();
    EXPECT_EQ(m_messages.Last(), "Permission is not enough, not working!");
    EXPECT_FALSE(main->Ended());
    EXPECT_EQ(g_CurrentUser.Name(), "erin");
    EXPECT_EQ(LogRows("Exit Systerm"), 0);
    // An administrator exits: one row with his name, the pages gone, "CLOSE" sent to the host.
    ScriptLogin("admin", kLevelAdmin);
    m_messages.answers = {true};
    // Through the bar's Exit button, which the exit deletes.
    main->NavBar()->Button(CNavBarDlg::kExitId)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(main->Ended());
    EXPECT_EQ(main->NavBar(), nullptr);
    EXPECT_EQ(main->Page(kPageSettings), nullptr);
    EXPECT_FALSE(main->HasTrayIcon());
    CDbRecordset rs(m_engine->GetDbConnection());
    rs.Open("select [USER] from LOGS where [CONTENT] = 'Exit Systerm'");
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetText("USER"), "admin");
    ASSERT_EQ(m_hostCommands, std::vector<std::string>{"CLOSE"});
    SendRecorderServerCommand(m_hostCommands[0].c_str(), 0);
    host.Stop();
    EXPECT_EQ(received, std::vector<std::string>{std::string("CLOSE", 6)});
}

// A camera's network settings still being written: the question names it, and Cancel keeps the client
// running for its answer; once it has come the question is the plain one again.
TEST_F(ShellWindowTest, AnExitWhileANetworkWriteIsOutNamesTheCameraAndLetsTheUserWait) {
    English();
    CMainDlg* main = MakeMain();
    ASSERT_TRUE(main->Init());
    ScriptLogin("admin", kLevelAdmin);
    m_networkWritesOut = {"10.0.5.1:80-C1 (Gate) -> 10.0.5.1:8080"};
    m_messages.answers = {false};
    main->ExitSequence();
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.Last(),
              "Are you sure you want to exit system?\n\nThe network settings of these cameras are still being "
              "written (Cancel waits for their answer; after an exit now the next start looks for them):\n"
              "10.0.5.1:80-C1 (Gate) -> 10.0.5.1:8080");
    EXPECT_EQ(m_login.runs, 0);
    EXPECT_FALSE(main->Ended());
    m_networkWritesOut.clear();
    m_messages.answers = {true};
    main->ExitSequence();
    EXPECT_EQ(m_messages.Last(), "Are you sure you want to exit system?");
    EXPECT_TRUE(main->Ended());
}

TEST_F(ShellWindowTest, TabsAskTheirRightsAndGuestsLoseThree) {
    English();
    CMainDlg* main = MakeMain();
    ASSERT_TRUE(main->Init());
    main->show();
    CNavBarDlg* bar = main->NavBar();
    // Nobody logged in, the login cancelled: the playback tab is refused and the live-view tab stays checked.
    bar->Button(1018)->click();
    EXPECT_EQ(m_login.runs, 1);
    EXPECT_TRUE(bar->Button(1017)->isChecked());
    EXPECT_FALSE(bar->Button(1018)->isChecked());
    EXPECT_EQ(bar->CurrentTab(), 0);
    // A guest logs in at the playback tab: shown on the bar, three tabs disabled, the tab refused.
    ScriptLogin("gina", kLevelGuest);
    bar->Button(1018)->click();
    EXPECT_EQ(bar->UserText(), "Users: gina");
    EXPECT_FALSE(bar->Button(1018)->isEnabled());
    EXPECT_FALSE(bar->Button(1019)->isEnabled());
    EXPECT_FALSE(bar->Button(1021)->isEnabled());
    EXPECT_TRUE(bar->Button(1020)->isEnabled());
    EXPECT_EQ(bar->CurrentTab(), 0);
    // Config is open to guests.
    bar->Button(1020)->click();
    EXPECT_EQ(bar->CurrentTab(), 3);
    EXPECT_TRUE(main->Page(kPageSettings)->isVisible());
    // Logout asks first, then shows page 0 and enables the tabs again.
    m_messages.answers = {true};
    bar->Button(1300)->click();
    EXPECT_EQ(m_messages.Last(), "Are you sure you want to log the user?");
    EXPECT_FALSE(g_CurrentUser.LoggedIn());
    EXPECT_EQ(bar->UserText(), "Users: none");
    EXPECT_TRUE(bar->Button(1018)->isEnabled());
    EXPECT_EQ(bar->CurrentTab(), 0);
    EXPECT_TRUE(main->Page(kPageLiveView)->isVisible());
    EXPECT_EQ(LogRows("Logout"), 1);
}

// Full screen, then the main window brought in front of the panes (Alt+Tab, the task bar): a click on
// the tab already shown is the way back to them. It still asks the tab's right, and switches nothing.
TEST_F(ShellWindowTest, AClickOnTheCurrentTabBringsItsPanesHome) {
    English();
    ScriptLogin("admin", kLevelAdmin);
    for (const int page : {kPageLiveView, kPagePlayback}) {
        SCOPED_TRACE(page);
        std::vector<std::string> calls;
        CMainDlg* main = MakeMain(nullptr, RecordingFactory(page, calls));
        ASSERT_TRUE(main->Init());
        main->show();
        CNavBarDlg* bar = main->NavBar();
        CSkinButton* tab = bar->Button(CNavBarDlg::kTabIds[page]);
        tab->click();
        ASSERT_EQ(bar->CurrentTab(), page);
        ASSERT_TRUE(main->Page(page)->isVisible());
        TakeAskedCalls(calls);
        const int logins = m_login.runs;
        tab->click();
        EXPECT_EQ(TakeAskedCalls(calls), std::vector<std::string>{"LeaveFullScreen"});
        EXPECT_TRUE(main->Page(page)->isVisible());
        EXPECT_TRUE(tab->isChecked());
        EXPECT_EQ(bar->CurrentTab(), page);
        EXPECT_EQ(m_login.runs, logins) << "the user logged in keeps the right";
        m_main.reset();
    }
}

TEST_F(ShellWindowTest, AChangeOfUserLeavesThePageWhereItIs) {
    English();
    CMainDlg* main = MakeMain();
    ASSERT_TRUE(main->Init());
    main->show();
    CNavBarDlg* bar = main->NavBar();
    // The login dialog's answers as the real one gives them: the user set, the change reported.
    auto login = [this](const std::string& name, int level, bool accepted) {
        m_login.script = [name, level, accepted](bool) {
            if (name.empty()) {
                g_CurrentUser.Clear();
            } else {
                g_CurrentUser.Set(name, level);
            }
            g_MainDlg->OnUserChanged();
            return accepted;
        };
    };
    login("admin", kLevelAdmin, true);
    bar->Button(1020)->click();
    ASSERT_EQ(bar->CurrentTab(), kPageSettings);
    auto onSettings = [&] {
        return main->Page(kPageSettings)->isVisible() && !main->Page(kPageLiveView)->isVisible() &&
               bar->CurrentTab() == kPageSettings;
    };
    // An exit refused to a user who logged in for it: he is shown on the bar, the page stays.
    login("erin", kLevelUser, true);
    m_messages.answers = {true};
    main->ExitSequence();
    EXPECT_EQ(bar->UserText(), "Users: erin");
    EXPECT_TRUE(onSettings());
    // A wrong password at the exit: logged out, the page stays.
    login("", kLevelNobody, false);
    m_messages.answers = {true};
    main->ExitSequence();
    EXPECT_EQ(bar->UserText(), "Users: none");
    EXPECT_TRUE(onSettings());
    // A login that a rights check asks for in the middle of a handler returns to it, page unchanged.
    login("gina", kLevelGuest, true);
    EXPECT_FALSE(main->CheckUserRight(kRightLiveView));
    EXPECT_EQ(g_CurrentUser.Name(), "gina");
    EXPECT_TRUE(onSettings());
    // The bar's login/logout button does show the live view.
    m_messages.answers = {true};
    bar->Button(1300)->click();
    EXPECT_TRUE(main->Page(kPageLiveView)->isVisible());
    EXPECT_EQ(bar->CurrentTab(), kPageLiveView);
}

TEST_F(ShellWindowTest, ClockDigitsFollowTheTicks) {
    English();
    CMainDlg* main = MakeMain();
    ASSERT_TRUE(main->Init());
    struct tm t {};
    t.tm_year = 2031 - 1900;
    t.tm_mon = 6;
    t.tm_mday = 4;
    t.tm_hour = 13;
    t.tm_min = 5;
    t.tm_isdst = -1;
    main->NavBar()->Tick(mktime(&t));
    const ClockFace& face = main->NavBar()->ShownClock();
    EXPECT_EQ(face[10] * 10 + face[11], 13);
    EXPECT_EQ(face[2] * 10 + face[3], 31);
    auto* hour = main->NavBar()->findChild<QLabel*>("1218");
    ASSERT_NE(hour, nullptr);
    EXPECT_EQ(hour->pixmap().toImage(), LoadSkinBitmap(141 + 1).convertToFormat(hour->pixmap().toImage().format()));
}

TEST_F(ShellWindowTest, LoginDialogAndUserPage) {
    Chinese();
    CFakeMessages messages;
    CLoginDlg login(nullptr, m_engine.get(), &messages, true);
    login.show();
    ASSERT_EQ(login.UserList()->count(), 1);
    EXPECT_EQ(login.UserList()->geometry(), QRect(110, 55, 100, 20));
    EXPECT_EQ(login.PasswordEdit()->geometry(), QRect(112, 90, 96, 18));
    EXPECT_EQ(login.PasswordEdit()->echoMode(), QLineEdit::Password);
    SaveScreenshot(&login, "login_zh");
    // The shipped password asks for a new one before the login goes on.
    login.UserList()->setCurrentIndex(0);
    login.PasswordEdit()->setText("admin");
    bool asked = false;
    login.newPasswordPrompt = [&](CLoginModel& model) {
        asked = true;
        return model.SetNewPassword("n3w-pass", "n3w-pass") == CLoginModel::Result::Accepted;
    };
    login.OkButton()->click();
    EXPECT_TRUE(asked);
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(g_CurrentUser.Name(), "admin");
    CLoginModel throwaway(m_engine.get(), &messages, true);
    CNewPasswordDlg newPassword(nullptr, throwaway);
    newPassword.show();
    SaveScreenshot(&newPassword, "new_password_zh");

    CUserManageDlg page(nullptr, m_engine.get(), &messages);
    page.resize(1276, 935);
    page.show();
    page.Refresh();
    ASSERT_EQ(page.UserList()->rowCount(), 1);
    EXPECT_EQ(page.UserList()->item(0, 2)->text(), "admin");
    EXPECT_EQ(page.UserList()->item(0, 0)->text(), "") << "no stored password in the list";
    EXPECT_EQ(page.UserList()->geometry(), QRect(10, 10, 250, 915));
    EXPECT_EQ(page.Button(1055)->geometry(), QRect(280, 250, 80, 25));
    EXPECT_FALSE(page.Button(1056)->isEnabled());
    page.Button(1055)->click();
    page.NameEdit()->setText("visitor");
    page.PasswordEdit()->setText("pw");
    page.ConfirmEdit()->setText("pw");
    page.LevelList()->setCurrentIndex(2);
    page.Button(1056)->click();
    ASSERT_EQ(page.UserList()->rowCount(), 2);
    EXPECT_EQ(page.UserList()->item(1, 3)->text(), "guest");
    page.UserList()->selectRow(1);
    EXPECT_EQ(page.NameEdit()->text(), "visitor");
    SaveScreenshot(&page, "user_page_zh");
    English();
    CUserManageDlg english(nullptr, m_engine.get(), &messages);
    english.resize(1276, 935);
    english.show();
    english.UserList()->selectRow(0);
    SaveScreenshot(&english, "user_page_en");
}

}  // namespace

namespace {

// A network library that only counts the configuration blocks it is given.
class CCountingNet : public INetApi {
  public:
    int Login(NetHandle*, const char*, const char*, const char*, uint16_t) override { return -1; }
    int Destroy(NetHandle) override { return 0; }
    int StartStream(NetHandle, const NET_STREAM_REQUEST&) override { return 0; }
    int StopStream(NetHandle) override { return 0; }
    int SetEventCallback(NetHandle, NetEventFn, intptr_t) override { return 0; }
    int SetStreamCallback(NetHandle, NetStreamFn, intptr_t) override { return 0; }
    int SetAlarmCallback(NetHandle, NetAlarmFn, intptr_t) override { return 0; }
    int SetConfig(NetHandle h, int command, const void* data, int length) override {
        if (onSet) onSet();
        std::lock_guard guard(lock);
        blocks.push_back({h, command, std::string(static_cast<const char*>(data), length)});
        return 0;
    }
    std::function<void()> onSet;  // runs first (a camera slow to answer blocks there)
    int GetConfig(NetHandle, int, void*, int) override { return 0; }
    int PtzMove(NetHandle, int, int) override { return 0; }
    int PtzPreset(NetHandle, int, int) override { return 0; }
    int PtzSwitch(NetHandle, int) override { return 0; }
    int PtzSetting(NetHandle, int, int) override { return 0; }
    int SendSerial(NetHandle, const void*, int) override { return 0; }
    int OpenTalk(NetHandle, int) override { return 0; }
    int CloseTalk(NetHandle) override { return 0; }
    int SendTalk(NetHandle, const void*, int, int64_t) override { return 0; }
    struct Block {
        NetHandle handle;
        int command;
        std::string bytes;
    };
    std::mutex lock;
    std::vector<Block> blocks;
};

// The clock is the bar's ticks, and the purge clock's counter follows them: time passes, the clock does
// not step (unless a tick is given its own counter).
struct CTickClock {
    explicit CTickClock(CChannelManager& engine) {
        engine.PurgeClock().SetElapsedSource([counter = counter] { return counter->load(); });
    }
    void Tick(CNavBarDlg& bar, time_t t, std::optional<int64_t> at = {}) {
        fake.SetNow(t);
        counter->store(at ? *at : static_cast<int64_t>(t));
        bar.Tick(t);
    }
    CFakeClock fake{Now()};
    std::shared_ptr<std::atomic<int64_t>> counter = std::make_shared<std::atomic<int64_t>>(Now());
};

TEST_F(ShellWindowTest, DailyTimeSyncReachesEachConnectedChannelOnce) {
    English();
    m_engine.reset();
    CCountingNet net;
    EngineDeps deps;
    deps.net = &net;
    deps.databasePath = m_dir + "/data.mdb";
    m_engine = std::make_unique<CChannelManager>(deps);
    // Three connected channels on two devices, one channel that is connecting.
    const struct {
        int device, channel, state;
        NetHandle handle;
    } channels[] = {{0, 0, kChannelConnected, 11}, {0, 1, kChannelConnected, 12}, {3, 0, kChannelConnected, 31},
                    {3, 1, kChannelConnecting, 32}};
    for (const auto& c : channels) {
        g_DeviceTable[c.device].channels[c.channel].mainConnection = c.handle;
        g_DeviceTable[c.device].channels[c.channel].state = c.state;
    }
    CNavBarDlg bar(nullptr, nullptr, nullptr, &m_messages, m_engine.get());
    CTickClock clock(*m_engine);
    auto at = [](int h, int m, int s) {
        struct tm t {};
        t.tm_year = 2031 - 1900;
        t.tm_mon = 6;
        t.tm_mday = 4;
        t.tm_hour = h;
        t.tm_min = m;
        t.tm_sec = s;
        t.tm_isdst = -1;
        return mktime(&t);
    };
    g_SystemSettings.CHECKTIME = 3600;
    g_SystemSettings.ENABLETIME = 0;
    clock.Tick(bar, at(0, 59, 59));
    clock.Tick(bar, at(1, 0, 0));
    bar.JoinTimeSync();
    EXPECT_TRUE(net.blocks.empty()) << "sync switched off";
    g_SystemSettings.ENABLETIME = 1;
    clock.Tick(bar, at(1, 0, 1));
    clock.Tick(bar, at(1, 0, 2));
    bar.JoinTimeSync();
    EXPECT_TRUE(net.blocks.empty()) << "the day's second has passed";
    // The next day's tick comes two seconds late: the sync still runs, once.
    clock.Tick(bar, at(0, 59, 59) + 86400);
    clock.Tick(bar, at(1, 0, 2) + 86400);
    clock.Tick(bar, at(1, 0, 3) + 86400);
    bar.JoinTimeSync();
    std::vector<NetHandle> handles;
    for (const auto& b : net.blocks) {
        handles.push_back(b.handle);
        EXPECT_EQ(b.command, 0x1017);
        ASSERT_EQ(b.bytes.size(), 32u);
        EXPECT_EQ(b.bytes.substr(0, 20), std::string("2031.07.05.01.00.02", 20));
        EXPECT_EQ(b.bytes.find_first_not_of('\0', 19), std::string::npos);
    }
    EXPECT_EQ(handles, (std::vector<NetHandle>{11, 12, 31}));
    for (const auto& c : channels) {
        g_DeviceTable[c.device].channels[c.channel].mainConnection = 0;
        g_DeviceTable[c.device].channels[c.channel].state = kChannelIdle;
    }
    g_SystemSettings.ENABLETIME = 0;
    g_SystemSettings.CHECKTIME = 0;
}

// A step of the client's clock sets the connected cameras' clocks again at once, and a camera that
// connects in the minutes after it too (at a start, none is connected yet); a camera asked once is not
// asked again, and nothing is sent while the clock does not step or with the sync switched off.
TEST_F(ShellWindowTest, AStepOfTheClockSetsTheCamerasAgain) {
    English();
    m_engine.reset();
    CCountingNet net;
    EngineDeps deps;
    deps.net = &net;
    deps.databasePath = m_dir + "/data.mdb";
    m_engine = std::make_unique<CChannelManager>(deps);
    const struct {
        int device, channel;
        NetHandle handle;
    } channels[] = {{0, 0, 11}, {3, 1, 32}, {5, 0, 51}};
    auto connect = [](int device, int channel, NetHandle handle) {
        g_DeviceTable[device].channels[channel].mainConnection = handle;
        g_DeviceTable[device].channels[channel].state = kChannelConnected;
    };
    connect(0, 0, 11);
    g_SystemSettings.CHECKTIME = 3600;
    g_SystemSettings.ENABLETIME = 1;
    CNavBarDlg bar(nullptr, nullptr, nullptr, &m_messages, m_engine.get());
    CTickClock clock(*m_engine);
    struct tm noon {};
    noon.tm_year = 2031 - 1900;
    noon.tm_mon = 6;
    noon.tm_mday = 4;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const time_t t0 = mktime(&noon);
    auto sent = [&] {
        bar.JoinTimeSync();
        std::lock_guard guard(net.lock);
        std::vector<NetHandle> handles;
        for (const auto& b : net.blocks) handles.push_back(b.handle);
        return handles;
    };
    int64_t second = 0;
    time_t off = 0;  // how far the clock was set
    auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i, ++second) clock.Tick(bar, t0 + second + off, t0 + second);
    };
    ticks(20);
    EXPECT_TRUE(sent().empty()) << "the clock did not step";

    off = -2 * 3600;  // set back two hours
    ticks(1);
    ASSERT_EQ(sent(), (std::vector<NetHandle>{11}));
    EXPECT_EQ(net.blocks[0].bytes.substr(0, 19), "2031.07.04.10.00.20");
    connect(3, 1, 32);  // connects a moment later
    ticks(10);
    EXPECT_EQ(sent(), (std::vector<NetHandle>{11, 32}));
    ticks(700);  // the step's passes end
    EXPECT_EQ(sent(), (std::vector<NetHandle>{11, 32}));
    connect(5, 0, 51);
    ticks(20);
    EXPECT_EQ(sent(), (std::vector<NetHandle>{11, 32}))
        << "one connecting long after waits for the day's sync";

    g_SystemSettings.ENABLETIME = 0;
    off = 0;  // put right
    ticks(20);
    EXPECT_EQ(sent(), (std::vector<NetHandle>{11, 32})) << "sync switched off";
    for (const auto& c : channels) {
        g_DeviceTable[c.device].channels[c.channel].mainConnection = 0;
        g_DeviceTable[c.device].channels[c.channel].state = kChannelIdle;
    }
    g_SystemSettings.CHECKTIME = 0;
}

// A camera that does not answer the time block: the next day's sync does not wait for the one still
// running, nor does the bar when it goes; the stuck sync stops after that camera.
TEST_F(ShellWindowTest, ATimeSyncStuckOnACameraIsNeverWaitedFor) {
    English();
    m_engine.reset();
    CCountingNet net;
    EngineDeps deps;
    deps.net = &net;
    deps.databasePath = m_dir + "/data.mdb";
    m_engine = std::make_unique<CChannelManager>(deps);
    for (int channel : {0, 1}) {
        g_DeviceTable[0].channels[channel].mainConnection = 11 + channel;
        g_DeviceTable[0].channels[channel].state = kChannelConnected;
    }
    std::promise<void> inSet, release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> sets{0};
    net.onSet = [&, gate] {
        if (sets++ == 0) {
            inSet.set_value();
            gate.wait();
        }
    };
    auto at = [](int day, int h, int m, int s) {
        struct tm t {};
        t.tm_year = 2031 - 1900;
        t.tm_mon = 6;
        t.tm_mday = day;
        t.tm_hour = h;
        t.tm_min = m;
        t.tm_sec = s;
        t.tm_isdst = -1;
        return mktime(&t);
    };
    g_SystemSettings.CHECKTIME = 3600;
    g_SystemSettings.ENABLETIME = 1;
    auto bar = std::make_unique<CNavBarDlg>(nullptr, nullptr, nullptr, &m_messages, m_engine.get());
    CTickClock clock(*m_engine);
    clock.Tick(*bar, at(4, 0, 59, 59));
    clock.Tick(*bar, at(4, 1, 0, 0));
    inSet.get_future().wait();  // the day's sync hangs in its first camera
    auto before = std::chrono::steady_clock::now();
    clock.Tick(*bar, at(5, 0, 59, 59));
    clock.Tick(*bar, at(5, 1, 0, 0));  // the next day's sync starts beside it
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
    EXPECT_FALSE(bar->TimeSyncStopped());  // the new one runs; the stuck one was told to stop
    before = std::chrono::steady_clock::now();
    bar.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
    release.set_value();
    ASSERT_TRUE(WaitForBackgroundWork(std::chrono::seconds(10)));
    // The stuck sync sent its one block and stopped; the next day's sent at most one to each channel.
    EXPECT_GE(net.blocks.size(), 1u);
    EXPECT_LE(net.blocks.size(), 3u);
    for (int channel : {0, 1}) {
        g_DeviceTable[0].channels[channel].mainConnection = 0;
        g_DeviceTable[0].channels[channel].state = kChannelIdle;
    }
    g_SystemSettings.ENABLETIME = 0;
    g_SystemSettings.CHECKTIME = 0;
}

}  // namespace
