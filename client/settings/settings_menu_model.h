#pragma once
// What the settings menu decides: which page buttons a user level may press, which page is shown, and
// what a page does when it is shown. The widget only mirrors this state onto its buttons and pages.
#include <array>

enum SettingsPageIndex : int {
    kSettingsDevice = 0,
    kSettingsGroup = 1,
    kSettingsParam = 2,
    kSettingsRecord = 3,
    kSettingsUser = 4,
    kSettingsLinkage = 5,
    kSettingsOther = 6,
    kSettingsPageCount = 7,
};
// Control ids of the page buttons, by page index, and of the version button.
inline constexpr std::array<int, kSettingsPageCount> kSettingsButtonIds = {1159, 1302, 1160, 1161, 1162, 1163, 1130};
inline constexpr int kVersionButtonId = 1304;

// A settings page as the menu drives it. Pages implement the calls of their refresh and leave the rest.
class ISettingsPage {
  public:
    virtual ~ISettingsPage() = default;
    virtual void SetShown(bool shown) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void Refresh() {}
    virtual void FillDeviceTree() {}
    virtual void ShowChannelLinkage(int /*channel*/) {}
    virtual void LoadValues() {}
    // Parameter page: ends its preview and device login.
    virtual void StopPreviewAndLogout() {}
    // Device page: closes its LAN search.
    virtual void StopLanSearch() {}
};

// The calls that showing `page` makes on it (device, group, parameter, user: Refresh; record:
// FillDeviceTree then Refresh; linkage: FillDeviceTree then ShowChannelLinkage(-1); other: LoadValues).
void RefreshShownPage(ISettingsPage& page, int index);

struct SettingsButtons {
    std::array<bool, kSettingsPageCount> enabled{};
    bool pageEnabled = true;  // the shown page itself
};

// Page buttons for a user level: 0 all; 1 and above only User and Group Management; nobody (below 0)
// none, and the shown page is disabled too, so a logged-out user's rights do not stay usable.
SettingsButtons ButtonsForLevel(int level);

class CSettingsMenuModel {
  public:
    explicit CSettingsMenuModel(std::array<ISettingsPage*, kSettingsPageCount> pages) : m_pages(pages) {}

    // Shows page 0..6 and refreshes it; other indices change nothing. Unless the page is the parameter
    // page, the parameter page's preview and login end first.
    void ShowSettingsPage(int index);
    // Applies the level of the logged-in user (see ButtonsForLevel); 0 opens the device page, above 0 the
    // user page.
    void ApplyUserRights(int level);
    void ReleaseParamDevice();
    void StopLanSearch();
    // Puts a later page in place of a placeholder.
    void SetPage(int index, ISettingsPage* page) {
        if (index >= 0 && index < kSettingsPageCount) m_pages[index] = page;
    }

    int CurrentPage() const { return m_current; }
    const SettingsButtons& Buttons() const { return m_buttons; }

  private:
    std::array<ISettingsPage*, kSettingsPageCount> m_pages;
    int m_current = -1;
    SettingsButtons m_buttons = ButtonsForLevel(0);
};
