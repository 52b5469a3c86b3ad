#include "platform/drive_mounts.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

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

constexpr const char* kFileSystemTag = "fs:";

// "<id> fs:<file system> <folder>" of a DRIVEMARKS value ("<id> <folder>" without a file system).
std::string MarkValue(const std::string& mark, const std::string& folder, const std::string& fileSystem) {
    return mark + " " + (fileSystem.empty() ? std::string() : kFileSystemTag + fileSystem + " ") + folder;
}

// The parts of a DRIVEMARKS value; false when it is not one. A folder is absolute, so it never begins
// with the file system's tag.
bool ParseMarkValue(const std::string& value, std::string* mark, std::string* fileSystem,
                    std::string* folder) {
    if (value.size() <= kMarkIdChars || value[kMarkIdChars] != ' ' ||
        !IsMarkId(value.substr(0, kMarkIdChars)))
        return false;
    *mark = value.substr(0, kMarkIdChars);
    std::string rest = value.substr(kMarkIdChars + 1);
    fileSystem->clear();
    if (rest.rfind(kFileSystemTag, 0) == 0) {
        const size_t end = rest.find(' ');
        if (end == std::string::npos) return false;
        *fileSystem = rest.substr(std::strlen(kFileSystemTag), end - std::strlen(kFileSystemTag));
        rest.erase(0, end + 1);
    }
    *folder = rest;
    return true;
}

std::string Hex(uint64_t value, int digits) {
    static const char kHex[] = "0123456789abcdef";
    std::string text(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kHex[value & 15];
    return text;
}

// A word for `text` that fits a value of the memory file (FNV-1a): only its sameness matters.
std::string HashWord(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return Hex(hash, 16);
}

// The line of mount `mountId` in /proc/self/mountinfo: its root (the folder of its file system it shows,
// "/" but for a bind mount or a subvolume), type and source. False when it is not found.
bool MountInfoOf(uint64_t mountId, std::string* root, std::string* type, std::string* source) {
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    while (std::getline(info, line)) {
        std::istringstream fields(line);
        uint64_t id = 0, parent = 0;
        std::string device;
        if (!(fields >> id) || id != mountId) continue;
        const size_t dash = line.find(" - ");
        if (!(fields >> parent >> device >> *root) || dash == std::string::npos) return false;
        std::istringstream tail(line.substr(dash + 3));
        return static_cast<bool>(tail >> *type >> *source);
    }
    return false;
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

std::string FileSystemId(int folder) {
    std::string root, type, source;
    struct statx mount {};
    const bool mountKnown = statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &mount) == 0 &&
                            (mount.stx_mask & STATX_MNT_ID) &&
                            MountInfoOf(mount.stx_mnt_id, &root, &type, &source);
    // A folder inside a bind mount shows a part of its file system: made again in the folder beneath the
    // bind, once the bind went, it is on the same file system but not in the part the drive was.
    const std::string part = mountKnown && root != "/" ? "r" + HashWord(root) : std::string();
    struct statfs fs {};
    if (fstatfs(folder, &fs) == 0) {
        unsigned int words[2] = {};
        static_assert(sizeof words == sizeof fs.f_fsid);
        std::memcpy(words, &fs.f_fsid, sizeof words);
        if (words[0] != 0 || words[1] != 0) return "f" + Hex(words[0], 8) + Hex(words[1], 8) + part;
    }
    if (mountKnown) return "m" + HashWord(type + " " + source) + part;
    struct stat st {};
    if (fstat(folder, &st) == 0) return "d" + Hex(static_cast<uint64_t>(st.st_dev), 16);
    return {};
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
    std::string id;
    for (unsigned char b : random) id += Hex(b, 2);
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

std::string CDriveMounts::RememberedMark(char letter, const std::string& folder, std::string* fileSystem) {
    Reload();
    if (fileSystem) fileSystem->clear();
    for (const auto* marks : {&m_unsavedMarks, &m_savedMarks}) {
        const auto found = marks->find(letter);
        if (found == marks->end()) continue;
        std::string mark, system, markedFolder;
        if (!ParseMarkValue(found->second, &mark, &system, &markedFolder) || markedFolder != folder) continue;
        if (fileSystem) *fileSystem = system;
        return mark;
    }
    return {};
}

void CDriveMounts::RememberMark(char letter, const std::string& folder, const std::string& mark,
                                const std::string& fileSystem) {
    Reload();
    const std::string value = MarkValue(mark, folder, fileSystem);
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
