#pragma once
#include <string>
#include <string_view>
#include <vector>

// Creates a folder and every missing folder above it. An empty path does nothing; one trailing
// separator is ignored; an existing folder is left alone. Returns true when the folder exists afterwards.
bool CreateDirectoryPath(const std::string& path);

// The folder `parts` (one name each) below the folder open on `base`, opened a level at a time through
// the descriptor of the level above: never a path walked again from "/", never a link followed. With
// `make`, a missing level is made (0755) where the level above is, so nothing is made outside `base`. A
// part that is empty, "." or "..", or holds a '/', is refused (EINVAL). A new descriptor (`base` stays
// open; no parts: a duplicate of it), or -1 with errno set.
int OpenFolderBelow(int base, const std::vector<std::string>& parts, bool make);

// The per-user runtime folder for locks and command sockets: $XDG_RUNTIME_DIR/tovrel, else
// /tmp/tovrel-<uid>; created with mode 0700 and refused when another user owns it. Empty on failure.
std::string RuntimeDir();

// A file name built from an arbitrary title: everything but letters, digits, '-', '_' and '.' becomes '_'.
std::string SafeFileName(const std::string& title);

// Writes all of `bytes` to the descriptor, going on after short writes and interruptions; false on an
// error.
bool WriteAll(int fd, std::string_view bytes);

// Replaces the file at `path` with `bytes` so that a power cut leaves either the old file or the new one,
// never an empty or half-written one: the bytes go to "<path>.tmp", reach the disk, and only then take
// the file's name; the folder is flushed after, so that the new name lasts too. False when any step
// fails (the old file then stays as it was).
bool ReplaceFileContents(const std::string& path, std::string_view bytes);
