#pragma once
// The five pages of the main window as the main window knows them: shown or hidden, and the calls it makes
// on a page switch. A page implements what it has; the rest do nothing.
#include <array>
#include <functional>

#include "client/shell/monitor_plan.h"

enum : int { kPageLiveView = 0, kPagePlayback = 1, kPageEMap = 2, kPageSettings = 3, kPageLogs = 4, kPageCount = 5 };

class IMainPage {
  public:
    virtual ~IMainPage() = default;
    virtual void SetShown(bool shown) = 0;
    // Live view and e-map.
    virtual void FillDeviceTree() {}
    // Live view and playback: a split window filling the screen comes back into its page.
    virtual void LeaveFullScreen() {}
    // Playback: Activate, StopAllPlayback, and its 500 ms refresh timer.
    virtual void Activate() {}
    virtual void StopAllPlayback() {}
    virtual void StartRefreshTimer() {}
    virtual void StopRefreshTimer() {}
    // E-map.
    virtual void ReloadMaps() {}
    virtual void ClosePopupVideo() {}
    // Settings menu.
    virtual void ApplyUserRights() {}
    virtual void ReleaseParamDevice() {}
    virtual void StopLanSearch() {}
    // Logs.
    virtual void ResetQuery() {}
};

// The page slot a page can move to a secondary monitor as (1 playback, 2 e-map, 3 logs), or 0.
int MonitorSlotOfPage(int page);
int PageOfMonitorSlot(int slot);

// Makes one page the visible one (CMainDlg::ShowPage). `moveToMonitor` is the main window's
// MovePageToMonitor; `table` tells which slots live on a secondary monitor.
class CPageSwitcher {
  public:
    CPageSwitcher(std::array<IMainPage*, kPageCount>& pages, const PageMonitorTable& table,
                  std::function<bool(int slot)> moveToMonitor)
        : m_pages(pages), m_table(table), m_moveToMonitor(std::move(moveToMonitor)) {}
    void ShowPage(int page);
    // What a switch does to the page it shows, also for a page shown by other means (one placed on its
    // monitor): playback is activated and its timer started, the live view and the e-map fill their
    // trees and the e-map its maps, the settings menu applies the user's rights.
    void StartPage(int page);
    // What a switch does to a page it hides, for a page hidden by other means (one that leaves its
    // monitor): its full screen ends, playback stops with its timer, the e-map's video pop-up closes.
    void StopPage(int page);

  private:
    bool Docked(int page) const { return m_table[MonitorSlotOfPage(page)] == 0; }

    std::array<IMainPage*, kPageCount>& m_pages;
    const PageMonitorTable& m_table;
    std::function<bool(int)> m_moveToMonitor;
};
