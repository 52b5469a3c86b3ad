#pragma once
// The preview pane as the camera SDK draws into it. A login, and the logout that ends it, may finish on
// the worker after the dialog has gone, so the SDK draws into this relay, which the jobs keep alive,
// instead of into the pane itself: once detached it drops the pictures.
#include <mutex>

#include "sdk/qvplayer/qvplayer.h"

class CPreviewRelay final : public IQvFrameSink {
  public:
    explicit CPreviewRelay(IQvFrameSink* pane) : m_pane(pane) {}
    // UI thread, before the pane goes: no picture reaches it after the return.
    void Detach();

    void GetPaneSize(int* width, int* height) override;
    void ShowPicture(const QVP_PICTURE& picture, int x, int y, int w, int h) override;
    void ClearPicture() override;

  private:
    std::mutex m_lock;  // held while a picture goes in, so Detach waits for at most that one
    IQvFrameSink* m_pane;
};
