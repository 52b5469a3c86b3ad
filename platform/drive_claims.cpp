#include "platform/drive_claims.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/drive_table.h"

namespace {
bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

CFolderLocks::Result CDriveClaims::Claim(char letter, bool quiet) {
    std::lock_guard<std::mutex> g(m_lock);
    const std::string folder = g_DriveTable.Folder(letter);
    const std::string lockFile = folder + "/" + kFolderLockName;
    const auto known = m_state.find(letter);
    struct stat st {};
    // A lock once taken is kept until the client ends, and is ours while its file is still the folder's.
    // A disk that goes takes its lock file with it, so its plain folder never passes here.
    if (known != m_state.end() && known->second.result == CFolderLocks::Result::Acquired &&
        lstat(lockFile.c_str(), &st) == 0 && st.st_dev == known->second.dev && st.st_ino == known->second.ino)
        return CFolderLocks::Result::Acquired;
    State now{CFolderLocks::Result::Unusable};
    // The folder is looked at and locked through one descriptor: a disk that goes in between leaves the
    // lock on the disk, never a lock file in the folder beneath it.
    const int dir = folder.empty() ? -1 : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        const MountState mount = FolderMountState(dir);
        if (mount == MountState::Plain && m_mounts.Remembered(letter, folder)) {
            now.result = CFolderLocks::Result::Away;
        } else {
            now.result = m_locks.AcquireAt(dir);
            if (now.result == CFolderLocks::Result::Acquired &&
                fstatat(dir, kFolderLockName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                now.dev = st.st_dev;
                now.ino = st.st_ino;
            }
            if (now.result == CFolderLocks::Result::Acquired && mount == MountState::Mounted)
                m_mounts.Remember(letter, folder);
        }
        close(dir);
    }
    const bool wasOurs = known != m_state.end() && known->second.result == CFolderLocks::Result::Acquired;
    const bool changed = known == m_state.end() || known->second.result != now.result || wasOurs;
    const bool tried = known != m_state.end();
    m_state[letter] = now;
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
            std::fprintf(stderr, "%s\n", DriveAwayText(letter, folder).c_str());
            break;
    }
    return now.result;
}

void CDriveClaims::Reset() {
    std::lock_guard<std::mutex> g(m_lock);
    m_state.clear();
}

std::string DriveAwayText(char letter, const std::string& folder) {
    return std::string("Vistrel: the disk of drive ") + letter + ": is not mounted on " + folder +
           "; nothing is recorded there until it is back (to record into the folder itself, remove " +
           letter + "= from [" + kDriveMountsSection + "] of " + kDriveMountsFile + ")";
}

int OpenHeldDriveFolder(char letter, const std::function<bool(char)>& held) {
    const std::string folder = g_DriveTable.Folder(letter);
    if (folder.empty()) return -1;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat opened {};
    struct stat now {};
    if (!held(letter) || fstat(fd, &opened) != 0 || stat(folder.c_str(), &now) != 0 ||
        opened.st_dev != now.st_dev || opened.st_ino != now.st_ino) {
        close(fd);
        return -1;
    }
    return fd;
}
