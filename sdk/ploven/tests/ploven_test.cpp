/*
 * Drives the LAN search client (the PLV_ calls) against three simulated cameras on the loopback
 * interface, then checks argument handling and the message format beneath it. A test makes a call
 * and waits on a condition variable until the callbacks, which run on a thread other than the
 * test's, have recorded the answer. Collected is the state both sides share, so it is read under
 * its lock while answers may still come. The simulated world is shared with the camera module in
 * the same way and has its own lock. Two tests close the search from awkward places: while a
 * callback is blocked, and from inside a callback.
 */
#include "sdk/ploven/ploven.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/free_port.h"
#include "sdk/ploven/lan_protocol.h"
#include "tools/camsim/lansearch/lan_search_module.h"

namespace {

constexpr const char* kGroup = "239.255.255.250";

// The lock guards both containers. byId holds the latest reply of each device, while results keeps
// command outcomes in order of arrival, so a test can index them.
struct Collected {
    std::mutex lock;
    std::condition_variable cv;
    std::map<std::string, LAN_SEARCH_REPLY> byId;
    std::vector<std::pair<int, std::string>> results;
    // The predicate runs with the lock held: it may read the containers directly but must not take
    // the lock itself. False means it still did not hold when the time ran out.
    template <typename P>
    bool WaitFor(std::chrono::milliseconds timeout, P pred) {
        std::unique_lock<std::mutex> l(lock);
        return cv.wait_for(l, timeout, [&] { return pred(); });
    }
    // Ten seconds is only an upper bound. The wait ends as soon as the predicate holds, so a
    // passing test does not pay for it.
    template <typename P>
    bool Wait(P pred) {
        return WaitFor(std::chrono::seconds(10), pred);
    }
};

// A second reply from the same device replaces the first, which is how a test sees a changed
// address after a new search. The reply is copied, so nothing here depends on the caller's buffer
// afterwards.
int OnReply(int, int, const LAN_SEARCH_REPLY* r, intptr_t user) {
    auto* c = reinterpret_cast<Collected*>(user);
    std::lock_guard<std::mutex> l(c->lock);
    c->byId[r->deviceId] = *r;
    c->cv.notify_all();
    return 0;
}

int OnCommand(int status, const char* text, int, intptr_t user) {
    auto* c = reinterpret_cast<Collected*>(user);
    std::lock_guard<std::mutex> l(c->lock);
    c->results.emplace_back(status, text);
    c->cv.notify_all();
    return 0;
}

// Each test gets its own world, module and open search. m_world is handed to the module by
// pointer, so it is declared before m_module and is destroyed after it.
class LanSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_port = m_lanPort.Port();
        PLV_SetInterface("127.0.0.1");
        m_world.verbose = false;
        for (int i = 0; i < 3; ++i) {
            SimCamera cam;
            cam.index = i;
            cam.model = "SIM-" + std::to_string(i);
            cam.name = "cam" + std::to_string(i);
            cam.ip = "127.0.0." + std::to_string(10 - i * 4 + 1);  // 11, 7, 3: not in text order
            cam.port = 30000 + i;
            cam.password = "pw" + std::to_string(i);
            cam.mac = "00:11:22:33:44:5" + std::to_string(i);
            m_world.cameras.push_back(cam);
        }
        m_module = CreateLanSearchModule(kGroup, m_port);
        ASSERT_TRUE(m_module->Start(&m_world));
        ASSERT_EQ(PLV_Open(kGroup, m_port, 2, &m_search), 0);
        ASSERT_NE(m_search, 0);
        // Both callbacks are in place before any test searches or sends, so no answer can arrive
        // unrecorded.
        ASSERT_EQ(PLV_SetReplyCallback(m_search, &OnReply, reinterpret_cast<intptr_t>(&m_got)), 0);
        ASSERT_EQ(PLV_SetCommandCallback(m_search, &OnCommand, reinterpret_cast<intptr_t>(&m_got)), 0);
    }
    void TearDown() override {
        // Zero means SetUp failed before the open, or the test closed the search itself and
        // cleared the handle; either way there is nothing left to close.
        if (m_search) PLV_Close(m_search);
        m_module->Stop();
    }

    CHeldUdpPort m_lanPort;
    int m_port = 0;
    SimWorld m_world;
    std::unique_ptr<ISimModule> m_module;
    PLV_HANDLE m_search = 0;
    // A reply being delivered while the search closes may still finish after PLV_Close returns, so
    // the callbacks' user data lives as long as the process (never freed, still reachable).
    Collected& m_got = *RetainedForever().emplace_back(std::make_unique<Collected>());
    // The vector is allocated once and never deleted, so no destructor at exit frees the entries.
    // Each test adds one. Entries are held by pointer, so m_got stays valid when the vector grows.
    static std::vector<std::unique_ptr<Collected>>& RetainedForever() {
        static auto* all = new std::vector<std::unique_ptr<Collected>>;
        return *all;
    }
};

