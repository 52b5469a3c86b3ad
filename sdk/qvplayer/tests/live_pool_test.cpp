// The live decoding pool: scheduled work runs, work that wants another turn gets it, Forget() takes work
// off the queue and waits for a run in progress (after which nothing of it runs, whatever that run asked
// for), and work scheduled by many streams runs on the pool's few threads.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <string>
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
        threads.insert(gettid());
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
    std::set<pid_t> threads;  // kernel thread ids of the runs
};

// A flag one thread raises and another waits for.
struct CLatch {
    void Raise() {
        std::lock_guard<std::mutex> lock(m_lock);
        raised = true;
        m_changed.notify_all();
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, 10s, [&] { return raised; });
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool raised = false;
};

std::set<pid_t> ThreadsOfTheProcess() {
    std::set<pid_t> tids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        tids.insert(pid_t(std::stol(entry.path().filename().string())));
    return tids;
}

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

// Forget() is called while a run is in progress and the run then ends asking for another turn: the work
// is not run again, neither before Forget() returns nor after, whether its next turn would have come at
// once or behind other work. (The player frees itself as soon as Forget() returns.)
TEST(LiveDecodePool, WorkForgottenDuringARunIsNeverRunAgainWhateverItAsks) {
    CLiveDecodePool& pool = CLiveDecodePool::Instance();
    for (const bool otherWorkQueued : {true, false}) {
        SCOPED_TRACE(otherWorkQueued ? "other work queued" : "nothing else queued");
        CWork work;
        work.blocked = true;
        work.turnsWanted = 1000;  // every turn asks for another
        CWork ahead;
        ahead.blocked = true;
        CLatch forgetWaits;
        pool.SetForgetWaitHook([&](ILiveWork* w) {
            if (w == &work) forgetWaits.Raise();
        });
        struct Unhook {
            CLiveDecodePool& pool;
            ~Unhook() { pool.SetForgetWaitHook(nullptr); }
        } unhook{pool};
        pool.Schedule(&work);
        ASSERT_TRUE(work.WaitFor([&] { return work.running; }));
        // Queued while the run goes on (the worker is busy with it), so a turn asked for now comes after.
        if (otherWorkQueued) pool.Schedule(&ahead);
        auto forgotten = std::async(std::launch::async, [&] { pool.Forget(&work); });
        ASSERT_TRUE(forgetWaits.Wait());  // Forget() waits for the run in progress
        work.Release();                   // which ends asking for another turn
        ASSERT_EQ(forgotten.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(work.runs, 1);
        // Whatever was queued before `after` has been taken by a worker once `after` has run; a second
        // Forget() waits for such a run to end.
        ahead.Release();
        CWork after;
        pool.Schedule(&after);
        ASSERT_TRUE(after.WaitFor([&] { return after.runs == 1 && !after.running; }));
        pool.Forget(&work);
        EXPECT_EQ(work.runs, 1);
        pool.Forget(&ahead);
        pool.Forget(&after);
    }
}

TEST(LiveDecodePool, SixteenStreamsRunOnThePoolsThreads) {
    CLiveDecodePool& pool = CLiveDecodePool::Instance();
    const std::set<pid_t> existing = ThreadsOfTheProcess();  // the pool's threads among them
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
    std::set<pid_t> threads;
    for (CWork& w : works) {
        EXPECT_EQ(w.runs, 12);
        threads.insert(w.threads.begin(), w.threads.end());
        pool.Forget(&w);
    }
    // Run by threads that were there before the streams began: never on a feeder's thread (the caller of
    // Schedule) nor on a thread started for a stream.
    for (pid_t tid : threads) EXPECT_TRUE(existing.count(tid)) << "run on thread " << tid;
    EXPECT_LE(threads.size(), size_t(std::clamp(std::thread::hardware_concurrency(), 2u, 8u)));
}

}  // namespace
