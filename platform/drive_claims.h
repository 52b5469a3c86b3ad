#pragma once
#include <sys/types.h>

#include <map>
#include <mutex>

#include "platform/named_lock.h"

// Which recording drives this client may write into, recover on and recycle: those whose folder lock it
// holds. A drive missing at the start (a disk mounted later, a folder made later) is claimed when it
// first becomes usable; one another client holds at that moment is left alone and tried again later. A
// lock stays this client's only while its file is still the one at the folder's path: a disk mounted
// over the folder (or the folder replaced) brings another lock file, which is claimed anew.
// Safe to call from any thread.
class CDriveClaims {
  public:
    explicit CDriveClaims(CFolderLocks& locks) : m_locks(locks) {}

    // Tries to take the lock of `letter`'s folder (g_DriveTable) unless it is held already. Each change
    // of a drive's state is reported once on stderr; `quiet` leaves that to the caller (the start-up
    // refusal has its own words).
    CFolderLocks::Result Claim(char letter, bool quiet = false);
    // Forgets every state (the locks themselves belong to the folder locks).
    void Reset();

  private:
    std::mutex m_lock;
    CFolderLocks& m_locks;
    struct State {
        CFolderLocks::Result result;
        dev_t dev = 0;  // the lock file taken, while Acquired
        ino_t ino = 0;
    };
    std::map<char, State> m_state;  // the last outcome of each letter tried
};
