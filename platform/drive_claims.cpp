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
    const auto known = m_state.find(letter);
    // A lock once taken is kept until the client ends.
    if (known != m_state.end() && known->second == CFolderLocks::Result::Acquired) return known->second;
    const std::string folder = g_DriveTable.Folder(letter);
    CFolderLocks::Result now = CFolderLocks::Result::Unusable;
    if (IsFolder(folder)) now = m_locks.Acquire(folder);
    const bool changed = known == m_state.end() || known->second != now;
    m_state[letter] = now;
    if (quiet || !changed) return now;
    switch (now) {
        case CFolderLocks::Result::Acquired:
            if (known != m_state.end())
                std::fprintf(stderr, "Vistrel: drive %c: (%s) is usable now and locked for this client\n",
                             letter, folder.c_str());
            break;
        case CFolderLocks::Result::Held:
            std::fprintf(stderr, "Vistrel: another Vistrel records on drive %c: (%s); it is not used here\n",
                         letter, folder.c_str());
            break;
        case CFolderLocks::Result::Unusable:
            if (IsFolder(folder))
                std::fprintf(stderr, "Vistrel: cannot lock drive %c: (%s); it is not used here\n", letter,
                             folder.c_str());
            break;
    }
    return now;
}

void CDriveClaims::Reset() {
    std::lock_guard<std::mutex> g(m_lock);
    m_state.clear();
}
