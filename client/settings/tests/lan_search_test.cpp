// The LAN search session against camsim's responder on loopback (a free port, interface 127.0.0.1).
#include "client/settings/lan_search.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "client/settings/lan_apply.h"
#include "client/settings/lan_found_list.h"
#include "platform/tests/free_port.h"
#include "tools/camsim/lansearch/lan_search_module.h"

namespace {

// What the page's queued calls would see: replies and command answers, in arrival order.
struct Inbox {
    // Guards found, replies and outcomes. The sinks take it for each write and then notify cv; the
    // tests take it to read.
    std::mutex lock;
    std::condition_variable cv;
    CLanFoundList found;
    // Counts repeated replies too, whereas found keeps one row per camera; comparing the two shows
    // that repeats were folded.
    int replies = 0;
    std::vector<LanCommandOutcome> outcomes;
    // The predicate runs with the lock held, so it must read the fields directly and not lock
    // again. The result is false if it still does not hold after ten seconds.
    template <typename P>
    bool Wait(P pred) {
        std::unique_lock l(lock);
        return cv.wait_for(l, std::chrono::seconds(10), pred);
    }
};

// Runs a camsim responder with three cameras for each test. The responder and the session under
// test take group and port from the same m_settings, which is what lets them meet. The responder
// works on m_world through a pointer, so m_world is declared before m_module and outlives it.
class LanSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_settings.port = m_lanPort.Port();
        m_settings.iface = "127.0.0.1";
        m_world.verbose = false;
        for (int i = 0; i < 3; ++i) {
            SimCamera cam;
            cam.index = i;
            cam.model = "SIM";
            cam.ip = "127.0.0." + std::to_string(20 - i);
            cam.port = 31000 + i;
            cam.password = "qorbe";
            cam.mac = "00:11:22:33:44:6" + std::to_string(i);
            m_world.cameras.push_back(cam);
        }
        m_module = CreateLanSearchModule(m_settings.group, m_settings.port);
        ASSERT_TRUE(m_module->Start(&m_world));
    }
    // gtest calls this after a failed ASSERT in the test body as well, so the responder is stopped
    // in that case too.
    void TearDown() override { m_module->Stop(); }

    // The sinks capture the fixture. Each test keeps its CLanSearch as a local, so the session is
    // destroyed before TearDown and before m_inbox goes away.
    int Open(CLanSearch& search) {
        return search.Open(
            [this](const LAN_SEARCH_REPLY& r) {
                std::lock_guard l(m_inbox.lock);
                ++m_inbox.replies;
                m_inbox.found.Add(r);
                m_inbox.cv.notify_all();
            },
            [this](int status, const std::string& text) {
                LanCommandReply r = ClassifyCommandReply(status, text.c_str(), true);
                std::lock_guard l(m_inbox.lock);
                m_inbox.outcomes.push_back(r.outcome);
                m_inbox.cv.notify_all();
                // The classified result is handed back to the session as the sink's return value:
                // 0 for "200 OK", -1 for a 401.
                return r.result;
            });
    }

    LanSearchSettings m_settings;
    CHeldUdpPort m_lanPort;
    SimWorld m_world;
    std::unique_ptr<ISimModule> m_module;
    Inbox m_inbox;
};

TEST_F(LanSessionTest, ThreeCamerasListedOnceAndApplyChangesOne) {
    CLanSearch search(m_settings);
    ASSERT_EQ(Open(search), CLanSearch::kOpened);
    for (int tick = 0; tick < 5; ++tick) search.Search();
    // Six replies from three cameras mean that at least one came from a repeat or that each
    // answered twice, so a size of 3 shows repeats adding no rows.
    ASSERT_TRUE(m_inbox.Wait([&] { return m_inbox.found.Size() == 3 && m_inbox.replies >= 6; }));
    LAN_SEARCH_REPLY cam;
    {
        std::lock_guard l(m_inbox.lock);
        EXPECT_EQ(m_inbox.found.Size(), 3u);
        EXPECT_STREQ(m_inbox.found.Records()[0].net.ip, "127.0.0.18");
        EXPECT_STREQ(m_inbox.found.Records()[2].net.ip, "127.0.0.20");
        // Copied under the lock, because replies to the remaining searches may still be changing
        // the list.
        cam = m_inbox.found.Records()[0];
    }
    // Apply with a changed port: mode 1, then mode 2.
    auto row = FoundRowTexts(cam, 1);
    // The values are matched to the fields by position, so their order has to follow the struct.
    // Only the IP and the port differ from what the found row shows.
    LanApplyInput in{row[kColDeviceId], "admin", "qorbe", "127.0.0.77", row[kColMask], row[kColGateway],
                     row[kColDns1], row[kColDns2], "8080", row[kColPort], cam.net.valueA, cam.net.valueB};
    LanApplyPlan plan = PlanLanApply(in);
    ASSERT_TRUE(plan.send);
    ASSERT_TRUE(plan.portChanged);
    // A named string keeps the pointer from c_str() valid for the commands below.
    const std::string id = in.deviceId;
    LAN_CREDENTIALS who{id.c_str(), "admin", "qorbe"};
    // 0 says that the command went out; the camera's verdict arrives later through the second
    // sink.
    ASSERT_EQ(search.SendCommand(who, LAN_MODE_NETWORK, &plan.params), 0);
    ASSERT_EQ(search.SendCommand(who, LAN_MODE_HTTP_PORT, plan.portField), 0);
    ASSERT_TRUE(m_inbox.Wait([&] { return m_inbox.outcomes.size() == 2; }));
    EXPECT_EQ(m_inbox.outcomes[0], LanCommandOutcome::kSuccess);
    EXPECT_EQ(m_inbox.outcomes[1], LanCommandOutcome::kSuccess);
    {
        std::lock_guard l(m_world.lock);
        EXPECT_EQ(m_world.cameras[2].ip, "127.0.0.77");
        EXPECT_EQ(m_world.cameras[2].httpPort, 8080);
    }
    // A wrong account is told apart from success.
    LAN_CREDENTIALS wrong{id.c_str(), "admin", "nope"};
    // Sending succeeds even with the wrong password; the refusal shows up only as the third
    // outcome.
    ASSERT_EQ(search.SendCommand(wrong, LAN_MODE_NETWORK, &plan.params), 0);
    ASSERT_TRUE(m_inbox.Wait([&] { return m_inbox.outcomes.size() == 3; }));
    EXPECT_EQ(m_inbox.outcomes[2], LanCommandOutcome::kUnauthorized);
}

