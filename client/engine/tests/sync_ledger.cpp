/*
 * Defines fsync and fdatasync for the whole test binary, so syncs made by the code under test land
 * here first. Each call either fails with EIO or goes on to the C library, and a success is noted
 * in one process-wide ledger behind one mutex. CSyncLedger holds no state of its own: its
 * constructor empties and opens that shared ledger, so two alive at once would disturb each other.
 * PowerCut then cuts the real files back to what was noted.
 */
#include "sync_ledger.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

struct Ledger {
    std::mutex lock;
    bool open = false, failing = false;
    std::string failingUnder;  // empty: every folder
    // Keyed by the resolved path /proc gives for a descriptor, which is why lookups pass through
    // canonical() first.
    std::map<std::string, off_t> confirmedLength;
    std::set<std::string> confirmedEntries;
};

Ledger& L() {
    static Ledger ledger;
    return ledger;
}

std::string PathOf(int fd) {
    char link[4096];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
}

// Whether a sync of `fd` fails now (with EIO).
bool Failing(int fd) {
    std::string under;
    {
        std::lock_guard<std::mutex> g(L().lock);
        if (!L().open || !L().failing) return false;
        under = L().failingUnder;
    }
    const std::string path = PathOf(fd);
    // The added slash keeps siblings apart: with "/tmp/d" failing, "/tmp/d/x" fails but
    // "/tmp/d2/x" passes.
    if (!under.empty() && path != under && path.rfind(under + "/", 0) != 0) return false;
    errno = EIO;
    return true;
}

// Notes what a sync of `fd` that succeeded confirmed.
int Note(int fd) {
    std::lock_guard<std::mutex> g(L().lock);
    if (!L().open) return 0;
    struct stat st {};
    if (fstat(fd, &st) != 0) return 0;
    const std::string path = PathOf(fd);
    if (S_ISDIR(st.st_mode)) {
        std::error_code ec;
        // Only direct entries are noted; a file deeper down needs a sync of its own folder.
        for (const auto& e : std::filesystem::directory_iterator(path, ec))
            L().confirmedEntries.insert(e.path().string());
    } else if (S_ISREG(st.st_mode)) {
        L().confirmedLength[path] = st.st_size;
    }
    return 0;
}

template <typename F>
F Real(const char* name) {
    // RTLD_NEXT skips this binary's own definition; finding that one again would recurse without
    // end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// A failing sync does not reach the disk at all; a passing one does, and is noted once it returned.
extern "C" int fdatasync(int fd) {
    static const auto real = Real<int (*)(int)>("fdatasync");
    if (Failing(fd)) return -1;
    const int r = real(fd);
    return r == 0 ? Note(fd) : r;
}

extern "C" int fsync(int fd) {
    static const auto real = Real<int (*)(int)>("fsync");
    if (Failing(fd)) return -1;
    const int r = real(fd);
    return r == 0 ? Note(fd) : r;
}

CSyncLedger::CSyncLedger() {
    std::lock_guard<std::mutex> g(L().lock);
    L().open = true;
    L().failing = false;
    L().failingUnder.clear();
    L().confirmedLength.clear();
    L().confirmedEntries.clear();
}

CSyncLedger::~CSyncLedger() {
    std::lock_guard<std::mutex> g(L().lock);
    L().open = false;
    L().failing = false;
}

void CSyncLedger::Fail(bool on) {
    std::lock_guard<std::mutex> g(L().lock);
    // Clearing the folder lets this call replace an earlier failure limited to one folder.
    L().failing = on;
    L().failingUnder.clear();
}

void CSyncLedger::Fail(const std::string& folder) {
    std::error_code ec;
    const std::string real = std::filesystem::canonical(folder, ec).string();
    std::lock_guard<std::mutex> g(L().lock);
    L().failing = true;
    L().failingUnder = real;
}

bool CSyncLedger::Confirmed(const std::string& path) const {
    std::error_code ec;
    const std::string real = std::filesystem::canonical(path, ec).string();
    std::lock_guard<std::mutex> g(L().lock);
    return L().confirmedEntries.count(real) && L().confirmedLength.count(real);
}

void CSyncLedger::PowerCut(const std::string& folder) const {
    std::lock_guard<std::mutex> g(L().lock);
    std::error_code ec;
    // Collected before anything is removed, so the walk does not run over a changing tree.
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    for (const auto& f : files) {
        const std::string path = std::filesystem::canonical(f, ec).string();
        if (!L().confirmedEntries.count(path)) {
            std::filesystem::remove(f, ec);
            continue;
        }
        const auto length = L().confirmedLength.find(path);
        // A file confirmed at 4096 bytes and since grown to 6000 is cut back to 4096.
        truncate(f.c_str(), length == L().confirmedLength.end() ? 0 : length->second);
    }
}
