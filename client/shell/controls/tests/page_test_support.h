#pragma once
// What the page tests of the client's windows share: a program folder of the test binary's own with the
// skin loaded, and a wait that keeps the event loop running.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "client/shell/controls/skin_resources.h"
#include "db/tests/db_fixture.h"
#include "platform/app_folder.h"

// Once per binary: a program folder with the trees' images and no language file (texts stay English),
// the shared skin and its style. The folder goes when the binary ends.
inline void LoadTestSkin() {
    static const struct AppFolder {
        std::string path = MakeTempDir();
        AppFolder() {
            std::filesystem::copy_file(SUITE_APP_DIR "/tree_icons.bmp", path + "/tree_icons.bmp");
            g_AppFolder = path;
            LoadSharedSkin();
            ApplySkinStyle(*qApp);
        }
        ~AppFolder() { RemoveTree(path); }
    } appFolder;
}

// Runs the event loop until `done` or `ms` have passed.
inline bool WaitEvents(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
