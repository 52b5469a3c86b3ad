// Lanscout: the LAN finder and setup wizard. One instance per user; the window does the rest.
#include <QApplication>
#include <QSettings>
#include <cstdio>
#include <cstring>
#include <exception>

#include "finder/msg_box.h"
#include "finder/ui/frm_dev.h"
#include "finder/ui/lanscout_app.h"
#include "finder/ui/net_tasks.h"
#include "finder/ui/qt_translations.h"
#include "finder/ui/widget_text.h"
#include "platform/app_folder.h"
#include "platform/named_lock.h"

int main(int argc, char** argv) {
    CFinderApplication app(argc, argv);
    InitAppFolder();
    std::string settingsFile;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--settings") == 0) settingsFile = argv[i + 1];

    TFinderEnv env;
    std::string lockName;
    LoadLanscoutSettings(settingsFile, &env, &lockName);
    // The toolkit speaks the remembered language from the first box on.
    const TFinderLang stored = LangFromNumber(ReadRegInteger(env, "Language"));
    UseQtTranslations(stored);
    CNamedLock lock;
    if (!lock.Acquire(lockName)) {
        FinderMsgBox(nullptr, "程序已经运行或者旧版本已经运行，不能重复运行!", "错误", MB_ICONWARNING,
                     stored);
        return 0;
    }
    app.setApplicationName(QString::fromUtf8("网络摄像机*查找器"));
    env.UseDefaultPrompts();
    int rc = 0;
    {
        TfrmDev frmDev(env);
        frmDev.show();
        rc = app.exec();
    }
    // The windows are gone; requests still running were asked to stop and get a short while to end.
    // A WiFi change a camera has already taken is not stopped (its restart must follow): it gets the
    // same while, and the exit says so when it did not end.
    if (!DrainNetTasks(3000)) {
        if (CommittedWorkRunning() > 0)
            fprintf(stderr,
                    "Lanscout: a camera's WiFi change was still being sent at exit; the camera may not "
                    "have been restarted to apply it\n");
        else
            fprintf(stderr, "Lanscout: network requests were still running at exit\n");
        return rc != 0 ? rc : 1;
    }
    return rc;
}
