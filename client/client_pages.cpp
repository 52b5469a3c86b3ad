#include "client/client_pages.h"

#include "client/playback/playback_dlg.h"
#include "client/settings/settings_menu_dlg.h"

CMainPageWidget* MakeClientPage(int page, const PageContext& context) {
    switch (page) {
        case kPagePlayback:
            return MakePlaybackPage(context);
        case kPageSettings:
            return MakeSettingsMenuPage(context);
        default:
            return MakeStubPage(page, context);
    }
}
