#pragma once
// Device management: the area and device tree with its commands, and the LAN search of cameras (found
// list, Search, Select All, ">>", and the network box with Apply).
#include <QTimer>
#include <QWidget>
#include <memory>

#include "client/settings/lan_apply.h"
#include "client/settings/lan_found_list.h"
#include "client/settings/lan_search.h"
#include "client/settings/settings_hooks.h"
#include "client/settings/settings_menu_model.h"

class CSkinButton;
class CSkinListCtrl;
class QGroupBox;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

class CDeviceManageDlg : public QWidget, public ISettingsPage {
    Q_OBJECT
public:
    CDeviceManageDlg(const SettingsContext& ctx, QWidget* parent = nullptr);
    ~CDeviceManageDlg() override;

    // ISettingsPage
    void SetShown(bool shown) override { setVisible(shown); }
    void SetEnabled(bool enabled) override { setEnabled(enabled); }
    void Refresh() override;
    void StopLanSearch() override;

    void FillDeviceTree();
    // Sets every device item's text from the device table, in place: a device's address may change
    // while a handler of this page holds tree items across a dialog (a network write's answer).
    void UpdateDeviceTexts();
    QTreeWidgetItem* FindAreaItem(int areaId) const;
    void OnAddArea();
    void OnModifyArea();
    void OnDeleteArea();
    void OnAddDevice();
    void OnModifyDevice();
    void OnDeleteDevices();
    void OnEditChannel();
    // Menu commands act like the page's buttons: 8000 add, 8001 modify and 8003 delete devices, 8009 add,
    // 8010 modify and 8011 delete an area; 8004-8008 are taken and ignored. False for any other id.
    bool OnCommand(int id);

    void OnSearch();
    void OnTimer();
    void OnSelectAll();
    void OnAddFoundDevices();
    void OnFoundDeviceClick();
    void OnApplyNetwork();

    QTreeWidget* Tree() const { return m_tree; }
    CSkinListCtrl* FoundList() const { return m_list; }
    const CLanFoundList& Found() const { return m_found; }
    bool IsSearching() const { return m_timer.isActive(); }
    bool HasSearchHandle() const { return m_search && m_search->IsOpen(); }
    // Replies taken in since the page was made (for tests of a closed search).
    int RepliesTaken() const { return m_repliesTaken; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnLanSearchReply(const LAN_SEARCH_REPLY& reply, int session);
    void OnCommandOutcome(LanCommandOutcome outcome, int session);
    void ShowFoundRows();
    void ResetNetworkBox();
    void AppendDeviceItem(QTreeWidgetItem* areaItem, int slot);
    void OnTreeItemChanged(QTreeWidgetItem* item);
    int StartLanSearch();

    SettingsContext m_ctx;
    QTreeWidget* m_tree;
    CSkinListCtrl* m_list;
    QGroupBox* m_netBox;
    QLineEdit *m_ip, *m_mask, *m_gateway, *m_dns1, *m_dns2, *m_port, *m_mac, *m_deviceId;
    QTimer m_timer;
    std::unique_ptr<CLanSearch> m_search;
    CLanFoundList m_found;
    int m_ticks = 0;
    bool m_selectAll = false;
    int m_session = 0;  // number of the open search; replies of another are dropped
    int m_repliesTaken = 0;
    bool m_flipping = false;
    int m_screenWidth = 0;
};
