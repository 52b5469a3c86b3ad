/*
 * Reads the /proc file system to list processes, their threads, open descriptors and mapped files,
 * and to find who holds a given file open. The numbered folder entries supply the process, thread
 * and descriptor numbers, and the links under fd tell what each descriptor refers to. Nothing is
 * locked meanwhile, so a process or descriptor that vanishes between two reads yields an empty or
 * shorter result, not an error.
 */
#include "client/store/proc_handles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// The numeric entries of a /proc folder.
std::vector<int> NumericEntries(const std::string& folder) {
    std::vector<int> ids;
    DIR* dir = ::opendir(folder.c_str());
    // A folder that is gone or may not be read, such as fd of another user's process, counts as
    // empty.
    if (!dir) return ids;
    while (dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        long id = std::strtol(entry->d_name, &end, 10);
        // Names that are not wholly a number, such as "self", "." and "..", are dropped.
        if (end != entry->d_name && *end == '\0' && id >= 0) ids.push_back(static_cast<int>(id));
    }
    ::closedir(dir);
    return ids;
}

std::string ReadLink(const std::string& path) {
    char buf[4096];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    // readlink writes no terminator, so the length comes from n.
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

std::string HandleType(const std::string& fdPath, const std::string& target) {
    if (target.rfind("socket:", 0) == 0) return "Socket";
    if (target.rfind("pipe:", 0) == 0) return "Pipe";
    struct stat st;
    // stat goes through the /proc link to the open file itself, so a file already deleted still
    // counts as "File".
    if (target.empty() || target[0] != '/' || ::stat(fdPath.c_str(), &st) != 0) return "Other";
    return S_ISDIR(st.st_mode) ? "Directory" : S_ISREG(st.st_mode) ? "File" : "Other";
}

void AddHandles(int pid, const std::string& type, std::vector<PROC_HANDLE>* out) {
    std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    for (int fd : NumericEntries(folder)) {
        std::string fdPath = folder + "/" + std::to_string(fd);
        PROC_HANDLE handle{pid, fd, std::string(), ReadLink(fdPath)};
        handle.type = HandleType(fdPath, handle.target);
        if (type.empty() || handle.type == type) out->push_back(std::move(handle));
    }
}

// Any negative pid stands for every process.
std::vector<int> Pids(int pid) {
    return pid >= 0 ? std::vector<int>{pid} : NumericEntries("/proc");
}

}  // namespace

std::vector<PROC_PROCESS> ListProcesses() {
    std::vector<PROC_PROCESS> out;
    for (int pid : NumericEntries("/proc")) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        PROC_PROCESS process{pid, std::string()};
        if (!comm || !std::getline(comm, process.name)) continue;  // ended meanwhile
        out.push_back(std::move(process));
    }
    return out;
}

std::vector<PROC_HANDLE> ListHandles(int pid, const std::string& type) {
    std::vector<PROC_HANDLE> out;
    for (int p : Pids(pid)) AddHandles(p, type, &out);
    return out;
}

std::vector<PROC_THREAD> ListThreads(int pid) {
    std::vector<PROC_THREAD> out;
    for (int tid : NumericEntries("/proc/" + std::to_string(pid) + "/task")) out.push_back({pid, tid});
    return out;
}

std::vector<PROC_MODULE> ListModules(int pid) {
    std::vector<PROC_MODULE> out;
    for (int p : Pids(pid)) {
        std::ifstream maps("/proc/" + std::to_string(p) + "/maps");
        std::set<std::string> seen;
        std::string line;
        while (std::getline(maps, line)) {
            size_t slash = line.find('/');
            if (slash == std::string::npos) continue;
            std::string path = line.substr(slash);
            // A library is usually mapped in several ranges, one line each; the set lets its path
            // through once per process.
            if (seen.insert(path).second) out.push_back({p, path});
        }
    }
    return out;
}

std::vector<PROC_HANDLE> FindFileHolders(const std::string& path) {
    std::vector<PROC_HANDLE> out;
    struct stat wanted;
    if (::stat(path.c_str(), &wanted) != 0) return out;
    // Compare by device and inode, so any spelling of the path matches.
    for (const PROC_HANDLE& handle : ListHandles(-1)) {
        struct stat st;
        std::string fdPath = "/proc/" + std::to_string(handle.pid) + "/fd/" + std::to_string(handle.fd);
        // A descriptor closed since the listing fails here and is left out; inode numbers repeat
        // across file systems, hence the device check.
        if (::stat(fdPath.c_str(), &st) == 0 && st.st_dev == wanted.st_dev && st.st_ino == wanted.st_ino)
            out.push_back(handle);
    }
    return out;
}
