// The shell's plain models: program options, monitors, clock and daily jobs, page switching, start-up and
// exit order, the queued notify window, the crash message.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "client/shell/app_sequence.h"
#include "client/shell/current_user.h"
#include "client/shell/fatal_handler.h"
#include "client/shell/main_pages.h"
#include "client/shell/monitor_plan.h"
#include "client/shell/nav_clock.h"
#include "client/shell/queued_notify.h"
#include "client/shell/recorder_option.h"
#include "client/shell/ui_text.h"
#include "db/tests/db_fixture.h"
#include "platform/app_folder.h"
#include "platform/clock.h"
#include "platform/profile.h"

namespace {

// Local time of a date, for clock tests (the tests run in the machine's zone).
time_t At(int y, int mo, int d, int h, int mi, int s) {
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return mktime(&t);
}

class TempFolder : public ::testing::Test {
  protected:
    void SetUp() override { m_dir = MakeTempDir(); }
    void TearDown() override { RemoveTree(m_dir); }
    std::string m_dir;
};

using RecorderOptionTest = TempFolder;

TEST_F(RecorderOptionTest, ReadTable) {
    const struct {
        const char* name;
        const char* file;  // nullptr: no file
        int autostart, port;
        bool valid;
    } table[] = {
        {"no file", nullptr, 0, 9000, false},
        {"no key", "[CONFIG]\r\nstrHelpFile=help.html\r\n", 0, 9000, false},
        {"autostart, port 9100", "[CONFIG]\r\nRPB=010000008C230000B0\r\n", 1, 9100, true},
        {"port 0 reads 9000", "[CONFIG]\r\nRPB=000000000000000000\r\n", 0, 9000, true},
        {"bad checksum", "[CONFIG]\r\nRPB=010000008C230000B1\r\n", 0, 9000, false},
        {"short", "[CONFIG]\r\nRPB=0100\r\n", 0, 9000, false},
        {"not hex", "[CONFIG]\r\nRPB=zz0000008C23000030\r\n", 0, 9000, false},
    };
    std::string path = m_dir + "/Config.ini";
    for (const auto& row : table) {
        std::filesystem::remove(path);
        if (row.file) std::ofstream(path, std::ios::binary) << row.file;
        RECORDER_SERVER_OPTION option;
        EXPECT_EQ(ReadRecorderServerOption(path, &option), row.valid) << row.name;
        EXPECT_EQ(option.autostart, row.autostart) << row.name;
        EXPECT_EQ(option.port, row.port) << row.name;
    }
    // Written and read back through the one pair; other keys stay.
    std::ofstream(path, std::ios::binary) << "[DATABASE]\r\nPassword=x\r\n";
    ASSERT_TRUE(WriteRecorderServerOption(path, {1, 9100}));
    EXPECT_EQ(GetProfileText(path, "CONFIG", "RPB", ""), "010000008C230000B0");
    EXPECT_EQ(GetProfileText(path, "DATABASE", "Password", ""), "x");
}

TEST_F(RecorderOptionTest, HelpFileStaysInTheFolder) {
    std::filesystem::create_directories(m_dir + "/app/doc");
    std::filesystem::create_directories(m_dir + "/outside");
    std::ofstream(m_dir + "/app/doc/help.html") << "help";
    std::ofstream(m_dir + "/outside/secret.html") << "x";
    std::filesystem::create_symlink(m_dir + "/outside/secret.html", m_dir + "/app/link.html");
    std::string config = m_dir + "/app/Config.ini";
    const struct {
        const char* name;
        bool ok;
    } table[] = {
        {"doc/help.html", true},  {"", false},          {"missing.html", false},
        {"../outside/secret.html", false}, {"doc/../../outside/secret.html", false},
        {"link.html", false},     {"doc", false},
    };
    for (const auto& row : table) {
        WriteProfileText(config, "CONFIG", "strHelpFile", std::string(row.name));
        std::string resolved = ResolveHelpFile(config, m_dir + "/app");
        EXPECT_EQ(!resolved.empty(), row.ok) << row.name << " -> " << resolved;
    }
    WriteProfileText(config, "CONFIG", "strHelpFile", m_dir + "/outside/secret.html");
    EXPECT_EQ(ResolveHelpFile(config, m_dir + "/app"), "") << "absolute path";
}

TEST(MonitorPlanTest, SecondariesAreTheOtherScreens) {
    std::vector<MonitorRect> screens = {{1280, 0, 1024, 768}, {0, 0, 1280, 1024}, {2304, 0, 800, 600},
                                        {0, 1024, 640, 480}, {9, 9, 9, 9}};
    auto secondary = SecondaryMonitors(screens, 1);
    ASSERT_EQ(secondary.size(), 3u);
    EXPECT_EQ(secondary[0], screens[0]);
    EXPECT_EQ(secondary[1], screens[2]);
    EXPECT_EQ(secondary[2], screens[3]);
    EXPECT_TRUE(SecondaryMonitors({{0, 0, 1280, 1024}}, 0).empty());
}

TEST(MonitorPlanTest, MoveTable) {
    // SCREEN 21: monitor 1 shows slot 1 (playback), monitor 2 slot 2 (e-map).
    const std::array<int, 3> screen21 = {1, 2, 0};
    PageMonitorTable table{};
    MonitorMove m = PlanMonitorMove(1, table, screen21, 2);
    EXPECT_TRUE(m.onMonitor);
    EXPECT_EQ(m.moveSlot, 1);
    EXPECT_EQ(m.monitor, 1);
    ApplyMonitorMove(m, table);
    m = PlanMonitorMove(2, table, screen21, 2);
    EXPECT_EQ(m.monitor, 2);
    ApplyMonitorMove(m, table);
    EXPECT_EQ(table, (PageMonitorTable{0, 1, 2, 0}));
    // Choosing the playback tab again: already there, nothing moves.
    m = PlanMonitorMove(1, table, screen21, 2);
    EXPECT_TRUE(m.onMonitor);
    EXPECT_EQ(m.moveSlot, 0);
    EXPECT_TRUE(m.redock.empty());
    // Logs have no monitor: not moved.
    EXPECT_FALSE(PlanMonitorMove(3, table, screen21, 2).onMonitor);
    // Monitor 2 vanished: the e-map comes back whichever tab is chosen.
    m = PlanMonitorMove(1, table, screen21, 1);
    EXPECT_EQ(m.redock, std::vector<int>{2});
    EXPECT_TRUE(m.onMonitor);
    ApplyMonitorMove(m, table);
    EXPECT_EQ(table, (PageMonitorTable{0, 1, 0, 0}));
    // The assignment changed to 3 (logs on monitor 1): playback comes back, logs go there.
    m = PlanMonitorMove(3, table, {3, 0, 0}, 1);
    EXPECT_EQ(m.redock, std::vector<int>{1});
    EXPECT_EQ(m.moveSlot, 3);
    EXPECT_EQ(m.monitor, 1);
    // A missing page object does not move; a bad slot changes nothing.
    EXPECT_FALSE(PlanMonitorMove(1, PageMonitorTable{}, screen21, 2, false).onMonitor);
    EXPECT_FALSE(PlanMonitorMove(4, PageMonitorTable{}, {4, 4, 4}, 3).onMonitor);
    // No secondary monitor at all.
    EXPECT_FALSE(PlanMonitorMove(1, PageMonitorTable{}, screen21, 0).onMonitor);
}

TEST(ClockTest, FaceAndRedraw) {
    ClockFace face = ClockFaceAt(At(2031, 7, 4, 13, 0, 0));
    EXPECT_EQ(face, (ClockFace{2, 0, 3, 1, 10, 0, 7, 10, 0, 4, 1, 3, 11, 0, 0, 11, 0, 0}));
    EXPECT_EQ(InitialClockFace(), (ClockFace{2, 0, 0, 0, 10, 0, 1, 10, 0, 1, 0, 0, 11, 0, 0, 11, 0, 0}));
    CClockDisplay clock;
    clock.Update(At(2031, 7, 4, 12, 59, 59));
    EXPECT_EQ(clock.Update(At(2031, 7, 4, 13, 0, 0)), (std::vector<int>{11, 13, 14, 16, 17}));
    EXPECT_EQ(clock.Update(At(2031, 7, 4, 13, 0, 1)), std::vector<int>{17});
    // A clock step from 12:05 to 13:05 redraws the hour at once, not only in minute 0.
    clock.Update(At(2031, 7, 4, 12, 5, 0));
    auto changed = clock.Update(At(2031, 7, 4, 13, 5, 0));
    EXPECT_EQ(changed, (std::vector<int>{11}));
    EXPECT_EQ(clock.Face()[10] * 10 + clock.Face()[11], 13);
    // A step to another day redraws the date.
    changed = clock.Update(At(2032, 1, 9, 13, 5, 0));
    EXPECT_EQ(changed, (std::vector<int>{3, 6, 9}));
}

TEST(ClockTest, DailyJobOncePerDayAlsoWhenItsSecondIsSkipped) {
    CDailyJob job;
    int runs = 0;
    auto tick = [&](time_t t) { runs += job.Tick(t, 600); };
    tick(At(2031, 7, 4, 0, 9, 58));
    tick(At(2031, 7, 4, 0, 9, 59));
    EXPECT_EQ(runs, 0);
    tick(At(2031, 7, 4, 0, 10, 2));  // the tick of 00:10:00 came late
    EXPECT_EQ(runs, 1);
    for (int s = 3; s < 60; ++s) tick(At(2031, 7, 4, 0, 10, s));
    tick(At(2031, 7, 4, 23, 59, 59));
    EXPECT_EQ(runs, 1) << "once a day";
    tick(At(2031, 7, 5, 0, 0, 0));
    tick(At(2031, 7, 5, 0, 10, 0));
    EXPECT_EQ(runs, 2) << "again the next day, on its second";
    // Started after the second: the job waits for the next day.
    CDailyJob late;
    EXPECT_FALSE(late.Tick(At(2031, 7, 4, 15, 0, 0), 600));
    EXPECT_FALSE(late.Tick(At(2031, 7, 4, 15, 0, 1), 600));
    EXPECT_TRUE(late.Tick(At(2031, 7, 5, 0, 10, 1), 600));
}

TEST(ClockTest, DailyJobSetLaterTheSameDayRunsThatDay) {
    // The client runs since 15:00, after the stored sync time (00:10); the user then sets times of the day
    // and saves. Each row: the second set, the tick, whether the job runs at it.
    struct Step {
        int second;
        int h, m, s;
        bool runs;
    };
    const Step steps[] = {
        {600, 15, 0, 0, false},     // started after the stored time: not today
        {600, 15, 0, 1, false},
        {54120, 15, 0, 5, false},   // set to 15:02
        {54120, 15, 1, 59, false},
        {54120, 15, 2, 0, true},    // runs on its second
        {54120, 15, 2, 1, false},   // once
        {50400, 15, 3, 0, false},   // set to 14:00, already past: not today
        {54600, 15, 9, 58, false},  // set to 15:10 after the run at 15:02
        {54600, 15, 10, 3, true},   // runs also when its tick came late
        {54600, 23, 59, 59, false},
        {54600, 0, 0, 0, false},    // the next day
        {54600, 15, 10, 0, true},
    };
    CDailyJob job;
    int day = 4;
    for (const Step& step : steps) {
        if (step.h == 0 && step.m == 0 && step.s == 0) ++day;
        EXPECT_EQ(job.Tick(At(2031, 7, day, step.h, step.m, step.s), step.second), step.runs)
            << "set " << step.second << ", tick " << step.h << ":" << step.m << ":" << step.s;
    }
    // The first tick of a client that starts on the very second runs the job.
    CDailyJob onTime;
    EXPECT_TRUE(onTime.Tick(At(2031, 7, 4, 0, 10, 0), 600));
}

TEST(ClockTest, TimeBlockIsZeroAfterTheText) {
    auto block = MakeTimeBlock(At(2031, 7, 4, 1, 2, 3));
    std::string text(reinterpret_cast<const char*>(block.data()));
    EXPECT_EQ(text, "2031.07.04.01.02.03");
    for (size_t i = text.size(); i < block.size(); ++i) EXPECT_EQ(block[i], 0) << i;
    EXPECT_EQ(SecondOfDay(At(2031, 7, 4, 1, 0, 0)), 3600);
}

// A page that records the calls the main window makes.
class CFakePage : public IMainPage {
  public:
    CFakePage(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void SetShown(bool shown) override {
        this->shown = shown;
        Call(shown ? "show" : "hide");
    }
    void FillDeviceTree() override { Call("FillDeviceTree"); }
    void LeaveFullScreen() override { Call("LeaveFullScreen"); }
    void Activate() override { Call("Activate"); }
    void StopAllPlayback() override { Call("StopAllPlayback"); }
    void StartRefreshTimer() override { Call("StartTimer"); }
    void StopRefreshTimer() override { Call("StopTimer"); }
    void ReloadMaps() override { Call("ReloadMaps"); }
    void ClosePopupVideo() override { Call("ClosePopupVideo"); }
    void ApplyUserRights() override { Call("ApplyUserRights"); }
    void ReleaseParamDevice() override { Call("ReleaseParamDevice"); }
    void StopLanSearch() override { Call("StopLanSearch"); }
    void ResetQuery() override { Call("ResetQuery"); }
    bool shown = false;

  private:
    void Call(const char* what) { m_log.push_back(m_name + "." + what); }
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST(PageSwitchTest, SideEffects) {
    std::vector<std::string> log;
    CFakePage live(log, "live"), playback(log, "pb"), emap(log, "emap"), settings(log, "set"), logs(log, "log");
    std::array<IMainPage*, kPageCount> pages = {&live, &playback, &emap, &settings, &logs};
    PageMonitorTable table{};
    std::vector<int> asked;
    CPageSwitcher switcher(pages, table, [&](int slot) {
        asked.push_back(slot);
        return slot == 2 && table[2] != 0;
    });
    // Every page in the main window first brings a full-screen split window home.
    switcher.ShowPage(1);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "live.LeaveFullScreen", "pb.LeaveFullScreen", "emap.LeaveFullScreen",
                       "set.LeaveFullScreen", "log.LeaveFullScreen", "set.ReleaseParamDevice",
                       "set.StopLanSearch", "pb.Activate", "pb.StartTimer", "pb.show", "live.hide",
                       "emap.hide", "set.hide", "log.ResetQuery", "log.hide", "emap.ClosePopupVideo"}));
    log.clear();
    switcher.ShowPage(3);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "live.LeaveFullScreen", "pb.LeaveFullScreen", "emap.LeaveFullScreen",
                       "set.LeaveFullScreen", "log.LeaveFullScreen", "pb.StopTimer", "pb.StopAllPlayback",
                       "pb.hide", "live.hide", "emap.hide", "set.show", "log.ResetQuery", "log.hide",
                       "emap.ClosePopupVideo", "set.ApplyUserRights"}));
    log.clear();
    switcher.ShowPage(2);
    EXPECT_EQ(log.back(), "emap.ReloadMaps");
    EXPECT_EQ(log[log.size() - 2], "emap.FillDeviceTree");
    log.clear();
    switcher.ShowPage(0);
    EXPECT_EQ(log.back(), "live.FillDeviceTree");
    EXPECT_TRUE(live.shown);
    EXPECT_EQ(asked, (std::vector<int>{1, 2}));
    // The e-map lives on a monitor: choosing it keeps the main window's page and shows nothing.
    table[2] = 1;
    log.clear();
    switcher.ShowPage(2);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(live.shown);
    // A switch leaves a page on a monitor alone, its video pop-up too.
    switcher.ShowPage(4);
    for (const auto& entry : log) EXPECT_NE(entry.rfind("emap.", 0), 0u) << entry;
    EXPECT_EQ(asked.back(), 3) << "the log page asks for its monitor as slot 3";
    log.clear();
    switcher.ShowPage(5);
    switcher.ShowPage(-1);
    EXPECT_TRUE(log.empty());
    // A page hidden otherwise (back from its monitor) is stopped as a switch stops it: playback stops,
    // the e-map's video pop-up closes.
    switcher.StopPage(kPagePlayback);
    EXPECT_EQ(log, (std::vector<std::string>{"pb.LeaveFullScreen", "pb.StopTimer", "pb.StopAllPlayback"}));
    log.clear();
    switcher.StopPage(kPageEMap);
    EXPECT_EQ(log, (std::vector<std::string>{"emap.LeaveFullScreen", "emap.ClosePopupVideo"}));
    log.clear();
    switcher.StopPage(kPageLiveView);
    switcher.StopPage(kPageCount);
    EXPECT_EQ(log, std::vector<std::string>{"live.LeaveFullScreen"});
    log.clear();
    // A page shown otherwise (placed on its monitor) is started as a switch starts the page it shows.
    const std::vector<std::pair<int, std::vector<std::string>>> started = {
        {kPageLiveView, {"live.FillDeviceTree"}},
        {kPagePlayback, {"pb.Activate", "pb.StartTimer"}},
        {kPageEMap, {"emap.FillDeviceTree", "emap.ReloadMaps"}},
        {kPageSettings, {"set.ApplyUserRights"}},
        {kPageLogs, {}},
        {kPageCount, {}},
    };
    for (const auto& [page, calls] : started) {
        switcher.StartPage(page);
        EXPECT_EQ(log, calls) << page;
        log.clear();
    }
}

