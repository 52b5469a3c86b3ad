// Vistrel, the camera management client.
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/client_app.h"
#include "client/shell/client_font.h"
#include "client/shell/controls/offscreen_config.h"
#include "client/shell/fatal_handler.h"
#include "client/shell/qt_translations.h"
#include "platform/app_folder.h"

namespace {

// Without a desktop (QT_QPA_PLATFORM=offscreen) the client gets a screen it accepts: the platform's
// own is smaller than 1024 x 768. The file is read while the application starts; the path returned is
// removed after that.
std::string GiveOffscreenAScreen() {
    const char* platform = getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) != "offscreen") return {};
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) return {};
    const std::string path = (folder / ("vistrel-qpa-" + std::to_string(getpid()) + ".json")).string();
    const std::string value = WriteOffscreenConfig(path, {{"Primary", 0, 0, 1280, 1024}});
    if (value.empty()) return {};
    setenv("QT_QPA_PLATFORM", value.c_str(), 1);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    InstallFatalHandlers();
    InitAppFolder();
    const std::string offscreenConfig = GiveOffscreenAScreen();
    QApplication app(argc, argv);
    if (!offscreenConfig.empty()) std::remove(offscreenConfig.c_str());
    QApplication::setApplicationName("Vistrel");
    QApplication::setQuitOnLastWindowClosed(false);
    ApplyClientFont();
    // Before any window: the refusals and the crash report use the toolkit's own message box.
    InstallQtTranslations();
    CClientApp client;
    if (const char* ms = getenv("VISTREL_SPLASH_MS")) client.splashMs = atoi(ms);
    return client.Run();
}
