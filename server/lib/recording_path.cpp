#include "server/lib/recording_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "media/recording_layout.h"
#include "platform/disk_gate.h"
#include "platform/drive_table.h"
#include "platform/drive_workers.h"

namespace {

// Walks from the drive's folder one part at a time without following a link: the open proper.
int OpenUnder(const std::string& root, const std::vector<std::string>& parts) {
    PassDiskGatePath(root.c_str());
    int dir = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 1; dir >= 0 && i + 1 < parts.size(); ++i) {
        int next = openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(dir);
        dir = next;
    }
    if (dir < 0) return -1;
    // Non-blocking so that a FIFO planted under the name cannot hang the open.
    int fd = openat(dir, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    close(dir);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

int OpenRecording(const CDriveTable& drives, const std::string& stored) {
    if (!IsRecordingPath(stored)) return -1;
    const std::vector<std::string> parts = SplitStoredPath(stored);
    const std::string root = drives.Folder(parts[0][0]);
    return root.empty() ? -1 : OpenUnder(root, parts);
}

int OpenRecordingWithin(const CDriveTable& drives, const std::string& stored,
                        std::chrono::milliseconds bound) {
    if (!IsRecordingPath(stored)) return -1;
    std::vector<std::string> parts = SplitStoredPath(stored);
    std::string root = drives.Folder(parts[0][0]);
    if (root.empty()) return -1;
    // Shared with the drive's thread, which may finish long after the viewer was answered: then it closes
    // what it opened.
    struct Outcome {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        int fd = -1;
    };
    auto outcome = std::make_shared<Outcome>();
    const char letter = parts[0][0];
    const bool queued =
        DriveWorkers().Post(letter, [outcome, root = std::move(root), parts = std::move(parts)] {
            int fd = OpenUnder(root, parts);
            if (fd >= 0) {
                // The first bytes too: a disk that lets the file be opened from its cache may still not
                // answer.
                uint8_t head[512];
                PassDiskGate(fd);
                if (pread(fd, head, sizeof head, 0) < 0) {
                    close(fd);
                    fd = -1;
                }
            }
            std::lock_guard<std::mutex> g(outcome->lock);
            if (outcome->abandoned) {
                if (fd >= 0) close(fd);
                return;
            }
            outcome->fd = fd;
            outcome->finished = true;
            outcome->done.notify_all();
        });
    if (!queued) return kRecordingDiskSilent;
    std::unique_lock<std::mutex> l(outcome->lock);
    if (!outcome->done.wait_for(l, bound, [&] { return outcome->finished; })) {
        outcome->abandoned = true;
        return kRecordingDiskSilent;
    }
    return outcome->fd;
}