// Start-up and exit steps, recorded.
class CFakeSteps : public IAppSteps {
  public:
    void ReadSkinColors() override { Add("colors"); }
    LockResult AcquireInstanceLock() override {
        Add("lock");
        return lock;
    }
    void ReleaseInstanceLock() override { Add("unlock"); }
    void ShowRefusal(const std::string& text) override { Add("refusal:" + text); }
    void ShowLastCrash() override { Add("last crash"); }
    void ShowSplash(const std::string& status) override { Add("splash:" + status); }
    void WaitSplash() override { Add("wait"); }
    void CloseSplash() override { Add("close splash"); }
    void InitSdk() override { Add("sdk"); }
    void CleanupSdk() override { Add("sdk cleanup"); }
    void LoadSkinBitmaps() override { Add("skin"); }
    void FreeSkinBitmaps() override { Add("skin free"); }
    void CreateTexts() override { Add("texts"); }
    void DeleteTexts() override { Add("texts delete"); }
    void CreateEngine() override { Add("engine"); }
    bool DeleteEngine() override {
        Add("engine delete");
        return engineDeleted;
    }
    void EndProcessNow(int status) override { Add("end now:" + std::to_string(status)); }
    void CreateMainDialog() override { Add("main"); }
    void RunMainDialog() override {
        Add("run");
        userDuringRun = g_CurrentUser.Level();
    }
    void DestroyMainDialog() override { Add("main destroy"); }
    void Add(const std::string& step) { steps.push_back(step); }
    LockResult lock = LockResult::Acquired;
    bool engineDeleted = true;
    std::vector<std::string> steps;
    int userDuringRun = 99;
};

