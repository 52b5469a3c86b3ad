#pragma once
// CUserManageDlg: the user management page of the settings menu: the user list, the edits of one user and
// Add, Modify, Delete, Save, Cancel. What the buttons do is CUserPageModel's.
#include <QWidget>

#include "client/shell/user_page_model.h"

class CSkinButton;
class CSkinComboBox;
class CSkinEdit;
class CSkinListCtrl;
class CXPGroupBox;
class QLineEdit;

class CUserManageDlg : public QWidget {
    Q_OBJECT
  public:
    CUserManageDlg(QWidget* parent, CDataStore* store, IMessages* messages,
                   std::function<void()> onUserChanged = nullptr);

    // Reloads the list and goes to browse mode.
    void Refresh();

    CSkinListCtrl* UserList() const { return m_list; }
    CSkinButton* Button(int id) const;
    CSkinEdit* NameEdit() const { return m_name; }
    CSkinEdit* PasswordEdit() const { return m_password; }
    CSkinEdit* ConfirmEdit() const { return m_confirm; }
    CSkinComboBox* LevelList() const { return m_level; }
    const CUserPageModel& Model() const { return m_model; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void FillList();
    void ShowEdits();
    void ApplyModes();
    void Layout();

    CUserPageModel m_model;
    CXPGroupBox* m_group;
    CSkinComboBox* m_level;
    CSkinButton *m_cancel, *m_modify, *m_add, *m_save, *m_delete;
    CSkinListCtrl* m_list;
    CSkinEdit *m_name, *m_password, *m_confirm;
    QLineEdit* m_id;
    QWidget* m_labels[4];
};
