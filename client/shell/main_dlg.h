#pragma once
// CMainDlg: the client's one top-level window, full screen on the primary screen: the navigation bar, the
// five pages, the tray icon, help and About, secondary monitors for three of the pages, the rights check
// and the exit sequence.
#include <QRect>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/shell/controls/skin_dialog.h"
#include "client/shell/main_pages.h"
#include "client/shell/nav_bar.h"
#include "client/shell/page_widgets.h"
#include "client/shell/rights_check.h"

class CChannelManager;
class CSkinButton;
class CWzdSplash;
class QLabel;
class QSystemTrayIcon;

// The real message box.
class CMessages : public IMessages {
  public:
    explicit CMessages(QWidget* parent = nullptr) : m_parent(parent) {}
    bool ShowMessageBox(const std::string& text, const std::string& caption, bool withCancel) override;

  private:
    QWidget* m_parent;
};

struct MainDlgDeps {
    CChannelManager* engine = nullptr;
    IMessages* messages = nullptr;   // null: the real message box
    ILoginPrompt* login = nullptr;   // null: the login dialog
    PageFactory pages;               // null: the stub pages
    std::function<bool()> startHost;                          // starts Harbeck
    std::function<void(const char*, int)> sendHostCommand;    // "CLOSE" at exit
    std::function<QRect()> screen;   // null: the primary screen (tests try other sizes)
    // The cameras whose network settings are being written and have not answered (named for the user):
    // the exit's confirmation says so, and lets the user wait for the answer instead.
    std::function<std::vector<std::string>()> networkWritesOut;
};

class CMainDlg : public CSkinDialog, public IRights, public INavHost {
    Q_OBJECT
  public:
    explicit CMainDlg(MainDlgDeps deps);
    ~CMainDlg() override;

    // The initialisation; false when the window ends at once (screen too narrow, login refused).
    bool Init();

    bool ShowPage(int page) override;
    void LeaveFullScreen(int page) override;
    void ExitSequence() override;
    // The exit sequence past its confirmation and administrator login: the system asked the client to end.
    // Without the splash when no window can be shown any more (the display is gone).
    void EndWithoutAsking(bool showSplash = true);
    bool CheckUserRight(int right) override;
    bool MovePageToMonitor(int slot);
    void LayoutPages(int width, int height);
    // 0 and the rectangle of screen `index`; -1 for a bad index.
    int GetMonitorRect(int index, QRect* rect) const;
    void OnHelp();
    void OnMinimizeToTray();

    CNavBarDlg* NavBar() const { return m_navBar; }
    CMainPageWidget* Page(int page) const { return m_pageWidgets[page]; }
    const PageMonitorTable& MonitorTable() const { return m_monitorTable; }
    CSkinButton* TrayButton() const { return m_trayButton; }
    CSkinButton* HelpButton() const { return m_helpButton; }
    QLabel* TitleStrip() const { return m_title; }
    const std::string& HelpPath() const { return m_helpPath; }
    bool HasTrayIcon() const { return m_tray != nullptr; }
    // Ended by its exit sequence (or a refusal at initialisation).
    bool Ended() const { return m_ended; }
    // A login or logout changed g_CurrentUser: what the login prompt and the pages report.
    void OnUserChanged();

  protected:
    void OnCancel() override;
    void OnOK() override {}
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    // Brings a page slot (1 playback, 2 e-map, 3 logs) back into the main window, hidden and stopped as
    // a switch leaves a page it hides.
    void DockPage(int slot);
    void End();
    void DeletePages();
    QRect ScreenRect() const;

    MainDlgDeps m_deps;
    std::unique_ptr<IMessages> m_ownMessages;
    std::unique_ptr<ILoginPrompt> m_ownLogin;
    IMessages* m_messages;
    ILoginPrompt* m_login;
    CRightsCheck m_rights;
    CSkinButton* m_helpButton;
    CSkinButton* m_trayButton;
    QLabel* m_title;
    CNavBarDlg* m_navBar = nullptr;
    std::array<CMainPageWidget*, kPageCount> m_pageWidgets{};
    std::array<IMainPage*, kPageCount> m_pages{};
    PageMonitorTable m_monitorTable{};
    std::array<QRect, 4> m_savedPlacement{};
    CPageSwitcher m_switcher;
    int m_monitorCount = 0;
    std::string m_helpPath;
    QSystemTrayIcon* m_tray = nullptr;
    bool m_ended = false;
};

// The main window; null when none exists.
extern CMainDlg* g_MainDlg;

// The number of screens.
int GetMonitorCount();
