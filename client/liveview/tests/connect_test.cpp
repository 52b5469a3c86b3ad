// Connect jobs and the connect queue against a fake engine and clock; close batches; the start-up plan.
#include <gtest/gtest.h>

#include <map>

#include "client/liveview/connect_queue.h"

using namespace liveview;
using namespace std::chrono_literals;

namespace {

class FakeEngine : public IConnectEngine {
  public:
    int ChannelState(int d, int c) override {
        std::lock_guard l(m);
        return state[d * 128 + c];
    }
    void SetChannelState(int d, int c, int s) override {
        std::lock_guard l(m);
        state[d * 128 + c] = s;
    }
    int ConnectChannel(int d, int c) override {
        std::unique_lock l(m);
        ++connects[d * 128 + c];
        released.wait(l, [this] { return !hold; });
        int& failures = failuresLeft[d * 128 + c];
        if (failures > 0) {
            --failures;
            return -1;
        }
        state[d * 128 + c] = 2;  // as the engine does on success
        return 0;
    }
    void PostChannelState(int d, int c) override {
        std::lock_guard l(m);
        posts.push_back({0xFB9, d * 128 + c});
    }
    void PostDeviceEvent(int code, int key) override {
        std::lock_guard l(m);
        posts.push_back({code, key});
    }
    void Release() {
        std::lock_guard l(m);
        hold = false;
        released.notify_all();
    }

    std::mutex m;
    std::condition_variable released;
    bool hold = false;
    std::map<int, int> state, connects, failuresLeft;
    std::vector<std::pair<int, int>> posts;  // {0xFB9, key} channel state, {code, key} device event
};

class FakeClock : public IConnectClock {
  public:
    void Sleep(std::chrono::milliseconds t) override {
        std::lock_guard l(m);
        sleeps.push_back(t);
    }
    std::mutex m;
    std::vector<std::chrono::milliseconds> sleeps;
};

TEST(RunConnect, Outcomes) {
    const struct {
        const char* name;
        int startState, failures, tries;
        bool abort;
        ConnectResult result;
        int connects, endState;
        std::vector<std::pair<int, int>> posts;
    } cases[] = {
        {"first try", 0, 0, 5, false, ConnectResult::Connected, 1, 2, {{0xFB9, 130}}},
        {"third try", 0, 2, 5, false, ConnectResult::Connected, 3, 2, {{0xFB9, 130}}},
        {"tries 0 is one", 0, 1, 0, false, ConnectResult::Failed, 1, 0, {{0xFB9, 130}, {0, 130}}},
        {"all fail", 0, 9, 3, false, ConnectResult::Failed, 3, 0, {{0xFB9, 130}, {0, 130}}},
        {"already connecting", 1, 0, 5, false, ConnectResult::AlreadyConnecting, 0, 1, {}},
        {"aborted", 0, 0, 5, true, ConnectResult::Aborted, 0, 0, {}},
    };
    for (const auto& c : cases) {
        FakeEngine engine;
        FakeClock clock;
        engine.state[130] = c.startState;
        engine.failuresLeft[130] = c.failures;
        std::atomic<bool> abort{c.abort};
        EXPECT_EQ(runConnect({1, 2, c.tries}, engine, clock, abort), c.result) << c.name;
        EXPECT_EQ(engine.connects[130], c.connects) << c.name;
        EXPECT_EQ(engine.posts, c.posts) << c.name;
        EXPECT_EQ(engine.state[130], c.endState) << c.name;
        // Retries are 40 ms apart, with no wait after the last.
        EXPECT_EQ(clock.sleeps.size(), static_cast<size_t>(std::max(c.connects - 1, 0))) << c.name;
    }
}

TEST(ConnectQueue, OneJobPerChannelKey) {
    FakeEngine engine;
    FakeClock clock;
    engine.hold = true;
    ConnectQueue queue(engine, clock);
    EXPECT_TRUE(queue.Enqueue({1, 2, 1}));
    EXPECT_FALSE(queue.Enqueue({1, 2, 5}));  // queued or running: refused
    EXPECT_TRUE(queue.Enqueue({1, 3, 1}));
    EXPECT_EQ(queue.inFlight(), 2u);
    engine.Release();
    queue.WaitIdle();
    EXPECT_EQ(engine.connects[130], 1);
    EXPECT_EQ(engine.connects[131], 1);
    EXPECT_TRUE(queue.Enqueue({1, 2, 1}));  // done: accepted again
    queue.WaitIdle();
    EXPECT_EQ(engine.connects[130], 2);
    // Logins were spaced by the queue's own waits.
    std::lock_guard l(clock.m);
    EXPECT_GE(std::count(clock.sleeps.begin(), clock.sleeps.end(), kLoginSpacing), 2);
}

TEST(ConnectQueue, ShutdownAbortsAndJoinsWithoutFailureEvents) {
    FakeEngine engine;
    FakeClock clock;
    engine.hold = true;
    for (int c = 0; c < 16; ++c) engine.failuresLeft[c] = 100;
    auto queue = std::make_unique<ConnectQueue>(engine, clock);
    for (int c = 0; c < 16; ++c) queue->Enqueue({0, c, 5});
    // The held logins return only once the shutdown has begun (however slow the machine).
    std::thread releaser([&] {
        while (!queue->aborted()) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);
        engine.Release();
    });
    queue->Shutdown();  // aborts, joins every job
    releaser.join();
    queue.reset();
    std::lock_guard l(engine.m);
    for (const auto& [code, key] : engine.posts) EXPECT_NE(code, 0) << "failure event for " << key;
    for (const auto& [key, s] : engine.state) EXPECT_EQ(s, 0) << key;
}