TEST(AppSequenceTest, StartAndExitOrder) {
    std::string saved = g_AppFolder;
    g_AppFolder = "/nonexistent-folder";
    CFakeSteps steps;
    g_CurrentUser.Set("someone", 0);
    CAppSequence app(steps);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(steps.userDuringRun, -1);
    app.ExitInstance();
    // The last crash's report waits for the main window: it comes after the engine and the main window
    // are built, and before the main window runs (whose live view connects).
    EXPECT_EQ(steps.steps, (std::vector<std::string>{"colors",        "lock",
                                                     "splash:Loading, please wait...",
                                                     "sdk",           "skin",
                                                     "texts",         "engine",
                                                     "main",          "last crash",
                                                     "wait",          "close splash",
                                                     "run",           "main destroy",
                                                     "splash:Exiting, please wait...",
                                                     "engine delete", "texts delete",
                                                     "sdk cleanup",   "skin free",
                                                     "close splash",  "unlock"}));
    g_AppFolder = saved;
}

// Background work still inside a camera call past its bound: nothing it may use is freed, and the process
// ends with a status that says the exit did not finish.
TEST(AppSequenceTest, ExitThatGivesUpOnBackgroundWorkEndsWithAFailure) {
    std::string saved = g_AppFolder;
    g_AppFolder = "/nonexistent-folder";
    CFakeSteps steps;
    steps.engineDeleted = false;
    CAppSequence app(steps);
    app.InitInstance();
    steps.steps.clear();
    const int status = app.ExitInstance();
    EXPECT_NE(status, 0);
    EXPECT_EQ(steps.steps, (std::vector<std::string>{"splash:Exiting, please wait...", "engine delete",
                                                     "end now:" + std::to_string(status)}));
    g_AppFolder = saved;
}

