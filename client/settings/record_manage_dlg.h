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
class QTimer;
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
    // One row per mapped drive, from what the last drive check found (DriveReports): the page makes no
    // call on a disk, which may not answer. A drive not usable shows why in its free-space cell and its
    // tooltip; one never checked shows no space.
    void FillDiskList();
    // Shows the drives' space and state anew in the rows there are, leaving the ticks as the user set
    // them; every kDiskStatesMs while the page is shown.
    void ShowDiskStates();
    static constexpr int kDiskStatesMs = 1000;
    // Whether the drive of the disk list's `row` is away, so that its remembered disk may be let go.
    bool CanLetDiskGo(int row) const;
    // Asks, then forgets the remembered disk and mark of the drive of `row` (a disk retired or replaced,
    // or the program folder brought to another PC), makes its folder on the disk there now when it is
    // missing and the folder above it is there, and has the drives checked: the check takes the folder as
    // it is now.
    void OnLetDiskGo(int row);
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
    QTimer* m_diskStates;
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
