/*
 * Folder and file helpers over POSIX calls that report failure through their return value.
 * RuntimeDir picks a path and returns it only once PrivateDir has accepted the folder.
 * ReplaceFileContents chains WriteAll, a rename and SyncFolderOf, in that order. OpenFolderBelow
 * moves from descriptor to descriptor, while the path-based functions resolve their names anew on
 * each call.
 */
#include "platform/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

bool CreateDirectoryPath(const std::string& path) {
    if (path.empty()) return false;
    std::string p = path;
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    struct stat st {};
    if (stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    auto slash = p.rfind('/');
    // Recursion stops at a level that exists or has no parent left to make: "/a/b/c" goes to
    // "/a/b", then "/a". Its result is ignored because the last stat decides.
    if (slash != std::string::npos && slash > 0) CreateDirectoryPath(p.substr(0, slash));
    mkdir(p.c_str(), 0755);
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int OpenFolderBelow(int base, const std::vector<std::string>& parts, bool make) {
    // Works on a duplicate, so the loop can close each level it leaves while the caller's
    // descriptor stays open.
    int folder = fcntl(base, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; folder >= 0 && i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) {
            close(folder);
            return errno = EINVAL, -1;
        }
        if (make && mkdirat(folder, part.c_str(), 0755) != 0 && errno != EEXIST) {
            const int e = errno;
            close(folder);
            return errno = e, -1;
        }
        const int next = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // close may overwrite errno, so openat's value is kept across it. On failure `folder`
        // becomes -1, which ends the loop.
        const int e = errno;
        close(folder);
        folder = next;
        errno = e;
    }
    return folder;
}

static bool PrivateDir(const std::string& dir) {
    mkdir(dir.c_str(), 0700);
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link is refused even when it leads to a folder
    // of this user.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
    // 077 covers the group and other bits: a folder at 0755 leaves 055 and is narrowed to 0700.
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
    // Dots pass the filter, yet these two names mean folders: ".." becomes "_..", and an empty
    // title "_".
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

namespace {

// The folder's own entry list reaches the disk, with the rename in it.
void SyncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool ReplaceFileContents(const std::string& path, std::string_view bytes) {
    const std::string tmp = path + ".tmp";
    // A link left at the temporary name is not followed: the bytes go nowhere but beside the file.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // Closed whether or not the write succeeded; close can itself report a write error, which also
    // prevents the rename.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    SyncFolderOf(path);
    return true;
}
