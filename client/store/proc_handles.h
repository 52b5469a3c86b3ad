#pragma once
// Lists of processes, their open files (handles), threads and mapped modules, read from /proc. Only
// processes this user may inspect are listed. Linux deletes files that others hold open, so these
// lists serve reports only: nothing is ever closed in another process.
#include <string>
#include <vector>

struct PROC_PROCESS {
    int pid = 0;
    std::string name;  // the command name (/proc/<pid>/comm)
};

struct PROC_HANDLE {
    int pid = 0;
    int fd = 0;
    std::string type;    // "File", "Directory", "Socket", "Pipe" or "Other"
    std::string target;  // what the descriptor refers to (a path for files and folders)
};

struct PROC_THREAD {
    int pid = 0;
    int tid = 0;
};

struct PROC_MODULE {
    int pid = 0;
    std::string path;
};

std::vector<PROC_PROCESS> ListProcesses();
// Descriptors of one process (-1: all), optionally only those of one type.
std::vector<PROC_HANDLE> ListHandles(int pid = -1, const std::string& type = std::string());
std::vector<PROC_THREAD> ListThreads(int pid);
// Files mapped into a process (-1: all), each once per process.
std::vector<PROC_MODULE> ListModules(int pid = -1);
// The descriptors, in any process, that refer to the file or folder `path`.
std::vector<PROC_HANDLE> FindFileHolders(const std::string& path);
