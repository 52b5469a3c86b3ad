// The live decoding pool: scheduled work runs, work that wants another turn gets it, Forget() takes work
// off the queue and waits for a run in progress, and work scheduled by many streams runs on the pool's
// few threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "sdk/qvplayer/live_pool.h"

namespace {

using namespace std::chrono_literals;

// Work that counts its runs, may want more turns, and may block until released.
class CWork : public ILiveWork {
  public:
    Drained DrainLive() override {
        std::unique_lock<std::mutex> lock(m_lock);
        ++runs;
        threads.insert(std::this_thread::get_id());
        running = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !blocked; });
        running = false;
        const bool more = turnsWanted > 0;
        if (more) --turnsWanted;
        m_changed.notify_all();
        return Drained{1, more};
    }
    template <class F>
    bool WaitFor(F done) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, 10s, done);
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_lock);
        blocked = false;
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    int runs = 0;
    int turnsWanted = 0;
    bool blocked = false;
    bool running = false;
    std::set<std::thread::id> threads;
};

TEST(LiveDecodePool, RunsWorkAndGivesMoreTurnsWhenAsked) {
    CLiveDecodePool& pool = CLiveDecodePool::Instance();
    CWork work;
    work.turnsWanted = 3;
    pool.Schedule(&work);
    EXPECT_TRUE(work.WaitFor([&] { return work.runs == 4; }));
    pool.Forget(&work);
}

TEST(LiveDecodePool, ForgetWaitsForARunInProgressAndDropsWhatIsQueued) {
    CLiveDecodePool& pool = CLiveDecodePool::Instance();
    CWork work;
    work.blocked = true;
    work.turnsWanted = 5;
    pool.Schedule(&work);
    ASSERT_TRUE(work.WaitFor([&] { return work.running; }));
    auto forgotten = std::async(std::launch::async, [&] { pool.Forget(&work); });
    EXPECT_EQ(forgotten.wait_for(200ms), std::future_status::timeout);  // still running
    {
        std::lock_guard<std::mutex> lock(work.m_lock);
        work.turnsWanted = 0;  // as a player that is shutting down reports no more work
    }
    work.Release();
    EXPECT_EQ(forgotten.wait_for(10s), std::future_status::ready);
    const int runs = work.runs;
    std::this_thread::sleep_for(100ms);  // five ticks: nothing runs it again
    EXPECT_EQ(work.runs, runs);

    // Forgotten while queued: never run.
    CWork queued;
    pool.Schedule(&queued);
    pool.Forget(&queued);
    const int queuedRuns = queued.runs;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(queued.runs, queuedRuns);
}

TEST(LiveDecodePool, SixteenStreamsRunOnThePoolsThreads) {
    CLiveDecodePool& pool = CLiveDecodePool::Instance();
    CWork works[16];
    // Each stream a picture every 40 ms for half a second, from threads of their own.
    std::vector<std::thread> feeders;
    for (CWork& w : works)
        feeders.emplace_back([&] {
            for (int n = 0; n < 12; ++n) {
                pool.Schedule(&w);
                w.WaitFor([&] { return w.runs > n; });
                std::this_thread::sleep_for(40ms);
            }
        });
    for (std::thread& t : feeders) t.join();
    std::set<std::thread::id> threads;
    for (CWork& w : works) {
        EXPECT_EQ(w.runs, 12);
        threads.insert(w.threads.begin(), w.threads.end());
        pool.Forget(&w);
    }
    EXPECT_LE(threads.size(), size_t(std::clamp(std::thread::hardware_concurrency(), 2u, 8u)));
}

}  // namespace