TEST_F(LanSearchTest, FindsThreeCamerasAndSetsOnesAddress) {
    const char addresses[2][16] = {"127.0.0.1", "0.0.0.0"};
    EXPECT_EQ(PLV_SetLocalAddresses(addresses, 2), 0);
    ASSERT_EQ(PLV_Search(m_search), 0);
    // The map is keyed by device id, so a camera that answers twice still counts once.
    ASSERT_TRUE(m_got.Wait([&] { return m_got.byId.size() == 3; }));
    LAN_SEARCH_REPLY r;
    {
        // Copied out under the lock, because a late repeat of the reply could rewrite the entry
        // while it is being checked.
        std::lock_guard<std::mutex> l(m_got.lock);
        r = m_got.byId["SIMCAM0001"];
    }
    // SIMCAM0001 is the camera with index 1: its address ends in 10 - 1 * 4 + 1 = 7 and its port
    // is 30000 + 1.
    EXPECT_STREQ(r.net.ip, "127.0.0.7");
    EXPECT_STREQ(r.httpPort, "30001");
    EXPECT_STREQ(r.net.mac, "00:11:22:33:44:51");
    EXPECT_STREQ(r.version, "V1.0.0 SIM-1");
    EXPECT_EQ(r.net.valueB, 1);

    // Network setting, as the device page sends it: values A and B come back unchanged.
    LAN_NET_PARAMS p{};
    strcpy(p.ip, "127.0.0.99");
    strcpy(p.mask, "255.255.255.0");
    strcpy(p.gateway, "127.0.0.1");
    strcpy(p.dns2, "127.0.0.8");  // the primary DNS left empty keeps its value
    p.valueA = r.net.valueA;
    p.valueB = r.net.valueB;
    LAN_CREDENTIALS who{r.deviceId, "admin", "pw1"};
    ASSERT_EQ(PLV_SendCommand(m_search, &who, LAN_MODE_NETWORK, &p), 0);
    // Each command is awaited before the next is sent, so results[0] is surely the network order
    // and results[1] the port order.
    ASSERT_TRUE(m_got.Wait([&] { return m_got.results.size() == 1; }));
    EXPECT_EQ(m_got.results[0], std::make_pair(1, std::string("200 OK")));
    // The last argument depends on the mode: a LAN_NET_PARAMS for the network order, the port as
    // text for this one.
    char port[32] = "8080";
    ASSERT_EQ(PLV_SendCommand(m_search, &who, LAN_MODE_HTTP_PORT, port), 0);
    ASSERT_TRUE(m_got.Wait([&] { return m_got.results.size() == 2; }));
    EXPECT_EQ(m_got.results[1].second, "200 OK");
    {
        std::lock_guard<std::mutex> l(m_world.lock);
        EXPECT_EQ(m_world.cameras[1].ip, "127.0.0.99");
        EXPECT_EQ(m_world.cameras[1].mask, "255.255.255.0");
        EXPECT_EQ(m_world.cameras[1].httpPort, 8080);
        // A neighbour keeps its address: the order reached only the camera whose id it names,
        // although all three share the group.
        EXPECT_EQ(m_world.cameras[0].ip, "127.0.0.11");
    }
    // A new search reports the new address.
    ASSERT_EQ(PLV_Search(m_search), 0);
    // The map still holds three replies from the first search, so waiting for its size would
    // succeed at once. The changed address is what shows that the new reply is in.
    ASSERT_TRUE(m_got.Wait([&] { return std::string(m_got.byId["SIMCAM0001"].net.ip) == "127.0.0.99"; }));
    std::lock_guard<std::mutex> l(m_got.lock);
    EXPECT_STREQ(m_got.byId["SIMCAM0001"].net.dns1, "127.0.0.1");
    EXPECT_STREQ(m_got.byId["SIMCAM0001"].net.dns2, "127.0.0.8");
    EXPECT_STREQ(m_got.byId["SIMCAM0001"].httpPort, "8080");
}

