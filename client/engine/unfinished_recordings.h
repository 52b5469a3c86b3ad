#pragma once
// Recording files that a failed write or close left unfinished (a drive full for a moment, a quota, an I/O
// error): each is finished as the start's recovery finishes a cut file (record_repair.h) as soon as its
// drive takes writes again, and only then listed, with its size as finished. Until then it is tried again,
// first a second after it was left, then at growing intervals of at most kMaxRetryWait; whatever is still
// unfinished when the client ends is found by the next start's recovery.
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "client/engine/record_writer.h"

class CUnfinishedRecordings {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kFirstRetryWait = std::chrono::seconds(1);
    static constexpr Clock::duration kMaxRetryWait = std::chrono::seconds(8);

    // Any thread: the row the file is to be listed with once finished (its size is taken then).
    void Add(const RecordFileRow& row, Clock::time_point now = Clock::now());
    // Tries every file whose time has come, on a drive `mayWrite` allows, and hands each one finished to
    // `list`. A file that holds no frame is removed, not listed; one that is gone (its day recycled) from
    // a drive `mayWrite` still allows after its folder was opened is dropped; one on a drive that is not
    // there (its disk away) is kept. Returns how many files remain unfinished.
    size_t FinishDue(const std::function<bool(char letter)>& mayWrite,
                     const std::function<void(const RecordFileRow&)>& list,
                     Clock::time_point now = Clock::now());
    size_t Count() const;
    // Whether the file (stored path) waits here or is being tried now: whoever else finishes cut files
    // (the recovery) leaves it alone. A file tried now is listed before it stops being held.
    bool Holds(const std::string& path) const;

    // Whether the recordings of a drive were all looked at for files left unfinished (the recovery of the
    // drive ran); no drive is until then.
    void SetDriveChecked(char letter, bool checked);
    // Whether the day folder (stored "X:\MediaRecord\<day>") may hold a file left unfinished: one waits
    // here, or its drive was not looked at yet. Recycling keeps such a day: a file finished later would
    // have been listed. Calls on no disk.
    bool DayHasUnfinished(const std::string& dayFolder) const;

  private:
    struct Entry {
        RecordFileRow row;
        Clock::time_point due;
        Clock::duration wait;
    };
    // The outcome of one try; false when the file is to be tried again.
    bool TryToFinish(RecordFileRow* row, const std::function<bool(char)>& mayWrite, bool firstTry,
                     bool* listIt) const;

    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
    std::multiset<std::string> m_trying;  // paths of the entries FinishDue has taken out to try
    uint32_t m_checkedDrives = 0;         // bit (letter - 'A')
};
