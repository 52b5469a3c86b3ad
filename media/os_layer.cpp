#include "media/os_layer.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <new>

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

FILE* Os_FileOpen(const char* path, const char* mode) {
    FILE* f = std::fopen(path, mode);
    if (f) std::setvbuf(f, nullptr, _IOFBF, 256 * 1024);
    return f;
}
size_t Os_FileRead(void* data, size_t size, size_t count, FILE* file) {
    return std::fread(data, size, count, file);
}
size_t Os_FileWrite(const void* data, size_t size, size_t count, FILE* file) {
    return std::fwrite(data, size, count, file);
}
int Os_FileFlush(FILE* file) {
    return std::fflush(file);
}
long Os_FileResyncEnd(FILE* file) {
    std::fflush(file);
    __fpurge(file);
    std::clearerr(file);
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    return std::ftell(file);
}
int Os_FileClose(FILE* file) {
    return std::fclose(file);
}
int Os_FileCutAt(FILE* file, long length) {
    std::fflush(file);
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