TEST_F(LanSearchTest, WrongAccountIsRefusedAndNothingChanges) {
    LAN_NET_PARAMS p{};
    strcpy(p.ip, "127.0.0.50");
    strcpy(p.mask, "255.0.0.0");
    LAN_CREDENTIALS wrongPassword{"SIMCAM0002", "admin", "nope"};
    LAN_CREDENTIALS wrongUser{"SIMCAM0002", "guest", "pw2"};
    ASSERT_EQ(PLV_SendCommand(m_search, &wrongPassword, LAN_MODE_NETWORK, &p), 0);
    ASSERT_EQ(PLV_SendCommand(m_search, &wrongUser, LAN_MODE_NETWORK, &p), 0);
    // Both orders are out together, but they expect the same answer, so it does not matter which
    // result comes first.
    ASSERT_TRUE(m_got.Wait([&] { return m_got.results.size() == 2; }));
    EXPECT_EQ(m_got.results[0].second, "401 Unauthorized");
    EXPECT_EQ(m_got.results[1].second, "401 Unauthorized");
    // A malformed address is refused by the camera.
    LAN_CREDENTIALS ok{"SIMCAM0002", "admin", "pw2"};
    // The mask from above is still valid and the account is right, so the address alone (300 does
    // not fit in a byte) causes the refusal.
    strcpy(p.ip, "300.1.1.1");
    ASSERT_EQ(PLV_SendCommand(m_search, &ok, LAN_MODE_NETWORK, &p), 0);
    ASSERT_TRUE(m_got.Wait([&] { return m_got.results.size() == 3; }));
    EXPECT_EQ(m_got.results[2].second, "400 Bad Request");
    // Starts with a valid number, so a parser that stops at the first non-digit would wrongly
    // accept it as 80.
    char port[32] = "80abc";
    ASSERT_EQ(PLV_SendCommand(m_search, &ok, LAN_MODE_HTTP_PORT, port), 0);
    ASSERT_TRUE(m_got.Wait([&] { return m_got.results.size() == 4; }));
    EXPECT_EQ(m_got.results[3].second, "400 Bad Request");
    std::lock_guard<std::mutex> l(m_world.lock);
    // The values from SetUp: 10 - 2 * 4 + 1 = 3 for the address, and no HTTP port ever set.
    EXPECT_EQ(m_world.cameras[2].ip, "127.0.0.3");
    EXPECT_EQ(m_world.cameras[2].httpPort, 0);
}

