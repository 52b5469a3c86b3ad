/*
 * Resolves the /proc/self/exe link to the folder that holds the executable and builds file paths
 * on it.
 */
#include "platform/app_folder.h"

#include <unistd.h>

#include <climits>

std::string g_AppFolder;

void InitAppFolder() {
    char buf[PATH_MAX];
    // readlink() writes no terminator, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return;
    std::string exe(buf, static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    if (slash == std::string::npos)
        exe.assign(1, '.');
    else
        exe.resize(slash == 0 ? 1 : slash);  // "/x" lies in "/"
    g_AppFolder = std::move(exe);
}

std::string AppFile(const std::string& name) {
    return g_AppFolder + "/" + name;
}
