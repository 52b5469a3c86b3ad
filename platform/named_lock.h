#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

// A named lock that lives as long as its holder: an exclusive flock on a file in the per-user runtime
// folder. A second holder of the same name, in this or another process, is refused; the kernel drops
// the lock when the holding process ends, however it ends.
class CNamedLock {
  public:
    CNamedLock() = default;
    ~CNamedLock();
    CNamedLock(const CNamedLock&) = delete;
    CNamedLock& operator=(const CNamedLock&) = delete;

    // True when this object now holds the lock named `name`.
    bool Acquire(const std::string& name);
    void Release();
    bool Held() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};

// The locks of shared folders: an exclusive flock on kFolderLockName inside each. Unlike a named lock
// they are seen by every process that works in the folder, whichever user or runtime folder it has.
// Folders that are one (a link, a bind mount, a drive mapped twice) share one lock file, taken once; so
// do a folder and its copy by hard links, whose other files (a database) are shared too.
inline constexpr const char* kFolderLockName = ".vistrel.lock";

class CFolderLocks {
  public:
    enum class Result {
        Acquired,
        Held,      // another holder has it
        Unusable,  // no lock file can be opened there (missing or read-only folder, no right, not a
                   // regular file)
        Away,      // a recording drive whose disk is not mounted on its folder now (drive_mounts.h): its
                   // plain folder is not the drive, and nothing is written there
    };
    CFolderLocks() = default;
    ~CFolderLocks();
    CFolderLocks(const CFolderLocks&) = delete;
    CFolderLocks& operator=(const CFolderLocks&) = delete;

    // Adds the lock of `folder`; one whose lock file this object holds already counts as acquired.
    Result Acquire(const std::string& folder);
    // The same for the folder open at `folder`: the lock file is made in that very folder, whatever the
    // path leads to by now.
    Result AcquireAt(int folder);
    // Lets go of the one lock file `dev`/`ino` (a drive no longer used, so that its disk can be
    // unmounted); false when it is not held. Its close may wait on the folder's disk: call it on a thread
    // that may wait there.
    bool Release(dev_t dev, ino_t ino);
    void ReleaseAll();
    size_t Count() const {
        std::lock_guard<std::mutex> g(m_heldLock);
        return m_held.size();
    }

  private:
    struct HeldFile {
        int fd;
        dev_t dev;
        ino_t ino;
    };
    bool HeldAlready(const struct stat& st) const;

    // Claims of several drives run at once, each on its drive's thread; the lock covers the list only.
    mutable std::mutex m_heldLock;
    std::vector<HeldFile> m_held;
};
