// Vistrel, the camera management client.
#include <QApplication>
#include <QFont>
#include <cstdlib>

#include "client/client_app.h"
#include "client/shell/fatal_handler.h"
#include "platform/app_folder.h"

int main(int argc, char** argv) {
    InstallFatalHandlers();
    InitAppFolder();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vistrel");
    QApplication::setQuitOnLastWindowClosed(false);
    // Installed fonts at fixed pixel sizes; the CJK font serves the Chinese texts.
    QFont font;
    font.setFamilies({"Liberation Sans", "Noto Sans CJK SC", "Noto Sans"});
    font.setPixelSize(12);
    QApplication::setFont(font);
    CClientApp client;
    if (const char* ms = getenv("VISTREL_SPLASH_MS")) client.splashMs = atoi(ms);
    return client.Run();
}
