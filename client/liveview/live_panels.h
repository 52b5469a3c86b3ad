// The right-hand windows of the live-view page (PTZ, preset, cruise and colour panels, the alarm pop-up,
// the pop-up video, the voice broadcast dialog, the floating control panel) plug in here: the page
// calls InstallLivePanels once it is built, which puts the four panels in their places
// (CPreviewDlg::AddPanel) and sets the page's hooks (CPreviewDlg::Hooks).
#pragma once

namespace liveview {

class CPreviewDlg;

void InstallLivePanels(CPreviewDlg* page);

}  // namespace liveview
