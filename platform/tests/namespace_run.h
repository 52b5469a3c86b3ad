#pragma once
// Runs this test binary again inside namespaces of its own (unshare), for what only a private namespace
// lets an ordinary user do: mount file systems over folders and take them away, set up network devices.
// The test that runs there is a DISABLED_ one, picked by a gtest filter; its runner skips where
// unshare is not available.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

// True when `unshare <flags>` works here and the shell condition `needs` (if any) holds.
inline bool NamespacesAvailable(const char* flags, const std::string& needs = {}) {
    return system((std::string("unshare ") + flags + " true >/dev/null 2>&1").c_str()) == 0 &&
           (needs.empty() || system((needs + " >/dev/null 2>&1").c_str()) == 0);
}

// `setup` (shell commands, each ended by "&& ") runs first inside; then this binary runs `filter` with
// `env` ("NAME=value ", or empty) set. Skips where the namespaces, or what `needs` checks (`needsWhat`
// names it), are missing.
inline void RunSelfInNamespaces(const char* flags, const std::string& env, const std::string& setup,
                                const std::string& filter, const std::string& needs = {},
                                const std::string& needsWhat = {}) {
    if (!NamespacesAvailable(flags, needs))
        GTEST_SKIP() << "namespaces (unshare " << flags << ")" << (needsWhat.empty() ? "" : " or ")
                     << needsWhat << " are not available here";
    char self[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string cmd = env + "unshare " + flags + " sh -c '" + setup +
                      "exec \"$0\" --gtest_also_run_disabled_tests --gtest_filter=" + filter + "' '" + self +
                      "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

// The disabled test `filter` of this binary, as root of a user namespace with a mount namespace of its
// own: its mounts are seen by nobody else and go with it.
inline void RunSelfInMountNamespace(const std::string& filter) {
    RunSelfInNamespaces("-rm", "", "", filter);
}

// Inside that namespace: a file system of its own (an empty tmpfs, a new disk) on `folder`, the folder
// `from` (a disk kept elsewhere) bound onto `folder`, and a mount taken away as `umount -l` takes it
// (files open on it stay usable; the folder beneath shows again at once).
inline bool MountNewDisk(const std::string& folder) {
    return mount("none", folder.c_str(), "tmpfs", 0, "size=16m") == 0;
}
inline bool BindDisk(const std::string& from, const std::string& folder) {
    return mount(from.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
}
inline bool DetachDisk(const std::string& folder) {
    return umount2(folder.c_str(), MNT_DETACH) == 0;
}
