#pragma once
// Names the channels of every device: a tree of areas, devices and channels, and an edit that stores
// the picked channel's name.
#include "client/settings/settings_hooks.h"
#include "client/shell/controls/skin_dialog.h"

class CSkinEdit;
class CSkinButton;
class QTreeWidget;
class QTreeWidgetItem;

class CChannelNameDlg : public CSkinDialog {
    Q_OBJECT
public:
    CChannelNameDlg(const SettingsContext& ctx, QWidget* parent = nullptr);
    void FillChannelTree();
    void OnTreeClick(QTreeWidgetItem* item);
    void OnConfig();
    void OnInitDialog() override;

    QTreeWidget* Tree() const { return m_tree; }

private:
    SettingsContext m_ctx;
    QTreeWidget* m_tree;
    CSkinEdit* m_name;
    CSkinButton* m_config;
};
