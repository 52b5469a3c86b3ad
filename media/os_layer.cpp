/*
 * Wraps stdio streams and descriptors so that a writer can create, sync, repair and remove its
 * files without trusting their paths. A stream starts in Os_FileCreateNewAt, whose descriptor
 * StreamOf turns into a buffered stream; afterwards writing, flushing, syncing and closing each
 * pass the disk gate first. Data moves from the stream buffer to the kernel with Os_FileFlush,
 * then to the disk with Os_FileSync, so that order matters. After a failed write, Os_FileResyncEnd
 * or Os_FileCutAt brings buffer, position and file back into agreement.
 */
#include "media/os_layer.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/disk_gate.h"

namespace {
// Makes `fd` (a new file of `name` in `folder`, or of a path when folder is AT_FDCWD) a buffered stream.
FILE* StreamOf(int fd, int folder, const char* name) {
    FILE* f = fdopen(fd, "w+");
    if (f == nullptr) {
        // unlinkat and close may overwrite errno, so the reason fdopen failed is kept for the
        // caller.
        const int e = errno;
        unlinkat(folder, name, 0);
        close(fd);
        errno = e;
        return nullptr;
    }
    // setvbuf has to come before the first read or write on the stream.
    std::setvbuf(f, nullptr, _IOFBF, 256 * 1024);
    return f;
}
}  // namespace

int Os_InitLock(OS_LOCK** lock) {
    *lock = new (std::nothrow) OS_LOCK;
    return 0;
}
int Os_DeleteLock(OS_LOCK** lock) {
    delete *lock;
    *lock = nullptr;
    return 0;
}
int Os_Lock(OS_LOCK* lock) {
    lock->lock();
    return 0;
}
int Os_Unlock(OS_LOCK* lock) {
    lock->unlock();
    return 0;
}

FILE* Os_FileCreateNew(const char* path) {
    return Os_FileCreateNewAt(AT_FDCWD, path);
}
FILE* Os_FileCreateNewAt(int folder, const char* name) {
    if (folder == AT_FDCWD)
        PassDiskGatePath(name);
    else
        PassDiskGate(folder);
    // O_EXCL with O_CREAT fails with EEXIST on any existing name, even a link that leads nowhere.
    const int fd = openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return StreamOf(fd, folder, name);
}
// "a/b.avi" gives folder "a" and name "b.avi", "/b.avi" gives "/", and "b.avi" gives ".". The name
// points into `path`, so it lives only as long as that string.
int Os_OpenFolderOf(const char* path, const char** name) {
    const char* slash = std::strrchr(path, '/');
    if (name) *name = slash ? slash + 1 : path;
    const std::string folder = slash == nullptr ? std::string(".")
                               : slash == path  ? std::string("/")
                                                : std::string(path, slash);
    return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}
int Os_RemoveOwnFile(int fd, const char* path) {
    return Os_RemoveOwnFileAt(fd, AT_FDCWD, path);
}
int Os_RemoveOwnFileAt(int fd, int folder, const char* name) {
    struct stat held {
    }, named{};
    // Device and inode together identify a file, so a different file under the same name fails the
    // comparison and stays.
    if (fstat(fd, &held) != 0 || fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino)
        return -1;
    return unlinkat(folder, name, 0);
}
long long Os_FileSize(FILE* file) {
    struct stat st {};
    return fstat(fileno(file), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}
size_t Os_FileRead(void* data, size_t size, size_t count, FILE* file) {
    return std::fread(data, size, count, file);
}
size_t Os_FileWrite(const void* data, size_t size, size_t count, FILE* file) {
    PassDiskGate(fileno(file));
    return std::fwrite(data, size, count, file);
}
int Os_FileFlush(FILE* file) {
    PassDiskGate(fileno(file));
    return std::fflush(file);
}
long Os_FileResyncEnd(FILE* file) {
    std::fflush(file);
    // Bytes that fflush could not write must go before the seek, because fseek would try to write
    // them again.
    __fpurge(file);
    std::clearerr(file);
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    return std::ftell(file);
}
int Os_FileSync(FILE* file) {
    return Os_FdSync(fileno(file));
}
int Os_FdSync(int fd) {
    PassDiskGate(fd);
    return fdatasync(fd);
}
int Os_SyncFolder(int folder) {
    PassDiskGate(folder);
    return fsync(folder);
}
int Os_FileClose(FILE* file) {
    PassDiskGate(fileno(file));
    return std::fclose(file);
}
int Os_FileCutAt(FILE* file, long length) {
    std::fflush(file);
    // Anything left in the buffer would otherwise be written after the cut. ftruncate does not
    // move the file position, so the seek keeps the next write from leaving a gap of zeros.
    __fpurge(file);
    if (ftruncate(fileno(file), static_cast<off_t>(length)) != 0) return -1;
    return std::fseek(file, length, SEEK_SET);
}
long Os_FileTell(FILE* file) {
    return std::ftell(file);
}
int Os_FileSeek(FILE* file, long offset, int origin) {
    return std::fseek(file, offset, origin);
}
