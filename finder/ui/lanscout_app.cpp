/*
 * Turns exceptions from event handlers into a stderr line so the event loop goes on, and fills the
 * start-up environment before a window exists. Settings come from the program folder first, then
 * from the optional settings file, which may also replace the lock name, the remembered-choices
 * path and the adapter lookup.
 */
#include "finder/ui/lanscout_app.h"

#include <QSettings>
#include <cstdio>
#include <exception>

#include "finder/helpers.h"
#include "platform/app_folder.h"
#include "platform/profile.h"

bool CFinderApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        fprintf(stderr, "Lanscout: %s\n", e.what());
    } catch (...) {
        fprintf(stderr, "Lanscout: unknown exception\n");
    }
    // After an exception the event counts as not handled.
    return false;
}

void LoadLanscoutSettings(const std::string& settingsFile, TFinderEnv* env, std::string* lockName) {
    LoadFinderSettings(AppFile("Config.ini"), &env->settings);
    *lockName = kFinderLockName;
    if (!settingsFile.empty()) {
        LoadFinderSettings(settingsFile, &env->settings);
        *lockName = GetProfileText(settingsFile, "FINDER", "LockName", kFinderLockName);
    }
    QSettings reg(QSettings::IniFormat, QSettings::UserScope, "Tovrel", "Tovrel");
    env->registryPath = reg.fileName();
    if (!settingsFile.empty()) {
        std::string path = GetProfileText(settingsFile, "FINDER", "RegistryFile", "");
        if (!path.empty()) env->registryPath = QString::fromStdString(path);
        // A trial beside camsim: an adapter listed first ("name,ip,mask,gateway,dns"), so the
        // suggested addresses stay on loopback.
        std::string trial = GetProfileText(settingsFile, "FINDER", "TrialAdapter", "");
        std::vector<std::string> f;
        SplitString(trial, ",", &f);
        if (f.size() == 5 && IsValidIPv4(f[1]) && IsValidIPv4(f[2])) {
            // The text order is name, ip, mask, gateway, dns, while the record takes the gateway
            // second, hence f[3] before f[1]. Only ip and mask were checked.
            TAdapterInfo a{f[0], f[3], f[1], f[2], f[4], ""};
            env->adapters = [a](std::vector<TAdapterInfo>* out) {
                out->push_back(a);
                GetAdapterList(out);
                return true;
            };
        }
    }
}
