#include "platform/file_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

bool CreateDirectoryPath(const std::string& path) {
    if (path.empty()) return false;
    std::string p = path;
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    struct stat st {};
    if (stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    auto slash = p.rfind('/');
    if (slash != std::string::npos && slash > 0) CreateDirectoryPath(p.substr(0, slash));
    mkdir(p.c_str(), 0755);
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static bool PrivateDir(const std::string& dir) {
    mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

std::string RuntimeDir() {
    const char* xdg = getenv("XDG_RUNTIME_DIR");
    std::string dir;
    struct stat st {};
    if (xdg && *xdg && stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
        dir = std::string(xdg) + "/tovrel";
    else
        dir = "/tmp/tovrel-" + std::to_string(getuid());
    return PrivateDir(dir) ? dir : std::string();
}

std::string SafeFileName(const std::string& title) {
    std::string out;
    for (unsigned char c : title) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.';
        out += ok ? static_cast<char>(c) : '_';
    }
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}
