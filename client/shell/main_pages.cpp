/*
 * Switches the main window between its pages and maps pages to the slots that can live on a
 * secondary monitor. ShowPage first offers the page to the monitor callback; only if that declines
 * does it stop, hide and show the docked pages. StartPage and StopPage hold the work tied to
 * appearing and disappearing, and the main window also calls them when it moves a page itself. The
 * monitor table is shared with the main window and only read here.
 */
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
    // Gives -1 for a bad slot, so callers must test the result before indexing with it.
    return slot >= 1 && slot <= 3 ? kPages[slot] : -1;
}

void CPageSwitcher::ShowPage(int page) {
    if (page < 0 || page >= kPageCount) return;
    int slot = MonitorSlotOfPage(page);
    // Even when it returns false, the callback may have docked other pages, so Docked is asked
    // only after it. On true the page in the main window stays.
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
    // Leaving the settings page gives up its device and its LAN search; choosing it again keeps
    // both.
    if (page != kPageSettings && settings) {
        settings->ReleaseParamDevice();
        settings->StopLanSearch();
    }
    // Playback on its own monitor goes on while the main window changes pages.
    if (playback && Docked(kPagePlayback)) {
        if (page == kPagePlayback) {
            StartPage(kPagePlayback);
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
        // Runs on every switch while the logs are docked, also when they are being hidden.
        logs->ResetQuery();
        logs->SetShown(page == kPageLogs);
    }
    // The e-map on its monitor keeps its pop-up and its blinking: the switch happens elsewhere.
    if (emap && Docked(kPageEMap)) emap->ClosePopupVideo();
    // Playback was started before it was shown.
    if (page != kPagePlayback) StartPage(page);
}

void CPageSwitcher::StartPage(int page) {
    if (page < 0 || page >= kPageCount || !m_pages[page]) return;
    IMainPage* p = m_pages[page];
    switch (page) {
        case kPageLiveView:
            p->FillDeviceTree();
            break;
        case kPagePlayback:
            p->Activate();
            p->StartRefreshTimer();
            break;
        case kPageEMap:
            p->FillDeviceTree();
            p->ReloadMaps();
            break;
        case kPageSettings:
            p->ApplyUserRights();
            break;
        default:
            break;
    }
}

// Does not hide the page; DockPage does that after this call.
void CPageSwitcher::StopPage(int page) {
    if (page < 0 || page >= kPageCount || !m_pages[page]) return;
    m_pages[page]->LeaveFullScreen();
    if (page == kPagePlayback) {
        m_pages[page]->StopRefreshTimer();
        m_pages[page]->StopAllPlayback();
    }
    if (page == kPageEMap) m_pages[page]->ClosePopupVideo();
}
