#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A lock file held: an exclusive flock on it, and the holder's name in it (lock_holder.h) when it could
// be written. The kernel drops the flock when the holding process ends, but not while a process killed
// inside calls on a disk that does not answer stays a zombie: a taker that finds the lock held by a holder
// that is gone, a zombie or dying replaces the file with a fresh one of its own. A holder that is alive,
// or cannot be judged (another machine, pid namespace or hidden user, no name), is never taken over.
struct HeldLockFile {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    bool named = false;  // the file carries this holder's name, emptied when it is let go
};
enum class LockTake {
    Taken,
    HeldHere,  // `heldHere` said so
    Held,      // another holder has it
    Unusable,  // no lock file can be opened there (see CFolderLocks::Result)
};
// Takes `file` inside the open folder `folder`, made with `mode` when missing. `heldHere` (may be empty)
// says whether a file is one its caller holds already.
LockTake TakeLockFile(int folder, const std::string& file, mode_t mode,
                      const std::function<bool(const struct stat&)>& heldHere, HeldLockFile* out);
void LetGoOfLockFile(const HeldLockFile& held);

// A named lock that lives as long as its holder: an exclusive flock on a file in the per-user runtime
// folder. A second holder of the same name, in this or another process, is refused while that holder
// lives; a holder that ended, however it ended, leaves the name free.
class CNamedLock {
  public:
    CNamedLock() = default;
    ~CNamedLock();
    CNamedLock(const CNamedLock&) = delete;
    CNamedLock& operator=(const CNamedLock&) = delete;

    // True when this object now holds the lock named `name`.
    bool Acquire(const std::string& name);
    void Release();
    bool Held() const { return m_held.fd >= 0; }

  private:
    HeldLockFile m_held;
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

    // Adds the lock of `folder`; one whose lock file this object holds already counts as acquired. Calls on
    // the folder (a recording drive's): run them on the drive's thread.
    Result Acquire(const std::string& folder);
    // The same for the folder open at `folder`: the lock file is made in that very folder, whatever the
    // path leads to by now.
    Result AcquireAt(int folder);
    // Lets go of the one lock file `dev`/`ino` (a drive no longer used, so that its disk can be
    // unmounted); false when it is not held. Its close may wait on the folder's disk: call it on a thread
    // that may wait there.
    bool Release(dev_t dev, ino_t ino);
    void ReleaseAll();
    // The same without waiting on a disk that does not answer past `bound`: the lock files are let go on
    // a thread of their own, left to end with the process when a close hangs. False then.
    bool ReleaseAllWithin(std::chrono::milliseconds bound);
    size_t Count() const {
        std::lock_guard<std::mutex> g(m_heldLock);
        return m_held.size();
    }

  private:
    bool HeldAlready(const struct stat& st) const;

    // Claims of several drives run at once, each on its drive's thread; the lock covers the list only.
    mutable std::mutex m_heldLock;
    std::vector<HeldLockFile> m_held;
};

// At an exit cut short (disks that do not answer): the instance lock first, so a new start finds it free
// whatever follows, then the folder locks within `bound`. False when some are left to end with the process.
bool LetGoOfLocksAtOnce(CNamedLock& instance, CFolderLocks& folders,
                        std::chrono::milliseconds bound = std::chrono::seconds(2));
