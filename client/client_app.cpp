#include "client/client_app.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "client/audio/qt_audio.h"
#include "client/client_pages.h"
#include "client/end_request.h"
#include "client/engine/channel_manager.h"
#include "client/shell/controls/control_texts.h"
#include "client/shell/controls/message_box.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/current_user.h"
#include "client/shell/fatal_handler.h"
#include "client/shell/main_dlg.h"
#include "client/shell/queued_notify.h"
#include "client/shell/splash_wnd.h"
#include "client/shell/ui_text.h"
#include "platform/app_folder.h"
#include "platform/background_work.h"
#include "platform/drive_table.h"
#include "platform/file_util.h"
#include "platform/text_convert.h"
#include "sdk/qvsdk/qvsdk.h"
#include "server/host/host_control.h"

bool g_AppStarted = false;

namespace {

// The longest a camera call, a time sync or a save that outlived its window may still take at exit: one
// request's time-out of the device protocol, a logout and a slow host-name lookup.
constexpr std::chrono::seconds kBackgroundWorkBound{15};

QString LookupControlText(const QString& english) {
    return QString::fromStdString(TranslateText(english.toStdString()));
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
    const int status = m_sequence.ExitInstance();
    g_RunningApp = nullptr;
    return status;
}

void CClientApp::RequestEnd() {
    if (m_exiting) return;
    m_endRequested = true;
    EndWhenUnwound();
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
        if (auto* dialog = qobject_cast<QDialog*>(top)) dialog->done(QDialog::Rejected);
        else top->close();
    }
    m_endRetry->start();
}

void CClientApp::EndAtProcessExit() {
    m_noDisplay = true;
    m_endRequested = true;
    if (m_endRetry) m_endRetry->stop();
    if (m_main && !m_main->Ended()) m_main->EndWithoutAsking(false);
    m_main.reset();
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
    return m_lock.Acquire("Vistrel Client") ? LockResult::Acquired : LockResult::Running;
}

void CClientApp::ReleaseInstanceLock() {
    m_lock.Release();
}

void CClientApp::ShowRefusal(const std::string& text) {
    std::fprintf(stderr, "Vistrel: %s\n", text.c_str());
    QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

void CClientApp::ShowLastCrash() {
    const std::string report = TakeCrashReport(CrashReportPath());
    if (report.empty()) return;
    const std::string text = TranslateText(kLastCrashText) + "\n\n" + report;
    // Without a display nobody could close the box: say it where someone may read it, and go on.
    if (NoDisplay()) {
        std::fprintf(stderr, "Vistrel: %s", text.c_str());
        return;
    }
    QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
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
        for (const std::string& key : MissingTranslations()) std::fprintf(stderr, "untranslated: %s\n", key.c_str());
}

void CClientApp::DeleteTexts() {
    SetControlTextLookup(nullptr);
    delete g_UiText;
    g_UiText = nullptr;
}

void CClientApp::CreateEngine() {
    // The recording drives of "Config.ini"; the default drive's folder inside the program folder is made
    // here, a configured folder must exist (a missing mount must not fill the disk beneath it).
    g_DriveTable.Load(AppFile("Config.ini"), g_AppFolder);
    if (const std::string fallback = g_AppFolder + "/Drives/D"; g_DriveTable.Folder('D') == fallback) {
        std::error_code ec;
        std::filesystem::create_directories(fallback, ec);
    }
    InstallQtAudio();
    m_microphone = NewQtPcmSource();
    m_sounds = NewQtSoundPlayer();
    EngineDeps deps;
    deps.microphone = m_microphone.get();
    deps.sounds = m_sounds.get();
    g_ChannelManager = new CChannelManager(deps);
    g_ChannelManager->SetTextSource([](const char* english) {
        return Utf8ToWide(g_UiText ? g_UiText->Lookup(english) : TranslateText(english));
    });
    g_ChannelManager->SetUserSource([] { return Utf8ToWide(g_CurrentUser.Name()); });
    m_notify = std::make_unique<CQueuedNotify>();
    g_ChannelManager->SetNotifyWindow(m_notify.get());
}

bool CClientApp::DeleteEngine() {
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
    m_main = std::make_unique<CMainDlg>(std::move(deps));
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
