// The parameter dialog's worker and login against a scripted camera. The test thread plays the UI
// thread: continuations arrive in a queue it pumps.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>

#include "client/settings/param_motion.h"
#include "client/settings/param_reads.h"
#include "client/settings/param_session.h"
#include "client/settings/tests/param_fake_sdk.h"
#include "platform/background_work.h"

namespace {

class UiQueue {
  public:
    // Wakes the pump under the lock: once the pump has the task, the test may end and take the queue
    // with it while the worker thread would still be inside a notify after the lock.
    void Post(ParamWorker::Task t) {
        std::lock_guard<std::mutex> g(m_lock);
        m_tasks.push_back(std::move(t));
        m_wake.notify_one();
    }
    // Runs the next posted continuation; false when none came within five seconds.
    bool PumpOne() {
        ParamWorker::Task t;
        {
            std::unique_lock<std::mutex> g(m_lock);
            if (!m_wake.wait_for(g, std::chrono::seconds(5), [this] { return !m_tasks.empty(); })) return false;
            t = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        t();
        return true;
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<ParamWorker::Task> m_tasks;
};

// Declared between the camera and the worker: the worker's jobs end before the camera goes.
struct AwaitWorkers {
    ~AwaitWorkers() { EXPECT_TRUE(WaitForBackgroundWork(std::chrono::seconds(10))); }
};

struct SessionFixture : ::testing::Test {
    FakeQvSdk sdk;
    UiQueue ui;
    AwaitWorkers awaitWorkers;
    std::vector<std::string> shown;  // busy texts, "hide", messages, "in", "out"
    ParamWorker worker{[this](ParamWorker::Task t) { ui.Post(std::move(t)); },
                       {[this](const std::string& t) { shown.push_back("busy " + t); },
                        [this] { shown.push_back("hide"); }}};
    ParamSession session{sdk, worker,
                         {[this](const std::string& m) { shown.push_back(m); }, [this] { shown.push_back("in"); },
                          [this] { shown.push_back("out"); }, "still busy"}};

    void Open(int slot, int channel, const wchar_t* host = L"10.0.0.5") {
        LoginBuffers b;
        const bool fits = MakeLoginBuffers(host, L"admin", L"pw", 80, &b);
        session.OpenChannel(slot, channel, b, fits, nullptr);
    }
    // Waits until every job queued so far has run.
    void Settle() {
        ASSERT_TRUE(worker.Start<int>("", [] { return 0; }, [](int) {}));
        ASSERT_TRUE(ui.PumpOne());
    }
};

TEST_F(SessionFixture, LoginFailureLeavesNoBusyState) {
    sdk.loginFails = true;
    Open(2, 1);
    EXPECT_TRUE(worker.Busy());
    ASSERT_TRUE(ui.PumpOne());
    EXPECT_FALSE(worker.Busy());
    EXPECT_EQ(session.Handle(), 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"busy Connecting, please wait...", "hide", "out", "Login Failure!"}));
}

TEST_F(SessionFixture, PreviewFailureLogsOutAndKeepsSlotAndChannel) {
    sdk.previewFails = true;
    Open(2, 1);
    ASSERT_TRUE(ui.PumpOne());
    EXPECT_EQ(session.Handle(), 0);
    EXPECT_EQ(session.Slot(), 2);
    EXPECT_EQ(session.Channel(), 1);
    EXPECT_EQ(sdk.Count("Logout"), 1);
    EXPECT_EQ(shown.back(), "Connect Failure!");
    // A second double click on the same channel logs in again.
    sdk.previewFails = false;
    Open(2, 1);
    ASSERT_TRUE(ui.PumpOne());
    EXPECT_NE(session.Handle(), 0);
    EXPECT_EQ(sdk.Count("Login"), 2);
    EXPECT_EQ(sdk.lastPlay.channel, 2);
    EXPECT_EQ(sdk.lastPlay.stream, 1);
    EXPECT_EQ(sdk.lastPlay.mode, 7);
    EXPECT_STREQ(session.DeviceInfo(), "IPC-S6");
    EXPECT_EQ(shown.back(), "in");
}

TEST_F(SessionFixture, SameChannelAgainChangesNothingAndAnotherEndsTheOldLogin) {
    Open(2, 1);
    ASSERT_TRUE(ui.PumpOne());
    const QV_HANDLE first = session.Handle();
    ASSERT_NE(first, 0);
    Open(2, 1);
    EXPECT_FALSE(worker.Busy());
    EXPECT_EQ(sdk.Count("Login"), 1);
    Open(2, 0);
    ASSERT_TRUE(ui.PumpOne());
    EXPECT_EQ(sdk.Count("Logout"), 1);
    EXPECT_EQ(sdk.Count("StopRealPlay"), 1);
    EXPECT_NE(session.Handle(), first);
    EXPECT_EQ(session.Channel(), 0);
}

TEST_F(SessionFixture, OverLongHostIsRefusedBeforeAnyCall) {
    Open(0, 0, std::wstring(32, L'h').c_str());
    EXPECT_FALSE(worker.Busy());
    EXPECT_TRUE(sdk.Calls().empty());
    EXPECT_EQ(shown, (std::vector<std::string>{"Login Failure!"}));
}

TEST_F(SessionFixture, LogoutClearsStateAtOnceAndRunsOnTheWorker) {
    Open(3, 4);
    ASSERT_TRUE(ui.PumpOne());
    session.StopPreviewAndLogout();
    EXPECT_EQ(session.Handle(), 0);
    EXPECT_EQ(session.Slot(), -1);
    EXPECT_EQ(session.Channel(), -1);
    Settle();
    EXPECT_EQ(sdk.Count("Logout"), 1);
    session.StopPreviewAndLogout();  // no login: nothing queued
    Settle();
    EXPECT_EQ(sdk.Count("Logout"), 1);
}

TEST_F(SessionFixture, OneJobAtATime) {
    std::mutex gate;
    gate.lock();
    ASSERT_TRUE(worker.Start<int>("Setting, Please wait...", [&] {
        std::lock_guard<std::mutex> g(gate);
        return 5;
    }, [&](int v) { shown.push_back("done " + std::to_string(v)); }));
    EXPECT_FALSE(worker.Start<int>("x", [] { return 1; }, [](int) {}));
    Open(1, 1);  // refused while busy, and the user is told why
    gate.unlock();
    ASSERT_TRUE(ui.PumpOne());
    EXPECT_FALSE(worker.Busy());
    EXPECT_EQ(sdk.Count("Login"), 0);
    EXPECT_EQ(shown,
              (std::vector<std::string>{"busy Setting, Please wait...", "still busy", "hide", "done 5"}));
}

TEST_F(SessionFixture, MotionWriteStopsAtTheFirstRefusal) {
    sdk.setFailsAt[QV_CFG_MOTION_AREA] = 3;
    QV_MOTION_AREA_CFG areas[4] = {};
    EXPECT_EQ(WriteMotionAreas(sdk, 7, areas), 2);
    EXPECT_EQ(sdk.Count("SetConfig"), 3);  // area 4 not written
    EXPECT_EQ(WriteMotionAreas(sdk, 7, areas), 4);
}

TEST(ParamWorkerLife, TheDestructorDoesNotWaitAndDropsWhatHasNotStarted) {
    FakeQvSdk sdk;
    UiQueue ui;
    std::promise<void> started, release;
    std::shared_future<void> gate = release.get_future().share();
    {
        ParamWorker worker([&](ParamWorker::Task t) { ui.Post(std::move(t)); }, {});
        ASSERT_TRUE(worker.Start<int>(
            "",
            [&, gate] {
                started.set_value();
                gate.wait();  // a camera that does not answer
                return sdk.Logout(1);
            },
            [](int) { FAIL() << "ran after destruction"; }));
        worker.Start<int>(
            "", [&] { return sdk.Logout(2); }, [](int) { FAIL() << "ran after destruction"; },
            ParamWorker::WhenBusy::kQueue);
        worker.Queue([&] { sdk.Logout(3); });
        started.get_future().wait();
    }  // gone while the first job still waits for its camera
    EXPECT_EQ(sdk.Count("Logout"), 0);
    release.set_value();
    ASSERT_TRUE(WaitForBackgroundWork(std::chrono::seconds(5)));
    // The job that ran finishes, the logout goes out; the write queued behind them is dropped.
    EXPECT_EQ(sdk.Count("Logout"), 2);
    ASSERT_TRUE(ui.PumpOne());  // the running job's continuation arrives late and does nothing
}

TEST(ParamWorkerLife, AWriteWhileBusyIsQueuedNotDropped) {
    FakeQvSdk sdk;
    UiQueue ui;
    std::vector<int> done;
    ParamWorker worker([&](ParamWorker::Task t) { ui.Post(std::move(t)); }, {});
    ASSERT_TRUE(worker.Start<int>(
        "", [] { return 1; }, [&](int v) { done.push_back(v); }));
    EXPECT_FALSE(worker.Start<int>(
        "", [] { return 2; }, [&](int v) { done.push_back(v); }));  // a read
    EXPECT_TRUE(worker.Start<int>(
        "", [] { return 3; }, [&](int v) { done.push_back(v); }, ParamWorker::WhenBusy::kQueue));
    ASSERT_TRUE(ui.PumpOne());
    EXPECT_TRUE(worker.Busy());  // the queued write still runs
    ASSERT_TRUE(ui.PumpOne());
    EXPECT_FALSE(worker.Busy());
    EXPECT_EQ(done, (std::vector<int>{1, 3}));
}

}  // namespace

