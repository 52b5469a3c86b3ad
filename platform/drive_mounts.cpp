#include "platform/drive_mounts.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <mutex>

#include "platform/app_folder.h"
#include "platform/profile.h"

namespace {

// Every write of a memory file, whichever object makes it: a read, change and save never loses another's.
std::mutex g_fileWrites;

std::string MemoryFile(const std::string& file) {
    if (!file.empty()) return file;
    return g_AppFolder.empty() ? std::string() : AppFile(kDriveMountsFile);
}

constexpr size_t kMarkIdChars = 32;

bool IsMarkId(const std::string& id) {
    if (id.size() != kMarkIdChars) return false;
    for (unsigned char c : id)
        if (!std::isxdigit(c)) return false;
    return true;
}

// "<id> <folder>" of a DRIVEMARKS value.
std::string MarkValue(const std::string& mark, const std::string& folder) {
    return mark + " " + folder;
}

}  // namespace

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

std::string ReadDriveMark(int folder) {
    const int fd = openat(folder, kDriveMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    char bytes[64];
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = read(fd, bytes, sizeof bytes);
    close(fd);
    if (n <= 0) return {};
    std::string id(bytes, static_cast<size_t>(n));
    while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.pop_back();
    return IsMarkId(id) ? id : std::string();
}

std::string WriteDriveMark(int folder) {
    unsigned char random[kMarkIdChars / 2];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char b : random) {
        id += kHex[b >> 4];
        id += kHex[b & 15];
    }
    // Written beside it and renamed into place: a mark is whole or not there, also after a power cut.
    const std::string staged = std::string(kDriveMarkName) + ".tmp";
    const int fd =
        openat(folder, staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return {};
    const std::string line = id + "\n";
    const bool written =
        write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || renameat(folder, staged.c_str(), folder, kDriveMarkName) != 0) {
        unlinkat(folder, staged.c_str(), 0);
        return {};
    }
    fsync(folder);
    return id;
}

std::string CDriveMounts::File() const {
    return MemoryFile(m_file);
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
    m_savedMarks.clear();
    if (!now.exists) return;
    const CProfileFile ini(file);
    const std::pair<const char*, std::map<char, std::string>*> sections[] = {
        {kDriveMountsSection, &m_saved}, {kDriveMarksSection, &m_savedMarks}};
    for (const auto& [section, saved] : sections)
        for (const std::string& key : ini.Keys(section)) {
            if (key.size() != 1) continue;
            const std::string value = ini.GetString(section, key, "");
            if (!value.empty())
                (*saved)[static_cast<char>(toupper(static_cast<unsigned char>(key[0])))] = value;
        }
}

bool CDriveMounts::Save(const char* section, char letter, const std::optional<std::string>& value) {
    const std::string file = File();
    if (file.empty()) return false;
    bool saved;
    {
        std::lock_guard<std::mutex> g(g_fileWrites);
        CProfileFile ini(file);
        ini.Set(section, std::string(1, letter), value);
        saved = ini.Save();
    }
    Reload();
    return saved;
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
    if ((saved != m_saved.end() && saved->second == folder) || Save(kDriveMountsSection, letter, folder)) {
        m_unsaved.erase(letter);
        return;
    }
    m_unsaved[letter] = folder;
}

std::string CDriveMounts::RememberedMark(char letter, const std::string& folder) {
    Reload();
    for (const auto* marks : {&m_unsavedMarks, &m_savedMarks}) {
        const auto found = marks->find(letter);
        if (found == marks->end()) continue;
        const std::string& value = found->second;
        if (value.size() > kMarkIdChars && value[kMarkIdChars] == ' ' &&
            value.substr(kMarkIdChars + 1) == folder && IsMarkId(value.substr(0, kMarkIdChars)))
            return value.substr(0, kMarkIdChars);
    }
    return {};
}

void CDriveMounts::RememberMark(char letter, const std::string& folder, const std::string& mark) {
    Reload();
    const std::string value = MarkValue(mark, folder);
    const auto saved = m_savedMarks.find(letter);
    if ((saved != m_savedMarks.end() && saved->second == value) || Save(kDriveMarksSection, letter, value)) {
        m_unsavedMarks.erase(letter);
        return;
    }
    m_unsavedMarks[letter] = value;
}

void CDriveMounts::ForgetMark(char letter) {
    Reload();
    m_unsavedMarks.erase(letter);
    if (m_savedMarks.count(letter) != 0) Save(kDriveMarksSection, letter, std::nullopt);
}

bool ForgetDriveDisk(char letter, const std::string& file) {
    const std::string path = MemoryFile(file);
    if (path.empty()) return false;
    std::lock_guard<std::mutex> g(g_fileWrites);
    CProfileFile ini(path);
    const std::string key(1, letter);
    if (!ini.Has(kDriveMountsSection, key) && !ini.Has(kDriveMarksSection, key)) return true;
    ini.Set(kDriveMountsSection, key, std::nullopt);
    ini.Set(kDriveMarksSection, key, std::nullopt);
    return ini.Save();
}
