#pragma once
// The main window's page factory: each of the five page slots gets its real page here.
#include "client/shell/page_widgets.h"

CMainPageWidget* MakeClientPage(int page, const PageContext& context);
