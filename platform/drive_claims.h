#pragma once
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/drive_mounts.h"
#include "platform/drive_reports.h"
#include "platform/named_lock.h"

// Which recording drives this client may write into, recover on and recycle: those whose folder lock it
// holds. A drive whose folder is missing is Away (the client never makes a drive's folder, unless the
// user lets its disk go: MakeDriveFolder); one that appears later (a disk mounted later, a folder made
// later) is claimed when it first becomes usable; one another client holds at that moment is left alone
// and tried again later. A lock stays this client's only while its file is still the one at the folder's
// path: a disk mounted over the folder (or the folder replaced) brings another lock file, which is claimed
// anew. A drive is known by its disk (drive_mounts.h): a folder seen as a disk's mount point is Away while
// it is plain again (the disk unmounted or unplugged), and the disk, or another one mounted there, is
// claimed once it is back; any other drive folder gets a mark when first claimed, and a folder at its path
// without that mark is the drive when it lies on the file system the mark was on (the user made it again
// there; it is marked again), else (made again on the disk beneath after the drive's disk went) Away until
// the drive is back. Nothing is written into a folder that is Away. A drive not used (Away, or let go while
// it refuses writes) keeps no lock file open on its disk, so that the disk can be unmounted, and is
// claimed again once usable. Safe to call from any thread; the calls on a drive are made on the calling
// thread, which is to be that drive's own (drive_workers.h).
class CDriveClaims {
  public:
    // `mountMemory`: the file that remembers the drives' disks (CDriveMounts; empty: the program folder's).
    explicit CDriveClaims(CFolderLocks& locks, std::string mountMemory = {})
        : m_locks(locks), m_mounts(std::move(mountMemory)) {}

    // Tries to take the lock of `letter`'s folder (g_DriveTable) unless it is held already. Each change
    // of a drive's state is reported once on stderr; `quiet` leaves that to the caller (the start-up
    // refusal has its own words).
    CFolderLocks::Result Claim(char letter, bool quiet = false);
    // Why `letter` was Away at its last claim (also published in DriveReports()).
    AwayReason WhyAway(char letter);
    // Lets go of the lock of `letter`, a drive not used while it refuses writes: the next claim takes it
    // again (quietly), for the check that finds whether it takes writes again.
    void LetGo(char letter);
    // Forgets every state (the locks themselves belong to the folder locks).
    void Reset();

  private:
    std::mutex& LetterLock(char letter);
    // Lets go of a lock file of `letter` unless another letter still uses it (a drive mapped twice) or it
    // is the program folder's.
    void ReleaseLock(char letter, dev_t dev, ino_t ino);

    std::mutex m_lock;                                          // m_state, m_mounts, m_letterLocks
    std::map<char, std::unique_ptr<std::mutex>> m_letterLocks;  // held across a drive's own calls
    CFolderLocks& m_locks;
    CDriveMounts m_mounts;
    struct State {
        CFolderLocks::Result result;
        AwayReason away = AwayReason::NotMounted;  // while Away
        dev_t dev = 0;                             // the lock file taken, while Acquired and not let go
        ino_t ino = 0;
        bool letGo = false;  // Acquired, then let go (LetGo)
    };
    std::map<char, State> m_state;  // the last outcome of each letter tried
};

// The line standard error gets when a drive is found away (the claim's, and the start's own).
std::string DriveAwayText(char letter, const std::string& folder, AwayReason why = AwayReason::NotMounted);

// Makes `letter`'s folder (g_DriveTable) when it is missing and the folder that holds it is there: one
// folder, never a chain, on whatever disk is there now. For a drive whose disk the user let go; it calls
// on the disk, so it runs on the drive's thread. True when the folder is there afterwards.
bool MakeDriveFolder(char letter);

// `letter`'s folder (g_DriveTable), opened only while `held` says the drive is this client's, asked after
// the open, and while its path still leads to the folder opened: what is found below it is on the drive
// the claim saw, not on a folder a disk left behind. -1 otherwise, with errno EACCES when the drive is
// not this client's now.
int OpenHeldDriveFolder(char letter, const std::function<bool(char letter)>& held);
