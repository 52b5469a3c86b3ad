#pragma once
// The client's side of the recording server host: starting "Harbeck" from the program folder and
// sending it a text command through the command channel titled "Harbeck".

// Sends the command text with its terminator and the parameter as the data word, and waits for the
// host to take it. Does nothing when no host is running.
void SendRecorderServerCommand(const char* command, int param);

// Starts the program folder's "Harbeck" with no arguments, detached from the caller (it outlives it and
// leaves no zombie): no descriptor of the caller, SIGPIPE ignored, its output appended to "Harbeck.log"
// in the per-user runtime folder. False when it cannot be started.
bool StartRecorderServerHost();
