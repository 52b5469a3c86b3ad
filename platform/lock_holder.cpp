/*
 * Identifies a lock holder by one line of text and later judges that line against /proc.
 * OwnLockHolderName builds the line through LockHolderName, and JudgeLockHolder parses the same
 * six fields back. The judgement runs from general to specific: boot and pid namespace, then the
 * process's start time and state, then its pending signals. Each step relies on the one before,
 * since a pid proves nothing until boot and namespace match.
 */
#include "platform/lock_holder.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kTag = "holder";

// Reads at most 4096 bytes and keeps what arrived; /proc files report no useful size to allocate
// by. An unreadable file gives an empty string.
std::string ReadSmall(const std::string& path) {
    std::ifstream in(path);
    if (!in) return {};
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

std::string BootId() {
    std::string id = ReadSmall("/proc/sys/kernel/random/boot_id");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    // The placeholder keeps the field count: an empty field would vanish when the line is split at
    // spaces, shifting the later ones.
    return id.empty() ? "-" : id;
}

// "pid:[4026531836]": the pid namespace this process sees pids in.
std::string PidNamespace() {
    char link[128];
    // readlink adds no terminating zero, so the string's length comes from its return value.
    const ssize_t n = readlink("/proc/self/ns/pid", link, sizeof link - 1);
    if (n <= 0) return "-";
    std::string ns(link, static_cast<size_t>(n));
    for (char& c : ns)
        if (c == ' ' || c == '\n') c = '_';
    return ns;
}

// The state letter and the start time of /proc/<pid>/stat; the command name may hold any character, so
// the fields are counted from its closing parenthesis.
bool ReadStat(pid_t pid, char* state, unsigned long long* startTime, int* error) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return *error = errno, false;
    char buffer[1024];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    // A process can end between open and read; an empty read is therefore reported as ESRCH, like
    // a missing process.
    if (n <= 0) return *error = n < 0 ? errno : ESRCH, false;
    const std::string text(buffer, static_cast<size_t>(n));
    // The last parenthesis is the right one: in "7 (a) b) S 1" the command name is "a) b", and the
    // state follows it.
    const size_t paren = text.rfind(')');
    if (paren == std::string::npos) return *error = EINVAL, false;
    std::istringstream fields(text.substr(paren + 1));
    std::string field;
    // Field 3 is the state, field 22 the start time.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 3) *state = field[0];
        if (i == 22) {
            char* end = nullptr;
            *startTime = std::strtoull(field.c_str(), &end, 10);
            return end != field.c_str() && *end == '\0' ? true : (*error = EINVAL, false);
        }
    }
    return *error = EINVAL, false;
}

bool KillPending(pid_t pid) {
    std::istringstream status(ReadSmall("/proc/" + std::to_string(pid) + "/status"));
    // Signal n is bit n-1 of the mask, so SIGKILL (9) is bit 8, 0x100.
    const unsigned long long kill = 1ULL << (SIGKILL - 1);
    for (std::string line; std::getline(status, line);) {
        // SigPnd holds signals pending for the thread, ShdPnd those for the whole process. Both
        // labels are seven characters long, hence the offset below.
        if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
        if (std::strtoull(line.c_str() + 7, nullptr, 16) & kill) return true;
    }
    return false;
}

}  // namespace

bool ProcessStartTime(pid_t pid, unsigned long long* startTime) {
    char state = 0;
    int error = 0;
    return ReadStat(pid, &state, startTime, &error);
}

std::string LockHolderName(pid_t pid, unsigned long long startTime, uid_t uid) {
    std::ostringstream name;
    name << kTag << ' ' << BootId() << ' ' << PidNamespace() << ' ' << uid << ' ' << pid << ' ' << startTime
         << '\n';
    return name.str();
}

std::string OwnLockHolderName() {
    unsigned long long start = 0;
    if (!ProcessStartTime(getpid(), &start)) return {};
    return LockHolderName(getpid(), start, geteuid());
}

LockHolder JudgeLockHolder(const std::string& name) {
    std::istringstream fields(name);
    std::string tag, boot, pidNs;
    long long uid = -1, pid = -1;
    unsigned long long start = 0;
    // Parsed as signed so that a negative uid or pid is rejected instead of wrapping to a large
    // number. Empty or truncated text also ends here.
    if (!(fields >> tag >> boot >> pidNs >> uid >> pid >> start) || tag != kTag || pid <= 0 || uid < 0)
        return LockHolder::Unknown;
    // A pid means something only on this machine since its boot, and in the namespace it was taken in.
    if (boot == "-" || boot != BootId() || pidNs == "-" || pidNs != PidNamespace())
        return LockHolder::Unknown;
    char state = 0;
    unsigned long long nowStart = 0;
    int error = 0;
    if (!ReadStat(static_cast<pid_t>(pid), &state, &nowStart, &error)) {
        // Another user's processes may be hidden (hidepid): not seeing one does not make it gone.
        if (static_cast<uid_t>(uid) != geteuid()) return LockHolder::Unknown;
        return error == ENOENT || error == ESRCH ? LockHolder::Gone : LockHolder::Unknown;
    }
    // Compared before the state, which would otherwise be that of a stranger: a name with start
    // 5000 on a pid that now shows 9000 means the pid was reused.
    if (nowStart != start) return LockHolder::Gone;
    // A zombie keeps its /proc entry and start time until it is reaped, so it gets past the
    // comparison above.
    if (state == 'Z' || state == 'X' || state == 'x') return LockHolder::Zombie;
    if (KillPending(static_cast<pid_t>(pid))) return LockHolder::Dying;
    return LockHolder::Alive;
}
