/*
 * Each picture handed to the sink overwrites the recorded size, rectangle and first pixel of the
 * one before, raises a running count and wakes waiters, all under one lock, so a test waits for a
 * count and then looks at the last picture.
 */
#pragma once
// A pane that records what the player shows, and waits for it with a time-out.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "sdk/qvplayer/qvplayer.h"

class CFakePane : public IQvFrameSink {
  public:
    explicit CFakePane(int w = 0, int h = 0) : m_paneW(w), m_paneH(h) {}
    void GetPaneSize(int* w, int* h) override {
        *w = m_paneW;
        *h = m_paneH;
    }
    void ShowPicture(const QVP_PICTURE& p, int x, int y, int w, int h) override {
        std::lock_guard<std::mutex> lock(m_lock);
        ++shown;
        width = p.width;
        height = p.height;
        rect[0] = x, rect[1] = y, rect[2] = w, rect[3] = h;
        firstPixel = *reinterpret_cast<const uint32_t*>(p.pixels);
        m_changed.notify_all();
    }
    void ClearPicture() override {
        std::lock_guard<std::mutex> lock(m_lock);
        ++cleared;
    }
    // The count runs from construction, so for new pictures pass the count seen before plus the
    // number wanted; false means the time ran out.
    bool WaitShown(int count, int seconds = 20) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return shown >= count; });
    }
    int Shown() {
        std::lock_guard<std::mutex> lock(m_lock);
        return shown;
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_paneW, m_paneH;
    int shown = 0, cleared = 0, width = 0, height = 0;
    int rect[4] = {};
    uint32_t firstPixel = 0;
};
