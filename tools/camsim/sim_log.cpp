/*
 * Formats each line into a local buffer before taking the lock, so only the print and flush are
 * serialised; text past 1023 characters is cut off.
 */
#include "tools/camsim/sim_log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/clock.h"

std::atomic<bool> g_SimVerbose{true};

void SimLog(const char* format, ...) {
    if (!g_SimVerbose) return;
    static std::mutex lock;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    struct tm t = LocalTime(std::time(nullptr));
    std::lock_guard guard(lock);
    std::printf("%02d:%02d:%02d %s\n", t.tm_hour, t.tm_min, t.tm_sec, line);
    std::fflush(stdout);
}
