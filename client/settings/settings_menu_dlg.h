#pragma once
// The "Config" page of the main window: seven page buttons on the left, the shown settings page on the
// right, and the entry points the main window calls when it shows or leaves the page.
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "client/settings/settings_hooks.h"
#include "client/settings/settings_menu_model.h"
#include "client/shell/page_widgets.h"

class CSkinButton;
class QButtonGroup;
class QStackedWidget;
class CDeviceManageDlg;
class CGroupManageDlg;

// A page of a later issue: an empty page with the menu's entry points, until that page plugs in.
class CPlaceholderPage : public QWidget, public ISettingsPage {
    Q_OBJECT
public:
    explicit CPlaceholderPage(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetShown(bool shown) override { setVisible(shown); }
    void SetEnabled(bool enabled) override { setEnabled(enabled); }
};

class CSettingsMenuDlg : public CMainPageWidget {
    Q_OBJECT
public:
    explicit CSettingsMenuDlg(const SettingsContext& ctx = DefaultSettingsContext(), QWidget* parent = nullptr);
    ~CSettingsMenuDlg() override;

    void ShowSettingsPage(int index);
    // IMainPage: what the main window calls.
    void ApplyUserRights() override;
    void ApplyUserRights(int level);
    void ReleaseParamDevice() override;
    void StopLanSearch() override;

    // Puts a page of a later issue (the user page, ...) in place of its placeholder; the menu owns it.
    void InstallPage(int index, QWidget* widget, ISettingsPage* page);
    // Keeps an adapter for a page widget that is not an ISettingsPage itself; returns it.
    ISettingsPage* KeepAdapter(std::unique_ptr<ISettingsPage> adapter);

    CDeviceManageDlg* DevicePage() const { return m_device; }
    CGroupManageDlg* GroupPage() const { return m_group; }
    QWidget* PageWidget(int index) const { return m_widgets[index]; }
    CSkinButton* PageButton(int index) const { return m_buttons[index]; }
    int CurrentPage() const { return m_model->CurrentPage(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ApplyButtons();
    void PlacePages();

    SettingsContext m_ctx;
    std::array<CSkinButton*, kSettingsPageCount> m_buttons{};
    CSkinButton* m_version = nullptr;
    QButtonGroup* m_group_buttons = nullptr;
    std::array<QWidget*, kSettingsPageCount> m_widgets{};
    std::array<ISettingsPage*, kSettingsPageCount> m_pages{};
    CDeviceManageDlg* m_device = nullptr;
    CGroupManageDlg* m_group = nullptr;
    std::vector<std::unique_ptr<ISettingsPage>> m_adapters;
    std::unique_ptr<CSettingsMenuModel> m_model;
};

// The "Config" page as the main window's page factory builds it: the menu with the shell's user management
// page as page 4.
CMainPageWidget* MakeSettingsMenuPage(const PageContext& context);

// The seconds tick of the navigation bar; nothing to do.
inline void OnSecondTick(int /*secondOfDay*/) {}
