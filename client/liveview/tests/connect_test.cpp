// Connect jobs and the connect queue against a fake engine and clock; close batches; the start-up plan.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <set>

#include "client/liveview/connect_queue.h"

using namespace liveview;
using namespace std::chrono_literals;

namespace {

bool Eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!condition())
        if (std::chrono::steady_clock::now() > end) return false;
        else std::this_thread::sleep_for(1ms);
    return true;
}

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
        if (++connects[d * 128 + c] == deleteAfter) deviceId = -1;
        released.wait(l, [this] { return !hold; });
        int& failures = failuresLeft[d * 128 + c];
        if (failures > 0) {
            --failures;
            return -1;
        }
        state[d * 128 + c] = 2;  // as the engine does on success
        if (outages.erase(d * 128 + c) != 0) posts.push_back({11, d * 128 + c});
        if (!closedAfterConnect) open.insert(d * 128 + c);
        return 0;
    }
    void PostChannelState(int d, int c) override {
        std::lock_guard l(m);
        posts.push_back({0xFB9, d * 128 + c});
    }
    // As the engine: an outage is logged once, and its end at the channel's next connect.
    void ReportOutage(int d, int c) override {
        std::lock_guard l(m);
        if (outages.insert(d * 128 + c).second) posts.push_back({0, d * 128 + c});
    }
    int ChannelRow(int d, int c) override {
        std::lock_guard l(m);
        const auto row = rows.find(d * 128 + c);
        return row != rows.end() ? row->second : deviceId;
    }
    bool ChannelOpen(int d, int c) override {
        std::lock_guard l(m);
        return open.count(d * 128 + c) != 0;
    }
    int DisconnectChannel(int d, int c) override {
        if (onDisconnect) onDisconnect();
        std::lock_guard l(m);
        ++disconnects[d * 128 + c];
        return open.erase(d * 128 + c) != 0 ? 0 : -1;
    }
    void SetRow(int key, int row) {
        std::lock_guard l(m);
        rows[key] = row;
    }
    int Connects(int key) {
        std::lock_guard l(m);
        return connects[key];
    }
    void Release() {
        std::lock_guard l(m);
        hold = false;
        released.notify_all();
    }

    std::mutex m;
    std::condition_variable released;
    bool hold = false;
    int deviceId = 7, deleteAfter = -1;  // every channel's row, unless `rows` says; it goes at that connect
    std::map<int, int> state, connects, failuresLeft, rows, disconnects;
    std::set<int> open;  // main connection up
    std::set<int> outages;  // logged and not ended
    bool closedAfterConnect = false;  // a close comes right after each connect
    std::function<void()> onDisconnect;  // runs as a close begins, outside the fake's lock
    std::vector<std::pair<int, int>> posts;  // {0xFB9, key} channel state, {code, key} device event
};

class FakeClock : public IConnectClock {
  public:
    void Sleep(std::chrono::milliseconds t) override {
        std::lock_guard l(m);
        sleeps.push_back(t);
    }
    // Backoff waits pass at once, unless the job is no longer wanted.
    void WaitFor(std::unique_lock<std::mutex>&, std::condition_variable&, std::chrono::milliseconds t,
                 const std::function<bool()>&) override {
        std::lock_guard l(m);
        waits.push_back(t);
    }
    std::mutex m;
    std::vector<std::chrono::milliseconds> sleeps, waits;
};

// Backoff waits that last: only a wake that makes `done` hold ends them.
class LongClock : public FakeClock {
  public:
    void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::chrono::milliseconds t,
                 const std::function<bool()>& done) override {
        {
            std::lock_guard l(m);
            ++waiting;
            waits.push_back(t);
        }
        wake.wait_for(lock, std::chrono::hours(1), done);
    }
    int Waiting() {
        std::lock_guard l(m);
        return waiting;
    }
    std::vector<std::chrono::milliseconds> Waits() {
        std::lock_guard l(m);
        return waits;
    }
    int waiting = 0;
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
        // Open already: up, and its state is left as it is (2), never marked connecting.
        {"already open", 2, 0, 5, false, ConnectResult::Connected, 0, 2, {}},
    };
    for (const auto& c : cases) {
        FakeEngine engine;
        FakeClock clock;
        engine.state[130] = c.startState;
        if (c.startState == 2) engine.open.insert(130);
        engine.failuresLeft[130] = c.failures;
        EXPECT_EQ(runConnect({1, 2, c.tries}, engine, clock, [&] { return c.abort; }), c.result) << c.name;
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
    {
        std::lock_guard l(engine.m);
        engine.open.clear();  // closed since
    }
    EXPECT_TRUE(queue.Enqueue({1, 2, 1}));  // done: accepted again
    queue.WaitIdle();
    EXPECT_EQ(engine.connects[130], 2);
    // Logins were spaced by the queue's own waits.
    std::lock_guard l(clock.m);
    EXPECT_GE(std::count(clock.sleeps.begin(), clock.sleeps.end(), kLoginSpacing), 2);
}

