/*
 * Drives the settings menu model with seven fake pages and no widgets. The fakes write most calls
 * they get into one log shared through the fixture, prefixed with their page index, so a test can
 * compare which pages were called and in what order. Shown and enabled states are kept as flags
 * and stay out of that log. The tests cover page switches, button rights by user level, the page
 * opened at login and logout, and leaving the settings, with null pages too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/settings/settings_menu_model.h"

namespace {

struct FakePage : ISettingsPage {
    // Not owned. The fixture declares its log before its pages, so the log outlives them.
    std::vector<std::string>* log;
    int index;
    bool shown = false, enabled = true;
    FakePage(std::vector<std::string>* l, int i) : log(l), index(i) {}
    void Note(const std::string& what) { log->push_back(std::to_string(index) + ":" + what); }
    void SetShown(bool s) override { shown = s; }
    void SetEnabled(bool e) override { enabled = e; }
    void Refresh() override { Note("Refresh"); }
    void FillDeviceTree() override { Note("FillDeviceTree"); }
    void ShowChannelLinkage(int c) override { Note("ShowChannelLinkage" + std::to_string(c)); }
    void LoadValues() override { Note("LoadValues"); }
    void StopPreviewAndLogout() override { Note("StopPreview"); }
    void StopLanSearch() override { Note("StopLanSearch"); }
};

class MenuTest : public ::testing::Test {
  protected:
    MenuTest() {
        for (int i = 0; i < kSettingsPageCount; ++i) {
            pages.emplace_back(&log, i);
        }
        // The addresses are taken in a second loop because emplace_back may move the elements to
        // new storage. Nothing may be added to pages after this, or ptrs would dangle.
        for (int i = 0; i < kSettingsPageCount; ++i) ptrs[i] = &pages[i];
    }
    std::vector<std::string> log;
    std::vector<FakePage> pages;
    std::array<ISettingsPage*, kSettingsPageCount> ptrs{};
};

TEST_F(MenuTest, EachPageSwitchEndsTheParameterLoginUnlessItShowsItAndRefreshesThePage) {
    // One row for each page number. Row 0 expects the stop on page 2 although page 2 has not been
    // shown yet, so the stop does not depend on which page is being left.
    const std::vector<std::vector<std::string>> expected = {
        {"2:StopPreview", "0:Refresh"},
        {"2:StopPreview", "1:Refresh"},
        {"2:Refresh"},
        {"2:StopPreview", "3:FillDeviceTree", "3:Refresh"},
        {"2:StopPreview", "4:Refresh"},
        {"2:StopPreview", "5:FillDeviceTree", "5:ShowChannelLinkage-1"},
        {"2:StopPreview", "6:LoadValues"},
    };
    CSettingsMenuModel menu(ptrs);
    for (int page = 0; page < kSettingsPageCount; ++page) {
        log.clear();
        menu.ShowSettingsPage(page);
        EXPECT_EQ(log, expected[page]) << page;
        for (int i = 0; i < kSettingsPageCount; ++i) EXPECT_EQ(pages[i].shown, i == page) << page << " " << i;
        EXPECT_EQ(menu.CurrentPage(), page);
    }
    log.clear();
    // 7 is one past the last page and -1 one before the first. Both are ignored: no call is made
    // and page 6, the last of the loop, stays current and shown.
    menu.ShowSettingsPage(7);
    menu.ShowSettingsPage(-1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(menu.CurrentPage(), 6);
    EXPECT_TRUE(pages[6].shown);
}

TEST_F(MenuTest, RightsByLevel) {
    struct Case {
        int level;
        // Entries are indexed by page number, so levels 1 and 2 leave buttons 1 and 4 on.
        std::array<bool, 7> enabled;
        bool pageEnabled;
    } cases[] = {
        {0, {1, 1, 1, 1, 1, 1, 1}, true},
        {1, {0, 1, 0, 0, 1, 0, 0}, true},
        {2, {0, 1, 0, 0, 1, 0, 0}, true},
        {-1, {0, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SettingsButtons b = ButtonsForLevel(c.level);
        EXPECT_EQ(b.enabled, c.enabled) << c.level;
        EXPECT_EQ(b.pageEnabled, c.pageEnabled) << c.level;
    }
}

TEST_F(MenuTest, LoginOpensItsPageAndLogoutLocksTheShownOne) {
    CSettingsMenuModel menu(ptrs);
    menu.ApplyUserRights(1);
    EXPECT_EQ(menu.CurrentPage(), kSettingsUser);
    EXPECT_TRUE(pages[kSettingsUser].shown);
    menu.ApplyUserRights(0);
    EXPECT_EQ(menu.CurrentPage(), kSettingsDevice);
    EXPECT_TRUE(pages[kSettingsDevice].enabled);
    log.clear();
    menu.ApplyUserRights(-1);  // nobody: the page stays, locked, and nothing is refreshed
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(menu.CurrentPage(), kSettingsDevice);
    EXPECT_FALSE(pages[kSettingsDevice].enabled);
    EXPECT_FALSE(menu.Buttons().enabled[kSettingsGroup]);
    // The shown page was locked without being hidden, so a new login has to unlock it as well as
    // the buttons.
    menu.ApplyUserRights(0);
    EXPECT_TRUE(pages[kSettingsDevice].enabled);
    EXPECT_TRUE(menu.Buttons().enabled[kSettingsGroup]);
}

TEST_F(MenuTest, LeavingTheSettingsPageStopsPreviewAndSearch) {
    CSettingsMenuModel menu(ptrs);
    menu.ReleaseParamDevice();
    menu.StopLanSearch();
    // The log was not cleared after construction, so this also shows that the constructor makes no
    // logged call.
    EXPECT_EQ(log, (std::vector<std::string>{"2:StopPreview", "0:StopLanSearch"}));
    std::array<ISettingsPage*, kSettingsPageCount> none{};
    CSettingsMenuModel empty(none);  // pages not created yet
    empty.ReleaseParamDevice();
    empty.StopLanSearch();
    // With null pages the calls are skipped, yet the page number is still remembered.
    empty.ShowSettingsPage(3);
    EXPECT_EQ(empty.CurrentPage(), 3);
}

}  // namespace