namespace {

TEST(ParamReads, VideoReadsSelectTheirStreams) {
    FakeQvSdk sdk;
    std::vector<int> streams;
    sdk.onGet = [&](int command, void* buffer, int) {
        if (command == QV_CFG_VIDEO_ENCODE) {
            auto* e = static_cast<QV_VIDEO_ENCODE_CFG*>(buffer);
            streams.push_back(e->stream);
            e->bitRate = e->stream ? 2048 : 384;
        }
        if (command == QV_CFG_POWER_FREQUENCY) return -1;
        return 0;
    };
    const VideoRead r = ReadVideo(sdk, 7);
    EXPECT_EQ(streams, (std::vector<int>{1, 0}));
    EXPECT_EQ(r.encode[0].bitRate, 2048);
    EXPECT_EQ(r.encode[1].bitRate, 384);
    EXPECT_EQ(r.resolution[0].stream, 1);
    EXPECT_EQ(r.frequency, 50);  // a failed read keeps 50
}

TEST(ParamReads, AudioFailuresAreReportedAndShowTheInitialValues) {
    FakeQvSdk sdk;
    sdk.onGet = [](int command, void* buffer, int) {
        if (command == QV_CFG_AUDIO_ENCODE) {
            auto* e = static_cast<QV_AUDIO_ENCODE_CFG*>(buffer);
            if (e->stream == 0) {
                e->codec = 2;  // a half-filled failed read must not be shown
                return -1;
            }
            e->capture = 1;
            return 0;
        }
        return -1;
    };
    const AudioRead r = ReadAudio(sdk, 7);
    EXPECT_EQ(r.encode[0].capture, 1);
    EXPECT_EQ(r.encode[1].codec, 0);
    EXPECT_EQ(r.encode[1].stream, 0);
    EXPECT_EQ(r.input, QV_AUDIO_INPUT_MIC);
    EXPECT_EQ(r.messages,
              (std::vector<std::string>{"Read audio settings failed!", "Read audio input settings failed!"}));
}

TEST(ParamReads, ColourReadsEachBlock) {
    FakeQvSdk sdk;
    sdk.onGet = [](int command, void* buffer, int size) {
        if (command == QV_CFG_IMAGE && size == 16) static_cast<QV_IMAGE_CFG*>(buffer)->brightness = 200;
        return command == QV_CFG_FLIP ? -1 : 0;
    };
    const ColourRead r = ReadColour(sdk, 7);
    EXPECT_EQ(r.image.brightness, 200);
    EXPECT_EQ(sdk.Count("GetSupportAttr"), 1);
    EXPECT_EQ(sdk.Count("GetConfig"), 3);
}

}  // namespace