// A kept job is tried again after a failed round, at a pace backing off from 3 s to 30 s, until it
// connects or its row goes; the outage is reported once, and its end once. A job not kept gives up.
TEST(ConnectQueue, KeptJobsRetryWithBackoffAndReportOnce) {
    using W = std::vector<std::chrono::milliseconds>;
    const struct {
        const char* name;
        int tries, failures;
        bool keep;
        int deleteAfter;
        int connects;
        std::vector<std::pair<int, int>> events;  // device events
        W waits;
    } cases[] = {
        {"kept, up at once", 3, 0, true, -1, 1, {}, {}},
        {"kept, up in the first round", 3, 2, true, -1, 3, {}, {}},
        {"kept, back after the backoff reached its top", 3, 8, true, -1, 9, {{0, 130}, {11, 130}},
         W{3s, 6s, 12s, 24s, 30s, 30s}},
        {"kept, back after one wait", 5, 5, true, -1, 6, {{0, 130}, {11, 130}}, W{3s}},
        {"not kept gives up", 3, 100, false, -1, 3, {{0, 130}}, {}},
        {"kept, its row deleted while it failed", 1, 100, true, 4, 4, {{0, 130}}, W{3s, 6s, 12s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngine engine;
        FakeClock clock;
        engine.failuresLeft[130] = c.failures;
        engine.deleteAfter = c.deleteAfter;
        {
            ConnectQueue queue(engine, clock);
            EXPECT_TRUE(queue.Enqueue({1, 2, c.tries, c.keep}));
            queue.WaitIdle();
        }
        std::vector<std::pair<int, int>> events;
        for (const auto& post : engine.posts)
            if (post.first != 0xFB9) events.push_back(post);
        EXPECT_EQ(engine.connects[130], c.connects);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(clock.waits, c.waits);
        EXPECT_EQ(engine.state[130], c.failures < c.connects ? 2 : 0);
    }
}

// One channel, one wanted entry: a second open of a channel with a job adds none, and a kept one makes
// the job kept; one that came while the login ran gets a try at once should that login fail. The user's
// close ends a kept job in its wait; opened again while its try runs (a device moved), the job goes on,
// and its next try is at once: the one that ran was closed.
TEST(ConnectQueue, OneEntryPerChannelCancelAndReopen) {
    FakeEngine engine;
    LongClock clock;
    engine.failuresLeft[130] = 100;
    engine.hold = true;
    ConnectQueue queue(engine, clock);
    EXPECT_TRUE(queue.Enqueue({1, 2, 1, false}));
    ASSERT_TRUE(Eventually([&] { return engine.Connects(130) == 1; }));
    EXPECT_FALSE(queue.Enqueue({1, 2, 3, true}));
    EXPECT_FALSE(queue.Enqueue({1, 2, 1, false}));
    EXPECT_EQ(queue.inFlight(), 1u);
    engine.Release();
    ASSERT_TRUE(Eventually([&] { return clock.Waiting() == 2; })) << "the job was not kept";
    EXPECT_EQ(engine.Connects(130), 2) << "one try at once for the opens during the login";
    EXPECT_EQ(queue.inFlight(), 1u);
    queue.Cancel(1, 2);
    queue.WaitIdle();  // a hang here: the close did not cut the wait
    {
        std::lock_guard l(engine.m);
        EXPECT_EQ(engine.connects[130], 2);
        engine.hold = true;
    }
    EXPECT_TRUE(queue.Enqueue({1, 2, 1, true}));
    ASSERT_TRUE(Eventually([&] { return engine.Connects(130) == 3; }));
    queue.Cancel(1, 2);
    EXPECT_TRUE(queue.Enqueue({1, 2, 1, true}));  // wanted again while the login runs
    engine.Release();
    ASSERT_TRUE(Eventually([&] { return clock.Waiting() == 4; })) << "the reopened job ended";
    {
        std::lock_guard l(engine.m);
        engine.failuresLeft[130] = 0;
    }
    queue.Cancel(1, 2);
    queue.WaitIdle();
    std::lock_guard l(engine.m);
    EXPECT_EQ(engine.connects[130], 4) << "no try at once after the closed one";
    EXPECT_EQ(std::count(engine.posts.begin(), engine.posts.end(), std::pair{0, 130}), 1) << "one per outage";
}

// The user's newest act wins at once: an open of a channel whose kept job waits for its next try (a
// double click, "Connect All", a reopen after its camera moved) tries it now, with that open's tries, and
// the backoff starts over. The job stays the one entry of its channel and stays kept.
TEST(ConnectQueue, AnOpenCutsTheWaitOfAKeptJob) {
    FakeEngine engine;
    LongClock clock;
    engine.failuresLeft[130] = 100;
    ConnectQueue queue(engine, clock);
    ASSERT_TRUE(queue.Enqueue({1, 2, 1, true}));
    ASSERT_TRUE(Eventually([&] { return clock.Waiting() == 1; }));
    EXPECT_TRUE(queue.Enqueue({1, 2, 3, false}));
    ASSERT_TRUE(Eventually([&] { return clock.Waiting() == 2; })) << "the open did not cut the wait";
    EXPECT_EQ(engine.Connects(130), 4);
    EXPECT_EQ(clock.Waits(), (std::vector<std::chrono::milliseconds>{3s, 3s}));
    EXPECT_EQ(queue.inFlight(), 1u);
    EXPECT_EQ(queue.WantedChannels(1), std::vector<int>{2});
    queue.Cancel(1, 2);
    queue.WaitIdle();
    EXPECT_EQ(engine.Connects(130), 4);
}

// A wanted entry never outlives its channel: the channel key is slot x channel, so a device put in the
// slot of a deleted one must not find its channel's open refused by the old entry. The open replaces it
// (tried at once, kept or not as this open says), even with the old job still in its login.
TEST(ConnectQueue, AnEntryOfAGoneRowGivesWayToTheNewDevicesOpen) {
    for (const bool inLogin : {false, true}) {
        SCOPED_TRACE(inLogin ? "old job in its login" : "old job waiting");
        FakeEngine engine;
        LongClock clock;
        engine.failuresLeft[130] = 100;
        engine.hold = inLogin;
        ConnectQueue queue(engine, clock);
        ASSERT_TRUE(queue.Enqueue({1, 2, 1, true}));
        if (inLogin)
            ASSERT_TRUE(Eventually([&] { return engine.Connects(130) == 1; }));
        else
            ASSERT_TRUE(Eventually([&] { return clock.Waiting() == 1; }));
        engine.SetRow(130, 8);  // the device went; another one took its slot
        EXPECT_TRUE(queue.Enqueue({1, 2, 1, false}));
        engine.Release();
        // Not kept: one try for the new device's open, then the entry goes.
        ASSERT_TRUE(Eventually([&] { return queue.inFlight() == 0; })) << "the old entry held the key";
        EXPECT_EQ(engine.Connects(130), 2);
        EXPECT_EQ(clock.Waiting(), 1);
    }
}

// Rows read again after a device was edited or deleted: an entry whose channel has gone (row deleted,
// replaced, or beyond a lowered channel count) ends in its wait; the edit of its device tries the others
// at once; another device's entries are left alone.
TEST(ConnectQueue, RecheckEndsGoneChannelsAndTriesTheEditedDevice) {
    const struct {
        const char* name;
        int rowNow, device;
        bool wake;
        int connects, waits;
        bool wanted;
    } cases[] = {
        {"deleted", -1, -1, false, 1, 1, false},
        {"another device in the slot", 8, 1, true, 1, 1, false},
        {"channel dropped, its device edited", -1, 1, true, 1, 1, false},
        {"edited", 7, 1, true, 2, 2, true},
        {"another device edited", -1, 2, true, 1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngine engine;
        LongClock clock;
        engine.failuresLeft[130] = 100;
        ConnectQueue queue(engine, clock);
        ASSERT_TRUE(queue.Enqueue({1, 2, 1, true}));
        ASSERT_TRUE(Eventually([&] { return clock.Waiting() == 1; }));
        engine.SetRow(130, c.rowNow);
        queue.Recheck(c.device, c.wake);
        if (!c.wanted) {
            ASSERT_TRUE(Eventually([&] { return queue.inFlight() == 0; })) << "the entry outlived its row";
        }
        ASSERT_TRUE(Eventually([&] { return clock.Waiting() == c.waits; }));
        EXPECT_EQ(engine.Connects(130), c.connects);
        EXPECT_EQ(queue.WantedChannels(1), c.wanted ? std::vector<int>{2} : std::vector<int>{});
    }
}

// Closed and opened again while a login runs that then connects: when the close came after it, the
// channel is tried again; a channel still open is not logged in twice.
TEST(ConnectQueue, ReopenedDuringALoginThatConnects) {
    for (const bool stillOpen : {false, true}) {
        SCOPED_TRACE(stillOpen ? "still open" : "closed after the login");
        FakeEngine engine;
        LongClock clock;
        engine.hold = true;
        engine.closedAfterConnect = !stillOpen;
        ConnectQueue queue(engine, clock);
        ASSERT_TRUE(queue.Enqueue({1, 2, 1, true}));
        ASSERT_TRUE(Eventually([&] { return engine.Connects(130) == 1; }));
        queue.Cancel(1, 2);
        EXPECT_TRUE(queue.Enqueue({1, 2, 1, true}));
        engine.Release();
        queue.WaitIdle();
        EXPECT_EQ(engine.Connects(130), stillOpen ? 1 : 2);
        std::lock_guard l(engine.m);
        EXPECT_EQ(engine.state[130], 2);
    }
}

// A close whose cancel lands after the job's last check but before the engine began its login: the
// engine sees no close during its connect and connects. The job closes it again, once, and ends; a
// channel opened again before that close stays open; one opened again while the job closes it (the
// user's double click, a reopen after a write) is connected again at once, with that open's tries.
TEST(ConnectQueue, AConnectForAChannelClosedMeanwhileIsClosedAgain) {
    enum Reopen { kNever, kBeforeTheClose, kDuringTheClose };
    const struct {
        const char* name;
        Reopen reopen;
        int connects, disconnects;
        bool open;
    } cases[] = {
        {"closed", kNever, 1, 1, false},
        {"opened again", kBeforeTheClose, 1, 0, true},
        {"opened again while it is closed", kDuringTheClose, 3, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngine engine;
        LongClock clock;
        engine.hold = true;
        ConnectQueue queue(engine, clock);
        ASSERT_TRUE(queue.Enqueue({1, 2, 1, true}));
        ASSERT_TRUE(Eventually([&] { return engine.Connects(130) == 1; }));
        queue.Cancel(1, 2);
        if (c.reopen == kBeforeTheClose) {
            EXPECT_TRUE(queue.Enqueue({1, 2, 1, true}));
        }
        if (c.reopen == kDuringTheClose) {
            engine.onDisconnect = [&] {
                {
                    std::lock_guard l(engine.m);
                    engine.failuresLeft[130] = 1;  // the open's second try connects
                }
                EXPECT_TRUE(queue.Enqueue({1, 2, 2, false}));
            };
        }
        engine.Release();
        ASSERT_TRUE(Eventually([&] { return queue.inFlight() == 0; })) << "an open was left unserved";
        std::lock_guard l(engine.m);
        EXPECT_EQ(engine.connects[130], c.connects);
        EXPECT_EQ(engine.disconnects[130], c.disconnects);
        EXPECT_EQ(engine.open.count(130), c.open ? 1u : 0u) << "a connection nobody wants stayed open";
    }
}

// Exit does not wait for a kept job's backoff: the shutdown cuts the wait and posts nothing more.
TEST(ConnectQueue, ShutdownCutsTheBackoff) {
    FakeEngine engine;
    LongClock clock;
    for (int c = 0; c < 4; ++c) engine.failuresLeft[c] = 100;
    ConnectQueue queue(engine, clock);
    for (int c = 0; c < 4; ++c) queue.Enqueue({0, c, 1, true});
    ASSERT_TRUE(Eventually([&] { return clock.Waiting() == 4; }));
    auto done = std::async(std::launch::async, [&] { queue.Shutdown(); });
    EXPECT_EQ(done.wait_for(20s), std::future_status::ready) << "the shutdown waited for a backoff";
    done.wait();
    EXPECT_EQ(queue.inFlight(), 0u);
    std::lock_guard l(engine.m);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(engine.connects[c], 1) << c;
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

#include "client/engine/channel_manager.h"
#include "client/engine/tests/engine_fakes.h"
#include "client/liveview/live_engine.h"

namespace {

// The connect queue over the real engine with the network library faked; device 1 with one channel
// (key 128), device row 5, channel row 50.
struct EngineWorld {
    EngineWorld() {
        EngineDeps deps;
        deps.net = &net;
        deps.player = &player;
        deps.databasePath = dir.Path() + "/none.mdb";
        manager = std::make_unique<CChannelManager>(deps);
        manager->SetNotifyWindow(&notify);
        live = std::make_unique<CLiveEngine>(
            *manager, &notify, [](int) -> PaneWindow { return nullptr; }, [] { return std::wstring(); });
        queue = std::make_unique<ConnectQueue>(*live, clock);
        DEVICE_INFO& d = g_DeviceTable[1];
        CopyWide(d.HOST, L"cam1");
        CopyWide(d.USER, L"admin");
        d.CHNM = 1;
        d.channels[0].loaded = 1;
        SetRows(5);
    }
    ~EngineWorld() {
        queue.reset();
        live.reset();
        manager.reset();
        ZeroDevice(&g_DeviceTable[1]);
    }
    // The slot's rows, changed as the store changes them: under the mirror lock.
    static void SetRows(int device) {
        std::unique_lock rows(MirrorLock());
        g_DeviceTable[1].ID = device;
        g_DeviceTable[1].channels[0].ID = device * 10;
    }
    // The device events posted for the channel, in order.
    std::vector<int> Events() {
        std::vector<int> events;
        for (const Post& p : notify.Take())
            if (p.message == WM_DEVICE_EVENT && p.lparam == 128) events.push_back(static_cast<int>(p.wparam));
        return events;
    }

    CTempDir dir;
    FakeNet net;
    FakePlayer player;
    FakeNotify notify;
    LongClock clock;
    std::unique_ptr<CChannelManager> manager;
    std::unique_ptr<CLiveEngine> live;
    std::unique_ptr<ConnectQueue> queue;
};

// An outage is logged once and its end once, whichever path sees them: one that a connect job's failed
// round reported, or the network library's failed reconnect, ends when the channel next connects after
// a close (the user's, or a network write's: closed, then opened again, also by two opens at once as the
// write's follow does: its closed channels, then the device's start-up channels, during the first one's
// login). A device put in the slot since is another camera: its connect ends no outage of the old one.
TEST(ConnectQueue, AnOutageEndsOnceAcrossTheJobsOfAChannel) {
    enum Source { kJob, kLibrary };
    const std::vector<int> logged{kEventConnectFailure}, ended{kEventConnectFailure, kEventConnectSuccess};
    const struct {
        const char* name;
        Source outage;
        bool twoOpens, otherDevice;
        std::vector<int> events;
    } cases[] = {
        {"a job's outage, opened again", kJob, false, false, ended},
        {"a job's outage, the follow's two opens", kJob, true, false, ended},
        {"a job's outage, another device in the slot", kJob, false, true, logged},
        {"the library's outage, opened again", kLibrary, false, false, ended},
        {"the library's outage, the follow's two opens", kLibrary, true, false, ended},
        {"the library's outage, another device in the slot", kLibrary, true, true, logged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineWorld w;
        if (c.outage == kJob) {
            w.net.failLogins = 1;
            ASSERT_TRUE(w.queue->Enqueue({1, 0, 1, true}));
            ASSERT_TRUE(Eventually([&] { return w.clock.Waiting() == 1; }));
        } else {
            ASSERT_TRUE(w.queue->Enqueue({1, 0, 1, true}));
            w.queue->WaitIdle();
            const NetHandle conn = g_DeviceTable[1].channels[0].mainConnection;
            ASSERT_NE(conn, 0);
            w.net.Event(conn, 2);  // a reconnect of the lost link failed
        }
        // Closed: the job ends, the channel goes down.
        w.queue->Cancel(1, 0);
        w.manager->DisconnectChannel(1, 0);
        w.queue->WaitIdle();
        if (c.otherDevice) w.SetRows(6);
        CallHold hold;
        if (c.twoOpens) {
            hold.Arm(1);
            w.net.loginHold = &hold;
        }
        ASSERT_TRUE(w.queue->Enqueue({1, 0, 3, true}));
        if (c.twoOpens) {
            ASSERT_TRUE(hold.WaitHeld());
            w.queue->Enqueue({1, 0, 5, true});
            hold.Release();
        }
        w.queue->WaitIdle();
        w.net.loginHold = nullptr;
        EXPECT_TRUE(w.live->ChannelOpen(1, 0));
        EXPECT_EQ(w.Events(), c.events);
    }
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
