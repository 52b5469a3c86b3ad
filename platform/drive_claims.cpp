#include "platform/drive_claims.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/drive_table.h"

namespace {
bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

CFolderLocks::Result CDriveClaims::Claim(char letter, bool quiet) {
    std::lock_guard<std::mutex> g(m_lock);
    const std::string folder = g_DriveTable.Folder(letter);
    const std::string lockFile = folder + "/" + kFolderLockName;
    const auto known = m_state.find(letter);
    struct stat st {};
    // A lock once taken is kept until the client ends, and is ours while its file is still the folder's.
    if (known != m_state.end() && known->second.result == CFolderLocks::Result::Acquired &&
        lstat(lockFile.c_str(), &st) == 0 && st.st_dev == known->second.dev && st.st_ino == known->second.ino)
        return CFolderLocks::Result::Acquired;
    State now{CFolderLocks::Result::Unusable};
    if (IsFolder(folder)) now.result = m_locks.Acquire(folder);
    if (now.result == CFolderLocks::Result::Acquired && lstat(lockFile.c_str(), &st) == 0) {
        now.dev = st.st_dev;
        now.ino = st.st_ino;
    }
    const bool wasOurs = known != m_state.end() && known->second.result == CFolderLocks::Result::Acquired;
    const bool changed = known == m_state.end() || known->second.result != now.result || wasOurs;
    const bool tried = known != m_state.end();
    m_state[letter] = now;
    if (quiet || !changed) return now.result;
    switch (now.result) {
        case CFolderLocks::Result::Acquired:
            if (tried)
                std::fprintf(stderr, "Vistrel: drive %c: (%s) is usable now and locked for this client\n",
                             letter, folder.c_str());
            break;
        case CFolderLocks::Result::Held:
            std::fprintf(stderr, "Vistrel: another Vistrel records on drive %c: (%s); it is not used here\n",
                         letter, folder.c_str());
            break;
        case CFolderLocks::Result::Unusable:
            if (IsFolder(folder) || wasOurs)
                std::fprintf(stderr, "Vistrel: cannot lock drive %c: (%s); it is not used here\n", letter,
                             folder.c_str());
            break;
    }
    return now.result;
}

void CDriveClaims::Reset() {
    std::lock_guard<std::mutex> g(m_lock);
    m_state.clear();
}
