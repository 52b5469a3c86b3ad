/*
 * Hands a file's frames from a detached reading thread to the player through a single slot. The
 * thread fills the slot and sleeps until Fetch empties it or a move or close arrives; one lock and
 * one condition variable serve both sides.
 */
#include "sdk/qvplayer/file_feed.h"

#include <thread>

std::shared_ptr<CFileFeed> CFileFeed::Start(std::unique_ptr<CMediaFileReader> reader) {
    std::shared_ptr<CFileFeed> feed(new CFileFeed(std::move(reader)));
    // Detached on purpose: a thread held by a disk that does not answer is waited for by nobody.
    std::thread([feed] { feed->Loop(); }).detach();
    return feed;
}

void CFileFeed::Close() {
    std::lock_guard<std::mutex> g(m_lock);
    m_closed = true;
    m_wake.notify_all();
}

void CFileFeed::MoveTo(uint32_t timeMs) {
    std::lock_guard<std::mutex> g(m_lock);
    m_move = true;
    m_moveMs = timeMs;
    ++m_moves;
    m_ready = false;
    m_frame = MediaFrame{};
    m_wake.notify_all();
}

void CFileFeed::Cancel() {
    std::lock_guard<std::mutex> g(m_lock);
    m_cancel = true;
    m_wake.notify_all();
}

CFileFeed::EFetch CFileFeed::Fetch(MediaFrame* frame, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> l(m_lock);
    for (;;) {
        if (m_closed) return EFetch::kCancelled;
        if (m_ready) {
            m_ready = false;
            m_wake.notify_all();  // the thread reads the next one ahead
            if (!m_readOk) return EFetch::kEnd;
            *frame = std::move(m_frame);
            return EFetch::kFrame;
        }
        // Checked after the slot: a frame already waiting is delivered first, and the cancel stays
        // pending for the next Fetch.
        if (m_cancel) {
            m_cancel = false;
            return EFetch::kCancelled;
        }
        const auto now = Clock::now();
        if (m_reading && now - m_readingSince >= bound) return EFetch::kNotAnswering;
        // The start of a read notifies nobody, so with no read out this deadline makes the loop
        // look again and pick up m_readingSince.
        m_wake.wait_until(l, m_reading ? m_readingSince + bound : now + bound);
    }
}

void CFileFeed::Loop() {
    std::unique_lock<std::mutex> l(m_lock);
    for (;;) {
        m_wake.wait(l, [this] { return m_closed || m_move || !m_ready; });
        if (m_closed) break;
        if (m_move) {
            m_move = false;
            m_reader->SeekTo(m_moveMs);  // the index only: no call on the disk
            continue;
        }
        const uint64_t moves = m_moves;
        m_reading = true;
        m_readingSince = Clock::now();
        // The lock is released for the read, so Close, MoveTo and Cancel never wait for the disk.
        l.unlock();
        MediaFrame frame;
        const bool ok = m_reader->Next(&frame);
        l.lock();
        m_reading = false;
        if (moves != m_moves) continue;  // moved while it read: that frame is not wanted
        m_ready = true;
        m_readOk = ok;
        m_frame = std::move(frame);
        m_wake.notify_all();
    }
}
