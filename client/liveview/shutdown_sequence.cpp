/*
 * Calls the hooks in enum order, once, even if re-entered.
 */
#include "shutdown_sequence.h"

namespace liveview {

void ShutdownSequence::Run() {
    if (m_done) return;
    m_done = true;
    for (auto& hook : m_hooks)
        if (hook) hook();
}

}  // namespace liveview
