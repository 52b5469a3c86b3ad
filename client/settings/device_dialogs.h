#pragma once
// The device page's modal dialogs: device (add or edit), area (add or rename) and the camera account
// asked before the LAN search sends network settings.
#include <QString>
#include <memory>

#include "client/settings/settings_hooks.h"
#include "client/shell/controls/skin_dialog.h"

class CSkinButton;
class CSkinComboBox;
class CSkinEdit;
class QLabel;
struct DEVICE_INFO;

class CDeviceEditDlg : public CSkinDialog {
    Q_OBJECT
public:
    CDeviceEditDlg(const SettingsContext& ctx, QWidget* parent = nullptr);
    // slot -1 adds a device with `area` preset; a slot 0..127 edits that device.
    void SetParams(int area, int slot);
    void GetResult(int* area, int* slot) const;
    // OK: checks, then writes; closes only when the device was stored.
    void OnOK() override;
    void OnInitDialog() override;

private:
    // The edited device's address or account changed: every channel the live view has of it closes and
    // opens again with the row as it is now, in the same panes, recordings included. The network library
    // reconnects a lost channel with the account it first logged in with; only a new login takes the new
    // one.
    void ReconnectChannels();

    SettingsContext m_ctx;
    int m_area = 0, m_slot = -1;
    int m_resultArea = -1, m_resultSlot = -1;
    bool m_areaUnlisted = false;  // the preset area has no entry in the list
    QString m_shownPort;          // edit mode: the port as the dialog showed it when it opened
    CSkinEdit *m_host, *m_port, *m_user, *m_pass, *m_name, *m_channels;
    CSkinComboBox *m_areaList, *m_typeList;
    QLabel* m_title;
};

class CAreaEditDlg : public CSkinDialog {
    Q_OBJECT
public:
    CAreaEditDlg(const SettingsContext& ctx, QWidget* parent = nullptr);
    // id -1 adds an area under `parent`; an area's ID renames it (its parent comes from the area list).
    void SetParams(int id, int parent);
    void GetResult(std::wstring* name, int* id) const;
    void OnOK() override;
    void OnInitDialog() override;

private:
    SettingsContext m_ctx;
    int m_id = -1, m_parent = 0;
    std::wstring m_resultName;
    int m_resultId = -1;
    CSkinEdit *m_name, *m_parentName;
    QLabel* m_title;
};

class CCheckInfoDlg : public CSkinDialog {
    Q_OBJECT
public:
    explicit CCheckInfoDlg(QWidget* parent = nullptr);
    std::string Account() const { return m_account; }
    std::string Password() const { return m_password; }
    void OnOK() override;

private:
    CSkinEdit *m_accountEdit, *m_passwordEdit;
    std::string m_account, m_password;
};
