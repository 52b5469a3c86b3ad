#pragma once
// CClientApp: the Vistrel process: single instance, splash, skin, texts, engine and the main window, in
// the order CAppSequence keeps, and their release at exit.
#include <functional>
#include <memory>

#include "client/shell/app_sequence.h"
#include "client/shell/page_widgets.h"
#include "platform/drive_claims.h"
#include "platform/named_lock.h"

class CEndRequest;
class CMainDlg;
class CQueuedNotify;
class QTimer;
class CWzdSplash;
class IPcmSource;
class ISoundPlayer;

// The status of a start that was refused (another client runs, or the locks cannot be taken).
inline constexpr int kExitRefused = 2;

// Set just before the main window is built; the exit frees the engine, texts, SDK and skin only then.
extern bool g_AppStarted;

class CClientApp : public IAppSteps {
  public:
    CClientApp();
    ~CClientApp() override;

    // The whole life of the client: start-up, the main window, the exit. Returns the exit code.
    int Run();
    // The system asks the client to end (a signal): the exit sequence runs without asking anyone, once
    // the boxes and menus open at the time are closed. During start-up the main window ends at once.
    void RequestEnd();
    // The process is ending from elsewhere (exit() while the client runs: the window system's plugin
    // does so when the display's connection breaks): the windows, the engine and the rest go as at exit,
    // without showing a window or processing an event; then the process ends with the exit's status.
    void EndAtProcessExit();

    int splashMs = 4000;
    // Test builds: runs at the start of the engine's end, while its recordings are still open.
    std::function<void()> beforeEngineEnds;
    PageFactory pages;  // the main window's pages (the settings menu; stubs for the pages not built yet)

    void ReadSkinColors() override;
    LockResult AcquireInstanceLock() override;
    void ReleaseInstanceLock() override;
    // At an exit cut short: every lock let go without waiting on a disk.
    void ReleaseLocksAtOnce();
    void ShowRefusal(const std::string& text) override;
    void ShowLastCrash() override;
    void ShowSplash(const std::string& status) override;
    void WaitSplash() override;
    void CloseSplash() override;
    void InitSdk() override;
    void CleanupSdk() override;
    void LoadSkinBitmaps() override;
    void FreeSkinBitmaps() override;
    void CreateTexts() override;
    void DeleteTexts() override;
    void CreateEngine() override;
    bool DeleteEngine() override;
    void EndProcessNow(int status) override;
    void CreateMainDialog() override;
    void RunMainDialog() override;
    void DestroyMainDialog() override;

  private:
    // Closes what runs its own event loop over the main window, then ends the main window once only
    // its loop runs; tries again shortly while that is not so.
    void EndWhenUnwound();
    // The instance lock's second half: the program folder and every recording drive's folder, which
    // clients of other users or runtime folders may share.
    LockResult LockSharedFolders();
    // Tells the end request what a second Ctrl+C would leave unfinished: the recordings open now.
    void NoteOpenRecordings();

    CAppSequence m_sequence{*this};
    std::unique_ptr<CEndRequest> m_endRequest;
    std::unique_ptr<QTimer> m_endRetry;
    bool m_endRequested = false;
    bool m_mainRunning = false;  // inside the main window's exec()
    bool m_exiting = false;      // the main window has ended: the exit sequence runs
    bool m_noDisplay = false;    // no window may be shown nor an event processed any more
    bool m_refused = false;      // the start was refused
    CNamedLock m_lock;
    CFolderLocks m_folderLocks;
    CDriveClaims m_driveClaims{m_folderLocks};  // the recording drives this client may use
    std::unique_ptr<CWzdSplash> m_splash;
    std::unique_ptr<CQueuedNotify> m_notify;
    std::unique_ptr<IPcmSource> m_microphone;
    std::unique_ptr<ISoundPlayer> m_sounds;
    std::unique_ptr<CMainDlg> m_main;
};
