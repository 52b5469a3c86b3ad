/*
 * Puts a column of page buttons on the left of the settings area and the pages themselves to the
 * right of it. A click goes through ShowSettingsPage to the model, then the matching button is
 * checked and the pages are laid out; a change of user rights also goes to the model first and
 * then updates which buttons are enabled. Widgets, page interfaces, buttons and the model share
 * one index per page. MakeSettingsMenuPage builds the menu with placeholders in several slots and
 * then replaces them through InstallPage.
 */
#include "client/settings/settings_menu_dlg.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QKeyEvent>

#include "client/settings/alarm_linkage_dlg.h"
#include "client/settings/device_manage_dlg.h"
#include "client/settings/group_manage_dlg.h"
#include "client/settings/other_settings_dlg.h"
#include "client/settings/param_dialog.h"
#include "client/settings/record_manage_dlg.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/current_user.h"
#include "client/shell/splash_wnd.h"
#include "client/shell/user_manage_dlg.h"
#include "client/engine/channel_manager.h"

namespace {

// The shell's user page as the menu drives it.
class CUserPageAdapter : public ISettingsPage {
  public:
    explicit CUserPageAdapter(CUserManageDlg* page) : m_page(page) {}
    void SetShown(bool shown) override { m_page->setVisible(shown); }
    void SetEnabled(bool enabled) override { m_page->setEnabled(enabled); }
    void Refresh() override { m_page->Refresh(); }

  private:
    CUserManageDlg* m_page;
};

const char* const kButtonTexts[kSettingsPageCount] = {"Device Management", "Group Management", "Parameter settings",
                                                     "Record Management", "User Management",  "Linkage Alarm",
                                                     "Other Settings"};
// Top to bottom on screen: Linkage Alarm stands above User Management.
const int kButtonY[kSettingsPageCount] = {10, 45, 80, 115, 185, 150, 220};

}  // namespace

CSettingsMenuDlg::CSettingsMenuDlg(const SettingsContext& ctx, QWidget* parent) : CMainPageWidget(parent), m_ctx(ctx) {
    setObjectName("259");
    m_group_buttons = new QButtonGroup(this);
    m_group_buttons->setExclusive(true);
    for (int i = 0; i < kSettingsPageCount; ++i) {
        auto* b = new CSkinButton(Tx(kButtonTexts[i]), this);
        b->setObjectName(QString::number(kSettingsButtonIds[i]));
        b->setCheckable(true);
        b->SetBitmap(g_SkinBitmaps[4], CSkinButton::kKeepPosition, CSkinButton::kKeepPosition, 0, 1);
        b->SetTextColor(0xFFFFFF);
        m_group_buttons->addButton(b, i);
        m_buttons[i] = b;
    }
    m_version = new CSkinButton(Tx("VERSION: ") + QString::fromUtf8(g_AppVersion), this);
    m_version->setObjectName(QString::number(kVersionButtonId));
    m_version->SetBitmap(g_SkinBitmaps[4], CSkinButton::kKeepPosition, CSkinButton::kKeepPosition, 0, 1);
    m_version->setEnabled(false);
    // idClicked comes from clicks only, so the setChecked in ShowSettingsPage does not lead back
    // here.
    connect(m_group_buttons, &QButtonGroup::idClicked, this, [this](int id) { ShowSettingsPage(id); });

    // Created in this order: device, group, user, record, parameter, linkage, other settings.
    m_device = new CDeviceManageDlg(m_ctx, this);
    m_group = new CGroupManageDlg(m_ctx, this);
    // Placeholders keep these slots filled, because PlacePages and the hiding below use the
    // pointers without a null check.
    for (int i : {kSettingsUser, kSettingsRecord, kSettingsParam, kSettingsLinkage, kSettingsOther}) {
        auto* p = new CPlaceholderPage(this);
        p->setObjectName(QString("page%1").arg(i));
        m_widgets[i] = p;
        m_pages[i] = p;
    }
    m_widgets[kSettingsDevice] = m_device;
    m_pages[kSettingsDevice] = m_device;
    m_widgets[kSettingsGroup] = m_group;
    m_pages[kSettingsGroup] = m_group;
    for (QWidget* w : m_widgets) w->hide();
    m_model = std::make_unique<CSettingsMenuModel>(m_pages);
    m_buttons[kSettingsDevice]->setChecked(true);
    ShowSettingsPage(kSettingsDevice);
}

