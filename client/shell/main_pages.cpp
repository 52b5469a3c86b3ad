#include "client/shell/main_pages.h"

int MonitorSlotOfPage(int page) {
    switch (page) {
    case kPagePlayback:
        return 1;
    case kPageEMap:
        return 2;
    case kPageLogs:
        return 3;
    default:
        return 0;
    }
}

int PageOfMonitorSlot(int slot) {
    static const int kPages[4] = {-1, kPagePlayback, kPageEMap, kPageLogs};
    return slot >= 1 && slot <= 3 ? kPages[slot] : -1;
}

void CPageSwitcher::ShowPage(int page) {
    if (page < 0 || page >= kPageCount) return;
    int slot = MonitorSlotOfPage(page);
    if (slot && m_moveToMonitor && m_moveToMonitor(slot)) return;
    // A split window left filling the screen would stay up, away from its page: it comes home first,
    // whichever page is chosen.
    for (int each = 0; each < kPageCount; ++each)
        if (m_pages[each] && Docked(each)) m_pages[each]->LeaveFullScreen();
    IMainPage* live = m_pages[kPageLiveView];
    IMainPage* playback = m_pages[kPagePlayback];
    IMainPage* emap = m_pages[kPageEMap];
    IMainPage* settings = m_pages[kPageSettings];
    IMainPage* logs = m_pages[kPageLogs];
    if (page != kPageSettings && settings) {
        settings->ReleaseParamDevice();
        settings->StopLanSearch();
    }
    if (playback && Docked(kPagePlayback)) {
        if (page == kPagePlayback) {
            playback->Activate();
            playback->StartRefreshTimer();
        } else {
            playback->StopRefreshTimer();
            playback->StopAllPlayback();
        }
        playback->SetShown(page == kPagePlayback);
    }
    if (live) live->SetShown(page == kPageLiveView);
    if (emap && Docked(kPageEMap)) emap->SetShown(page == kPageEMap);
    if (settings) settings->SetShown(page == kPageSettings);
    if (logs && Docked(kPageLogs)) {
        logs->ResetQuery();
        logs->SetShown(page == kPageLogs);
    }
    if (emap) emap->ClosePopupVideo();
    if (page == kPageLiveView && live) live->FillDeviceTree();
    if (page == kPageEMap && emap) {
        emap->FillDeviceTree();
        emap->ReloadMaps();
    }
    if (page == kPageSettings && settings) settings->ApplyUserRights();
}

void CPageSwitcher::StopPage(int page) {
    if (page < 0 || page >= kPageCount || !m_pages[page]) return;
    m_pages[page]->LeaveFullScreen();
    if (page == kPagePlayback) {
        m_pages[page]->StopRefreshTimer();
        m_pages[page]->StopAllPlayback();
    }
}
