#pragma once
// The finder's four small dialogs: the manual address dialog, the DDNS dialog, and the two
// account prompts.
#include <QDialog>
#include <vector>

#include "finder/adapter_list.h"
#include "finder/dev_info.h"
#include "finder/ui/finder_env.h"

class QLineEdit;
class QSpinBox;
class QPushButton;
class QLabel;
class CNetTasks;

class TfrmManualSetIP : public QDialog {
    Q_OBJECT
  public:
    // device: the chosen device (olddata); adapters: the PC's, the first one suggested.
    TfrmManualSetIP(const TFinderEnv& env, const TDevInfo& device, const std::vector<TAdapterInfo>& adapters,
                    QWidget* owner);
    const TDevInfo& newdata() const { return m_newdata; }

    QLineEdit *edtip, *edtsubmask, *edtgateway, *edtdnsserver, *edt2, *edt4, *edt6, *edt8;
    QSpinBox* seport;
    QPushButton *btn1, *btn2, *btn3, *btn4, *btn5, *btnok, *btncancel;

  private:
    void btn1Click();
    void btnokClick();
    TDevInfo m_pdata, m_newdata;
    std::string m_pcMask;
};

class TfrmDNSSet : public QDialog {
    Q_OBJECT
  public:
    TfrmDNSSet(const TFinderEnv& env, QWidget* owner);
    ~TfrmDNSSet() override;
    // J6 devices show the server and user the wizard received; the others their record's.
    void SetValue(const TDevInfo& rec, const std::string& wizardServer, const std::string& wizardUser);
    // Closing during an update lets it go: the dialog goes at once and its answer is dropped.
    void done(int result) override;
    bool Updating() const { return m_updating; }

    QLabel* img1;
    QLineEdit *edtserver, *edtmachine, *edtno;
    QPushButton *btnok, *btncancel;

  signals:
    void Updated(bool ok);  // the answer of an update, before the dialog closes

  private:
    void btnokClick();
    void StopUpdate();  // the cursor and the buttons back, the answer dropped
    const TFinderEnv& m_env;
    CNetTasks* m_tasks;
    bool m_updating = false;
    QString m_okText;
};

class TfrmAuthInput : public QDialog {
    Q_OBJECT
  public:
    TfrmAuthInput(const TFinderEnv& env, QWidget* owner);
    QLineEdit *edUser, *edPwd;
    QPushButton *btnOK, *btnCancel;

  protected:
    void showEvent(QShowEvent* e) override;  // the captions, each time it is shown

  private:
    const TFinderEnv& m_env;
};

class Tfrmauthority : public QDialog {
    Q_OBJECT
  public:
    Tfrmauthority(const TFinderEnv& env, QWidget* owner);
    QLineEdit *edtuser, *edtpwd;
    QPushButton *btnok, *btncancel;

  protected:
    // Return or Enter: in the password presses OK, on a button presses it, elsewhere moves on like Tab.
    void keyPressEvent(QKeyEvent* e) override;
};

// Limits an edit to `bytes` bytes of the wire code page (the account fields hold 13).
void LimitWireBytes(QLineEdit* edit, const std::string& codePage, size_t bytes);
