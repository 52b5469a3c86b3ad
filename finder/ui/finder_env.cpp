/*
 * Fills an environment object with the real dialogs, message box and browser opener, and reads
 * adapters and remembered integers through it. Windows call the stored functions instead of
 * building dialogs themselves, so replacing a function replaces the prompt. UseDefaultPrompts has
 * to run before the prompts are needed, as those callbacks start out empty.
 */
#include "finder/ui/finder_env.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>

#include "finder/msg_box.h"
#include "finder/ui/captions.h"
#include "finder/ui/dialogs.h"
#include "finder/ui/widget_text.h"

// The lambdas that capture this keep pointing at the object they were made in: it must outlive
// them, and a copy of it would still use the first object's language and adapters.
void TFinderEnv::UseDefaultPrompts() {
    msgBox = [this](QWidget* owner, const std::string& text, const std::string& caption, unsigned flags) {
        return FinderMsgBox(owner, text, caption, flags, lang);
    };
    askAccount = [this](QWidget* owner, const std::string& user, const std::string& pwd, TAccount* out) {
        TfrmAuthInput dlg(*this, owner);
        dlg.edUser->setText(Q(user));
        dlg.edPwd->setText(Q(pwd));
        // Cancel leaves before out is written, so the caller's account keeps its former values.
        if (dlg.exec() != QDialog::Accepted) return false;
        out->user = S(dlg.edUser->text().trimmed());
        out->password = S(dlg.edPwd->text());
        return true;
    };
    askAuthority = [this](QWidget* owner, const std::string& user, const std::string& pwd, TAccount* out) {
        Tfrmauthority dlg(*this, owner);
        dlg.edtuser->setText(Q(user));
        dlg.edtpwd->setText(Q(pwd));
        if (dlg.exec() != QDialog::Accepted) return false;
        out->user = S(dlg.edtuser->text().trimmed());
        out->password = S(dlg.edtpwd->text());
        return true;
    };
    askSaveFile = [](QWidget* owner, const std::string& fileName) {
        return S(QFileDialog::getSaveFileName(owner, QString(), Q(fileName)));
    };
    askManualAddress = [this](QWidget* owner, const TDevInfo& device, TDevInfo* edited) {
        TfrmManualSetIP dlg(*this, device, ReadAdapters(*this), owner);
        if (dlg.exec() != QDialog::Accepted) return false;
        *edited = dlg.newdata();
        return true;
    };
    showDnsSet = [this](QWidget* owner, const TDevInfo& device, const std::string& server,
                        const std::string& user) {
        TfrmDNSSet dlg(*this, owner);
        dlg.SetValue(device, server, user);
        dlg.exec();
    };
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool TFinderEnv::OpenAddress(QWidget* owner, const std::string& address) const {
    // A refused address or an empty openUrl returns false with no message; the box below is for a
    // browser that failed to start.
    if (!IsSafeHttpUrl(address, true) || !openUrl) return false;
    if (openUrl(QUrl(QString::fromStdString(address)))) return true;
    if (msgBox)
        msgBox(owner, kFinderMessages.Get("strnobrowser", lang) + address,
               kFinderMessages.Get("strinformation", lang), MB_OK | MB_ICONWARNING);
    return false;
}

std::vector<TAdapterInfo> ReadAdapters(const TFinderEnv& env) {
    std::vector<TAdapterInfo> list;
    if (env.adapters) env.adapters(&list);
    return list;
}

int ReadRegInteger(const TFinderEnv& env, const char* name) {
    QSettings reg(env.registryPath, QSettings::IniFormat);
    bool ok = false;
    // Reading through trimmed text lets " 2 " count as 2, while "abc" leaves ok false and gives 0.
    int v = reg.value(name).toString().trimmed().toInt(&ok);
    return ok ? v : 0;
}
