#pragma once
// Crashes (fatal signals, abort() among them) and std::terminate write the client's fixed message with the signal number,
// 0 flags, the fault address and 0 parameters to stderr and to the crash report file, then end the
// process as the signal would. The next start shows the report and removes it.
#include <ctime>
#include <string>

// The crash report of this user's client: "vistrel-crash.txt" in the per-user runtime folder; empty
// without one.
std::string CrashReportPath();

// `reportFile` (empty: none) is kept for the handlers, which may not build a path when they run.
void InstallFatalHandlers(const std::string& reportFile = CrashReportPath());

// The message for a code and address (the text the handler writes); for tests.
int FormatFatalMessage(char* out, int size, unsigned code, unsigned flags, unsigned long address, int params);

// The first line of the message box that shows a report at the next start.
inline constexpr const char* kLastCrashText = "Vistrel ended unexpectedly the last time it ran:";

// Reads the report a crash left and removes it; empty when there is none. `when` (when given) receives
// the time the report was written, the crash's.
std::string TakeCrashReport(const std::string& reportFile, std::time_t* when = nullptr);

// The log row of a crash the next start found: its content, and what names the crash (its local time and
// the code line of its report).
inline constexpr const char* kLastCrashLog = "Vistrel ended unexpectedly";
std::string CrashLogAbout(const std::string& report, std::time_t when);
