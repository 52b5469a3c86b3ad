#pragma once
// CLoginDlg: the login dialog. Login mode logs a user in; verify mode only checks an administrator's
// password. A login with the shipped password first asks for a new one (CNewPasswordDlg).
#include <functional>

#include "client/shell/controls/skin_dialog.h"
#include "client/shell/login_model.h"
#include "client/shell/shell_interfaces.h"

class CSkinButton;
class CSkinComboBox;
class CSkinEdit;
class QLabel;

class CLoginDlg : public CSkinDialog {
    Q_OBJECT
  public:
    CLoginDlg(QWidget* parent, CDataStore* store, IMessages* messages, bool loginMode = true,
              std::function<void()> onUserChanged = nullptr);

    // Asks for the new password after a login with the shipped one; true when it was set. Tests replace it.
    std::function<bool(CLoginModel& model)> newPasswordPrompt;

    CSkinComboBox* UserList() const { return m_users; }
    CSkinEdit* PasswordEdit() const { return m_password; }
    CSkinButton* OkButton() const { return m_ok; }
    const CLoginModel& Model() const { return m_model; }

  protected:
    void OnInitDialog() override;
    void OnOK() override;

  private:
    CLoginModel m_model;
    CSkinButton* m_ok;
    CSkinEdit* m_password;
    CSkinComboBox* m_users;
    CSkinButton* m_cancel;
};

// The new password, entered twice.
class CNewPasswordDlg : public CSkinDialog {
    Q_OBJECT
  public:
    CNewPasswordDlg(QWidget* parent, CLoginModel& model);

  protected:
    void OnOK() override;

  private:
    CLoginModel& m_model;
    CSkinEdit* m_password;
    CSkinEdit* m_confirmation;
};

// The login dialog as the rights check runs it.
class CLoginPrompt : public ILoginPrompt {
  public:
    CLoginPrompt(QWidget* parent, CDataStore* store, IMessages* messages, std::function<void()> onUserChanged)
        : m_parent(parent), m_store(store), m_messages(messages), m_onUserChanged(std::move(onUserChanged)) {}
    bool RunLogin(bool loginMode) override;

  private:
    QWidget* m_parent;
    CDataStore* m_store;
    IMessages* m_messages;
    std::function<void()> m_onUserChanged;
};
