/*
 * Joins a page that keeps the group selection with a modal dialog that writes one group to the
 * store. The page gives the dialog an id before running it, and on acceptance refills its trees
 * and lists from the shared data, so no result is passed back directly.
 */
#pragma once
// Group management: the channel tree, the group tree and the current group's window list, and the
// dialog that names a group and chooses its split number.
#include <array>
#include <memory>

#include "client/settings/settings_hooks.h"
#include "client/settings/settings_menu_model.h"
#include "client/shell/controls/skin_dialog.h"
#include "client/store/store_types.h"

class CSkinButton;
class CSkinComboBox;
class CSkinEdit;
class CSkinListCtrl;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class CGroupEditDlg : public CSkinDialog {
    Q_OBJECT
public:
    CGroupEditDlg(const SettingsContext& ctx, QWidget* parent = nullptr);
    // -1 (or never called): add.
    void SetGroupId(int id) { m_id = id; }
    void OnOK() override;
    // Fills the controls from m_id, so the id has to be set before the dialog is run.
    void OnInitDialog() override;

private:
    SettingsContext m_ctx;
    int m_id = -1;
    CSkinEdit* m_name;
    CSkinComboBox* m_split;
    QLabel* m_title;
};

class CGroupManageDlg : public QWidget, public ISettingsPage {
    Q_OBJECT
public:
    CGroupManageDlg(const SettingsContext& ctx, QWidget* parent = nullptr);

    // ISettingsPage
    void SetShown(bool shown) override { setVisible(shown); }
    void SetEnabled(bool enabled) override { setEnabled(enabled); }
    void Refresh() override;

    void FillChannelTree();
    void FillGroupTree();
    void ShowWindowList(int groupId);
    void OnAddGroup();
    void OnEditGroup();
    void OnDeleteGroup();
    void OnAddToGroup();
    void OnRemoveFromGroup();
    void OnMoveUp();
    void OnMoveDown();
    void OnGroupClick(QTreeWidgetItem* item);

    QTreeWidget* ChannelTree() const { return m_channelTree; }
    QTreeWidget* GroupTree() const { return m_groupTree; }
    CSkinListCtrl* WindowList() const { return m_list; }
    int CurrentGroup() const { return m_currentGroup; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool Switching();
    // The list's current row, or -1 when there is none.
    int SelectedRow() const;

    SettingsContext m_ctx;
    QTreeWidget *m_channelTree, *m_groupTree;
    CSkinListCtrl* m_list;
    // ID of the group whose windows are listed; -1 until one is selected.
    int m_currentGroup = -1;
    // Snapshot of that group taken by ShowWindowList; the up and down checks read it.
    GROUP_INFO m_copy;
    int m_groupCount = 0;
    // Indexed by area, and below by device slot; both let a refill restore the open branches.
    std::array<bool, 128> m_areaExpanded{};
    std::array<bool, 128> m_deviceExpanded{};
};
