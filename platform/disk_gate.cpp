/*
 * Calls the installed gate, if there is one, on the thread that passes it.
 */
#include "platform/disk_gate.h"

#include <atomic>

namespace {
std::atomic<void (*)(int, const char*)> g_gate{nullptr};
}  // namespace

void SetDiskGate(void (*gate)(int, const char*)) {
    g_gate.store(gate, std::memory_order_release);
}

void PassDiskGate(int fd) {
    // Loaded once for both test and call, so clearing the gate meanwhile cannot lead to a null
    // call.
    if (auto gate = g_gate.load(std::memory_order_acquire)) gate(fd, nullptr);
}

void PassDiskGatePath(const char* path) {
    if (auto gate = g_gate.load(std::memory_order_acquire)) gate(-1, path);
}
