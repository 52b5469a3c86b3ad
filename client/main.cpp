// Vistrel, the camera management client.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/client_app.h"
#include "client/offscreen_screen.h"
#include "client/shell/client_font.h"
#include "client/shell/fatal_handler.h"
#include "client/shell/qt_translations.h"
#include "platform/app_folder.h"

#ifdef VISTREL_TEST_HOOKS
#include <QTimer>

namespace {

// Test builds only: VISTREL_TEST_DOUBLE_FREE=1 frees a block twice once the client's first event loop
// runs, as a heap fault in a running client would.
void ArmTestHooks() {
    if (!getenv("VISTREL_TEST_DOUBLE_FREE")) return;
    QTimer::singleShot(0, [] {
        void* volatile block = std::malloc(64);
        std::free(block);
        std::free(block);
    });
}

}  // namespace
#endif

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
#ifdef VISTREL_TEST_HOOKS
    ArmTestHooks();
#endif
    CClientApp client;
    if (const char* ms = getenv("VISTREL_SPLASH_MS")) client.splashMs = atoi(ms);
    return client.Run();
}
