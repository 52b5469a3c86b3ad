#include "finder/ui/lanscout_app.h"

#include <QSettings>
#include <cstdio>
#include <exception>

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
    }
}
