/*
 * Forwards the player's calls to the pane under one mutex. The pane pointer is tested and used
 * within the same lock, so Detach cannot clear it between the test and the call.
 */
#include "client/settings/param_preview_relay.h"

void CPreviewRelay::Detach() {
    std::lock_guard<std::mutex> g(m_lock);
    m_pane = nullptr;
}

void CPreviewRelay::GetPaneSize(int* width, int* height) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_pane) return m_pane->GetPaneSize(width, height);
    *width = *height = -1;  // not shown: nothing is converted
}

void CPreviewRelay::ShowPicture(const QVP_PICTURE& picture, int x, int y, int w, int h) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_pane) m_pane->ShowPicture(picture, x, y, w, h);
}

void CPreviewRelay::ClearPicture() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_pane) m_pane->ClearPicture();
}
