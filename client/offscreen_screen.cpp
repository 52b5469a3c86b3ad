#include "client/offscreen_screen.h"

#include <unistd.h>

#include <cstdlib>

#include "client/shell/controls/offscreen_config.h"
#include "platform/file_util.h"

std::string GiveOffscreenAScreen() {
    const char* platform = getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) != "offscreen") return {};
    // The user's own folder: a name another user could foresee in a shared temporary folder could be
    // taken or linked elsewhere before the client writes it.
    const std::string folder = RuntimeDir();
    if (folder.empty()) return {};
    const std::string path = folder + "/vistrel-qpa-" + std::to_string(getpid()) + ".json";
    const std::string value = WriteOffscreenConfig(path, {{"Primary", 0, 0, 1280, 1024}});
    if (value.empty()) return {};
    setenv("QT_QPA_PLATFORM", value.c_str(), 1);
    return path;
}
