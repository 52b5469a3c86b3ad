// The cruise panel (four cruise buttons and Stop for the selected pane's channel) and the cruise set
// dialog (pick each cruise's preset for a channel from the device tree, save, copy to others).
#pragma once

#include <QWidget>
#include <array>
#include <vector>

#include "client/liveview/panel_common.h"
#include "client/liveview/window_work.h"
#include "client/shell/controls/skin_dialog.h"

class CSkinButton;
class CSkinComboBox;
class CSkinTreeCtrl;
class QTreeWidgetItem;

namespace liveview {

class CCruisePanelDlg : public QWidget {
    Q_OBJECT
  public:
    CCruisePanelDlg(const PanelContext& ctx, QWidget* parent);
    // Cruise buttons 1415..1418 and Stop 1219.
    void OnButton(int id);
    CSkinButton* Button(int id) const;

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    PanelContext m_ctx;
    std::array<CSkinButton*, 5> m_buttons{};  // 1415..1418, Stop
};

class CCruiseSetDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CCruiseSetDlg(const PanelContext& ctx, QWidget* parent = nullptr);
    ~CCruiseSetDlg() override;

    void FillTree();
    void OnTreeClick(QTreeWidgetItem* item);
    void OnOK() override;
    void OnCopy();
    int SelectedKey() const { return m_selected; }
    CSkinTreeCtrl* Tree() const { return m_tree; }
    CSkinComboBox* CruiseCombo(int n) const { return m_cruise[n]; }  // n 0..3
    CSkinComboBox* CopyCombo() const { return m_copyTo; }
    // Waits for the saves queued so far and applies their results (tests).
    void FlushForTest() { m_work.FlushForTest(); }

  protected:
    void OnInitDialog() override;

  private:
    // The four presets of each channel: the rows on the worker, the records in memory on the UI thread.
    void SaveCruise(const std::vector<ChannelRef>& targets, const std::array<int, 4>& presets);

    PanelContext m_ctx;
    int m_selected = -1;
    CSkinTreeCtrl* m_tree;
    std::array<CSkinComboBox*, 4> m_cruise{};
    CSkinComboBox* m_copyTo;
    CWindowWork m_work;  // the database may be held by another writer
};

}  // namespace liveview
