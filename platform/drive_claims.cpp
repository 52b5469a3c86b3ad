#include "platform/drive_claims.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/app_folder.h"
#include "platform/disk_gate.h"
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
    const bool wasOurs = known && known->result == CFolderLocks::Result::Acquired && !known->letGo;
    struct stat st {};
    // A lock once taken is kept while the drive is used, and is ours while its file is still the folder's.
    // A disk that goes takes its lock file with it, so its plain folder never passes here.
    if (wasOurs && lstat(lockFile.c_str(), &st) == 0 && st.st_dev == known->dev && st.st_ino == known->ino)
        return CFolderLocks::Result::Acquired;
    State now{CFolderLocks::Result::Unusable};
    bool markedAgain = false;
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
        const std::string fileSystem = plain ? FileSystemId(dir) : std::string();
        bool mounted = false;
        std::string rememberedMark, markedFileSystem;
        {
            std::lock_guard<std::mutex> g(m_lock);
            mounted = m_mounts.Remembered(letter, folder);
            rememberedMark = m_mounts.RememberedMark(letter, folder, &markedFileSystem);
        }
        if (mount == MountState::Plain && mounted) {
            now.result = CFolderLocks::Result::Away;
            now.away = AwayReason::NotMounted;
        } else if (plain && mark.empty() && !rememberedMark.empty() &&
                   (markedFileSystem.empty() || markedFileSystem != fileSystem)) {
            // Made again where the drive's was, but not on the drive's file system (the disk beneath, after
            // the drive's disk went): not the drive, whose mark went with its disk.
            now.result = CFolderLocks::Result::Away;
            now.away = AwayReason::MarkMissing;
        } else {
            // Without its mark on the drive's own file system, the folder was made again there (cleared
            // by the user, or the start's default folder): it is the drive, and is marked again.
            markedAgain = plain && mark.empty() && !rememberedMark.empty();
            now.result = m_locks.AcquireAt(dir);
            if (now.result == CFolderLocks::Result::Acquired) {
                if (fstatat(dir, kFolderLockName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    now.dev = st.st_dev;
                    now.ino = st.st_ino;
                }
                // A folder taken for the first time gets its mark; one that has a mark already (a drive
                // folder brought from another PC) keeps it, and that mark is the one remembered.
                if (mark.empty()) mark = WriteDriveMark(dir);
                markedAgain = markedAgain && !mark.empty();
                std::lock_guard<std::mutex> g(m_lock);
                if (!plain) {
                    // A mount point is known by being one: another disk mounted there is the drive too.
                    m_mounts.Remember(letter, folder);
                    m_mounts.ForgetMark(letter);
                } else if (!mark.empty() && (mark != rememberedMark || fileSystem != markedFileSystem)) {
                    m_mounts.RememberMark(letter, folder, mark, fileSystem);
                }
            } else {
                markedAgain = false;
            }
        }
        close(dir);
    }
    // A lock this client holds no more use for is let go here, on the drive's thread: a descriptor left
    // open on a disk that went keeps it from being unmounted (and a lazily unmounted one alive).
    if (wasOurs &&
        !(now.result == CFolderLocks::Result::Acquired && now.dev == known->dev && now.ino == known->ino))
        ReleaseLock(letter, known->dev, known->ino);
    const bool changed = !known || known->result != now.result || wasOurs ||
                         (now.result == CFolderLocks::Result::Away && known->away != now.away);
    const bool tried = known.has_value();
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_state[letter] = now;
    }
    if (now.result == CFolderLocks::Result::Away) DriveReports().SetAwayReason(letter, now.away);
    if (markedAgain)
        std::fprintf(stderr,
                     "Vistrel: the folder %s of drive %c: was made again on the drive's own disk; it is the "
                     "drive, marked again\n",
                     folder.c_str(), letter);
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

void CDriveClaims::ReleaseLock(char letter, dev_t dev, ino_t ino) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (const auto& [other, state] : m_state)
            if (other != letter && state.result == CFolderLocks::Result::Acquired && !state.letGo &&
                state.dev == dev && state.ino == ino)
                return;
    }
    // A drive mapped to the program folder shares its lock, which holds the client's place there.
    struct stat program {};
    if (!g_AppFolder.empty() && stat(AppFile(kFolderLockName).c_str(), &program) == 0 &&
        program.st_dev == dev && program.st_ino == ino)
        return;
    m_locks.Release(dev, ino);
}

void CDriveClaims::LetGo(char letter) {
    std::lock_guard<std::mutex> one(LetterLock(letter));
    State was;
    {
        std::lock_guard<std::mutex> g(m_lock);
        const auto known = m_state.find(letter);
        if (known == m_state.end() || known->second.result != CFolderLocks::Result::Acquired ||
            known->second.letGo)
            return;
        was = known->second;
        known->second.letGo = true;
        known->second.dev = 0;
        known->second.ino = 0;
    }
    ReleaseLock(letter, was.dev, was.ino);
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
            return "Vistrel: the folder " + folder + " of drive " + l +
                   ": was made anew, not on the disk the drive recorded into; nothing is recorded there "
                   "until "
                   "that disk is back (if it is gone for good, let its disk go on Record Management, or "
                   "remove " +
                   l + "= from [" + kDriveMarksSection + "] of " + kDriveMountsFile + ")";
        case AwayReason::NotMounted:
            break;
    }
    return "Vistrel: the disk of drive " + l + ": is not mounted on " + folder +
           "; nothing is recorded there until it is back (to record into the folder itself, let the drive's "
           "disk go in Record Management, or remove " +
           l + "= from [" + kDriveMountsSection + "] of " + kDriveMountsFile + ")";
}

bool MakeDriveFolder(char letter) {
    std::string folder = g_DriveTable.Folder(letter);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string name = folder.substr(slash + 1), parent = slash == 0 ? "/" : folder.substr(0, slash);
    if (name.empty() || name == "." || name == "..") return false;
    PassDiskGatePath(parent.c_str());
    const int above = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (above < 0) return false;
    PassDiskGate(above);
    struct stat st {};
    const bool made = (mkdirat(above, name.c_str(), 0755) == 0 || errno == EEXIST) &&
                      fstatat(above, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    close(above);
    return made;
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
