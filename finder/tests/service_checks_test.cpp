// The finder's HTTP checks against camsim on loopback: a camera's web page answering with any
// status, closing or hanging, and the DDNS service in every state, also as the DDNS proxy.
#include <gtest/gtest.h>

#include <chrono>

#include "finder/ddns_requests.h"
#include "finder/http_get.h"
#include "finder/reachability.h"
#include "tools/camsim/ddns/ddns_module.h"
#include "tools/camsim/device_module.h"
#include "tools/camsim/sim_log.h"

namespace {

// Runs the camera web servers and the DDNS service over one shared world. Each test steers them
// with text commands through Do and then calls the finder's own functions. A state set by a
// command stays until another command changes it, so the order of steps within a test matters.
class ServiceChecks : public ::testing::Test {
  protected:
    void SetUp() override {
        world.verbose = false;
        g_SimVerbose = false;
        for (int i = 0; i < 2; ++i) {
            SimCamera c;
            c.index = i;
            c.name = "web " + std::to_string(i);
            c.ip = "127.0.0." + std::to_string(21 + i);
            c.password = "secret";
            c.mac = "02:00:00:00:02:0" + std::to_string(i);
            c.ddnsUser = "ms10000" + std::to_string(i + 1);
            // The space and the ampersand cannot stand as they are in a URL query value, so a
            // check with this password passes only if it is escaped on the way.
            c.ddnsPwd = "dd pw&1";
            world.cameras.push_back(c);
        }
        ASSERT_TRUE(device.Start(&world));
        ASSERT_TRUE(ddns.Start(&world));
        // The service is created with port 0, so its real port is read only after Start.
        settings.ddnsPort = ddns.Port();
        settings.ddnsTimeoutMs = 1000;
        settings.outerTimeoutMs = 1000;
    }
    // GoogleTest calls this even when an assertion in SetUp failed, so both modules may be stopped
    // without having started.
    void TearDown() override {
        ddns.Stop();
        device.Stop();
    }
    // Takes the world's lock because the running modules share the camera list.
    std::string Url(int i) {
        std::lock_guard lock(world.lock);
        return "http://" + world.cameras[i].ip + ":" + std::to_string(world.cameras[i].port) + "/";
    }
    // ASSERT_TRUE leaves only this function: after a rejected command the test is marked as failed
    // but carries on with the old state.
    void Do(const std::string& command) {
        std::string reply;
        ASSERT_TRUE(ddns.Command(SplitWords(command), &reply)) << command;
    }
    // Splits at every single space: "web 0 status 404" gives four words. Two spaces in a row give
    // an empty word between them, a trailing space adds none, and an empty string gives no words.
    static std::vector<std::string> SplitWords(const std::string& s) {
        std::vector<std::string> w;
        size_t pos = 0;
        while (pos < s.size()) {
            size_t end = s.find(' ', pos);
            w.push_back(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
            if (end == std::string::npos) break;
            pos = end + 1;
        }
        return w;
    }

    // Declared before the modules, which keep working on it through the pointer given to Start, so
    // it is destroyed after them.
    SimWorld world;
    CDeviceModule device;
    CDdnsModule ddns{0};
    TFinderSettings settings;
};

}  // namespace

TEST_F(ServiceChecks, ReachabilityByStatus) {
    TReachResult r = IsUrlReachable(Url(0), 2000);
    EXPECT_TRUE(r.reachable);
    EXPECT_EQ(r.status, 200);
    struct Case {
        int status;
        bool reachable;
    } cases[] = {{200, true}, {302, true}, {399, true}, {404, false}, {450, false}, {451, true}, {500, true}};
    for (const Case& c : cases) {
        Do("web 0 status " + std::to_string(c.status));
        r = IsUrlReachable(Url(0), 2000);
        EXPECT_EQ(r.reachable, c.reachable) << c.status;
        EXPECT_EQ(r.status, c.status);
        // Any status at all is an answer, so even an unreachable result is not tried again.
        EXPECT_EQ(r.attempts, 1);
    }
    // The loop left camera 0 answering 500. HttpGet still reports Answered and hands over the
    // status and body; judging the status is left to the caller.
    THttpRequest rq;
    rq.url = Url(0);
    THttpResult a = HttpGet(rq);
    EXPECT_EQ(a.outcome, THttpOutcome::Answered);
    EXPECT_EQ(a.status, 500);
    EXPECT_EQ(a.reason, "Status");
    EXPECT_EQ(a.body, "status 500\n");
}

TEST_F(ServiceChecks, ReachabilityWithoutAnAnswer) {
    Do("web 0 close");  // no status: 404, after five attempts
    TReachResult r = IsUrlReachable(Url(0), 2000);
    EXPECT_FALSE(r.reachable);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.attempts, 5);
    Do("web 0 hang");  // five time-outs, then unreachable
    auto start = std::chrono::steady_clock::now();
    r = IsUrlReachable(Url(0), 300);
    EXPECT_FALSE(r.reachable);
    EXPECT_EQ(r.attempts, 5);
    // Five attempts of 300 ms take about 1.5 s; the wide bound only catches a time-out that is not
    // applied.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Nothing is expected to listen on port 1. A refused connection ends the check at once, unlike
    // a connection that is closed or hangs, which is tried five times.
    r = IsUrlReachable("127.0.0.1:1", 2000);  // refused: one attempt
    EXPECT_FALSE(r.reachable);
    EXPECT_EQ(r.attempts, 1);
    Do("web all ok");
    EXPECT_TRUE(IsUrlReachable(Url(1), 2000).reachable);
}

