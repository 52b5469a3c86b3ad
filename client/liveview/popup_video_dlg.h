// The pop-up video window: one channel's live picture on display slot 17, sized to the stream's
// aspect, twice as large after a double click, with the nine-zone PTZ control on the picture. Opened
// from the e-map; the creator sets the device and channel, then calls Open().
#pragma once

#include "client/liveview/panel_common.h"
#include "client/liveview/popup_size.h"
#include "client/shell/controls/skin_dialog.h"

class QLabel;

namespace liveview {

class CSingleVideoWnd;
class CZoneSteering;

inline constexpr int kPopupVideoSlot = 17;

class CPopupVideoDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CPopupVideoDlg(const PanelContext& ctx, QWidget* parent = nullptr);
    // Stops slot 17 and detaches the picture when this window still shows its channel.
    ~CPopupVideoDlg() override;

    int deviceSlot = -1;
    int channelIndex = -1;

    // Binds slot 17, sets the caption and the size, shows the window centred; false (nothing shown,
    // slot 17 untouched) for a device or channel outside 0..127.
    bool Open();
    void OnPaneDblClk();
    void OnCancel() override;
    int BoundKey() const { return m_key; }
    bool IsLarge() const { return m_large; }
    CSingleVideoWnd* Video() const { return m_video; }
    QLabel* Caption() const { return m_caption; }

  protected:
    void OnOK() override {}
    void OnSkinSize(int type, int cx, int cy) override;

  private:
    void ApplySize();

    PanelContext m_ctx;
    int m_key = -1;
    int m_aspectWidth = 4, m_aspectHeight = 3;
    bool m_large = false;
    bool m_initialised = false;
    CSingleVideoWnd* m_video = nullptr;
    CZoneSteering* m_steering = nullptr;
    QLabel* m_caption;
};

}  // namespace liveview
