#pragma once
// A bounded queue of 16-bit samples between the threads that write sound and the device that pulls it.
// Writers never wait: what does not fit is dropped, so a stalled device cannot hold up a player.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class CPcmQueue {
  public:
    explicit CPcmQueue(size_t capacitySamples);

    // Queues up to `samples` samples and returns how many fitted.
    size_t Push(const int16_t* pcm, size_t samples);
    // Takes up to `samples` queued samples, oldest first, and returns how many were taken.
    size_t Pop(int16_t* out, size_t samples);
    size_t Size() const;
    size_t Capacity() const { return m_ring.size(); }

  private:
    mutable std::mutex m_lock;
    std::vector<int16_t> m_ring;
    size_t m_head = 0;  // oldest sample
    size_t m_count = 0;
};
