// The device client's keep-alive against a camera that ends silent sessions: connections that
// receive a stream, or nothing, stay up past the camera's idle limit.
#include <atomic>
#include <thread>

#include "sdk/devproto/device_client.h"
#include "sdk/devproto/wire.h"
#include "tools/camsim/tests/sim_fixture.h"

namespace {

using devproto::CDeviceClient;

struct LinkLog : CDeviceClient::IListener {
    void OnPush(uint16_t type, const uint8_t*, size_t) override {
        if (type == devproto::kFrame) ++frames;
    }
    void OnLink(int event) override {
        if (event == CDeviceClient::kLinkLost || event == CDeviceClient::kLinkClosed) ++lost;
    }
    std::atomic<int> frames{0};
    std::atomic<int> lost{0};
};

class KeepAliveTest : public SimFixture {
  protected:
    void SetUp() override {
        StartSim(1, 1, "secret");
        std::lock_guard lock(world.lock);
        world.idleLimitMs = 1000;
    }
    // A logged-in client without reconnection, keep-alive as given, streaming when asked.
    void Connect(CDeviceClient* client, LinkLog* log, std::chrono::milliseconds keepAlive, bool stream) {
        ASSERT_EQ(client->Open("127.0.0.1", Port(), "admin", "secret"), devproto::kOk);
        client->SetKeepAliveInterval(keepAlive);
        client->Start(log, false);
        if (stream) {
            devproto::StartStreamRequest request{1, 1, 0};
            ASSERT_EQ(client->Request(devproto::kStartStream,
                                      devproto::CPayload().Bytes(&request, sizeof(request)).Data()),
                      devproto::kOk);
        }
    }
};

TEST_F(KeepAliveTest, ConnectionsOutlastTheCamerasIdleLimit) {
    // A stream keeps the client's reads busy; the keep-alive must go out all the same.
    for (bool stream : {true, false}) {
        SCOPED_TRACE(stream ? "stream" : "idle");
        CDeviceClient client;
        LinkLog log;
        Connect(&client, &log, std::chrono::milliseconds(250), stream);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        EXPECT_EQ(log.lost.load(), 0);
        EXPECT_TRUE(client.Connected());
        if (stream) {
            int before = log.frames.load();
            EXPECT_GT(before, 0);
            EXPECT_TRUE(Eventually([&] { return log.frames.load() > before; }));
        }
        client.Close();
    }
}

TEST_F(KeepAliveTest, TheCameraEndsASessionThatSendsNothing) {
    CDeviceClient client;
    LinkLog log;
    Connect(&client, &log, std::chrono::hours(1), true);
    EXPECT_TRUE(Eventually([&] { return log.lost.load() > 0; }));
    client.Close();
}

}  // namespace
