#pragma once
// The record management page: the recording settings of the whole client, the drives that take
// recordings, and every channel's weekly plan edited in the plan grid.
#include <memory>

#include "client/settings/record_channel_tree.h"
#include "client/settings/record_settings.h"
#include "client/settings/settings_hooks.h"
#include "client/settings/settings_menu_model.h"

#include <QWidget>

class CChannelManager;
class CRecordPlanGrid;
class CSkinButton;
class CSkinComboBox;
class CSkinListCtrl;
class CXPGroupBox;
class QCheckBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class CRecordManageDlg : public QWidget, public ISettingsPage {
    Q_OBJECT
  public:
    // `screenHeight` chooses the layout of the settings controls (0: the screen's).
    explicit CRecordManageDlg(const SettingsContext& ctx, QWidget* parent = nullptr, int screenHeight = 0);
    ~CRecordManageDlg() override;

    // ISettingsPage
    void SetShown(bool shown) override { setVisible(shown); }
    void SetEnabled(bool enabled) override { setEnabled(enabled); }
    void FillDeviceTree() override;
    void Refresh() override;

    void LoadSettings();
    void FillDiskList();
    void OnCopy();
    void OnSavePlans();
    void OnSaveSettings();
    void OnPlanEnable();
    void OnTreeClick(QTreeWidgetItem* item);

    QTreeWidget* Tree() const { return m_tree; }
    CRecordPlanGrid* Grid() const { return m_grid; }
    CSkinListCtrl* DiskList() const { return m_disks; }
    const PendingPlans& Pending() const { return m_pending; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    RecordCombos CombosShown() const;
    void ShowCombos(const RecordCombos& c);
    bool StoreSettings(const SYSTEM_SETTINGS& s);

    SettingsContext m_ctx;
    CChannelManager* m_engine;
    int m_screenHeight;
    QTreeWidget* m_tree;
    CRecordPlanGrid* m_grid;
    CSkinComboBox* m_copyTo;
    CSkinButton *m_copy, *m_savePlans, *m_saveSettings;
    CSkinListCtrl* m_disks;
    CXPGroupBox* m_box;
    QCheckBox* m_planEnable;
    CSkinComboBox *m_reclen, *m_alarmlen, *m_rotalen, *m_prerec, *m_diskremain, *m_rectype, *m_cover,
        *m_stream;
    QLabel *m_lReclen, *m_lAlarmlen, *m_lRotalen, *m_lPrerec, *m_lDiskremain, *m_lRectype, *m_lCover,
        *m_lStream, *m_streamNote;
    std::unique_ptr<CChannelTreeFiller> m_filler;
    PendingPlans m_pending;
    RecordCombos m_shown;
};
