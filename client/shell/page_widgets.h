#pragma once
// The pages of the main window as widgets, the factory the program installs, and the stub pages that
// stand in until the real pages exist (the settings stub already hosts the user management page).
#include <QWidget>
#include <functional>

#include "client/shell/main_pages.h"

class CChannelManager;
class CUserManageDlg;
class IMessages;
class IRights;

class CMainPageWidget : public QWidget, public IMainPage {
  public:
    explicit CMainPageWidget(QWidget* parent) : QWidget(parent) {}
    void SetShown(bool shown) override { setVisible(shown); }
};

// What a page is built with.
struct PageContext {
    QWidget* parent = nullptr;
    CChannelManager* engine = nullptr;
    IRights* rights = nullptr;
    IMessages* messages = nullptr;
    std::function<void()> onUserChanged;  // after a page changed the logged-in user
};

// Builds page `page` (0 live view .. 4 logs); null leaves the slot empty.
using PageFactory = std::function<CMainPageWidget*(int page, const PageContext& context)>;

// The stand-in pages.
CMainPageWidget* MakeStubPage(int page, const PageContext& context);

// The settings menu stand-in: shows the user management page and refreshes it each time it is shown.
class CStubSettingsMenu : public CMainPageWidget {
  public:
    explicit CStubSettingsMenu(const PageContext& context);
    void ApplyUserRights() override;
    CUserManageDlg* UserPage() const { return m_users; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    CUserManageDlg* m_users;
};
