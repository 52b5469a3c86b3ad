#include "server/lib/recording_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <vector>

#include "platform/drive_table.h"

namespace {

std::vector<std::string> SplitParts(const std::string& s) {
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        size_t next = s.find('\\', pos);
        parts.push_back(s.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        if (next == std::string::npos) return parts;
        pos = next + 1;
    }
}

bool Digits(const std::string& s, size_t pos, size_t count) {
    if (pos + count > s.size()) return false;
    for (size_t i = pos; i < pos + count; ++i)
        if (!isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// "yyyy_mm_dd"
bool IsDayFolder(const std::string& s) {
    return s.size() == 10 && Digits(s, 0, 4) && s[4] == '_' && Digits(s, 5, 2) && s[7] == '_' &&
           Digits(s, 8, 2);
}

// "host-port-channel": a host without separators, then two decimal numbers.
bool IsDeviceFolder(const std::string& s) {
    size_t b = s.rfind('-');
    if (b == std::string::npos || b == 0) return false;
    size_t a = s.rfind('-', b - 1);
    if (a == std::string::npos || a == 0) return false;
    std::string host = s.substr(0, a);
    if (host == "." || host == ".." || host.find_first_of("/:") != std::string::npos) return false;
    return b > a + 1 && Digits(s, a + 1, b - a - 1) && b + 1 < s.size() && Digits(s, b + 1, s.size() - b - 1);
}

// "Record?t_yy_mm_dd_hh_mm_ss.264" or ".avi"
bool IsRecordingName(const std::string& s) {
    if (s.size() != 30 || s.compare(0, 6, "Record") != 0 || !isalpha(static_cast<unsigned char>(s[6])) ||
        s[7] != 't')
        return false;
    for (size_t i = 0; i < 6; ++i)
        if (s[8 + 3 * i] != '_' || !Digits(s, 9 + 3 * i, 2)) return false;
    std::string ext = s.substr(26);
    return ext == ".264" || ext == ".avi";
}

}  // namespace

bool IsRecordingPath(const std::string& stored) {
    std::vector<std::string> parts = SplitParts(stored);
    if (parts.size() != 5) return false;
    const std::string& drive = parts[0];
    if (drive.size() != 2 || drive[1] != ':' || drive[0] < 'C' || drive[0] > 'Z') return false;
    return parts[1] == "MediaRecord" && IsDayFolder(parts[2]) && IsDeviceFolder(parts[3]) &&
           IsRecordingName(parts[4]);
}

int OpenRecording(const CDriveTable& drives, const std::string& stored) {
    if (!IsRecordingPath(stored)) return -1;
    std::vector<std::string> parts = SplitParts(stored);
    std::string root = drives.Folder(parts[0][0]);
    if (root.empty()) return -1;
    int dir = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 1; dir >= 0 && i + 1 < parts.size(); ++i) {
        int next = openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(dir);
        dir = next;
    }
    if (dir < 0) return -1;
    // Non-blocking so that a FIFO planted under the name cannot hang the open.
    int fd = openat(dir, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    close(dir);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