TEST(AppSequenceTest, RefusalsFreeNothing) {
    std::string saved = g_AppFolder;
    std::string dir = MakeTempDir();
    g_AppFolder = dir;
    std::ofstream(dir + "/langchn.dat") << "[String]\nSystem is running!=系统正在运行！\n";
    for (auto lock : {IAppSteps::LockResult::Running, IAppSteps::LockResult::Failed}) {
        CFakeSteps steps;
        steps.lock = lock;
        CAppSequence app(steps);
        app.InitInstance();
        app.ExitInstance();
        std::string refusal = lock == IAppSteps::LockResult::Running ? "refusal:系统正在运行！"
                                                                     : "refusal:Initialize failed! ";
        EXPECT_EQ(steps.steps, (std::vector<std::string>{"colors", "lock", refusal, "splash:Exiting, please wait...",
                                                         "close splash"}));
    }
    g_AppFolder = saved;
    RemoveTree(dir);
}

TEST(QueuedNotifyTest, QueuesAndDropsForAPageThatIsGone) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    CQueuedNotify notify;
    std::vector<int> got;
    auto* page = new QObject;
    notify.SetTarget(page, [&](int m, intptr_t w, intptr_t l) { got.push_back(m * 100 + int(w) * 10 + int(l)); });
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) notify.PostMessage(0xFB9, i, 1);
    });
    worker.join();
    EXPECT_TRUE(got.empty()) << "nothing is delivered on the posting thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(got, (std::vector<int>{0xFB9 * 100 + 1, 0xFB9 * 100 + 11, 0xFB9 * 100 + 21}));
    notify.PostMessage(0xFBA, 0, 0);
    delete page;
    QCoreApplication::processEvents();
    EXPECT_EQ(got.size(), 3u) << "dropped for a page that is gone";
}

