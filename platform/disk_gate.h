#pragma once
// Where tests hold a disk's calls, as on a disk that stops answering (a frozen file system, a network
// share whose server is down, a dying drive). Code that calls on a recording drive passes the gate first:
// with the descriptor of the file or folder the call is on (a write, flush, read, readdir, close), or with
// the path the call names (a stat, an open) when nothing is open yet. With no gate set, passing costs one
// atomic load.
void SetDiskGate(void (*gate)(int fd, const char* path));
// `fd`: the file or folder the call is on.
void PassDiskGate(int fd);
// `path`: what a call by name (stat, lstat, open, opendir, mkdir, unlink) names.
void PassDiskGatePath(const char* path);
