#pragma once
// The base of the nine parameter pages and the small layout helpers they share. A page reaches the
// dialog for the login, the worker, messages and the log row; its reads and writes are worker jobs.
#include <QString>
#include <QWidget>
#include <string>

#include "client/settings/param_dialog.h"

class CSkinButton;
class CSkinComboBox;
class CSkinEdit;
class QCheckBox;
class QLabel;

class CParamPage : public QWidget {
    Q_OBJECT
  public:
    CParamPage(CDeviceParamDlg& dlg, int templateId);
    // Shows the page's zero state, then reads the camera when logged in.
    virtual void LoadSettings() = 0;

  protected:
    QV_HANDLE Handle() const { return m_dlg.GetLoginHandle(); }
    // False, after "No connection!", when no camera is logged in.
    bool RequireLogin();
    // The text table, for the words of a log row's about text.
    static TranslateFn Words();
    bool Say(const std::string& english, bool withCancel = false) { return m_dlg.Say(english, withCancel); }
    // A read: refused while another job runs (the page is shown only when the dialog is idle).
    template <class R>
    bool Run(const std::string& busyText, std::function<R(IQvSdk&, QV_HANDLE)> job,
             std::function<void(R)> done) {
        return m_dlg.Run<R>(busyText, std::move(job), std::move(done));
    }
    // An action the user took: queued behind a job still running, never dropped. Build its record from
    // what the user has set, not from the camera's last answer, which a queued write has not changed yet.
    template <class R>
    void Act(const std::string& busyText, std::function<R(IQvSdk&, QV_HANDLE)> job,
             std::function<void(R)> done) {
        m_dlg.Run<R>(busyText, std::move(job), std::move(done), ParamWorker::WhenBusy::kQueue);
    }
    // One write of a whole record between the busy window's "Setting, Please wait..." (or none), then
    // `done(ok)` on the UI thread; queued like every action.
    template <class T>
    void Write(bool busy, int command, const T& record, std::function<void(bool)> done) {
        Act<bool>(
            busy ? "Setting, Please wait..." : "",
            [command, record](IQvSdk& sdk, QV_HANDLE h) {
                return sdk.SetConfig(h, command, &record, sizeof record) == 0;
            },
            std::move(done));
    }

    // Layout: a label at (x, y) and a control right of it; controls carry their id as object name.
    QLabel* Label(const char* english, int x, int y, int w = 110);
    CSkinComboBox* List(int id, int x, int y, int w = 140);
    CSkinEdit* Edit(int id, int x, int y, int w = 140);
    CSkinButton* Button(int id, const char* english, int x, int y, int w = 80);
    QCheckBox* Check(int id, const char* english, int x, int y, int w = 140);
    void Fill(CSkinComboBox* list, std::initializer_list<const char*> englishItems);

    CDeviceParamDlg& m_dlg;
};