TEST_F(ServiceChecks, DdnsAccountCheckInEveryState) {
    EXPECT_EQ(CheckDdnsAccount(settings, "127.0.0.1", "ms100001", "dd pw&1"), TDdnsCheck::Passed);
    EXPECT_EQ(CheckDdnsAccount(settings, "127.0.0.1", "ms100001", "wrong"), TDdnsCheck::NoAuth);
    EXPECT_EQ(CheckDdnsAccount(settings, "127.0.0.1", "ms999999", ""), TDdnsCheck::NoId);
    // The credentials are right in every row, so the result comes from the service's state alone.
    // A closed connection or a status 500 is NoAnswer, while a hang counts as CannotConnect, the
    // same result as a refused port.
    struct Case {
        const char* state;
        TDdnsCheck want;
    } cases[] = {{"expired", TDdnsCheck::Expired},     {"noauth", TDdnsCheck::NoAuth},
                 {"noid", TDdnsCheck::NoId},           {"disabled", TDdnsCheck::Disabled},
                 {"status 500", TDdnsCheck::NoAnswer}, {"close", TDdnsCheck::NoAnswer},
                 {"hang", TDdnsCheck::CannotConnect}};
    for (const Case& c : cases) {
        Do(std::string("ddns 0 ") + c.state);
        EXPECT_EQ(CheckDdnsAccount(settings, "127.0.0.1", "ms100001", "dd pw&1"), c.want) << c.state;
    }
    // The loop above ended with a hanging service, so it must be put online again before an update
    // can succeed.
    Do("ddns 0 online");
    EXPECT_TRUE(UpdateDdnsAddress(settings, "127.0.0.1", "ms100001", "dd pw&1", 902, 1));
    EXPECT_FALSE(UpdateDdnsAddress(settings, "127.0.0.1", "ms100001", "", 902, 1));
    Do("ddns 0 offline");
    EXPECT_FALSE(UpdateDdnsAddress(settings, "127.0.0.1", "ms100001", "dd pw&1", 902, 1));
    TFinderSettings refused = settings;
    refused.ddnsPort = 1;
    EXPECT_EQ(CheckDdnsAccount(refused, "127.0.0.1", "ms100001", "x"), TDdnsCheck::CannotConnect);
}

TEST_F(ServiceChecks, OnlineAndAuthorisationQueriesAndTheProxy) {
    // The result of the request is ignored: if it fails, the classifiers are given whatever body
    // holds, which starts out empty.
    auto get = [&](const std::string& url) {
        std::string body;
        HttpGetText(url, &body, 2000, "", "");
        return body;
    };
    std::string url;
    ASSERT_TRUE(DdnsOnlineUrl("127.0.0.1", ddns.Port(), "ms100001", &url));
    EXPECT_EQ(ClassifyDdnsOnline(get(url)), TDdnsOnline::Online);
    Do("ddns 0 offline");
    // An offline camera cannot be settled by the online query alone. The authorisation query then
    // tells a valid account that is not logged in from a wrong password or an unknown id.
    EXPECT_EQ(ClassifyDdnsOnline(get(url)), TDdnsOnline::AskAuth);
    ASSERT_TRUE(DdnsAuthUrl("127.0.0.1", ddns.Port(), "ms100001", "dd pw&1", &url));
    EXPECT_EQ(ClassifyDdnsAuth(get(url)), TDdnsAuth::NotLoggedIn);
    ASSERT_TRUE(DdnsAuthUrl("127.0.0.1", ddns.Port(), "ms100001", "bad", &url));
    EXPECT_EQ(ClassifyDdnsAuth(get(url)), TDdnsAuth::WrongPassword);
    ASSERT_TRUE(DdnsAuthUrl("127.0.0.1", ddns.Port(), "nobody", "bad", &url));
    EXPECT_EQ(ClassifyDdnsAuth(get(url)), TDdnsAuth::NoId);
    ASSERT_TRUE(DdnsOnlineUrl("127.0.0.1", ddns.Port(), "nobody", &url));
    EXPECT_EQ(ClassifyDdnsOnline(get(url)), TDdnsOnline::NoId);

    // As the DDNS proxy: the outer address of an online camera answers, no name is looked up.
    TFinderSettings s = settings;
    // The host names below end in the reserved .test domain, so they can only be answered through
    // this proxy. The first check relies on camera 0 still being offline from the commands above.
    s.ddnsProxy = "127.0.0.1:" + std::to_string(ddns.Port());
    EXPECT_FALSE(CheckOuterAddress(s, "http://ms100001.ddns.camsim.test"));  // offline
    Do("ddns 0 online");
    EXPECT_TRUE(CheckOuterAddress(s, "http://ms100001.ddns.camsim.test"));
    EXPECT_FALSE(CheckOuterAddress(s, "http://ms999999.ddns.camsim.test"));
    // Uses the second camera's account, which no command in this test has touched.
    EXPECT_EQ(CheckDdnsAccount(s, "ddns.camsim.test", "ms100002", "dd pw&1"), TDdnsCheck::Passed);
}
