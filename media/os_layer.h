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
// Removes the file at `path` when it is still the one open on `fd` (not another put in its place since);
// 0, or -1 when it was not removed.
int Os_RemoveOwnFile(int fd, const char* path);
size_t Os_FileRead(void* data, size_t size, size_t count, FILE* file);
size_t Os_FileWrite(const void* data, size_t size, size_t count, FILE* file);
int Os_FileClose(FILE* file);
// Hands what the stream buffers to the kernel (fflush); 0 or EOF.
int Os_FileFlush(FILE* file);
// After a failed write: drops what the stream could not hand over, clears its error and moves it to
// the real end of the file, which it returns (-1 when unknown). What a write reported is then not
// trusted: a buffered stream counts bytes it never wrote.
long Os_FileResyncEnd(FILE* file);
long Os_FileTell(FILE* file);
// Cuts the file to `length` bytes and puts the stream there, with nothing buffered; 0 or -1.
int Os_FileCutAt(FILE* file, long length);
int Os_FileSeek(FILE* file, long offset, int origin);
