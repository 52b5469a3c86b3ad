#pragma once
// The thin portability layer under the AVI library: a mutual-exclusion lock and buffered file calls
// with the results of the C functions they wrap.
#include <cstdio>
#include <mutex>

using OS_LOCK = std::mutex;

int Os_InitLock(OS_LOCK** lock);
int Os_DeleteLock(OS_LOCK** lock);
int Os_Lock(OS_LOCK* lock);
int Os_Unlock(OS_LOCK* lock);

// Makes a new file for reading and writing and gives its stream a large buffer, since recordings are
// written in many small pieces. Whatever already has the name (a file, a link, a pipe) is neither
// followed nor opened: null, with errno EEXIST.
FILE* Os_FileCreateNew(const char* path);
// The same in the folder open on `folder` (Os_OpenFolderOf): the file stays beside what else is made
// there, wherever that folder is moved or whatever is put at its path later.
FILE* Os_FileCreateNewAt(int folder, const char* name);
// Opens the folder that holds `path` (O_DIRECTORY, the folder itself not followed when it is a link);
// the descriptor, or -1. *name (optional) points at the file's name inside `path`.
int Os_OpenFolderOf(const char* path, const char** name = nullptr);
// Removes the file at `path` when it is still the one open on `fd` (not another put in its place since);
// 0, or -1 when it was not removed.
int Os_RemoveOwnFile(int fd, const char* path);
// The same for `name` in the folder open on `folder`, which a path may no longer lead to (a folder
// renamed, a disk unmounted lazily); a link there is removed only as what it is, never followed.
int Os_RemoveOwnFileAt(int fd, int folder, const char* name);
// The size of the file open on the stream, from its descriptor (what a path now leads to does not
// matter); -1 when unknown. What the stream still buffers is not counted.
long long Os_FileSize(FILE* file);
size_t Os_FileRead(void* data, size_t size, size_t count, FILE* file);
size_t Os_FileWrite(const void* data, size_t size, size_t count, FILE* file);
// Hands what the stream buffers to the kernel and closes it; 0 or EOF.
int Os_FileClose(FILE* file);
// Hands what the stream buffers to the kernel (fflush); 0 or EOF.
int Os_FileFlush(FILE* file);
// Has the disk confirm the data the kernel holds of the file open on the stream (fdatasync), so a power
// cut keeps it; what the stream still buffers is not handed over (Os_FileFlush first). 0, or -1 with
// errno (EIO, EROFS): what was not confirmed before may then be lost.
int Os_FileSync(FILE* file);
// The same for a file open on a descriptor.
int Os_FdSync(int fd);
// Has the disk confirm the entries of the folder open on `folder` (fsync): a file made or removed there
// stays made or removed after a power cut. 0, or -1 with errno.
int Os_SyncFolder(int folder);
// After a failed write: drops what the stream could not hand over, clears its error and moves it to
// the real end of the file, which it returns (-1 when unknown). What a write reported is then not
// trusted: a buffered stream counts bytes it never wrote.
long Os_FileResyncEnd(FILE* file);
long Os_FileTell(FILE* file);
// Cuts the file to `length` bytes and puts the stream there, with nothing buffered; 0 or -1.
int Os_FileCutAt(FILE* file, long length);
int Os_FileSeek(FILE* file, long offset, int origin);
