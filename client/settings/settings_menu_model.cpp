/*
 * Drives the settings pages through the ISettingsPage interface and keeps the state their widget
 * mirrors. A user level becomes button flags and picks the page to open; showing a page hides the
 * others and then runs the refresh calls for its index. The stored flags outlive the call, so
 * pages shown later are enabled by the last level applied.
 */
#include "client/settings/settings_menu_model.h"

void RefreshShownPage(ISettingsPage& page, int index) {
    switch (index) {
        case kSettingsRecord:
            page.FillDeviceTree();
            page.Refresh();
            break;
        case kSettingsLinkage:
            page.FillDeviceTree();
            page.ShowChannelLinkage(-1);
            break;
        case kSettingsOther:
            page.LoadValues();
            break;
        default:
            page.Refresh();
            break;
    }
}

SettingsButtons ButtonsForLevel(int level) {
    SettingsButtons b;
    if (level < 0) {
        b.enabled.fill(false);
        b.pageEnabled = false;
    } else if (level == 0) {
        b.enabled.fill(true);
    } else {
        b.enabled.fill(false);
        b.enabled[kSettingsUser] = true;
        b.enabled[kSettingsGroup] = true;
    }
    return b;
}

void CSettingsMenuModel::ShowSettingsPage(int index) {
    if (index < 0 || index >= kSettingsPageCount) return;
    // Runs before any page is hidden, and also when the parameter page was not the one shown.
    if (index != kSettingsParam) ReleaseParamDevice();
    for (int i = 0; i < kSettingsPageCount; ++i) {
        if (m_pages[i] && i != index) m_pages[i]->SetShown(false);
    }
    m_current = index;
    if (ISettingsPage* page = m_pages[index]) {
        page->SetEnabled(m_buttons.pageEnabled);
        page->SetShown(true);
        RefreshShownPage(*page, index);
    }
}

void CSettingsMenuModel::ApplyUserRights(int level) {
    m_buttons = ButtonsForLevel(level);
    if (level < 0) {
        // m_current is -1 until a page is first shown, so it must be checked before it indexes
        // m_pages.
        if (m_current >= 0 && m_pages[m_current]) m_pages[m_current]->SetEnabled(false);
        return;
    }
    ShowSettingsPage(level == 0 ? kSettingsDevice : kSettingsUser);
}

void CSettingsMenuModel::ReleaseParamDevice() {
    if (ISettingsPage* p = m_pages[kSettingsParam]) p->StopPreviewAndLogout();
}

void CSettingsMenuModel::StopLanSearch() {
    if (ISettingsPage* p = m_pages[kSettingsDevice]) p->StopLanSearch();
}
