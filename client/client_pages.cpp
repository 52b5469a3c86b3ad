#include "client/client_pages.h"

#include "client/settings/emap_dlg.h"
#include "client/settings/log_query_dlg.h"
#include "client/settings/settings_menu_dlg.h"

CMainPageWidget* MakeClientPage(int page, const PageContext& context) {
    switch (page) {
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
