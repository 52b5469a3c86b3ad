#include "client/client_pages.h"

#include "client/settings/settings_menu_dlg.h"

CMainPageWidget* MakeClientPage(int page, const PageContext& context) {
    switch (page) {
        case kPageSettings:
            return MakeSettingsMenuPage(context);
        default:
            return MakeStubPage(page, context);
    }
}
