#pragma once
// The owners of the client's own open recording files (players, playback panes, record writers) let go
// of them on request. On Linux a file can be deleted while it is open, but its space comes back only
// when the last descriptor on it is closed, so the disk recycling asks the owners before it deletes.
#include <mutex>
#include <string>
#include <vector>

class IFileReleaser {
  public:
    virtual ~IFileReleaser() = default;
    // Closes this owner's open files that are `path` or lie below the folder `path` (local paths) and
    // returns how many it closed. Runs on the thread that deletes old recordings.
    virtual int ReleaseFilesUnder(const std::string& path) = 0;
};

// Owners register for as long as they live. An owner's release must not register or unregister.
class CFileReleaseRegistry {
  public:
    void Add(IFileReleaser* owner);
    void Remove(IFileReleaser* owner);
    // Every owner's ReleaseFilesUnder, summed.
    int ReleaseUnder(const std::string& path);

  private:
    std::mutex m_lock;  // held while the owners release, so none is removed in the middle
    std::vector<IFileReleaser*> m_owners;
};

// Whether `file` is `path` or lies below the folder `path` (no trailing separator needed).
bool PathIsUnder(const std::string& file, const std::string& path);
