#pragma once
// Crashes (fatal signals) and std::terminate write the client's fixed message with the signal number,
// 0 flags, the fault address and 0 parameters to stderr, then end the process as the signal would.
void InstallFatalHandlers();

// The message for a code and address (the text the handler writes); for tests.
int FormatFatalMessage(char* out, int size, unsigned code, unsigned flags, unsigned long address, int params);
