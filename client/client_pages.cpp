#include "client/client_pages.h"

#include "client/liveview/preview_dlg.h"
#include "client/settings/settings_menu_dlg.h"

CMainPageWidget* MakeClientPage(int page, const PageContext& context) {
    switch (page) {
        case kPageLiveView:
            return MakeLiveViewPage(context);
        case kPageSettings:
            return MakeSettingsMenuPage(context);
        default:
            return MakeStubPage(page, context);
    }
}
