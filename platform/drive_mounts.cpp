#include "platform/drive_mounts.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>

#include "platform/app_folder.h"
#include "platform/profile.h"

MountState FolderMountState(int folder) {
    struct stat self {};
    struct stat parent {};
    if (fstat(folder, &self) != 0 || fstatat(folder, "..", &parent, 0) != 0) return MountState::Unknown;
    // ".." of a mount's top is the folder above the mount point, on the file system around it.
    if (self.st_dev != parent.st_dev || self.st_ino == parent.st_ino) return MountState::Mounted;
    // A bind mount of a folder of the same file system has the device of its parent; its mount differs.
    struct statx selfX {};
    struct statx parentX {};
    if (statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &selfX) == 0 &&
        statx(folder, "..", 0, STATX_MNT_ID, &parentX) == 0 && (selfX.stx_mask & STATX_MNT_ID) &&
        (parentX.stx_mask & STATX_MNT_ID) && selfX.stx_mnt_id != parentX.stx_mnt_id)
        return MountState::Mounted;
    return MountState::Plain;
}

std::string CDriveMounts::File() const {
    if (!m_file.empty()) return m_file;
    return g_AppFolder.empty() ? std::string() : AppFile(kDriveMountsFile);
}

void CDriveMounts::Reload() {
    const std::string file = File();
    if (file.empty()) return;
    Seen now;
    struct stat st {};
    if (stat(file.c_str(), &st) == 0) {
        now.exists = true;
        now.dev = st.st_dev;
        now.ino = st.st_ino;
        now.size = static_cast<unsigned long long>(st.st_size);
        now.mtimeSec = st.st_mtim.tv_sec;
        now.mtimeNsec = st.st_mtim.tv_nsec;
    }
    if (m_read && now == m_seen) return;
    m_read = true;
    m_seen = now;
    m_saved.clear();
    if (!now.exists) return;
    const CProfileFile ini(file);
    for (const std::string& key : ini.Keys(kDriveMountsSection)) {
        if (key.size() != 1) continue;
        const std::string folder = ini.GetString(kDriveMountsSection, key, "");
        if (!folder.empty()) m_saved[static_cast<char>(toupper(static_cast<unsigned char>(key[0])))] = folder;
    }
}

bool CDriveMounts::Remembered(char letter, const std::string& folder) {
    Reload();
    const auto saved = m_saved.find(letter);
    const auto unsaved = m_unsaved.find(letter);
    return (saved != m_saved.end() && saved->second == folder) ||
           (unsaved != m_unsaved.end() && unsaved->second == folder);
}

void CDriveMounts::Remember(char letter, const std::string& folder) {
    Reload();
    const auto saved = m_saved.find(letter);
    if (saved != m_saved.end() && saved->second == folder) {
        m_unsaved.erase(letter);
        return;
    }
    if (const std::string file = File(); !file.empty()) {
        CProfileFile ini(file);
        ini.Set(kDriveMountsSection, std::string(1, letter), folder);
        if (ini.Save()) {
            m_unsaved.erase(letter);
            Reload();
            return;
        }
    }
    m_unsaved[letter] = folder;
}
