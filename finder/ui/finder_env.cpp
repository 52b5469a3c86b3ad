#include "finder/ui/finder_env.h"

#include <QDesktopServices>
#include <QLineEdit>

#include "finder/msg_box.h"
#include "finder/ui/dialogs.h"
#include "finder/ui/widget_text.h"

void TFinderEnv::UseDefaultPrompts() {
    msgBox = ShowMsgBox;
    askAccount = [this](QWidget* owner, const std::string& user, const std::string& pwd, TAccount* out) {
        TfrmAuthInput dlg(*this, owner);
        dlg.edUser->setText(Q(user));
        dlg.edPwd->setText(Q(pwd));
        if (dlg.exec() != QDialog::Accepted) return false;
        out->user = S(dlg.edUser->text().trimmed());
        out->password = S(dlg.edPwd->text());
        return true;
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
    openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

bool TFinderEnv::OpenAddress(const std::string& address) const {
    if (!IsSafeHttpUrl(address) || !openUrl) return false;
    openUrl(QUrl(QString::fromStdString(address)));
    return true;
}

std::vector<TAdapterInfo> ReadAdapters(const TFinderEnv& env) {
    std::vector<TAdapterInfo> list;
    if (env.adapters) env.adapters(&list);
    return list;
}
