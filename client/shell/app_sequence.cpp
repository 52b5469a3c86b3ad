#include "client/shell/app_sequence.h"

#include "client/shell/current_user.h"
#include "client/shell/ui_text.h"
#include "platform/clock.h"

bool CAppSequence::InitInstance() {
    m_steps.ReadSkinColors();
    switch (m_steps.AcquireInstanceLock()) {
    case IAppSteps::LockResult::Failed:
        m_steps.ShowRefusal("Initialize failed! ");
        return false;
    case IAppSteps::LockResult::Running:
        m_steps.ShowRefusal(TranslateText("System is running!"));
        return false;
    case IAppSteps::LockResult::Acquired:
        m_locked = true;
        break;
    }
    m_steps.ShowSplash(TranslateText("Loading, please wait..."));
    g_CurrentUser.Clear();
    g_CurrentTime.Refresh();
    m_steps.InitSdk();
    m_steps.LoadSkinBitmaps();
    m_steps.CreateTexts();
    m_steps.CreateEngine();
    m_started = true;
    m_steps.CreateMainDialog();
    // Only the instance that holds the lock takes the report, so a refused second start leaves it. It
    // waits for the main window: a client restarted with nobody at the screen still connects and records.
    m_steps.ShowLastCrash();
    m_steps.WaitSplash();
    m_steps.CloseSplash();
    m_steps.RunMainDialog();
    m_steps.DestroyMainDialog();
    return false;
}

int CAppSequence::ExitInstance() {
    m_steps.ShowSplash(TranslateText("Exiting, please wait..."));
    if (m_started) {
        if (!m_steps.DeleteEngine()) {
            m_steps.EndProcessNow(kExitWorkOutlived);
            return kExitWorkOutlived;
        }
        m_steps.DeleteTexts();
        m_steps.CleanupSdk();
        m_steps.FreeSkinBitmaps();
    }
    m_steps.CloseSplash();
    if (m_locked) m_steps.ReleaseInstanceLock();
    m_locked = false;
    return 0;
}
