/*
 * Opens a file in this very process and checks that the /proc queries find it from both sides, by
 * path and by process, and that the process, thread and module lists include their caller.
 */
#include "client/store/proc_handles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "client/store/tests/store_fixture.h"

TEST(ProcHandles, FindsThisProcessAsHolderOfAnOpenFile) {
    std::string dir = MakeTempDir();
    std::string path = dir + "/held.264";
    int fd = ::open(path.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    auto holders = FindFileHolders(path);
    EXPECT_TRUE(std::any_of(holders.begin(), holders.end(), [&](const PROC_HANDLE& h) {
        return h.pid == ::getpid() && h.fd == fd && h.type == "File";
    }));
    auto files = ListHandles(::getpid(), "File");
    EXPECT_TRUE(
        std::any_of(files.begin(), files.end(), [&](const PROC_HANDLE& h) { return h.target == path; }));
    ::close(fd);
    // The file still exists here, as its directory is removed only at the end, so an empty result
    // means that nobody holds it and not that the path is gone.
    EXPECT_TRUE(FindFileHolders(path).empty());
    auto processes = ListProcesses();
    EXPECT_TRUE(std::any_of(processes.begin(), processes.end(),
                            [](const PROC_PROCESS& p) { return p.pid == ::getpid(); }));
    EXPECT_FALSE(ListThreads(::getpid()).empty());
    auto modules = ListModules(::getpid());
    EXPECT_TRUE(std::any_of(modules.begin(), modules.end(),
                            [](const PROC_MODULE& m) { return m.path.find("libc") != std::string::npos; }));
    RemoveTree(dir);
}
