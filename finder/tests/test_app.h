#pragma once
// The Qt application the finder's sockets need, and waiting on the event loop for a condition.
#include <functional>

void EnsureApp();
// Runs the event loop until cond() holds or timeoutMs passes; returns cond().
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 5000);
