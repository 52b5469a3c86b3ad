#include "client/client_app.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "client/audio/qt_audio.h"
#include "client/client_pages.h"
#include "client/end_request.h"
#include "client/engine/channel_manager.h"
#include "client/settings/param_network_follow.h"
#include "client/shell/controls/control_texts.h"
#include "client/shell/controls/message_box.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/current_user.h"
#include "client/shell/fatal_handler.h"
#include "client/shell/main_dlg.h"
#include "client/shell/queued_notify.h"
#include "client/shell/splash_wnd.h"
#include "client/shell/ui_text.h"
#include "client/shell/when_shown.h"
#include "platform/app_folder.h"
#include "platform/background_work.h"
#include "platform/disk_gate.h"
#include "platform/drive_claims.h"
#include "platform/drive_table.h"
#include "platform/drive_workers.h"
#include "platform/file_util.h"
#include "platform/text_convert.h"
#include "sdk/qvsdk/qvsdk.h"
#include "server/host/host_control.h"

bool g_AppStarted = false;

namespace {

// The longest a camera call, a time sync or a save that outlived its window may still take at exit: one
// request's time-out of the device protocol, a logout and a slow host-name lookup.
constexpr std::chrono::seconds kBackgroundWorkBound{15};
// How long the exit waits for recording disks to let go of their writers and calls.
constexpr std::chrono::seconds kDiskExitBound{5};
// How long the locks of the program folder and the drives may take to be let go at exit.
constexpr std::chrono::seconds kLockReleaseBound{2};

// What a second Ctrl+C leaves behind, on standard error.
constexpr const char* kEndedAtOnceText = "A second Ctrl+C ended Vistrel before its exit finished.";
constexpr const char* kRecordingsUnderWayText = "Recordings under way are finished at the next start.";
constexpr const char* kOpenRecordingsText =
    "Recordings open when the exit began (any left unfinished is finished at the next start):";
constexpr const char* kNoOpenRecordingText = "No recording was open when the exit began.";

std::string EndedAtOnceReport(const std::string& detail) {
    return "Vistrel: " + TranslateText(kEndedAtOnceText) + "\n" + detail + "\n";
}

QString LookupControlText(const QString& english) {
    return QString::fromStdString(TranslateText(english.toStdString()));
}

// A stored path as the user finds it on disk, for a message only: from the drive table alone, since a
// look at a disk that does not answer would hold the end it is said at.
std::string ShownPath(const std::string& stored) {
    const std::string folder =
        stored.size() >= 3 && stored[1] == ':' && stored[2] == '\\' ? g_DriveTable.Folder(stored[0]) : "";
    if (folder.empty()) return stored;
    std::string rest = stored.substr(3);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return folder + "/" + rest;
}

// The client whose Run() is under way, for the exit() hook.
CClientApp* g_RunningApp = nullptr;

// exit() called on the UI thread while the client runs (the window system's plugin does so when the
// display's connection breaks) destroys this thread's own objects before any static one: the moment to
// take the client down in order, while everything it and its threads use still exists.
struct CEndAtExit {
    ~CEndAtExit() {
        CClientApp* app = g_RunningApp;
        g_RunningApp = nullptr;
        if (app) app->EndAtProcessExit();
    }
};

}  // namespace

CClientApp::CClientApp() : pages(MakeClientPage) {}

CClientApp::~CClientApp() = default;

int CClientApp::Run() {
    CEndRequest::SetUnfinished(EndedAtOnceReport(TranslateText(kRecordingsUnderWayText)));
    m_endRequest = std::make_unique<CEndRequest>([this] { RequestEnd(); });
    m_endRetry = std::make_unique<QTimer>();
    m_endRetry->setSingleShot(true);
    m_endRetry->setInterval(50);
    QObject::connect(m_endRetry.get(), &QTimer::timeout, [this] { EndWhenUnwound(); });
    static thread_local CEndAtExit endAtExit;
    g_RunningApp = this;
    m_sequence.InitInstance();
    m_exiting = true;
    m_endRetry->stop();
    NoteOpenRecordings();
    const int status = m_sequence.ExitInstance();
    g_RunningApp = nullptr;
    return m_refused ? kExitRefused : status;
}

