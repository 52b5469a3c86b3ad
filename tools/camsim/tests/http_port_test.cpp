// One port per camera serves the device protocol and HTTP: a client that begins with a request line
// gets the camera's web answers, any other gets the device protocol's challenge. Cameras sit on their
// own loopback addresses and stay reachable on 127.0.0.1 at their port.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "sdk/devproto/wire.h"
#include "sdk/tunmar/tunmar.h"
#include "tools/camsim/camsim_options.h"
#include "tools/camsim/device_module.h"
#include "tools/camsim/sim_log.h"
#include "tools/camsim/tests/exchange.h"
#include "tools/camsim/tests/sim_fixture.h"

namespace {

class HttpPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SimOptions o;
        o.cameras = 2;
        o.basePort = 0;
        o.passwords = {"secret"};
        o.names = {"Gate", "Yard <2>"};
        o.quiet = true;
        BuildSimWorld(o, &world);
        g_SimVerbose = false;
        ASSERT_TRUE(device.Start(&world));
        std::lock_guard lock(world.lock);
        port = static_cast<uint16_t>(world.cameras[1].port);
    }
    void TearDown() override { device.Stop(); }

    SimWorld world;
    CDeviceModule device;
    uint16_t port = 0;
};

}  // namespace

TEST_F(HttpPortTest, ARequestLineGetsHttpAndTheSamePortLogsIn) {
    std::string page = Exchange("127.0.0.12", port, {"GET / HTTP/1.1\r\nHost: 127.0.0.12\r\n\r\n"});
    EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page;
    EXPECT_NE(page.find("Connection: close\r\n"), std::string::npos) << page;
    EXPECT_NE(page.find("<h1>Yard &lt;2&gt;</h1>"), std::string::npos) << page;  // the name as text
    EXPECT_NE(page.find("127.0.0.12:" + std::to_string(port)), std::string::npos) << page;

    struct Case {
        std::vector<std::string> parts;
        const char* status;
    } cases[] = {
        {{"GET /nothing.cgi?x=1 HTTP/1.1\r\n\r\n"}, "HTTP/1.1 404 Not Found"},
        {{"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n"}, "HTTP/1.1 405 Method Not Allowed"},
        {{"GE", "T / HTTP/1.0\r\n", "Accept: */*\r\n\r\n"}, "HTTP/1.1 200 OK"},  // a request in pieces
        {{"GET /\r\n\r\n"}, "HTTP/1.1 400 Bad Request"},                         // no version
    };
    for (const Case& c : cases) {
        std::string answer = Exchange("127.0.0.12", port, c.parts);
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.parts[0] << " -> " << answer.substr(0, 40);
    }

    // The device protocol on the same port, at the camera's address and at 127.0.0.1.
    for (const char* host : {"127.0.0.12", "127.0.0.1"}) {
        TM_HANDLE h = 0;
        EXPECT_EQ(TM_Login(&h, "admin", "secret", host, port), 0) << host;
        if (h) TM_Destroy(h);
    }
    // HTTP reaches the same camera through 127.0.0.1.
    EXPECT_NE(Exchange("127.0.0.1", port, {"GET / HTTP/1.1\r\n\r\n"}).find("Yard"), std::string::npos);
}

TEST_F(HttpPortTest, RoutesAnswerForTheirCameraAndFallThroughWhenTheyDecline) {
    world.http.Add("/get_params.cgi", [](const SimHttpRequest& r, SimCamera& cam, SimHttpResponse* out) {
        if (r.Param("user") != cam.user) return false;
        out->version = "HTTP/1.0";
        out->headers = {"Content-Type: text/plain", "Server: camsim"};
        out->body = "var alias=\"" + cam.name + "\";\r\nvar pwd=" + r.Param("pwd") + ";\r\n";
        return true;
    });
    std::string got =
        Exchange("127.0.0.12", port, {"GET /get_params.cgi?user=admin&pwd=a b HTTP/1.1\r\n\r\n"});
    EXPECT_EQ(got.rfind("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nServer: camsim\r\n", 0), 0u) << got;
    EXPECT_NE(got.find("\r\n\r\nvar alias=\"Yard <2>\";\r\nvar pwd=a b;"), std::string::npos)
        << got;  // as typed
    // Declined by the route: the built-in answer.
    got = Exchange("127.0.0.12", port, {"GET /get_params.cgi?user=guest HTTP/1.1\r\n\r\n"});
    EXPECT_EQ(got.rfind("HTTP/1.1 404 Not Found", 0), 0u) << got;
}

TEST(SimHttpRequestTest, ParsesTheRequestLineHeadersAndQuery) {
    SimHttpRequest r;
    ASSERT_TRUE(
        ParseSimHttpRequest("GET /wifi_scan.cgi?next_url=wireless.htm&a=&b&ssid=my net HTTP/1.1 \r\n"
                            "Accept: */*\r\nHost:127.0.0.11\r\nauthorization:  Basic YWRtaW46\r\n\r\n",
                            &r));
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/wifi_scan.cgi");
    EXPECT_EQ(r.version, "HTTP/1.1");
    EXPECT_EQ(r.Param("next_url"), "wireless.htm");
    EXPECT_EQ(r.Param("a"), "");
    EXPECT_EQ(r.Param("missing"), "");
    EXPECT_EQ(r.Param("ssid"), "my net");
    EXPECT_EQ(r.Header("Host"), "127.0.0.11");
    EXPECT_EQ(r.Header("Authorization"), "Basic YWRtaW46");
    EXPECT_FALSE(ParseSimHttpRequest("GET /\r\n\r\n", &r));
    EXPECT_FALSE(ParseSimHttpRequest("\r\n", &r));
}

TEST_F(HttpPortTest, ACameraServesWhereANetworkSetPutsIt) {
    // A free port on the new address, as a finder would set it.
    uint16_t moved = 0;
    int probe = devproto::ListenTcp("127.0.0.32", 0, &moved);
    ASSERT_GE(probe, 0);
    close(probe);
    {
        std::lock_guard lock(world.lock);
        world.cameras[1].ip = "127.0.0.32";
        world.cameras[1].httpPort = moved;
    }
    EXPECT_TRUE(Eventually([&] {
        return Exchange("127.0.0.32", moved, {"GET / HTTP/1.1\r\n\r\n"}).find("Yard") != std::string::npos;
    }));
    TM_HANDLE h = 0;
    EXPECT_EQ(TM_Login(&h, "admin", "secret", "127.0.0.32", moved), 0);
    if (h) TM_Destroy(h);
    EXPECT_EQ(Exchange("127.0.0.12", port, {"GET / HTTP/1.1\r\n\r\n"}), "(no connection)");
    {
        std::lock_guard lock(world.lock);
        EXPECT_EQ(world.cameras[1].port, moved);
        EXPECT_EQ(SimHttpPort(world.cameras[1]), moved);
        // An address of another host: the camera reports it and goes on serving where it was.
        world.cameras[1].ip = "192.0.2.7";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_NE(Exchange("127.0.0.32", moved, {"GET / HTTP/1.1\r\n\r\n"}).find("Yard"), std::string::npos);
}
