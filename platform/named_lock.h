#pragma once
#include <string>

// A named lock that lives as long as its holder: an exclusive flock on a file in the per-user runtime
// folder. A second holder of the same name, in this or another process, is refused; the kernel drops
// the lock when the holding process ends, however it ends.
class CNamedLock {
  public:
    CNamedLock() = default;
    ~CNamedLock();
    CNamedLock(const CNamedLock&) = delete;
    CNamedLock& operator=(const CNamedLock&) = delete;

    // True when this object now holds the lock named `name`.
    bool Acquire(const std::string& name);
    void Release();
    bool Held() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};
