#pragma once
// What the finder's windows take from outside, with the production defaults: settings, the
// language, the PC's adapters, message boxes, the account and address prompts, the URL opener,
// HTTP and where the remembered choices live. Tests replace any of them.
#include <QString>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

#include "finder/adapter_list.h"
#include "finder/dev_info.h"
#include "finder/finder_lang.h"
#include "finder/finder_settings.h"
#include "finder/reachability.h"

class QWidget;

struct TAccount {
    std::string user, password;
};

struct TFinderEnv {
    TFinderSettings settings;
    TFinderLang lang = TFinderLang::ENU;  // the program's one language (the main window sets it)
    QString registryPath;                 // INI file of "Language" and "Mode"

    TAdapterSource adapters = GetAdapterList;
    THttpGetFn httpGet = HttpGet;
    // A standard message box (MB_* flags); returns the button's code. A box without a caption is
    // titled with the program's title.
    std::function<int(QWidget* owner, const std::string& text, const std::string& caption, unsigned flags)>
        msgBox;
    // The account prompt (TfrmAuthInput) with its prefills; false on Cancel.
    std::function<bool(QWidget* owner, const std::string& user, const std::string& password, TAccount* out)>
        askAccount;
    // The Set WIFI account prompt (Tfrmauthority) with its prefills; false on Cancel. The user comes
    // back trimmed, the password as typed.
    std::function<bool(QWidget* owner, const std::string& user, const std::string& password, TAccount* out)>
        askAuthority;
    // A save-file dialog starting with `fileName`; "" on Cancel.
    std::function<std::string(QWidget* owner, const std::string& fileName)> askSaveFile;
    // The manual address dialog over a device; false on Cancel.
    std::function<bool(QWidget* owner, const TDevInfo& device, TDevInfo* edited)> askManualAddress;
    // The DDNS dialog for a device, with the DDNS server and user the wizard shows.
    std::function<void(QWidget* owner, const TDevInfo& device, const std::string& server,
                       const std::string& user)>
        showDnsSet;
    // Opens a web address in the browser; only checked http addresses reach it. False when no
    // browser could be started.
    std::function<bool(const QUrl& url)> openUrl;

    // Fills the defaults that need widgets (dialogs, boxes, the browser).
    void UseDefaultPrompts();
    // Opens a device address through openUrl when it is a plain http or https address (anything else
    // does nothing); false when it was not opened. When no browser could be started, a message box
    // owned by `owner` says so.
    bool OpenAddress(QWidget* owner, const std::string& address) const;
};

// The adapters the env gives, or none.
std::vector<TAdapterInfo> ReadAdapters(const TFinderEnv& env);
// A remembered integer ("Language", "Mode"); 0 when it is missing or not a number.
int ReadRegInteger(const TFinderEnv& env, const char* name);
