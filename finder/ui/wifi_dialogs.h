#pragma once
// The three WiFi dialogs of the advanced finder form: G and J6 cameras (TfrmSetWifi), J3
// (Tfrmj3setwifi) and G2 (TfrmG2SetWIFI). Each reads the camera's wireless settings when shown,
// scans for access points, and applies a choice; the requests run on a worker with the busy cursor
// and the buttons held. Closing never waits: a running request is asked to stop and its answer dropped;
// an apply whose set request the camera has taken runs on to its end (the restart) in the background.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "finder/cam_http.h"
#include "finder/ui/captions.h"
#include "finder/ui/finder_env.h"
#include "finder/wifi_g2_logic.h"
#include "finder/wifi_g_logic.h"
#include "finder/wifi_j3_logic.h"
#include "finder/wifi_ops.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class CNetTasks;

extern const TCaptionTable kSetWifiCaptions;
extern const TCaptionTable kJ3SetWifiCaptions;
extern const TCaptionTable kG2SetWifiCaptions;

// What the three dialogs share: the camera and account the caller sets, the worker, messages.
class CWifiDialog : public QDialog {
    Q_OBJECT
  public:
    ~CWifiDialog() override;
    // Whether a request is running (tests wait for it to end).
    bool Busy() const { return m_busy > 0; }
    // Closing lets a running request go: the cursor and the buttons come back at once.
    void done(int result) override;

    TCamLimits limits;  // the requests' time-outs

  protected:
    CWifiDialog(const TFinderEnv& env, const TCaptionTable& captions, QWidget* owner);
    TCamTarget Target(const std::string& host, int port, const std::string& user,
                      const std::string& password) const;
    // The camera and account the caller set.
    virtual TCamTarget Cam() const = 0;
    // Reads the camera's settings; called once, when the dialog is first shown.
    virtual void LoadSettings() = 0;
    void showEvent(QShowEvent* e) override;
    // Runs `work` on the worker with the busy cursor and `held` disabled; `done` on the UI thread.
    void Run(std::function<TWifiAnswer()> work, std::function<void(const TWifiAnswer&)> done);
    // Run for a request sequence to the camera: `work` gets the camera and time-outs as they are now.
    void Request(std::function<TWifiAnswer(const TCamTarget&, const TCamLimits&)> work,
                 std::function<void(const TWifiAnswer&)> done);
    int Box(const char* name, const char* captionName, unsigned flags, const std::string& extra = {});
    std::string Text(const char* name) const;
    // The G and G2 frame: the access points' list (label "lbl1") with its search button beside the
    // form, Set and Cancel below; the list and both buttons held while a request runs.
    void ListBesideForm(QListWidget* list, QPushButton* search, QFormLayout* form, QPushButton* set,
                        QPushButton* cancel);
    // The captions, a fixed size and the key edits masked with one toggle to reveal them.
    void Finish(int w, int h, const std::vector<QLineEdit*>& keys, QCheckBox* reveal);

    const TFinderEnv& m_env;
    const TCaptionTable& m_captions;
    std::vector<QWidget*> held;  // buttons held while a request runs

  private:
    void LetGo();
    CNetTasks* m_tasks;
    int m_busy = 0;
    std::vector<std::vector<bool>> m_was;  // the held controls' states, one per running request
    bool m_shown = false;
};

class TfrmSetWifi : public CWifiDialog {
    Q_OBJECT
  public:
    TfrmSetWifi(const TFinderEnv& env, QWidget* owner);

    std::string FRemoteurl;
    int FPort = 80;
    std::string fuser, fpwd;
    int Fdevtype = 2;

    QListWidget* lstWifi;
    QPushButton *btnsearch, *btnset, *btncancel;
    QCheckBox *chkusewifi, *chkshowkeys;
    QLineEdit *edtSSID, *edtSPWD, *edtpwd1, *edtpwd2, *edtpwd3, *edtpwd4;
    QComboBox *cbbnettype, *cbbsmode, *cbbmode, *cbb4, *cbb5, *cbb6, *cbb7, *cbb8, *cbb9;
    QWidget* pnl1;

    void btnsearchClick();
    void btnsetClick();

  protected:
    TCamTarget Cam() const override { return Target(FRemoteurl, FPort, fuser, fpwd); }
    void LoadSettings() override;

  private:
    bool J6() const { return Fdevtype == 7; }
    TGWifiControls Read() const;
    void Write(const TGWifiControls& c);
    void ShowRows(const TGWifiRows& r);
    void lstWifiClick(int row);
    QFormLayout* m_form;
    std::string m_scan;  // the last scan's answer
};

class Tfrmj3setwifi : public CWifiDialog {
    Q_OBJECT
  public:
    Tfrmj3setwifi(const TFinderEnv& env, QWidget* owner);

    std::string FRemoteurl;
    int FPort = 80;
    std::string FUser, FPwd;

    QRadioButton *rbopen, *rbclose;
    QWidget* pnl3;
    QListWidget* lstwifi;
    QPushButton *btnsearch, *btn1, *btncancel;
    QLineEdit *edtssid, *edtpwd1, *edtpwd2;
    QComboBox *cbblinkmode, *cbbsafemode, *cbbpwdformat, *cbbkeytype, *cbbselect;
    QCheckBox* chkshowkeys;

    void btnsearchClick();
    void btn1Click();

  protected:
    TCamTarget Cam() const override { return Target(FRemoteurl, FPort, FUser, FPwd); }
    void LoadSettings() override;

  private:
    void ReadInto(TJ3WifiControls* c) const;
    void Write(const TJ3WifiControls& c);
    void cbbsafemodeChange();
    void Send(const std::string& path);
    QFormLayout* m_form;
    TJ3WifiControls m_c;  // also the keys remembered per slot
    std::string m_scan;
};

class TfrmG2SetWIFI : public CWifiDialog {
    Q_OBJECT
  public:
    TfrmG2SetWIFI(const TFinderEnv& env, QWidget* owner);

    std::string FRemoteurl;
    int FPort = 80;
    std::string FUser, FPwd;

    QListWidget* lstWifi;
    QPushButton *btnsearch, *btnset, *btncancel;
    QComboBox *cbbmode, *cbbWifitype, *cbboutput, *cbbchannel, *cbbauthtype, *cbbenctype, *cbbkeynumber;
    QLineEdit *edtssid, *edtkey, *edtpwd1, *edtpwd2, *edtpwd3, *edtpwd4;
    QWidget* pnl3;
    QCheckBox* chkshowkeys;

    void btnsearchClick();
    void btnsetClick();

  protected:
    TCamTarget Cam() const override { return Target(FRemoteurl, FPort, FUser, FPwd); }
    void LoadSettings() override;

  private:
    void ReadInto(TG2WifiControls* c) const;
    void Write(const TG2WifiControls& c);
    void ShowRows(const TG2AuthRows& r);
    void cbbauthtypeChange();
    void cbbWifitypeChange(int index);
    QFormLayout* m_form;
    TG2WifiControls m_c;  // also the values sent back as read (country)
    std::vector<std::string> m_lines;  // the last scan, one line per list entry
};
