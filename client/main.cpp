// Vistrel, the camera management client.
#include <QApplication>
#include <cstdlib>

#include "client/client_app.h"
#include "client/shell/client_font.h"
#include "client/shell/fatal_handler.h"
#include "platform/app_folder.h"

int main(int argc, char** argv) {
    InstallFatalHandlers();
    InitAppFolder();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vistrel");
    QApplication::setQuitOnLastWindowClosed(false);
    ApplyClientFont();
    CClientApp client;
    if (const char* ms = getenv("VISTREL_SPLASH_MS")) client.splashMs = atoi(ms);
    return client.Run();
}
