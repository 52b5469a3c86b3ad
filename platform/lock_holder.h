#pragma once
// Who holds a lock file: the holder writes its name into the file it locks, so that a later taker can
// tell a holder that is alive from one that cannot let go any more. A process killed while its threads
// wait inside calls on a disk that does not answer stays behind as a zombie (or dying, SIGKILL pending)
// with its open files, and with them its flocks; its name says it is gone.
#include <sys/types.h>

#include <string>

enum class LockHolder {
    Unknown,  // no name, a name of another machine or pid namespace, or another user's process that
              // cannot be seen: never taken over
    Alive,    // the very process that wrote the name, running
    Gone,     // no such process any more, or the pid now belongs to a process started later
    Zombie,   // ended, not reaped yet
    Dying,    // SIGKILL pending: it ends once its calls return
};

// This process's name, one line: the machine's boot, the pid namespace, the user, the pid and the
// process's start time.
std::string OwnLockHolderName();
// How the process `name` names stands now.
LockHolder JudgeLockHolder(const std::string& name);
// Whether a lock whose holder stands so may be taken from it.
inline bool MayTakeOver(LockHolder holder) {
    return holder == LockHolder::Gone || holder == LockHolder::Zombie || holder == LockHolder::Dying;
}
// The name a process would have: for tests that plant a holder.
std::string LockHolderName(pid_t pid, unsigned long long startTime, uid_t uid);
// The start time (clock ticks since boot) of `pid`, read from /proc; false when it cannot be read.
bool ProcessStartTime(pid_t pid, unsigned long long* startTime);
