#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

#include "platform/disk_gate.h"
#include "platform/file_util.h"
#include "platform/lock_holder.h"

namespace {

// Every taker of a lock file holds its folder's own flock while it takes it, for a few calls: one that
// finds the file held by a holder that is gone replaces the file, and meanwhile no other taker takes the
// file being replaced nor replaces the one just taken, and no holder is seen before its name is written.
class CTakerGuard {
  public:
    explicit CTakerGuard(int folder) : m_fd(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // Another taker holds it for microseconds; a taker that keeps it longer is held by its disk, or
        // was killed there: then nothing is taken over, and a lock is only taken when free.
        for (int tries = 0; m_fd >= 0 && tries < 200; ++tries) {
            if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_held = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;  // a file system without flock on folders
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~CTakerGuard() {
        if (m_fd >= 0) close(m_fd);  // lets the guard go
    }
    CTakerGuard(const CTakerGuard&) = delete;
    CTakerGuard& operator=(const CTakerGuard&) = delete;
    bool Held() const { return m_held; }

  private:
    int m_fd;
    bool m_held = false;
};

// The lock is held on a descriptor open for reading only: one open for writing would keep its disk from
// turning read-only (a remount for repair is refused while a file on it is open for writing). What the
// file says is written through a descriptor of its own, opened on the very file held and closed at once.
int OpenHeldForWriting(int fd, int flags) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return open(self.c_str(), O_WRONLY | O_CLOEXEC | flags);
}

// The holder's name replaces whatever the file said; an empty file names nobody in between.
bool WriteOwnName(int fd) {
    const std::string name = OwnLockHolderName();
    if (name.empty()) return false;
    const int w = OpenHeldForWriting(fd, O_TRUNC);
    if (w < 0) return false;
    const bool written = pwrite(w, name.data(), name.size(), 0) == static_cast<ssize_t>(name.size());
    return close(w) == 0 && written;
}

std::string ReadName(int fd) {
    char buffer[512];
    const ssize_t n = pread(fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// A fresh lock file, locked and named, put in place of `file`: the old one's holder keeps its lock on a
// file no path leads to any more.
bool ReplaceLockFile(int folder, const std::string& file, mode_t mode, HeldLockFile* out) {
    const std::string fresh = file + ".new" + std::to_string(getpid());
    unlinkat(folder, fresh.c_str(), 0);  // left by a replacement cut short
    const int fd = openat(folder, fresh.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return false;
    struct stat st {};
    if (fchmod(fd, mode) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || !WriteOwnName(fd) ||
        fstat(fd, &st) != 0 || renameat(folder, fresh.c_str(), folder, file.c_str()) != 0) {
        unlinkat(folder, fresh.c_str(), 0);
        close(fd);
        return false;
    }
    *out = {fd, st.st_dev, st.st_ino, true};
    return true;
}

}  // namespace

LockTake TakeLockFile(int folder, const std::string& file, mode_t mode,
                      const std::function<bool(const struct stat&)>& heldHere, HeldLockFile* out) {
    const CTakerGuard guard(folder);
    // Read access is all flock needs, so other users can take the lock on a file another user made; a
    // planted symbolic link or pipe is refused rather than followed or waited on.
    const int fd =
        openat(folder, file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return LockTake::Unusable;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return LockTake::Unusable;
    }
    if (heldHere && heldHere(st)) {
        close(fd);
        return LockTake::HeldHere;
    }
    // A restrictive umask must not keep other users from the lock. A file of more than one link (a folder
    // copied by hard links, a snapshot, a link planted to a private file) is locked as it is: its mode
    // belongs to its other names as well.
    if (st.st_nlink == 1 && st.st_uid == geteuid() && (st.st_mode & mode) != mode) fchmod(fd, mode);
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // A file of several links is held as it is: its content is its other names' too (and such a lock
        // is never taken over). Any other file that cannot carry this holder's name must not keep naming
        // an earlier one, which a later taker would find gone; where it cannot be replaced either, it is
        // held as it is.
        const bool ownLinks = st.st_nlink == 1;
        if (ownLinks && WriteOwnName(fd)) {
            *out = {fd, st.st_dev, st.st_ino, true};
            return LockTake::Taken;
        }
        if (ownLinks && guard.Held() && !ReadName(fd).empty() && ReplaceLockFile(folder, file, mode, out)) {
            close(fd);
            return LockTake::Taken;
        }
        *out = {fd, st.st_dev, st.st_ino, false};
        return LockTake::Taken;
    }
    const bool held = errno == EWOULDBLOCK;
    // A drive mapped twice, claimed from two threads at once: the other took the same file.
    if (held && heldHere && heldHere(st)) {
        close(fd);
        return LockTake::HeldHere;
    }
    // A holder that cannot let go any more (killed while its calls wait on a disk that does not answer)
    // keeps its flock for as long as it stays a zombie: the file is replaced under it. A file of several
    // links carries no holder's name (what it says may name one before the links were made).
    if (held && guard.Held() && st.st_nlink == 1 && MayTakeOver(JudgeLockHolder(ReadName(fd))) &&
        ReplaceLockFile(folder, file, mode, out)) {
        close(fd);
        return LockTake::Taken;
    }
    close(fd);
    return held ? LockTake::Held : LockTake::Unusable;
}

void LetGoOfLockFile(const HeldLockFile& held) {
    // Emptied first: a name left behind would name a holder that is gone while the next one holds it.
    if (held.named) {
        const int w = OpenHeldForWriting(held.fd, O_TRUNC);
        if (w >= 0) close(w);
    }
    flock(held.fd, LOCK_UN);
    close(held.fd);
}

CNamedLock::~CNamedLock() {
    Release();
}

bool CNamedLock::Acquire(const std::string& name) {
    if (m_held.fd >= 0) return true;
    const std::string dir = RuntimeDir();
    if (dir.empty()) return false;
    const int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    HeldLockFile held;
    const LockTake take = TakeLockFile(folder, SafeFileName(name) + ".lock", 0600, nullptr, &held);
    close(folder);
    if (take != LockTake::Taken) return false;
    m_held = held;
    return true;
}

void CNamedLock::Release() {
    if (m_held.fd < 0) return;
    LetGoOfLockFile(m_held);
    m_held = HeldLockFile{};
}

CFolderLocks::~CFolderLocks() {
    ReleaseAll();
}

CFolderLocks::Result CFolderLocks::Acquire(const std::string& folder) {
    PassDiskGatePath(folder.c_str());
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return Result::Unusable;
    const Result result = AcquireAt(dir);
    close(dir);
    return result;
}

CFolderLocks::Result CFolderLocks::AcquireAt(int folder) {
    PassDiskGate(folder);
    HeldLockFile held;
    const LockTake take = TakeLockFile(
        folder, kFolderLockName, 0644, [this](const struct stat& st) { return HeldAlready(st); }, &held);
    switch (take) {
        case LockTake::Taken:
            break;
        case LockTake::HeldHere:
            return Result::Acquired;
        case LockTake::Held:
            return Result::Held;
        case LockTake::Unusable:
            return Result::Unusable;
    }
    std::lock_guard<std::mutex> g(m_heldLock);
    m_held.push_back(held);
    return Result::Acquired;
}

bool CFolderLocks::HeldAlready(const struct stat& st) const {
    std::lock_guard<std::mutex> g(m_heldLock);
    for (const HeldLockFile& held : m_held)
        if (held.dev == st.st_dev && held.ino == st.st_ino) return true;
    return false;
}

namespace {
void LetGoOfAll(const std::vector<HeldLockFile>& files) {
    for (const HeldLockFile& held : files) {
        PassDiskGate(held.fd);
        LetGoOfLockFile(held);
    }
}
}  // namespace

bool CFolderLocks::Release(dev_t dev, ino_t ino) {
    HeldLockFile found;
    {
        std::lock_guard<std::mutex> g(m_heldLock);
        for (auto held = m_held.begin(); held != m_held.end(); ++held)
            if (held->dev == dev && held->ino == ino) {
                found = *held;
                m_held.erase(held);
                break;
            }
    }
    if (found.fd < 0) return false;
    // Outside the list's lock: a close held by its disk holds no other folder's claim.
    LetGoOfAll({found});
    return true;
}

void CFolderLocks::ReleaseAll() {
    std::lock_guard<std::mutex> g(m_heldLock);
    LetGoOfAll(m_held);
    m_held.clear();
}

bool CFolderLocks::ReleaseAllWithin(std::chrono::milliseconds bound) {
    struct Release {
        std::vector<HeldLockFile> files;
        std::mutex lock;
        std::condition_variable wake;
        bool done = false;
    };
    auto release = std::make_shared<Release>();
    {
        std::lock_guard<std::mutex> g(m_heldLock);
        release->files.swap(m_held);
    }
    if (release->files.empty()) return true;
    // The thread owns what it lets go: this object may be gone before a hung close returns.
    std::thread([release] {
        LetGoOfAll(release->files);
        std::lock_guard<std::mutex> g(release->lock);
        release->done = true;
        release->wake.notify_all();
    }).detach();
    std::unique_lock<std::mutex> l(release->lock);
    return release->wake.wait_for(l, bound, [&] { return release->done; });
}

bool LetGoOfLocksAtOnce(CNamedLock& instance, CFolderLocks& folders, std::chrono::milliseconds bound) {
    instance.Release();
    return folders.ReleaseAllWithin(bound);
}
