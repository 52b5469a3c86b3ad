#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_util.h"

CNamedLock::~CNamedLock() {
    Release();
}

bool CNamedLock::Acquire(const std::string& name) {
    if (m_fd >= 0) return true;
    std::string dir = RuntimeDir();
    if (dir.empty()) return false;
    std::string path = dir + "/" + SafeFileName(name) + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void CNamedLock::Release() {
    if (m_fd < 0) return;
    flock(m_fd, LOCK_UN);
    close(m_fd);
    m_fd = -1;
}

CFolderLocks::~CFolderLocks() {
    ReleaseAll();
}

CFolderLocks::Result CFolderLocks::Acquire(const std::string& folder) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return Result::Unusable;
    const Result result = AcquireAt(dir);
    close(dir);
    return result;
}

CFolderLocks::Result CFolderLocks::AcquireAt(int folder) {
    // Read access is all flock needs, so other users can take the lock on a file this user made; a
    // planted symbolic link or pipe is refused rather than followed or waited on.
    const int fd =
        openat(folder, kFolderLockName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return Result::Unusable;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Result::Unusable;
    }
    if (HeldAlready(st)) {
        close(fd);
        return Result::Acquired;
    }
    // A restrictive umask must not keep other users from the lock. A file of more than one link (a folder
    // copied by hard links, a snapshot, a link planted to a private file) is locked as it is: its mode
    // belongs to its other names as well.
    if (st.st_nlink == 1 && st.st_uid == geteuid() && (st.st_mode & 0444) != 0444) fchmod(fd, 0644);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        // A drive mapped twice, claimed from two threads at once: the other took the same file.
        if (held && HeldAlready(st)) return Result::Acquired;
        return held ? Result::Held : Result::Unusable;
    }
    std::lock_guard<std::mutex> g(m_heldLock);
    m_held.push_back({fd, st.st_dev, st.st_ino});
    return Result::Acquired;
}

bool CFolderLocks::HeldAlready(const struct stat& st) const {
    std::lock_guard<std::mutex> g(m_heldLock);
    for (const HeldFile& held : m_held)
        if (held.dev == st.st_dev && held.ino == st.st_ino) return true;
    return false;
}

bool CFolderLocks::Release(dev_t dev, ino_t ino) {
    int fd = -1;
    {
        std::lock_guard<std::mutex> g(m_heldLock);
        for (auto held = m_held.begin(); held != m_held.end(); ++held)
            if (held->dev == dev && held->ino == ino) {
                fd = held->fd;
                m_held.erase(held);
                break;
            }
    }
    if (fd < 0) return false;
    // Outside the list's lock: a close held by its disk holds no other folder's claim.
    flock(fd, LOCK_UN);
    close(fd);
    return true;
}

void CFolderLocks::ReleaseAll() {
    std::lock_guard<std::mutex> g(m_heldLock);
    for (const HeldFile& held : m_held) {
        flock(held.fd, LOCK_UN);
        close(held.fd);
    }
    m_held.clear();
}
