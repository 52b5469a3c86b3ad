/*
 * Keeps a list of the owners of open files and passes a release request to each in turn, under one
 * lock, adding up what they closed.
 */
#include "client/store/file_release.h"

#include <algorithm>

void CFileReleaseRegistry::Add(IFileReleaser* owner) {
    std::lock_guard<std::mutex> g(m_lock);
    if (owner && std::find(m_owners.begin(), m_owners.end(), owner) == m_owners.end())
        m_owners.push_back(owner);
}

void CFileReleaseRegistry::Remove(IFileReleaser* owner) {
    std::lock_guard<std::mutex> g(m_lock);
    m_owners.erase(std::remove(m_owners.begin(), m_owners.end(), owner), m_owners.end());
}

int CFileReleaseRegistry::ReleaseUnder(const std::string& path) {
    std::lock_guard<std::mutex> g(m_lock);
    int closed = 0;
    // A negative result counts as 0 and cannot lower the sum.
    for (IFileReleaser* owner : m_owners) closed += std::max(0, owner->ReleaseFilesUnder(path));
    return closed;
}

bool PathIsUnder(const std::string& file, const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || file.compare(0, folder.size(), folder) != 0) return false;
    // "/rec/1" covers "/rec/1/a" but not "/rec/10", where the next character is '0'.
    return file.size() == folder.size() || file[folder.size()] == '/' || folder == "/";
}
