#pragma once
// camsim prints what it does, one line per event, so a user can follow it.
#include <atomic>

extern std::atomic<bool> g_SimVerbose;
// printf-style; a time stamp goes in front, lines from several threads never mix.
void SimLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
