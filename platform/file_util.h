#pragma once
#include <string>

// Creates a folder and every missing folder above it. An empty path does nothing; one trailing
// separator is ignored; an existing folder is left alone. Returns true when the folder exists afterwards.
bool CreateDirectoryPath(const std::string& path);

// The per-user runtime folder for locks and command sockets: $XDG_RUNTIME_DIR/tovrel, else
// /tmp/tovrel-<uid>; created with mode 0700 and refused when another user owns it. Empty on failure.
std::string RuntimeDir();

// A file name built from an arbitrary title: everything but letters, digits, '-', '_' and '.' becomes '_'.
std::string SafeFileName(const std::string& title);