TEST(CloseBatch, SignalsZeroOnce) {
    std::atomic<int> zeros{0};
    CloseBatch batch([&] { ++zeros; });
    batch.Done();  // an extra Done never goes below zero
    EXPECT_EQ(batch.count(), 0);
    EXPECT_EQ(zeros, 0);
    std::vector<std::thread> closers;
    for (int i = 0; i < 8; ++i) batch.Add();
    for (int i = 0; i < 8; ++i) closers.emplace_back([&] { batch.Done(); });
    batch.WaitZero();
    for (auto& t : closers) t.join();
    EXPECT_EQ(zeros, 1);
    batch.WaitZero();  // an idle batch returns at once
}

TEST(AutoConnectPlan, ConnectAllAndSavedPanes) {
    const std::vector<PlanChannel> channels = {{0, 0, 10}, {0, 1, 11}, {3, 0, 30}, {5, 0, 11}};
    std::array<int, 16> screen;
    screen.fill(-1);
    screen[0] = 30;
    screen[2] = 11;  // the first match in slot order wins
    screen[5] = 99;  // a deleted channel leaves its pane empty
    EXPECT_EQ(autoConnectPlan(channels, false, screen),
              (std::vector<PlanItem>{{3, 0, 0, 5}, {0, 1, 2, 5}}));
    const auto all = autoConnectPlan(channels, true, screen);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0], (PlanItem{0, 0, -1, 5}));
    EXPECT_EQ(all[3], (PlanItem{5, 0, -1, 5}));
    EXPECT_EQ(all[4], (PlanItem{3, 0, 0, 5}));
}

}  // namespace

#include "client/liveview/ptz_sender.h"

namespace {

TEST(PtzSender, ReleaseGoesOutBehindTheDiagonal) {
    std::mutex m;
    std::vector<std::string> sent;  // "code:param" and "wait" in the order they happened
    std::atomic<bool> gate{false};
    {
        PtzSender sender(
            [&](int device, int channel, int code, int parameter) {
                std::lock_guard l(m);
                sent.push_back(std::to_string(device) + "/" + std::to_string(channel) + " " + std::to_string(code) +
                               ":" + std::to_string(parameter));
                return 0;
            },
            [&](std::chrono::milliseconds t) {
                // The release below is queued while the diagonal waits between its halves.
                while (!gate) std::this_thread::yield();
                std::lock_guard l(m);
                sent.push_back("wait " + std::to_string(t.count()));
            });
        sender.Queue(1, 2, PressSteps(kUpLeft, 34));
        sender.Queue(1, 2, ReleaseSteps(kUpLeft));
        gate = true;
        sender.Flush();
        std::lock_guard l(m);
        EXPECT_EQ(sent, (std::vector<std::string>{"1/2 12289:34", "wait 10", "1/2 12291:34", "1/2 12288:0"}));
    }
}

}  // namespace

#include "client/liveview/shutdown_sequence.h"

namespace {

// The page's teardown against a live connect queue: the queue is aborted and joined before the
// notify window would go, so no job posts after DetachNotify, and steps run once in their order.
TEST(ShutdownSequence, JoinsConnectsBeforeThePageGoes) {
    FakeEngine engine;
    FakeClock clock;
    engine.hold = true;
    for (int c = 0; c < 4; ++c) engine.failuresLeft[c] = 100;
    ConnectQueue queue(engine, clock);
    for (int c = 0; c < 4; ++c) queue.Enqueue({0, c, 5});

    std::vector<int> order;
    size_t postsAtJoin = 0;
    ShutdownSequence s;
    for (int i = 0; i < kShutdownSteps; ++i) s.Set(static_cast<ShutdownStep>(i), [&order, i] { order.push_back(i); });
    s.Set(ShutdownStep::AbortConnects, [&] {
        order.push_back(1);
        queue.SetAbort(true);
        engine.Release();
    });
    s.Set(ShutdownStep::JoinConnects, [&] {
        order.push_back(4);
        queue.Shutdown();
        std::lock_guard l(engine.m);
        postsAtJoin = engine.posts.size();
    });
    s.Run();
    s.Run();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(queue.inFlight(), 0u);
    std::lock_guard l(engine.m);
    EXPECT_EQ(engine.posts.size(), postsAtJoin);
    for (const auto& [code, key] : engine.posts) EXPECT_NE(code, 0) << key;
}

}  // namespace
