#pragma once
// CClientApp: the Vistrel process: single instance, splash, skin, texts, engine and the main window, in
// the order CAppSequence keeps, and their release at exit.
#include <memory>

#include "client/shell/app_sequence.h"
#include "client/shell/page_widgets.h"
#include "platform/named_lock.h"

class CMainDlg;
class CQueuedNotify;
class CWzdSplash;
class IPcmSource;
class ISoundPlayer;

// Set just before the main window is built; the exit frees the engine, texts, SDK and skin only then.
extern bool g_AppStarted;

class CClientApp : public IAppSteps {
  public:
    CClientApp();
    ~CClientApp() override;

    // The whole life of the client: start-up, the main window, the exit. Returns the exit code.
    int Run();

    int splashMs = 4000;
    PageFactory pages;  // the main window's pages (the settings menu; stubs for the pages not built yet)

    void ReadSkinColors() override;
    LockResult AcquireInstanceLock() override;
    void ReleaseInstanceLock() override;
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
    void DeleteEngine() override;
    void CreateMainDialog() override;
    void RunMainDialog() override;
    void DestroyMainDialog() override;

  private:
    CNamedLock m_lock;
    std::unique_ptr<CWzdSplash> m_splash;
    std::unique_ptr<CQueuedNotify> m_notify;
    std::unique_ptr<IPcmSource> m_microphone;
    std::unique_ptr<ISoundPlayer> m_sounds;
    std::unique_ptr<CMainDlg> m_main;
};
