/*
 * Sends queued PTZ steps one at a time, in order, on a worker thread. Queue and the destructor
 * wake it, Flush waits for it to go idle, and m_lock guards the deque and both flags.
 */
#include "ptz_sender.h"

namespace liveview {

// m_worker is declared last, so everything Run uses exists before the thread starts.
PtzSender::PtzSender(SendFn send, SleepFn sleep)
    : m_send(std::move(send)), m_sleep(std::move(sleep)), m_worker([this] { Run(); }) {}

PtzSender::~PtzSender() {
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
        m_wake.notify_all();
    }
    m_worker.join();
}

void PtzSender::Queue(int device, int channel, const PtzSteps& steps) {
    if (steps.empty()) return;
    std::lock_guard lock(m_lock);
    for (const auto& step : steps) m_items.push_back({device, channel, step});
    m_wake.notify_all();
}

void PtzSender::Flush() {
    std::unique_lock lock(m_lock);
    m_idle.wait(lock, [this] { return m_items.empty() && !m_busy; });
}

void PtzSender::Run() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_items.empty(); });
        if (m_items.empty()) return;  // stopping with nothing left
        const Item item = m_items.front();
        m_items.pop_front();
        m_busy = true;
        // Unlocked while sleeping and sending, so Queue need not wait; m_busy keeps Flush waiting
        // for this step.
        lock.unlock();
        if (item.step.pauseBefore) m_sleep(kPtzGap);
        m_send(item.device, item.channel, item.step.code, item.step.parameter);  // refusals are silent
        lock.lock();
        m_busy = false;
        if (m_items.empty()) m_idle.notify_all();
    }
}

}  // namespace liveview
