#include "platform/app_folder.h"

#include <unistd.h>

#include <climits>

std::string g_AppFolder;

void InitAppFolder() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return;
    std::string exe(buf, static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    g_AppFolder = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    if (g_AppFolder.empty()) g_AppFolder = "/";
}

std::string AppFile(const std::string& name) {
    return g_AppFolder + "/" + name;
}
