// libTunmar against a scripted device: what crosses the wire at login, and messages whose lengths or
// magics do not fit are dropped instead of reaching a callback.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sdk/devproto/device_protocol.h"
#include "sdk/devproto/login_auth.h"
#include "sdk/devproto/wire.h"
#include "sdk/tunmar/tunmar.h"
#include "tools/camsim/tests/sim_fixture.h"

namespace {

using namespace devproto;

// Holds the stream callback's calls in order of arrival. The test waits on it with WaitFor and
// reads the list under `lock`.
struct Received : CWaiter {
    std::vector<std::pair<int, int>> calls;  // data type, length
};

// `user` is the address of a Received, passed through TM_SetStreamCallback as an integer, so that
// object must live as long as callbacks can come.
int Record(TM_HANDLE, int type, const uint8_t*, int length, intptr_t user) {
    auto* r = reinterpret_cast<Received*>(user);
    r->Update([&] { r->calls.push_back({type, length}); });
    return 0;
}

// Builds a frame whose header may announce a different length than the bytes that follow.
// Frame(magic, 100, 10) says 100 but carries 10, and the result is always the header size plus
// `actual`.
std::vector<uint8_t> Frame(const char (&magic)[4], uint32_t announced, size_t actual) {
    FRAME_HEADER h{};
    SetMagic(h.magic, magic);
    h.length = announced;
    h.timestamp = 1000;
    std::vector<uint8_t> out(sizeof(h) + actual, 0xAB);
    std::memcpy(out.data(), &h, sizeof(h));
    return out;
}

// A thread plays the device while the test uses the library as a client, since both ends must act
// for the login to finish. The bad messages go out before the good ones on the same ordered
// connection, so once the last good one has arrived, any bad one let through would already be in
// the list.
TEST(WireChecksTest, LoginSendsNoPasswordAndBadMessagesNeverReachCallbacks) {
    uint16_t port = 0;
    // Port 0 lets the system choose a free port, which comes back in `port` for the login below.
    int listener = ListenTcp("127.0.0.1", 0, &port);
    ASSERT_GE(listener, 0);
    const std::string password = "VerySecret-123";
    std::vector<uint8_t> loginBytes;
    bool proofOk = false;

    std::thread deviceThread([&] {
        int fd = accept(listener, nullptr, nullptr);
        ASSERT_GE(fd, 0);
        ChallengeMsg challenge{kVersion, {}};
        MakeNonce(challenge.nonce);
        WriteMessage(fd, kChallenge, 0, &challenge, sizeof(challenge), 2000);
        MessageHeader h{};
        std::vector<uint8_t> payload;
        ASSERT_EQ(ReadMessage(fd, &h, &payload, 5000, 5000), ReadResult::kOk);
        loginBytes = payload;
        LoginMsg login{};
        // Copies no more than was received; if the message is short, the rest of `login` stays
        // zero.
        std::memcpy(&login, payload.data(), std::min(payload.size(), sizeof(login)));
        uint8_t expected[kProofBytes];
        // The device works out the proof itself from the password, its own nonce and the user name
        // the client sent, so the password need not cross the wire.
        ComputeLoginProof(password, challenge.nonce, login.user, expected);
        proofOk = ProofsEqual(expected, login.proof);
        LoginReplyMsg reply{kOk, 1, "fake"};
        WriteMessage(fd, kLoginReply, 0, &reply, sizeof(reply), 2000);

        ASSERT_EQ(ReadMessage(fd, &h, &payload, 5000, 5000), ReadResult::kOk);
        ASSERT_EQ(h.type, kStartStream);
        int32_t ok = 0;
        // The reply carries the sequence number of the request it answers; the pushed messages
        // below use 0.
        WriteMessage(fd, kReply, h.seq, &ok, sizeof(ok), 2000);

        int32_t rate = 25;
        const std::vector<std::vector<uint8_t>> pushes = {
            Frame(kVideoFrameMagic, 100, 10),  // announces more than it carries
            Frame(kVideoFrameMagic, 5, 10),    // carries more than it announces
            Frame({'X', 'X', 'X', 'X'}, 10, 10), std::vector<uint8_t>(10, 0),  // shorter than a frame header
        };
        // Each item is a well-formed message on the outside; only the frame within it is wrong, so
        // it is the frame check that has to drop it.
        for (const auto& p : pushes) WriteMessage(fd, kFrame, 0, p.data(), p.size(), 2000);
        STREAM_INFO info{};
        WriteMessage(fd, kStreamInfo, 0, &info, sizeof(info) - 1, 2000);  // one byte short
        // Sends two of the rate's four bytes.
        WriteMessage(fd, kFrameRate, 0, &rate, 2, 2000);
        // Then the good ones, which must arrive.
        WriteMessage(fd, kStreamInfo, 0, &info, sizeof(info), 2000);
        WriteMessage(fd, kFrameRate, 0, &rate, sizeof(rate), 2000);
        std::vector<uint8_t> good = Frame(kVideoFrameMagic, 10, 10);
        WriteMessage(fd, kFrame, 0, good.data(), good.size(), 2000);
        // A header that announces far more than any message may hold ends the link.
        MessageHeader huge{};
        std::memcpy(huge.magic, kMagic, 4);
        huge.type = kFrame;
        // One more than the limit is the smallest length that must be refused.
        huge.length = kMaxPayload + 1;
        SendAll(fd, &huge, sizeof(huge), 2000);
        char sink[256];
        // Reads until the client closes or the connection fails, so the device does not end the
        // link first.
        while (recv(fd, sink, sizeof(sink), 0) > 0) {
        }
        close(fd);
    });

    TM_HANDLE h = 0;
    ASSERT_EQ(TM_Login(&h, "admin", password.c_str(), "127.0.0.1", port), 0);
    Received r;
    TM_SetStreamCallback(h, Record, reinterpret_cast<intptr_t>(&r));
    TM_STREAM_REQUEST request{1, 1, 0, 7};
    ASSERT_EQ(TM_StartStream(h, &request), 0);
    // Three good messages were sent, so the third call marks the end of the pushes.
    ASSERT_TRUE(r.WaitFor([&] { return r.calls.size() >= 3; }));
    TM_Destroy(h);
    // The device thread writes loginBytes and proofOk without a lock, so they may be read only
    // after this join.
    deviceThread.join();
    close(listener);

    EXPECT_TRUE(proofOk);
    std::string wire(loginBytes.begin(), loginBytes.end());
    // Looks for the password as plain bytes anywhere in the login payload, whichever field it
    // might sit in.
    EXPECT_EQ(wire.find(password), std::string::npos);
    std::lock_guard lock(r.lock);
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls[0], std::make_pair(int(TM_DATA_STREAM_INFO), 16));
    EXPECT_EQ(r.calls[1], std::make_pair(int(TM_DATA_FRAME_RATE), 4));
    // The callback gets the header along with the data: 16 bytes of frame header and 10 of payload
    // make 26.
    EXPECT_EQ(r.calls[2], std::make_pair(int(TM_DATA_FRAME), 26));
}

// A client that sends garbage is dropped; the camera keeps serving everyone else.
TEST_F(SimFixture, GarbageFromAClientDoesNotDisturbTheCamera) {
    StartSim();
    int fd = ConnectTcp("127.0.0.1", Port(), 2000);
    ASSERT_GE(fd, 0);
    MessageHeader h{};
    std::vector<uint8_t> payload;
    // The camera speaks first, so the challenge has to be read before the junk is sent.
    ASSERT_EQ(ReadMessage(fd, &h, &payload, 5000, 5000), ReadResult::kOk);
    EXPECT_EQ(h.type, kChallenge);
    const char junk[] = "GET / HTTP/1.0\r\n\r\n";
    // sizeof counts the closing zero byte too, so that is sent as well.
    SendAll(fd, junk, sizeof(junk), 2000);
    EXPECT_NE(ReadMessage(fd, &h, &payload, 5000, 5000), ReadResult::kOk);
    CloseSocket(fd);

    TM_HANDLE tm = 0;
    // Logs in over a new connection to show that the camera still serves others after the bad
    // client.
    EXPECT_EQ(TM_Login(&tm, "admin", "secret", "127.0.0.1", Port()), 0);
    TM_Destroy(tm);
}

}  // namespace
