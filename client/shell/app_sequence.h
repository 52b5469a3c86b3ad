#pragma once
// The order of the client's start-up and exit. The program supplies the steps; tests supply fakes that
// record them.
#include <string>

class IAppSteps {
  public:
    enum class LockResult { Acquired, Running, Failed };
    virtual ~IAppSteps() = default;
    virtual void ReadSkinColors() = 0;
    virtual LockResult AcquireInstanceLock() = 0;
    virtual void ReleaseInstanceLock() = 0;
    // The plain message box of a refusal.
    virtual void ShowRefusal(const std::string& text) = 0;
    // Takes the report a crash of the previous run left, when there is one, and removes it: said on
    // standard error at once, and shown over the main window once that shows. Nothing waits for it.
    virtual void ShowLastCrash() = 0;
    virtual void ShowSplash(const std::string& status) = 0;
    // Keeps the splash up for its time.
    virtual void WaitSplash() = 0;
    virtual void CloseSplash() = 0;
    virtual void InitSdk() = 0;
    virtual void CleanupSdk() = 0;
    virtual void LoadSkinBitmaps() = 0;
    virtual void FreeSkinBitmaps() = 0;
    virtual void CreateTexts() = 0;
    virtual void DeleteTexts() = 0;
    virtual void CreateEngine() = 0;
    // Joins every thread that reads the engine, then deletes it. False when work that outlived its window
    // is still inside a camera call past its bound: the engine is left to it.
    virtual bool DeleteEngine() = 0;
    // Ends the process at once with `status`: nothing more is freed under threads that still run.
    virtual void EndProcessNow(int status) = 0;
    virtual void CreateMainDialog() = 0;
    // Runs the main window until its exit sequence (or a refusal at its start) ends it.
    virtual void RunMainDialog() = 0;
    virtual void DestroyMainDialog() = 0;
};

// The exit status when the exit had to give up on background work: it did not end as asked.
inline constexpr int kExitWorkOutlived = 1;

class CAppSequence {
  public:
    explicit CAppSequence(IAppSteps& steps) : m_steps(steps) {}
    // Start-up up to the end of the main window; false as the start-up routine always returns.
    bool InitInstance();
    // The exit: frees what start-up built. The instance lock is held until everything is freed, so a new
    // client cannot open the database while this one still writes to it.
    int ExitInstance();
    bool Started() const { return m_started; }

  private:
    IAppSteps& m_steps;
    bool m_started = false;
    bool m_locked = false;
};