TEST_F(LanSearchTest, OrdersForNoCameraTimeOut) {
    LAN_NET_PARAMS p{};
    strcpy(p.ip, "127.0.0.50");
    strcpy(p.mask, "255.0.0.0");
    LAN_CREDENTIALS nobody{"NO-SUCH-CAMERA", "admin", "x"};
    ASSERT_EQ(PLV_SendCommand(m_search, &nobody, LAN_MODE_NETWORK, &p), 0);
    ASSERT_TRUE(m_got.Wait([&] { return m_got.results.size() == 1; }));
    // No camera has this id, so none answers and the result comes from the client itself: status
    // 0, where an accepted order gives 1.
    EXPECT_EQ(m_got.results[0], std::make_pair(0, std::string("408 Timeout")));
}

// A reply callback that, like the device page's, hands the reply to another thread and waits for it.
struct WaitingPage {
    std::mutex lock;
    std::condition_variable cv;
    int calls = 0;
    bool released = false;
};

// The lock is held from the count to the wait, and the wait releases it. Whoever sees calls == 1
// under the lock therefore knows that this callback is already blocked.
int WaitForPage(int, int, const LAN_SEARCH_REPLY*, intptr_t user) {
    auto* page = reinterpret_cast<WaitingPage*>(user);
    std::unique_lock<std::mutex> l(page->lock);
    ++page->calls;
    page->cv.notify_all();
    page->cv.wait(l, [&] { return page->released; });
    return 0;
}

TEST_F(LanSearchTest, ClosingWhileACallbackWaitsForTheClosingThreadDoesNotDeadlock) {
    // The order matters: removing the callback leaves the search open for the second round, which
    // closes it.
    for (bool closeSearch : {false, true}) {
        SCOPED_TRACE(closeSearch ? "close" : "remove the callback");
        WaitingPage page;
        ASSERT_EQ(PLV_SetReplyCallback(m_search, &WaitForPage, reinterpret_cast<intptr_t>(&page)), 0);
        ASSERT_EQ(PLV_Search(m_search), 0);  // three cameras answer; the first reply blocks
        {
            std::unique_lock<std::mutex> l(page.lock);
            ASSERT_TRUE(page.cv.wait_for(l, std::chrono::seconds(10), [&] { return page.calls == 1; }));
        }
        // The "UI thread" closes, and only then serves the waiting callback.
        std::thread ui([&] {
            if (closeSearch) {
                EXPECT_EQ(PLV_Close(m_search), 0);
            } else {
                EXPECT_EQ(PLV_SetReplyCallback(m_search, nullptr, 0), 0);
            }
            // Reached only after the close or removal has returned. If that call waited for the
            // running callback, neither could go on and the wait below would time out.
            std::lock_guard<std::mutex> l(page.lock);
            page.released = true;
            page.cv.notify_all();
        });
        std::unique_lock<std::mutex> l(page.lock);
        const bool served = page.cv.wait_for(l, std::chrono::seconds(10), [&] { return page.released; });
        EXPECT_TRUE(served) << "the close waited for the callback that waits for it";
        page.released = true;  // unblock a deadlocked pair so the test can end
        page.cv.notify_all();
        // The ui thread needs this lock to set released, so joining it with the lock held could
        // hang.
        l.unlock();
        ui.join();
        // The other two replies were queued behind the first: none of them may reach the page.
        l.lock();
        // Expected to time out: 300 ms pass in which a queued reply would have raised the count.
        EXPECT_FALSE(page.cv.wait_for(l, std::chrono::milliseconds(300), [&] { return page.calls > 1; }));
    }
    m_search = 0;
}

// closeResult starts at 1 to mean that the close has not returned yet. The counters are atomic
// because the callback changes them without holding the waiter's lock.
struct SelfClosing {
    std::atomic<int> calls{0};
    std::atomic<int> closeResult{1};
    PLV_HANDLE search = 0;
    Collected* waiter = nullptr;
};

