#include "platform/drive_claims.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/drive_table.h"

namespace {
bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

std::mutex& CDriveClaims::LetterLock(char letter) {
    std::lock_guard<std::mutex> g(m_lock);
    std::unique_ptr<std::mutex>& lock = m_letterLocks[letter];
    if (!lock) lock = std::make_unique<std::mutex>();
    return *lock;
}

// The drive's own calls run under its letter's lock alone: a disk that does not answer holds the claims
// of its own letter, never another drive's. The shared memory (states, the mounts file) is touched under
// m_lock, briefly and without a call on a recording drive.
CFolderLocks::Result CDriveClaims::Claim(char letter, bool quiet) {
    std::lock_guard<std::mutex> one(LetterLock(letter));
    const std::string folder = g_DriveTable.Folder(letter);
    const std::string lockFile = folder + "/" + kFolderLockName;
    std::optional<State> known;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (const auto it = m_state.find(letter); it != m_state.end()) known = it->second;
    }
    struct stat st {};
    // A lock once taken is kept until the client ends, and is ours while its file is still the folder's.
    // A disk that goes takes its lock file with it, so its plain folder never passes here.
    if (known && known->result == CFolderLocks::Result::Acquired && lstat(lockFile.c_str(), &st) == 0 &&
        st.st_dev == known->dev && st.st_ino == known->ino)
        return CFolderLocks::Result::Acquired;
    State now{CFolderLocks::Result::Unusable};
    // The folder is looked at, locked and marked through one descriptor: a disk that goes in between
    // leaves all of it on the disk, never a file in the folder beneath it.
    const int dir = folder.empty() ? -1 : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        // A drive whose folder is missing is away: a folder inside a disk that went is gone with it.
        const bool missing = !folder.empty() && (errno == ENOENT || errno == ENOTDIR);
        if (missing) now.result = CFolderLocks::Result::Away;
        now.away = AwayReason::FolderMissing;
    } else {
        const MountState mount = FolderMountState(dir);
        const bool plain = mount != MountState::Mounted;
        std::string mark = ReadDriveMark(dir);
        bool mounted = false;
        std::string rememberedMark;
        {
            std::lock_guard<std::mutex> g(m_lock);
            mounted = m_mounts.Remembered(letter, folder);
            rememberedMark = m_mounts.RememberedMark(letter, folder);
        }
        if (mount == MountState::Plain && mounted) {
            now.result = CFolderLocks::Result::Away;
            now.away = AwayReason::NotMounted;
        } else if (plain && mark.empty() && !rememberedMark.empty()) {
            // The folder was made again where the drive's was: not the drive, whose mark went with it.
            now.result = CFolderLocks::Result::Away;
            now.away = AwayReason::MarkMissing;
        } else {
            now.result = m_locks.AcquireAt(dir);
            if (now.result == CFolderLocks::Result::Acquired) {
                if (fstatat(dir, kFolderLockName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    now.dev = st.st_dev;
                    now.ino = st.st_ino;
                }
                // A folder taken for the first time gets its mark; one that has a mark already (a drive
                // folder brought from another PC) keeps it, and that mark is the one remembered.
                if (mark.empty()) mark = WriteDriveMark(dir);
                std::lock_guard<std::mutex> g(m_lock);
                if (!plain) {
                    // A mount point is known by being one: another disk mounted there is the drive too.
                    m_mounts.Remember(letter, folder);
                    m_mounts.ForgetMark(letter);
                } else if (!mark.empty() && m_mounts.RememberedMark(letter, folder) != mark) {
                    m_mounts.RememberMark(letter, folder, mark);
                }
            }
        }
        close(dir);
    }
    const bool wasOurs = known && known->result == CFolderLocks::Result::Acquired;
    const bool changed = !known || known->result != now.result || wasOurs ||
                         (now.result == CFolderLocks::Result::Away && known->away != now.away);
    const bool tried = known.has_value();
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_state[letter] = now;
    }
    if (quiet || !changed) return now.result;
    switch (now.result) {
        case CFolderLocks::Result::Acquired:
            if (tried)
                std::fprintf(stderr, "Vistrel: drive %c: (%s) is usable now and locked for this client\n",
                             letter, folder.c_str());
            break;
        case CFolderLocks::Result::Held:
            std::fprintf(stderr, "Vistrel: another Vistrel records on drive %c: (%s); it is not used here\n",
                         letter, folder.c_str());
            break;
        case CFolderLocks::Result::Unusable:
            if (IsFolder(folder) || wasOurs)
                std::fprintf(stderr, "Vistrel: cannot lock drive %c: (%s); it is not used here\n", letter,
                             folder.c_str());
            break;
        case CFolderLocks::Result::Away:
            std::fprintf(stderr, "%s\n", DriveAwayText(letter, folder, now.away).c_str());
            break;
    }
    return now.result;
}

AwayReason CDriveClaims::WhyAway(char letter) {
    std::lock_guard<std::mutex> g(m_lock);
    const auto known = m_state.find(letter);
    return known == m_state.end() ? AwayReason::NotMounted : known->second.away;
}

void CDriveClaims::Reset() {
    std::lock_guard<std::mutex> g(m_lock);
    m_state.clear();
}

std::string DriveAwayText(char letter, const std::string& folder, AwayReason why) {
    const std::string l(1, letter);
    switch (why) {
        case AwayReason::FolderMissing:
            return "Vistrel: the folder " + folder + " of drive " + l +
                   ": is missing; nothing is recorded there until it is back (the client never makes it)";
        case AwayReason::MarkMissing:
            return "Vistrel: " + folder + " is not the folder drive " + l +
                   ": recorded into (its disk is away, or the folder was made again); nothing is recorded "
                   "there until it is back (to record into the folder as it is, let the drive's disk go in "
                   "Record Management, or remove " + l + "= from [" + kDriveMarksSection + "] of " +
                   kDriveMountsFile + ")";
        case AwayReason::NotMounted:
            break;
    }
    return "Vistrel: the disk of drive " + l + ": is not mounted on " + folder +
           "; nothing is recorded there until it is back (to record into the folder itself, let the drive's "
           "disk go in Record Management, or remove " + l + "= from [" + kDriveMountsSection + "] of " +
           kDriveMountsFile + ")";
}

int OpenHeldDriveFolder(char letter, const std::function<bool(char)>& held) {
    const std::string folder = g_DriveTable.Folder(letter);
    if (folder.empty()) return -1;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat opened {};
    struct stat now {};
    if (!held(letter)) {
        close(fd);
        return errno = EACCES, -1;
    }
    if (fstat(fd, &opened) != 0 || stat(folder.c_str(), &now) != 0 || opened.st_dev != now.st_dev ||
        opened.st_ino != now.st_ino) {
        close(fd);
        return errno = ENOENT, -1;
    }
    return fd;
}
