#include "client/liveview/live_panels.h"

#include "client/liveview/preview_dlg.h"

namespace liveview {

// No panel is built yet: the panel buttons open empty places and the hooks stay unset.
void InstallLivePanels(CPreviewDlg* /*page*/) {}

}  // namespace liveview