// A crash writes its message to the report file (as well as to stderr); the next start reads it once.
TEST(FatalMessageTest, CrashLeavesAReportThatTheNextStartTakesOnce) {
    const std::string dir = MakeTempDir();
    const std::string report = dir + "/vistrel-crash.txt";
    EXPECT_EXIT(
        {
            InstallFatalHandlers(report);
            raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "代码：0x0000000B");
    const std::time_t before = std::time(nullptr);
    std::time_t when = 0;
    const std::string text = TakeCrashReport(report, &when);
    EXPECT_NE(text.find("程序遇到未知异常"), std::string::npos) << text;
    // The log row names the crash by when it came and its code.
    EXPECT_LE(when, before);
    EXPECT_GT(when, before - 60);
    std::tm local{};
    localtime_r(&when, &local);
    char time[32];
    std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &local);
    EXPECT_EQ(CrashLogAbout(text, when), std::string(time) + " 代码：0x0000000B");
    EXPECT_NE(text.find("代码：0x0000000B"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(report)) << "shown once, then removed";
    EXPECT_EQ(TakeCrashReport(report), "");
    EXPECT_EQ(TakeCrashReport(""), "");
    RemoveTree(dir);
}

// The address is the fault's own when the kernel reports a fault.
TEST(FatalMessageTest, FaultAddressOfARealFault) {
    EXPECT_EXIT(
        {
            InstallFatalHandlers("");
            *reinterpret_cast<volatile int*>(uintptr_t{0x10}) = 1;
        },
        ::testing::KilledBySignal(SIGSEGV), "地址：0x00000010");
}

TEST(FatalMessageTest, FixedText) {
    char text[512];
    FormatFatalMessage(text, sizeof text, 11, 0, 0xDEADBEEF, 0);
    EXPECT_STREQ(text,
                 "程序遇到未知异常，具体信息如下： \n代码：0x0000000B  \n标志：0x00000000  \n地址：0xDEADBEEF "
                 "\n参数：0\n");
}

}  // namespace
