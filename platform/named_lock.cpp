#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/file_util.h"

CNamedLock::~CNamedLock() {
    Release();
}

bool CNamedLock::Acquire(const std::string& name) {
    if (m_fd >= 0) return true;
    std::string dir = RuntimeDir();
    if (dir.empty()) return false;
    std::string path = dir + "/" + SafeFileName(name) + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void CNamedLock::Release() {
    if (m_fd < 0) return;
    flock(m_fd, LOCK_UN);
    close(m_fd);
    m_fd = -1;
}
