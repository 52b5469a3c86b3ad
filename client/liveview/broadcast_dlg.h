// The voice broadcast dialog: the connected channels that receive the microphone together. Every
// chosen channel must use the same audio codec; the broadcast keeps running after the dialog closes.
#pragma once

#include "client/liveview/broadcast_plan.h"
#include "client/liveview/panel_common.h"
#include "client/shell/controls/skin_dialog.h"

class CSkinButton;
class CSkinListCtrl;

namespace liveview {

class CBroadcastDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CBroadcastDlg(const PanelContext& ctx, QWidget* parent = nullptr);
    ~CBroadcastDlg() override;
    void FillList();
    void OnSelectAll();
    void OnBroadcast();
    CSkinListCtrl* List() const { return m_list; }
    CSkinButton* BroadcastButton() const { return m_broadcast; }

  protected:
    void OnInitDialog() override;
    void OnSkinSize(int type, int cx, int cy) override;

  private:
    std::vector<BroadcastRow> Rows() const;
    void SetButtonText();

    PanelContext m_ctx;
    CSkinListCtrl* m_list;
    CSkinButton *m_broadcast, *m_selectAll, *m_close;
    bool m_selectAllState = false;
};

}  // namespace liveview
