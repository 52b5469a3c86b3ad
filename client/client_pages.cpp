#include "client/client_pages.h"

#include <QPointer>

#include "client/engine/channel_manager.h"
#include "client/liveview/preview_dlg.h"
#include "client/playback/playback_dlg.h"
#include "client/settings/emap_dlg.h"
#include "client/settings/log_query_dlg.h"
#include "client/settings/settings_hooks.h"
#include "client/settings/settings_menu_dlg.h"

namespace {

// The live view as the settings pages reach it: the page while it lives, else the engine.
class CLivePageHooks : public ILiveViewHooks {
  public:
    QPointer<liveview::CPreviewDlg> page;
    bool IsGroupSwitching() override { return page && page->IsGroupSwitching(); }
    int CloseChannel(int slot, int channel) override {
        if (page) return page->CloseChannel(slot, channel);
        if (g_ChannelManager) g_ChannelManager->DisconnectChannel(slot, channel);
        return -1;
    }
    // Without the page (the client is ending) nothing is opened again.
    void OpenChannel(int slot, int channel, int pane) override {
        if (page) page->ReopenChannel(slot, channel, pane);
    }
    // A row that followed its camera after the start-up's connects: that device's start-up channels.
    void OpenStartupChannels(int slot) override {
        if (page) page->OpenStartupChannels(slot);
    }
    std::vector<int> WantedChannels(int slot) override { return page ? page->WantedChannels(slot) : std::vector<int>{}; }
    void RetryChannels(int slot) override {
        if (page) page->RetryChannels(slot);
    }
    void ForgetRemovedChannels() override {
        if (page) page->ForgetRemovedChannels();
    }
    void StartOver() override {
        if (page) page->StartOver();
    }
};

}  // namespace

CMainPageWidget* MakeClientPage(int page, const PageContext& context) {
    switch (page) {
        case kPageLiveView: {
            static CLivePageHooks hooks;
            auto* live = static_cast<liveview::CPreviewDlg*>(MakeLiveViewPage(context));
            hooks.page = live;
            DefaultSettingsContext().liveView = &hooks;  // the settings pages are built after it
            return live;
        }
        case kPagePlayback:
            return MakePlaybackPage(context);
        case kPageSettings:
            return MakeSettingsMenuPage(context);
        case kPageEMap:
            return MakeEMapPage(context);
        case kPageLogs:
            return MakeLogPage(context);
        default:
            return MakeStubPage(page, context);
    }
}