void CClientApp::RequestEnd() {
    if (m_exiting) return;
    if (!m_endRequested) NoteOpenRecordings();
    m_endRequested = true;
    EndWhenUnwound();
}

void CClientApp::NoteOpenRecordings() {
    if (!g_ChannelManager) return;
    std::string open;
    for (int key = 0; key < kChannelKeys; ++key) {
        const std::shared_ptr<CRecordWriter> writer = g_ChannelManager->RecordWriter(key);
        const std::string stored = writer ? writer->OpenFilePath() : std::string();
        if (stored.empty()) continue;
        open += "  " + ShownPath(stored) + "\n";
    }
    if (open.empty())
        CEndRequest::SetUnfinished(EndedAtOnceReport(TranslateText(kNoOpenRecordingText)));
    else
        CEndRequest::SetUnfinished(
            EndedAtOnceReport(TranslateText(kOpenRecordingsText) + "\n" + open.substr(0, open.size() - 1)));
}

void CClientApp::EndWhenUnwound() {
    if (m_exiting || (m_main && m_main->Ended())) return;
    if (m_main && m_mainRunning && QThread::currentThread()->loopLevel() <= 1) {
        m_main->EndWithoutAsking();
        return;
    }
    // A box, menu or dialog runs its own loop (over the main window, or during start-up): close it, so
    // that the code that opened it returns before the windows go.
    QWidget* top = QApplication::activePopupWidget();
    if (!top) top = QApplication::activeModalWidget();
    if (top && top != m_main.get()) {
        if (auto* dialog = qobject_cast<QDialog*>(top))
            dialog->done(QDialog::Rejected);
        else
            top->close();
    }
    m_endRetry->start();
}

void CClientApp::EndAtProcessExit() {
    m_noDisplay = true;
    m_endRequested = true;
    if (m_endRetry) m_endRetry->stop();
    if (m_main && !m_main->Ended()) m_main->EndWithoutAsking(false);
    m_main.reset();
    NoteOpenRecordings();
    // From inside the exit sequence too: its only event processing is the splash at its start, before
    // anything is freed.
    m_exiting = true;
    const int status = m_sequence.ExitInstance();
    EndProcessNow(status);
}

void CClientApp::EndProcessNow(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

void CClientApp::ReadSkinColors() {
    LoadSkinColors();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) ApplySkinStyle(*app);
}

IAppSteps::LockResult CClientApp::AcquireInstanceLock() {
    // Without a usable runtime folder there is no lock to take ("Initialize failed! ").
    if (RuntimeDir().empty()) return LockResult::Failed;
    if (!m_lock.Acquire("Vistrel Client")) return LockResult::Running;
    const LockResult folders = LockSharedFolders();
    if (folders != LockResult::Acquired) ReleaseInstanceLock();
    return folders;
}