CSettingsMenuDlg::~CSettingsMenuDlg() {
    // The model goes first, while the pages and adapters it was given still exist; the child
    // widgets are deleted later by the base class.
    m_model.reset();
}

ISettingsPage* CSettingsMenuDlg::KeepAdapter(std::unique_ptr<ISettingsPage> adapter) {
    m_adapters.push_back(std::move(adapter));
    // The pointer stays good when the vector grows: that moves the unique_ptrs, not the adapters
    // they own.
    return m_adapters.back().get();
}

void CSettingsMenuDlg::InstallPage(int index, QWidget* widget, ISettingsPage* page) {
    if (index < 0 || index >= kSettingsPageCount || !widget || !page) return;
    // These two are also held in m_device and m_group, which deleting the slot's widget would
    // leave dangling.
    if (index == kSettingsDevice || index == kSettingsGroup) return;
    // The new widget must not be the one already in the slot, as it would be deleted here and used
    // below. The model learns of the new page only at SetPage, so it must not be used in between.
    delete m_widgets[index];
    widget->setParent(this);
    m_widgets[index] = widget;
    m_pages[index] = page;
    m_model->SetPage(index, page);
    widget->setVisible(false);
    // If the replaced page was the current one, the new one has to be shown in its place, having
    // just been hidden.
    if (m_model->CurrentPage() == index) ShowSettingsPage(index);
    PlacePages();
}

void CSettingsMenuDlg::ShowSettingsPage(int index) {
    m_model->ShowSettingsPage(index);
    if (index >= 0 && index < kSettingsPageCount) m_buttons[index]->setChecked(true);
    PlacePages();
}

void CSettingsMenuDlg::ApplyUserRights() {
    ApplyUserRights(g_CurrentUser.Level());
}

void CSettingsMenuDlg::ApplyUserRights(int level) {
    m_model->ApplyUserRights(level);
    ApplyButtons();
    const int current = m_model->CurrentPage();
    if (current >= 0) m_buttons[current]->setChecked(true);
    PlacePages();
}

void CSettingsMenuDlg::ApplyButtons() {
    const SettingsButtons& b = m_model->Buttons();
    for (int i = 0; i < kSettingsPageCount; ++i) m_buttons[i]->setEnabled(b.enabled[i]);
}

void CSettingsMenuDlg::ReleaseParamDevice() {
    m_model->ReleaseParamDevice();
}

void CSettingsMenuDlg::StopLanSearch() {
    m_model->StopLanSearch();
}

void CSettingsMenuDlg::PlacePages() {
    const int cx = width(), cy = height();
    for (int i = 0; i < kSettingsPageCount; ++i) {
        // The buttons end at 190 (10 + 180), where most pages begin. In a menu 1000 wide such a
        // page gets 810 and Other Settings 780; the max keeps the width from going negative.
        const int x = i == kSettingsOther ? 220 : 190;
        m_widgets[i]->setGeometry(x, 0, std::max(0, cx - x), cy);
    }
}

void CSettingsMenuDlg::resizeEvent(QResizeEvent*) {
    PlacePages();
    for (int i = 0; i < kSettingsPageCount; ++i) m_buttons[i]->setGeometry(10, kButtonY[i], 180, 25);
    m_version->setGeometry(10, height() - 35, 180, 25);
}

void CSettingsMenuDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting the event stops it here; an ignored key would travel on to the parent widget.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

CMainPageWidget* MakeSettingsMenuPage(const PageContext& context) {
    // A copy, so the engine and messages set below do not alter the shared default context.
    SettingsContext ctx = DefaultSettingsContext();
    if (context.engine) ctx.store = context.engine;
    if (context.messages) ctx.messages = context.messages;
    auto* menu = new CSettingsMenuDlg(ctx, context.parent);
    auto* users = new CUserManageDlg(menu, ctx.store, ctx.messages, context.onUserChanged);
    menu->InstallPage(kSettingsUser, users, menu->KeepAdapter(std::make_unique<CUserPageAdapter>(users)));
    auto* record = new CRecordManageDlg(ctx, menu);
    menu->InstallPage(kSettingsRecord, record, record);
    auto* linkage = new CAlarmLinkageDlg(ctx, menu);
    menu->InstallPage(kSettingsLinkage, linkage, linkage);
    auto* other = new COtherSettingsDlg(ctx, menu);
    menu->InstallPage(kSettingsOther, other, other);
    InstallDeviceParamPage(menu, ctx);
    return menu;
}
