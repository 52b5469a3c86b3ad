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
#include <fcntl.h>
#include <unistd.h>

#include <QTimer>
#include <cerrno>

#include "platform/tests/disk_freeze.h"

namespace {

// Test builds only. VISTREL_TEST_DOUBLE_FREE=1 frees a block twice once the client's first event loop
// runs, as a heap fault in a running client would. VISTREL_TEST_HOLD_EXIT=<pipe> holds the exit where
// the engine is about to end, its recordings still open, until the test writes to that named pipe.
// VISTREL_TEST_FREEZE_DISK=<folder> holds every gated call on files under that folder from the start on,
// as a disk that does not answer holds them, for as long as the process lives.
void ArmTestHooks(CClientApp& client) {
    if (const char* folder = getenv("VISTREL_TEST_FREEZE_DISK")) (new CDiskFreeze)->Freeze(folder);
    if (const char* pipe = getenv("VISTREL_TEST_HOLD_EXIT")) {
        client.beforeEngineEnds = [path = std::string(pipe)] {
            std::fprintf(stderr, "Vistrel test: the exit holds\n");
            int fd;
            while ((fd = open(path.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
            }
            char byte;
            while (fd >= 0 && read(fd, &byte, 1) < 0 && errno == EINTR) {
            }
            if (fd >= 0) close(fd);
        };
    }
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
    CClientApp client;
#ifdef VISTREL_TEST_HOOKS
    ArmTestHooks(client);
#endif
    if (const char* ms = getenv("VISTREL_SPLASH_MS")) client.splashMs = atoi(ms);
    return client.Run();
}
