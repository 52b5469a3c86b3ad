#pragma once
// The finder's application object and start-up settings.
#include <QApplication>
#include <string>

#include "finder/ui/finder_env.h"

// No exception leaves an event handler unseen: it is logged and the handler ends there.
class CFinderApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

// The lock that keeps one finder per user.
inline constexpr char kFinderLockName[] = "网络摄像机·搜索配置设备";

// Settings from the [FINDER] section of the program folder's "Config.ini", then of settingsFile
// when given (there also LockName, RegistryFile and TrialAdapter), and where the remembered
// choices live.
void LoadLanscoutSettings(const std::string& settingsFile, TFinderEnv* env, std::string* lockName);