int CloseFromInside(int, int, const LAN_SEARCH_REPLY*, intptr_t user) {
    auto* s = reinterpret_cast<SelfClosing*>(user);
    if (++s->calls == 1) s->closeResult = PLV_Close(s->search);
    // The test evaluates its predicate under this lock. Taking it before notifying keeps the
    // wakeup from falling between that check and the wait.
    std::lock_guard<std::mutex> l(s->waiter->lock);
    s->waiter->cv.notify_all();
    return 0;
}

TEST_F(LanSearchTest, ACallbackMayCloseItsOwnSearch) {
    SelfClosing s;
    s.search = m_search;
    s.waiter = &m_got;
    ASSERT_EQ(PLV_SetReplyCallback(m_search, &CloseFromInside, reinterpret_cast<intptr_t>(&s)), 0);
    ASSERT_EQ(PLV_Search(m_search), 0);
    // calls rises before PLV_Close runs, so the result has to be awaited as well.
    ASSERT_TRUE(m_got.Wait([&] { return s.calls > 0 && s.closeResult != 1; }));
    EXPECT_EQ(s.closeResult.load(), 0);
    EXPECT_EQ(PLV_Search(m_search), PLV_ERR_PARAM);  // the handle is gone
    EXPECT_FALSE(m_got.WaitFor(std::chrono::milliseconds(300), [&] { return s.calls > 1; }));
    m_search = 0;
}

TEST(LanSearchApiTest, RefusesBadArguments) {
    PLV_HANDLE h = 0;
    EXPECT_NE(PLV_Open("10.0.0.1", 8002, 2, &h), 0);  // not a multicast group
    EXPECT_NE(PLV_Open(kGroup, 0, 2, &h), 0);
    EXPECT_EQ(PLV_Search(777), PLV_ERR_PARAM);
    EXPECT_EQ(PLV_Close(777), PLV_ERR_PARAM);
    PLV_SetInterface("127.0.0.1");
    CHeldUdpPort lanPort;
    ASSERT_EQ(PLV_Open(kGroup, lanPort.Port(), 2, &h), 0);
    char longText[80];
    // 79 letters and the terminator fill the buffer. The port below is valid, so the password's
    // length is what gets refused.
    memset(longText, 'a', sizeof longText - 1);
    longText[79] = 0;
    LAN_CREDENTIALS tooLong{"ID", "admin", longText};
    char port[32] = "80";
    EXPECT_EQ(PLV_SendCommand(h, &tooLong, LAN_MODE_HTTP_PORT, port), PLV_ERR_PARAM);
    LAN_CREDENTIALS ok{"ID", "admin", "pw"};
    EXPECT_EQ(PLV_SendCommand(h, &ok, 3, port), PLV_ERR_PARAM);
    EXPECT_EQ(PLV_Close(h), 0);
}

TEST(LanProtocolTest, FieldsCannotBeForgedAndSignaturesBindContent) {
    // The line break inside the id must not start a second field: it is dropped, and the rest
    // stays part of the id's value.
    LanMessage m{kLanSetKind, {{"id", "A\nuser=admin"}, {"mode", "1"}}};
    const std::string text = BuildLanMessage(m);
    LanMessage back;
    ASSERT_TRUE(ParseLanMessage(text.data(), text.size(), &back));
    EXPECT_EQ(back.Get("id"), "Auser=admin");
    EXPECT_EQ(back.fields.count("user"), 0u);
    SignLanMessage(&back, "secret");
    EXPECT_TRUE(VerifyLanMessage(back, "secret"));
    EXPECT_FALSE(VerifyLanMessage(back, "other"));
    // Changed after signing, so the signature no longer matches even with the right key.
    back.fields["mode"] = "2";
    EXPECT_FALSE(VerifyLanMessage(back, "secret"));
    EXPECT_FALSE(ParseLanMessage("HTTP/1.1 200\n", 13, &back));
    // One byte over the largest datagram accepted.
    const std::string huge(kLanMaxDatagram + 1, 'x');
    EXPECT_FALSE(ParseLanMessage(huge.data(), huge.size(), &back));
}

}  // namespace