// A port write from the LAN search to a camera that restarts for it (camsim's --restart-after 2
// --restart-time 4): it answers searches with the settings it runs until it restarts, none while it
// restarts, and then with the new ones.
TEST_F(LanSessionTest, ACameraRestartingForItsNewPortIsNotFound) {
    {
        std::lock_guard l(m_world.lock);
        m_world.cameras[2].restartAfter = std::chrono::seconds(2);
        m_world.cameras[2].restartTime = std::chrono::seconds(4);
    }
    CLanSearch search(m_settings);
    ASSERT_EQ(Open(search), CLanSearch::kOpened);
    const std::string id = "SIMCAM0002";
    LanApplyInput in{id,          "admin",     "qorbe", "127.0.0.18", "255.0.0.0", "127.0.0.1",
                     "127.0.0.1", "127.0.0.1", "8080",  "31002",      0,           0};
    LanApplyPlan plan = PlanLanApply(in);
    ASSERT_TRUE(plan.send && plan.portChanged);
    LAN_CREDENTIALS who{id.c_str(), "admin", "qorbe"};
    // Taken before the commands go out, so the offsets below start slightly ahead of the real
    // write.
    const auto written = std::chrono::steady_clock::now();
    ASSERT_EQ(search.SendCommand(who, LAN_MODE_NETWORK, &plan.params), 0);
    ASSERT_EQ(search.SendCommand(who, LAN_MODE_HTTP_PORT, plan.portField), 0);
    ASSERT_TRUE(m_inbox.Wait([&] { return m_inbox.outcomes.size() == 2; }));
    EXPECT_EQ(m_inbox.outcomes[0], LanCommandOutcome::kSuccess);
    EXPECT_EQ(m_inbox.outcomes[1], LanCommandOutcome::kSuccess);
    // The port the camera at 127.0.0.18 reports to a search started `from` after the write.
    auto portFound = [&](std::chrono::milliseconds from) {
        std::this_thread::sleep_until(written + from);
        {
            std::lock_guard l(m_inbox.lock);
            // Rows from an earlier probe would otherwise answer for a camera that is now silent.
            m_inbox.found.Clear();
            m_inbox.replies = 0;
        }
        for (int tick = 0; tick < 4; ++tick) search.Search();
        m_inbox.Wait([&] { return m_inbox.replies >= 8; });  // the two others, four times
        // While the third camera answers too, eight replies can be in before its own has arrived;
        // the pause gives the late ones time.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::lock_guard l(m_inbox.lock);
        for (const LAN_SEARCH_REPLY& r : m_inbox.found.Records())
            if (std::string(r.net.ip) == "127.0.0.18") return std::string(r.httpPort);
        return std::string("not found");
    };
    // The write at 0 s leaves the old port up to 2 s, silence up to 6 s and the new port after
    // that. Probes at 0, 3 and 7 s fall into one phase each, the later two a second past the
    // change.
    EXPECT_EQ(portFound(std::chrono::milliseconds(0)), "31002");
    EXPECT_EQ(portFound(std::chrono::milliseconds(3000)), "not found");
    EXPECT_EQ(portFound(std::chrono::milliseconds(7000)), "8080");
}

TEST_F(LanSessionTest, NoReplyReachesTheSinksAfterClose) {
    CLanSearch search(m_settings);
    ASSERT_EQ(Open(search), CLanSearch::kOpened);
    search.Search();
    ASSERT_TRUE(m_inbox.Wait([&] { return m_inbox.replies >= 1; }));
    // Another search is in flight while the session closes.
    search.Search();
    search.Close();
    int atClose;
    {
        std::lock_guard l(m_inbox.lock);
        atClose = m_inbox.replies;
    }
    // Gives answers to the second search time to arrive, so that one still being delivered would
    // raise the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard l(m_inbox.lock);
    EXPECT_EQ(m_inbox.replies, atClose);
    EXPECT_FALSE(search.IsOpen());
    EXPECT_EQ(search.Search(), -1);
}

TEST(LanSession, LocalAddressesAreDottedAndAtMostTen) {
    auto addresses = LocalIpv4Addresses();
    EXPECT_LE(addresses.size(), 10u);
    for (const std::string& a : addresses) {
        // inet_pton returns 1 only for a well-formed dotted address. A machine without addresses
        // passes, as the loop then has nothing to check.
        in_addr x{};
        EXPECT_EQ(inet_pton(AF_INET, a.c_str(), &x), 1) << a;
    }
}

}  // namespace
