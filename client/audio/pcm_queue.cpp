/*
 * Push and Pop each copy a whole run of samples under one lock, in two pieces because the run may
 * wrap past the end of the ring.
 */
#include "client/audio/pcm_queue.h"

#include <algorithm>
#include <cstring>

// At least one slot, since an empty ring would make the modulo below divide by zero.
CPcmQueue::CPcmQueue(size_t capacitySamples) : m_ring(std::max<size_t>(capacitySamples, 1)) {}

size_t CPcmQueue::Push(const int16_t* pcm, size_t samples) {
    if (pcm == nullptr) return 0;
    std::lock_guard<std::mutex> g(m_lock);
    const size_t n = std::min(samples, m_ring.size() - m_count);
    const size_t tail = (m_head + m_count) % m_ring.size();
    // With 8 slots, head 6 and 1 queued, tail is 7: pushing 3 samples puts one in slot 7 and two
    // in slots 0 and 1.
    const size_t first = std::min(n, m_ring.size() - tail);
    std::memcpy(&m_ring[tail], pcm, first * sizeof(int16_t));
    std::memcpy(&m_ring[0], pcm + first, (n - first) * sizeof(int16_t));
    m_count += n;
    return n;
}

size_t CPcmQueue::Pop(int16_t* out, size_t samples) {
    if (out == nullptr) return 0;
    std::lock_guard<std::mutex> g(m_lock);
    const size_t n = std::min(samples, m_count);
    const size_t first = std::min(n, m_ring.size() - m_head);
    std::memcpy(out, &m_ring[m_head], first * sizeof(int16_t));
    std::memcpy(out + first, &m_ring[0], (n - first) * sizeof(int16_t));
    m_head = (m_head + n) % m_ring.size();
    m_count -= n;
    return n;
}

size_t CPcmQueue::Size() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_count;
}
