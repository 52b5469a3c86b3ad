// Work queues that outlive their owner, and the exit's bounded wait for them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/background_work.h"

namespace {

using namespace std::chrono_literals;

TEST(BackgroundWork, AnOwnerThatGoesDoesNotWaitAndTheQueueRunsOnCancelled) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::mutex lock;
    std::vector<std::string> seen;
    auto note = [&](const std::string& s) {
        std::lock_guard<std::mutex> g(lock);
        seen.push_back(s);
    };
    {
        CWorkQueue queue;
        queue.Queue([&, gate](const std::atomic<bool>& cancelled) {
            gate.wait();  // a camera that does not answer
            note(cancelled ? "first cancelled" : "first");
        });
        queue.Queue(
            [&](const std::atomic<bool>& cancelled) { note(cancelled ? "second cancelled" : "second"); });
    }                                           // the owner goes while the first job blocks: no wait here
    EXPECT_FALSE(WaitForBackgroundWork(50ms));  // the exit's bound runs out while the camera hangs
    release.set_value();
    ASSERT_TRUE(WaitForBackgroundWork(5s));
    EXPECT_EQ(seen, (std::vector<std::string>{"first cancelled", "second cancelled"}));
    EXPECT_EQ(BackgroundThreadsRunning(), 0);
}

TEST(BackgroundWork, JobsRunInOrderAndFlushWaitsForThem) {
    std::vector<int> order;
    CWorkQueue queue;
    for (int i = 0; i < 5; ++i)
        queue.Queue([&order, i](const std::atomic<bool>& cancelled) {
            std::this_thread::sleep_for(1ms);
            if (!cancelled) order.push_back(i);
        });
    queue.Flush();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    queue.Cancel();
    EXPECT_TRUE(*queue.Cancelled());
}

TEST(BackgroundWork, AThreadOfItsOwnIsCountedUntilItEnds) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    StartBackgroundThread([gate] { gate.wait(); });
    EXPECT_EQ(BackgroundThreadsRunning(), 1);
    release.set_value();
    EXPECT_TRUE(WaitForBackgroundWork(5s));
}

}  // namespace
