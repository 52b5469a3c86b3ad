#pragma once
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/drive_mounts.h"
#include "platform/named_lock.h"

// Which recording drives this client may write into, recover on and recycle: those whose folder lock it
// holds. A drive whose folder is missing is Away (the client never makes a drive's folder); one that
// appears later (a disk mounted later, a folder made later) is claimed when it first becomes usable; one
// another client holds at that moment is left alone and tried again later. A lock stays this client's
// only while its file is still the one at the folder's path: a disk mounted over the folder (or the
// folder replaced) brings another lock file, which is claimed anew. A drive is known by its disk
// (drive_mounts.h): a folder seen as a disk's mount point is Away while it is plain again (the disk
// unmounted or unplugged), and the disk, or another one mounted there, is claimed once it is back; any
// other drive folder gets a mark when first claimed, and a folder at its path without that mark (made
// again after the disk that held the drive's went) is Away until the drive is back. Nothing is written
// into a folder that is Away. Safe to call from any thread.
// Why a drive is Away.
enum class AwayReason {
    NotMounted,     // its folder was a disk's mount point and is a plain folder now
    FolderMissing,  // its folder is not there
    MarkMissing,    // its folder lacks the mark the drive's folder had: made again in its place
};

class CDriveClaims {
  public:
    // `mountMemory`: the file that remembers the drives' disks (CDriveMounts; empty: the program folder's).
    explicit CDriveClaims(CFolderLocks& locks, std::string mountMemory = {})
        : m_locks(locks), m_mounts(std::move(mountMemory)) {}

    // Tries to take the lock of `letter`'s folder (g_DriveTable) unless it is held already. Each change
    // of a drive's state is reported once on stderr; `quiet` leaves that to the caller (the start-up
    // refusal has its own words).
    CFolderLocks::Result Claim(char letter, bool quiet = false);
    // Why `letter` was Away at its last claim.
    AwayReason WhyAway(char letter);
    // Forgets every state (the locks themselves belong to the folder locks).
    void Reset();

  private:
    std::mutex& LetterLock(char letter);

    std::mutex m_lock;  // m_state, m_mounts, m_letterLocks
    std::map<char, std::unique_ptr<std::mutex>> m_letterLocks;  // held across a drive's own calls
    CFolderLocks& m_locks;
    CDriveMounts m_mounts;
    struct State {
        CFolderLocks::Result result;
        AwayReason away = AwayReason::NotMounted;  // while Away
        dev_t dev = 0;  // the lock file taken, while Acquired
        ino_t ino = 0;
    };
    std::map<char, State> m_state;  // the last outcome of each letter tried
};

// The line standard error gets when a drive is found away (the claim's, and the start's own).
std::string DriveAwayText(char letter, const std::string& folder, AwayReason why = AwayReason::NotMounted);

// `letter`'s folder (g_DriveTable), opened only while `held` says the drive is this client's, asked after
// the open, and while its path still leads to the folder opened: what is found below it is on the drive
// the claim saw, not on a folder a disk left behind. -1 otherwise, with errno EACCES when the drive is
// not this client's now.
int OpenHeldDriveFolder(char letter, const std::function<bool(char letter)>& held);