IAppSteps::LockResult CClientApp::LockSharedFolders() {
    // The per-user lock does not see a client of another user or runtime folder on the same program
    // folder or drives, whose recordings the start-up's recovery would cut, finish and delete.
    // The table comes from Config.ini alone; every look at a drive's folder is its claim's, below.
    g_DriveTable.Load(AppFile("Config.ini"), g_AppFolder);
    switch (m_folderLocks.Acquire(g_AppFolder)) {
        case CFolderLocks::Result::Acquired:
            break;
        case CFolderLocks::Result::Held:
            std::fprintf(stderr, "Vistrel: another Vistrel runs on the program folder %s\n",
                         g_AppFolder.c_str());
            return LockResult::Running;
        case CFolderLocks::Result::Unusable:
            // The database beside it could not be written either.
            std::fprintf(stderr, "Vistrel: cannot lock the program folder %s\n", g_AppFolder.c_str());
            return LockResult::Failed;
    }
    // A drive whose folder is missing or cannot hold a lock now is claimed when it first becomes usable
    // (the engine asks before it records, recovers or recycles there). Each is asked on its own thread for
    // a bound: a disk that does not answer (a share whose server is down) is left for the disk watcher.
    struct Claimed {
        char letter;
        std::string folder;
        std::atomic<CFolderLocks::Result> result{CFolderLocks::Result::Unusable};
        std::atomic<bool> isFolder{false};
        std::atomic<bool> done{false};
    };
    std::vector<std::shared_ptr<Claimed>> claims;
    // The default drive's folder inside the program folder is made by its claim; a configured folder must
    // exist (a missing mount must not fill the disk beneath it).
    const std::string fallback = g_AppFolder + "/Drives/D";
    for (char letter : g_DriveTable.Letters()) {
        auto claimed = std::make_shared<Claimed>();
        claimed->letter = letter;
        claimed->folder = g_DriveTable.Folder(letter);
        claims.push_back(claimed);
        DriveWorkers().Post(letter, [this, claimed, isDefault = claimed->folder == fallback] {
            if (isDefault) {
                std::error_code ec;
                PassDiskGatePath(claimed->folder.c_str());
                std::filesystem::create_directories(claimed->folder, ec);
            }
            claimed->result = m_driveClaims.Claim(claimed->letter, true);
            std::error_code ec;
            claimed->isFolder = std::filesystem::is_directory(claimed->folder, ec);
            claimed->done = true;
        });
    }
    // All at once, for one bound in all.
    const auto until = std::chrono::steady_clock::now() + CDriveWorkers::kBound;
    for (const auto& claimed : claims)
        while (!claimed->done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (const auto& claimed : claims) {
        const char letter = claimed->letter;
        const std::string& folder = claimed->folder;
        if (!claimed->done) {
            std::fprintf(stderr, "Vistrel: drive %c: (%s) does not answer; it is not used until it does\n",
                         letter, folder.c_str());
            continue;
        }
        switch (claimed->result.load()) {
            case CFolderLocks::Result::Acquired:
                break;
            case CFolderLocks::Result::Held:
                std::fprintf(stderr, "Vistrel: another Vistrel records on drive %c: (%s)\n", letter,
                             folder.c_str());
                return LockResult::Running;
            case CFolderLocks::Result::Unusable:
                if (claimed->isFolder)
                    std::fprintf(stderr,
                                 "Vistrel: cannot lock drive %c: (%s); it is not used until it can be\n",
                                 letter, folder.c_str());
                break;
            case CFolderLocks::Result::Away:
                std::fprintf(stderr, "%s\n",
                             DriveAwayText(letter, folder, m_driveClaims.WhyAway(letter)).c_str());
                break;
        }
    }
    return LockResult::Acquired;
}

void CClientApp::ReleaseInstanceLock() {
    m_driveClaims.Reset();
    // The instance lock last, so a new client cannot start while a drive is still ours; a drive whose
    // lock file's close hangs is left to let go as the process ends.
    m_folderLocks.ReleaseAllWithin(kLockReleaseBound);
    m_lock.Release();
}

void CClientApp::ReleaseLocksAtOnce() {
    LetGoOfLocksAtOnce(m_lock, m_folderLocks, kLockReleaseBound);
}

void CClientApp::ShowRefusal(const std::string& text) {
    m_refused = true;
    std::fprintf(stderr, "Vistrel: %s\n", text.c_str());
    // Without a display nobody could close the box: the start ends at once.
    if (NoDisplay()) return;
    QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

void CClientApp::ShowLastCrash() {
    std::time_t when = 0;
    const std::string report = TakeCrashReport(CrashReportPath(), &when);
    if (report.empty()) return;
    const std::string text = TranslateText(kLastCrashText) + "\n\n" + report;
    // Kept where a supervisor's log finds it, also when the main window never shows, and in the log.
    std::fprintf(stderr, "Vistrel: %s", text.c_str());
    if (g_ChannelManager)
        g_ChannelManager->AddLog(1, 1, Utf8ToWide(TranslateText(kLastCrashLog)),
                                 Utf8ToWide(TranslateText("Systerm")), L"",
                                 Utf8ToWide(CrashLogAbout(report, when)));
    if (NoDisplay()) return;
    QWidget* window = m_main.get();
    CallWhenShown(window, window, [window, notice = QString::fromStdString(text)] {
        ShowMessageNotice(notice, QString(), window);
    });
}

void CClientApp::ShowSplash(const std::string& status) {
    if (m_noDisplay) return;
    m_splash = std::make_unique<CWzdSplash>();
    m_splash->Create(QString::fromStdString(status));
    QCoreApplication::processEvents();
}

void CClientApp::WaitSplash() {
    if (m_endRequested) return;
    // The splash stays up while the UI thread keeps painting it.
    QEventLoop loop;
    QTimer::singleShot(splashMs, &loop, &QEventLoop::quit);
    loop.exec();
}

void CClientApp::CloseSplash() {
    m_splash.reset();
}

void CClientApp::InitSdk() {
    QV_SDK_Init();
}

void CClientApp::CleanupSdk() {
    QV_SDK_Cleanup();
}

void CClientApp::LoadSkinBitmaps() {
    LoadSkinSharedBitmaps();
}

void CClientApp::FreeSkinBitmaps() {
    FreeSkinSharedBitmaps();
}

void CClientApp::CreateTexts() {
    g_UiText = new CUiTextTable;
    SetControlTextLookup(LookupControlText);
    // The debug switch: which texts of the table the language file does not translate.
    if (getenv("VISTREL_LIST_MISSING_TEXTS"))
        for (const std::string& key : MissingTranslations())
            std::fprintf(stderr, "untranslated: %s\n", key.c_str());
}

void CClientApp::DeleteTexts() {
    SetControlTextLookup(nullptr);
    delete g_UiText;
    g_UiText = nullptr;
}

void CClientApp::CreateEngine() {
    // The recording drives of "Config.ini" were loaded with the instance lock; the engine uses only
    // those whose lock this client holds.
    InstallQtAudio();
    m_microphone = NewQtPcmSource();
    m_sounds = NewQtSoundPlayer();
    EngineDeps deps;
    deps.microphone = m_microphone.get();
    deps.sounds = m_sounds.get();
    deps.claimDrive = [this](char letter) { return m_driveClaims.Claim(letter); };
    deps.letDriveGo = [this](char letter) { m_driveClaims.LetGo(letter); };
    g_ChannelManager = new CChannelManager(deps);
    // An exit whose recording disks do not let go within the bound ends the process instead of waiting:
    // what they hold is finished at the next start, which then finds the locks free.
    g_ChannelManager->SetDisksHeldAtExit(kDiskExitBound, [this] {
        std::fprintf(stderr, "Vistrel: %s\n", TranslateText(kRecordingsUnderWayText).c_str());
        ReleaseLocksAtOnce();
        EndProcessNow(kExitWorkOutlived);
    });
    g_ChannelManager->SetTextSource(LogRowText);
    g_ChannelManager->SetUserSource([] { return Utf8ToWide(g_CurrentUser.Name()); });
    m_notify = std::make_unique<CQueuedNotify>();
    g_ChannelManager->SetNotifyWindow(m_notify.get());
}

bool CClientApp::DeleteEngine() {
    if (beforeEngineEnds) beforeEngineEnds();
    // The windows are gone and no event loop runs: work that outlived its window ends before the engine,
    // the SDK and the texts it uses go. Past the bound the process ends instead of freeing them under a
    // thread still inside a camera call; recordings cut so are recovered at the next start.
    if (!WaitForBackgroundWork(kBackgroundWorkBound)) {
        std::fprintf(stderr,
                     "Vistrel: %d background call(s) still waiting for a camera at exit; ending now\n",
                     BackgroundThreadsRunning());
        return false;
    }
    delete g_ChannelManager;
    g_ChannelManager = nullptr;
    m_notify.reset();
    m_microphone.reset();
    m_sounds.reset();
    return true;
}

void CClientApp::CreateMainDialog() {
    g_AppStarted = true;
    MainDlgDeps deps;
    deps.engine = g_ChannelManager;
    deps.pages = pages;
    deps.startHost = [] { return StartRecorderServerHost(); };
    deps.sendHostCommand = [](const char* command, int param) { SendRecorderServerCommand(command, param); };
    deps.networkWritesOut = [] { return NetworkWritesOut(); };
    m_main = std::make_unique<CMainDlg>(std::move(deps));
    // Every camera whose network write was still out when the client last ended is looked for now, while the
    // splash shows; the look-up ends with the main window.
    FollowUnansweredNetworkWrites(m_main.get());
}

void CClientApp::RunMainDialog() {
    if (!m_main->Init()) return;
    // Asked to end during start-up: the main window ends as its exit does.
    if (m_endRequested) {
        m_main->EndWithoutAsking();
        return;
    }
    m_main->show();
    m_mainRunning = true;
    m_main->exec();
    m_mainRunning = false;
}

void CClientApp::DestroyMainDialog() {
    m_main.reset();
}