namespace {

TEST_F(SessionFixture, ALoginEndingAfterThePageWasLeftIsLoggedOut) {
    Open(2, 1);
    session.StopPreviewAndLogout();  // the settings menu shows another page while the login runs
    ASSERT_TRUE(ui.PumpOne());
    EXPECT_EQ(session.Handle(), 0);
    ASSERT_TRUE(worker.Start<int>("", [] { return 0; }, [](int) {}));
    ASSERT_TRUE(ui.PumpOne());
    EXPECT_EQ(sdk.Count("Logout"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "in"), 0);
}

}  // namespace

namespace {

TEST(SessionShutdown, ALoginStillRunningWhenTheDialogGoesIsEndedWithoutWaitingForIt) {
    FakeQvSdk sdk;
    UiQueue ui;  // never pumped: the dialog is gone before the login's continuation
    std::promise<void> inLogin, release;
    std::shared_future<void> gate = release.get_future().share();
    sdk.onLogin = [&, gate] {
        inLogin.set_value();
        gate.wait();  // the camera answers the login only after the dialog has gone
    };
    {
        ParamWorker worker{[&](ParamWorker::Task t) { ui.Post(std::move(t)); }, {}};
        auto session = std::make_unique<ParamSession>(sdk, worker, ParamSession::Hooks{});
        LoginBuffers b;
        ASSERT_TRUE(MakeLoginBuffers(L"10.0.0.5", L"admin", L"pw", 80, &b));
        session->OpenChannel(1, 0, b, true, nullptr);
        inLogin.get_future().wait();
        session.reset();
    }  // returns while the login waits for the camera
    release.set_value();
    ASSERT_TRUE(WaitForBackgroundWork(std::chrono::seconds(5)));
    // The login that came back is ended; the preview and the description read are not asked for.
    EXPECT_EQ(sdk.Calls(), (std::vector<std::string>{"Login", "Logout"}));
}

}  // namespace
