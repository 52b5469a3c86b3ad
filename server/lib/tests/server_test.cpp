// A real server on loopback driven by the independent viewer.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/tests/disk_freeze.h"
#include "server/lib/server.h"
#include "server/lib/viewer/viewer.h"
#include "server_fixture.h"

namespace fs = std::filesystem;

namespace {

const char kDay[] = "2011_12_26";
const char kDevice[] = "192.168.1.10-80-1";
const char kName264[] = "RecordNt_11_12_26_08_00_00.264";
const char kNameAvi[] = "RecordPt_11_12_26_09_30_00.avi";

TEST_F(ServerTest, LoginIsAnsweredByTheCallback) {
    struct Case {
        const char* user;
        const char* password;
        int result;
    };
    const Case cases[] = {{"admin", "secret", 0}, {"admin", "wrong", 0x10012}, {"", "", 0x10012}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + std::string("/") + c.password);
        Viewer v;
        Reply r;
        ASSERT_TRUE(v.Login(port, c.user, c.password, &r));
        EXPECT_EQ(r.command, 1);
        EXPECT_EQ(r.reserved, 0);
        EXPECT_EQ(r.value, c.result);
        EXPECT_EQ(r.index, 0);
        EXPECT_EQ(r.length, 0);
        if (c.result != 0) {
            EXPECT_TRUE(v.ClosedWithin(5000));
        } else {
            EXPECT_TRUE(v.SilentFor(200));
        }
    }
    // Without a callback every login is refused.
    ASSERT_EQ(Rewindo_SetAuthCallBack(server, nullptr, nullptr), 0);
    Viewer v;
    Reply r;
    ASSERT_TRUE(v.Login(port, "admin", "secret", &r));
    EXPECT_EQ(r.value, 0x10003);
}

// Wrong passwords sent in parallel from one address wait in turn (MAXPEERCONNECTIONS of its logins are
// checked at once, the rest wait in their places), and a second address still gets in at once.
struct GuessLog {
    std::mutex lock;
    std::vector<std::chrono::steady_clock::time_point> wrong;
};
int CountingAuth(REWINDO_HANDLE, const char* user, const char* password, void* userWord) {
    if (std::string(user) == "admin" && std::string(password) == "secret") return 0;
    auto* log = static_cast<GuessLog*>(userWord);
    std::lock_guard<std::mutex> g(log->lock);
    log->wrong.push_back(std::chrono::steady_clock::now());
    return 1;
}

TEST_F(ServerTest, ParallelGuessesFromOneAddressWaitInTurnAndLeaveRoomForOthers) {
    ASSERT_EQ(Rewindo_Stop(server), 0);
    std::ofstream(ini) << "[DRIVES]\nD=" << drive.string()
                       << "\n[REWINDO]\nLISTEN=127.0.0.1\nMAXPEERCONNECTIONS=8\n";
    ASSERT_EQ(Rewindo_LoadSettings(server, ini.c_str()), 0);
    GuessLog log;
    ASSERT_EQ(Rewindo_SetAuthCallBack(server, CountingAuth, &log), 0);
    port = StartOnFreePort(server);
    ASSERT_NE(port, 0);

    auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Viewer>> guessers;
    for (int i = 0; i < 12; ++i) {
        auto v = std::make_unique<Viewer>();
        ASSERT_TRUE(v->Connect(port, "127.0.0.2"));
        v->Send(Viewer::First(1, 64, Viewer::LoginPayload("admin", "guess" + std::to_string(i))));
        guessers.push_back(std::move(v));
    }
    // The other address is not shut out, though the guessing one has more logins waiting than are checked.
    Viewer viewer;
    Reply r;
    ASSERT_TRUE(viewer.Login(port, "admin", "secret", &r, "127.0.0.1"));
    EXPECT_EQ(r.value, 0);

    // Three guesses are free; the k-th checked one cannot have been checked before (k - 3) s had passed.
    for (int waited = 0; waited < 300; ++waited) {
        {
            std::lock_guard<std::mutex> g(log.lock);
            if (log.wrong.size() >= 5) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::lock_guard<std::mutex> g(log.lock);
    ASSERT_GE(log.wrong.size(), 5u);
    EXPECT_GE(log.wrong[3] - start, std::chrono::milliseconds(1000));
    EXPECT_GE(log.wrong[4] - start, std::chrono::milliseconds(2000));
    EXPECT_LE(log.wrong.size(), 8u);
}

// A listening socket that fails is reported and replaced on the same port: the host, which believes its
// server serves, is right again.
TEST_F(ServerTest, ListenerThatFailsListensAgain) {
    auto* s = static_cast<REC_SERVER*>(server);
    testing::internal::CaptureStderr();
    {
        std::lock_guard<std::mutex> g(s->lock);
        ASSERT_EQ(shutdown(s->listenSocket, SHUT_RDWR), 0);
    }
    bool served = false;
    for (int i = 0; i < 100 && !served; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Viewer v;
        Reply r;
        served = v.Login(port, "admin", "secret", &r) && r.value == 0;
    }
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(served);
    EXPECT_NE(said.find("listening again"), std::string::npos) << said;
}

TEST_F(ServerTest, LoginFieldsReachTheCallbackCutAtTheirWidth) {
    Viewer v;
    Reply r;
    std::string user32(32, 'u');
    ASSERT_TRUE(v.Login(port, user32, "pw", &r));
    {
        std::lock_guard<std::mutex> g(s_authLock);
        EXPECT_EQ(s_lastUser, user32);  // not run on into the password
        EXPECT_EQ(s_lastPassword, "pw");
    }
    // A length of 0 still carries the login record behind the header.
    Viewer w;
    ASSERT_TRUE(w.Connect(port));
    ASSERT_TRUE(w.Send(Viewer::First(1, 0, Viewer::LoginPayload("admin", "secret"))));
    ASSERT_TRUE(w.ReadReply(&r));
    EXPECT_EQ(r.value, 0);
}

TEST_F(ServerTest, The101stSessionIsRefused) {
    std::vector<std::unique_ptr<Viewer>> sessions;
    Reply r;
    for (int i = 0; i < 100; ++i) {
        sessions.push_back(std::make_unique<Viewer>());
        ASSERT_TRUE(sessions.back()->Login(port, "admin", "secret", &r)) << i;
        ASSERT_EQ(r.value, 0) << i;
    }
    Viewer extra;
    ASSERT_TRUE(extra.Login(port, "admin", "secret", &r));
    EXPECT_EQ(r.value, 0x10001);
    EXPECT_TRUE(extra.ClosedWithin(5000));
    // A session that ends frees its slot.
    sessions.front()->Close();
    bool admitted = false;
    for (int i = 0; i < 50 && !admitted; ++i) {
        Viewer again;
        admitted = again.Login(port, "admin", "secret", &r) && r.value == 0;
        if (!admitted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(admitted);
}

// Callbacks that answer from fixed tables and record the query they got.
struct HostAnswers {
    static inline DEVICE_ENTRY devices[3];
    static inline REC_ENTRY records[2];
    static inline REC_QUERY lastQuery;
    static int DevList(REWINDO_HANDLE, DEVICE_ENTRY** buffer, int* count, void*) {
        *buffer = devices;
        *count = 3;
        return 0;
    }
    static int RecQuery(REWINDO_HANDLE, const REC_QUERY* q, REC_ENTRY** buffer, int* count, void*) {
        lastQuery = *q;
        *buffer = records;
        *count = 2;
        return 0;
    }
};

TEST_F(ServerTest, DeviceListAndRecordQueryComeFromTheCallbacks) {
    for (int i = 0; i < 3; ++i) snprintf(HostAnswers::devices[i].name, 32, "10.0.0.%d:80-C01", i);
    for (int i = 0; i < 2; ++i) {
        HostAnswers::records[i] = REC_ENTRY{};
        HostAnswers::records[i].channel = 1;
        HostAnswers::records[i].type = 3;
        HostAnswers::records[i].startHour = 8 + i;
        snprintf(HostAnswers::records[i].path, 128, "D:\\MediaRecord\\x%d.264", i);
    }
    ASSERT_EQ(Rewindo_SetDevListQueryCallBack(server, HostAnswers::DevList, nullptr), 0);
    ASSERT_EQ(Rewindo_SetRecQueryCallBack(server, HostAnswers::RecQuery, nullptr), 0);
    Viewer v;
    Reply r;
    ASSERT_TRUE(v.Login(port, "admin", "secret", &r));
    ASSERT_TRUE(v.Request(3, 5, 6, {}, &r));
    EXPECT_EQ(r.command, 3);
    EXPECT_EQ(r.reserved, 77);  // copied from the request
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.index, 6);
    EXPECT_EQ(r.length, 96);
    EXPECT_EQ(Viewer::DeviceNames(r),
              (std::vector<std::string>{"10.0.0.0:80-C01", "10.0.0.1:80-C01", "10.0.0.2:80-C01"}));

    ASSERT_TRUE(v.Request(4, 0, 0, Viewer::QueryPayload("10.0.0.1:80-C01", 3, 2011, 12, 26, 3600, 7200), &r));
    EXPECT_EQ(r.value, 0);
    auto recs = Viewer::Records(r);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].start[3], 9);
    EXPECT_EQ(recs[1].path, "D:\\MediaRecord\\x1.264");
    const REC_QUERY& q = HostAnswers::lastQuery;
    EXPECT_STREQ(q.device, "10.0.0.1:80-C01");
    EXPECT_EQ(q.type, 3);
    EXPECT_EQ(q.year, 2011);
    EXPECT_EQ(q.day, 26);
    EXPECT_EQ(q.start, 3600);
    EXPECT_EQ(q.end, 7200);
}

TEST_F(ServerTest, MalformedRecordQueriesAreRefusedAndTheSessionGoesOn) {
    Viewer v;
    Reply r;
    ASSERT_TRUE(v.Login(port, "admin", "secret", &r));
    Bytes good = Viewer::QueryPayload(kDevice, 0, 2011, 12, 26, 0, 86399);
    Bytes noNul = good;
    std::fill(noNul.begin(), noNul.begin() + 32, 'x');
    struct Case {
        const char* what;
        Bytes payload;
    };
    const Case cases[] = {{"empty device", Viewer::QueryPayload("", 0, 2011, 12, 26, 0, 86399)},
                          {"device without NUL", noNul},
                          {"short query", Bytes(good.begin(), good.begin() + 40)},
                          {"long query", [&] {
                               Bytes b = good;
                               b.resize(80);
                               return b;
                           }()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(v.Request(4, 0, 0, c.payload, &r));
        EXPECT_EQ(r.value, 0x10004);
        EXPECT_EQ(r.length, 0);
    }
    ASSERT_TRUE(v.Request(4, 0, 0, good, &r));
    EXPECT_EQ(r.value, 0);
}

TEST_F(ServerTest, SessionRequestsOfUnknownCommandsAreIgnoredAndImpossibleLengthsEndTheSession) {
    Viewer v;
    Reply r;
    ASSERT_TRUE(v.Login(port, "admin", "secret", &r));
    ASSERT_TRUE(v.Request(7, 0, 0, {1, 2, 3}, nullptr));
    EXPECT_TRUE(v.SilentFor(200));
    ASSERT_TRUE(v.Request(3, 0, 0, {}, &r));
    EXPECT_EQ(r.command, 3);
    // A length the session cannot read leaves the requests out of step: the session ends.
    for (int32_t length : {1400, -1, INT32_MAX}) {
        SCOPED_TRACE(length);
        Viewer w;
        ASSERT_TRUE(w.Login(port, "admin", "secret", &r));
        ASSERT_TRUE(w.Send(Viewer::Header(3, 0, 0, 0, length)));
        EXPECT_TRUE(w.ClosedWithin(5000));
    }
}

TEST_F(ServerTest, BuiltInScanAnswersWithoutCallbacks) {
    AddRecording(kDay, kDevice, kName264, MakeContainer(3, 100));
    AddRecording(kDay, kDevice, "RecordAt_11_12_26_10_00_00.264", MakeContainer(3, 100));
    AddRecording("2011_12_27", "10.0.0.5-8000-2", "RecordNt_11_12_27_10_00_00.264", MakeContainer(1, 10));
    Viewer v;
    Reply r;
    ASSERT_TRUE(v.Login(port, "admin", "secret", &r));
    ASSERT_TRUE(v.Request(3, 0, 0, {}, &r));
    auto names = Viewer::DeviceNames(r);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"10.0.0.5-8000-2", kDevice}));

    ASSERT_TRUE(v.Request(4, 0, 0, Viewer::QueryPayload(kDevice, 2, 2011, 12, 26, 0, 86399), &r));
    auto recs = Viewer::Records(r);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].type, 2);
    EXPECT_EQ(recs[0].path,
              std::string("D:\\MediaRecord\\") + kDay + "\\" + kDevice + "\\RecordAt_11_12_26_10_00_00.264");
    EXPECT_EQ(recs[0].size, static_cast<int32_t>(MakeContainer(3, 100).size()));
    // An unknown type finds nothing.
    ASSERT_TRUE(v.Request(4, 0, 0, Viewer::QueryPayload(kDevice, 5, 2011, 12, 26, 0, 86399), &r));
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.length, 0);
}

TEST_F(ServerTest, ContainerFileStreamsByteForByte) {
    Bytes file = MakeContainer(50, 3000);
    std::string path = AddRecording(kDay, kDevice, kName264, file);
    Viewer session;
    Reply r;
    ASSERT_TRUE(session.Login(port, "admin", "secret", &r));
    for (int command : {5, 8}) {
        SCOPED_TRACE(command);
        Viewer v;
        ASSERT_TRUE(v.Open(port, path, &r, command));
        EXPECT_EQ(r.command, command);
        EXPECT_EQ(r.value, 0);
        EXPECT_GE(r.index, 0);
        EXPECT_LT(r.index, 1024);
        EXPECT_EQ(r.length, 0);
        EXPECT_EQ(v.ReadToEnd(), file);
    }
    // A file shorter than its header arrives padded to 16 bytes.
    std::string tiny = AddRecording(kDay, kDevice, "RecordNt_11_12_26_08_00_01.264", Bytes{'Z', 'B'});
    Viewer v;
    ASSERT_TRUE(v.Open(port, tiny, &r));
    EXPECT_EQ(v.ReadToEnd(), (Bytes{'Z', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Parses a container stream into {magic, length, timestamp, key, payload} frames.
struct StreamFrame {
    std::string magic;
    uint32_t length, timestamp, key;
    Bytes payload;
};
std::vector<StreamFrame> ParseFrames(const Bytes& s, size_t from) {
    std::vector<StreamFrame> out;
    while (from + 16 <= s.size()) {
        StreamFrame f{std::string(s.begin() + from, s.begin() + from + 4),
                      GetLe32(&s[from + 4]),
                      GetLe32(&s[from + 8]),
                      GetLe32(&s[from + 12]),
                      {}};
        if (from + 16 + f.length > s.size()) break;
        f.payload.assign(s.begin() + from + 16, s.begin() + from + 16 + f.length);
        out.push_back(f);
        from += 16 + f.length;
    }
    return out;
}

TEST_F(ServerTest, AviFileStreamsAsContainerFrames) {
    std::vector<AviChunk> chunks;
    for (int i = 0; i < 12; ++i) {
        chunks.push_back(VideoChunk(i % 4 == 0, 500 + i * 2, static_cast<uint8_t>(i)));
        chunks.push_back(AudioChunk(80, static_cast<uint8_t>(0xA0 + i)));
    }
    std::string path = AddRecording(kDay, kDevice, kNameAvi, MakeAvi(chunks));
    Viewer session;
    Reply r;
    ASSERT_TRUE(session.Login(port, "admin", "secret", &r));
    Viewer v;
    // The extension in capitals is accepted and read as the lower-case file.
    std::string upper = path.substr(0, path.size() - 3) + "AVI";
    ASSERT_TRUE(v.Open(port, upper, &r));
    ASSERT_EQ(r.value, 0);
    Bytes s = v.ReadToEnd();
    ASSERT_GE(s.size(), 16u);
    EXPECT_EQ(std::string(s.begin(), s.begin() + 4), "ZBVS");
    EXPECT_EQ(GetLe32(&s[4]), 704u);
    EXPECT_EQ(GetLe32(&s[8]), 576u);
    EXPECT_EQ(GetLe32(&s[12]), 1u);  // G.726
    auto frames = ParseFrames(s, 16);
    ASSERT_EQ(frames.size(), chunks.size());  // the last video frame included
    int video = 0, audio = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const StreamFrame& f = frames[i];
        if (chunks[i].video) {
            ++video;
            EXPECT_EQ(f.magic, "ZBVF");
            EXPECT_EQ(f.timestamp, static_cast<uint32_t>(video * 40));
            EXPECT_EQ(f.key, (video - 1) % 4 == 0 ? 1u : 0u);
            EXPECT_EQ(f.payload, chunks[i].data);
        } else {
            ++audio;
            EXPECT_EQ(f.magic, "ZBAF");
            EXPECT_EQ(f.timestamp, static_cast<uint32_t>(audio * 20));
            Bytes expected = {0x00, 0x01, 0x14, 0x00};
            expected.insert(expected.end(), chunks[i].data.begin(), chunks[i].data.end());
            EXPECT_EQ(f.payload, expected);
        }
    }
    EXPECT_EQ(
        s.size(), 16 + 24 * 16 + 4 * 12 + [&] {
            size_t n = 0;
            for (auto& c : chunks) n += c.data.size();
            return n;
        }());
}

TEST_F(ServerTest, SeekAndPositionOnAContainerStream) {
    // Far larger than the loopback buffers, so the stream can run ahead of the viewer only by what
    // the sockets hold: the answers below have bounds that do not depend on timing.
    Bytes file = MakeContainer(1600, 40000);  // 64 MB
    std::string path = AddRecording(kDay, kDevice, kName264, file);
    Viewer session, v;
    int slot = OpenWithSession(&session, &v, path);
    ASSERT_GE(slot, 0);
    Reply r;
    Bytes got;
    auto readOn = [&](size_t n) {
        size_t at = got.size();
        got.resize(at + n);
        return v.ReadExactly(got.data() + at, n);
    };
    // The stream answers a position after its next send, which the viewer's next read lets through;
    // by then it has read at least what arrived.
    auto position = [&](int* percent) {
        if (!session.Request(16, 0, slot, {}, nullptr) || !readOn(1 << 20) || !session.ReadReply(&r))
            return false;
        *percent = r.index;
        return r.command == 16 && r.value == 0 && r.length == 0;
    };
    int percent = -1;
    ASSERT_TRUE(readOn(file.size() / 10));
    ASSERT_TRUE(position(&percent));
    EXPECT_GE(percent, 10);
    EXPECT_LT(percent, 50);
    // Past 21 MB, where offset × 100 no longer fits 32 bits.
    ASSERT_TRUE(readOn(file.size() * 4 / 10 - got.size()));
    ASSERT_TRUE(position(&percent));
    EXPECT_GE(percent, 40);
    EXPECT_LT(percent, 75);

    // Seek to 75 %: no reply; the stream goes on from (size / 100) * 75 to the end.
    ASSERT_TRUE(session.Request(9, 75, slot, {}, nullptr));
    Bytes rest = v.ReadToEnd();
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_TRUE(session.SilentFor(200));
    size_t target = file.size() / 100 * 75;
    size_t tail = file.size() - target;
    ASSERT_LT(got.size(), file.size());
    ASSERT_GT(got.size(), file.size() * 4 / 10 + tail);
    size_t kept = got.size() - tail;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + kept, file.begin()));
    EXPECT_TRUE(std::equal(got.begin() + kept, got.end(), file.begin() + target));
}

TEST_F(ServerTest, PositionIsAnsweredWhenTheViewerStoppedReading) {
    ASSERT_EQ(Rewindo_Stop(server), 0);
    ASSERT_EQ(Rewindo_SetConnectTimeout(server, 1), 0);  // 1 s
    port = StartOnFreePort(server);
    Bytes file = MakeContainer(500, 40000);
    std::string path = AddRecording(kDay, kDevice, kName264, file);
    Viewer session, v;
    int slot = OpenWithSession(&session, &v, path);
    ASSERT_GE(slot, 0);
    Reply r;
    ASSERT_TRUE(session.Request(16, 0, slot, {}, &r));  // the viewer never reads
    EXPECT_GE(r.index, 0);
    EXPECT_LT(r.index, 100);
    // Invalid requests get no reply at all.
    for (auto [value, index] : {std::pair{100, 0}, std::pair{0, 1024}, std::pair{0, 999}}) {
        ASSERT_TRUE(session.Request(16, value, index, {}, nullptr));
        EXPECT_TRUE(session.SilentFor(200)) << value << " " << index;
    }
}

TEST_F(ServerTest, AviSeekContinuesFromTheKeyFrameAtOrAfterTheTarget) {
    // 250 frames of 40 ms (duration 9.96 s, 9 whole seconds), a key frame every 25th, 60 KB each.
    std::vector<AviChunk> chunks;
    for (int i = 0; i < 250; ++i) chunks.push_back(VideoChunk(i % 25 == 0, 60000, static_cast<uint8_t>(i)));
    std::string path = AddRecording(kDay, kDevice, kNameAvi, MakeAvi(chunks));
    Viewer session, v;
    int slot = OpenWithSession(&session, &v, path);
    ASSERT_GE(slot, 0);
    Reply r;
    // Read well past the target first, so that the seek is a jump back wherever the stream stands.
    Bytes first(16 + 150 * (16 + 60000));
    ASSERT_TRUE(v.ReadExactly(first.data(), first.size()));
    // 10 % of 9 s = 900 ms: the first key frame at or after it is frame 25 (1,000 ms).
    ASSERT_TRUE(session.Request(9, 10, slot, {}, nullptr));
    Bytes rest = v.ReadToEnd();
    first.insert(first.end(), rest.begin(), rest.end());
    auto frames = ParseFrames(first, 16);
    std::vector<uint32_t> times;
    for (auto& f : frames) times.push_back(f.timestamp);
    auto jump =
        std::adjacent_find(times.begin(), times.end(), [](uint32_t a, uint32_t b) { return b != a + 40; });
    ASSERT_NE(jump, times.end());
    EXPECT_GE(*jump, 150u * 40);
    EXPECT_EQ(*(jump + 1), 26u * 40);  // the key frame's clock (1,000 ms) plus one frame
    EXPECT_EQ(frames[jump + 1 - times.begin()].key, 1u);
    EXPECT_EQ(frames[jump + 1 - times.begin()].payload, chunks[25].data);
    EXPECT_EQ(times.back(), 250u * 40);  // through to the last frame
}

// A negative percentage passes the session's check: a position request is answered with the stream's
// position, a seek takes an AVI stream back to its start and leaves a container stream where it is; the
// session goes on.
TEST_F(ServerTest, NegativePercentagesAreAnsweredAndSeekAsTheStreamSays) {
    // Far longer than the sockets hold, so the requests arrive while the stream still runs.
    std::vector<AviChunk> chunks;
    for (int i = 0; i < 600; ++i) chunks.push_back(VideoChunk(i % 25 == 0, 60000, static_cast<uint8_t>(i)));
    const Bytes avi = MakeAvi(chunks);
    const Bytes container = MakeContainer(1000, 40000);
    const struct {
        const char* name;
        const Bytes* file;
    } kinds[] = {{kNameAvi, &avi}, {kName264, &container}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::string path = AddRecording(kDay, kDevice, kind.name, *kind.file);
        Viewer session, v;
        int slot = OpenWithSession(&session, &v, path);
        ASSERT_GE(slot, 0);
        Bytes got(16 + 150 * (16 + 60000));
        ASSERT_TRUE(v.ReadExactly(got.data(), got.size()));
        for (int percent : {-1, -50, INT_MIN}) {
            Reply r;
            ASSERT_TRUE(session.Request(16, percent, slot, {}, nullptr));
            ASSERT_TRUE(session.ReadReply(&r, 5000)) << percent;
            EXPECT_EQ(r.command, 16);
            EXPECT_EQ(r.value, 0);
            EXPECT_GT(r.index, 0) << percent;  // the stream's own position, not the request's value
            EXPECT_LE(r.index, 100) << percent;
            EXPECT_EQ(r.length, 0);
        }
        ASSERT_TRUE(session.Request(9, -5, slot, {}, nullptr));
        ASSERT_TRUE(session.Request(9, INT_MIN, slot, {}, nullptr));
        Reply r;
        ASSERT_TRUE(session.Request(3, 0, 0, {}, &r));  // in order: every request before it was seen
        EXPECT_EQ(r.command, 3);
        Bytes rest = v.ReadToEnd();
        got.insert(got.end(), rest.begin(), rest.end());
        if (kind.file == &container) {
            EXPECT_EQ(got, container);  // nothing skipped, nothing repeated
            continue;
        }
        // The stream ran on from where it stood, went back to the first frame (once per seek), and from
        // the last restart played every frame to the end.
        auto frames = ParseFrames(got, 16);
        std::vector<uint32_t> times;
        for (auto& f : frames) times.push_back(f.timestamp);
        auto jump = std::adjacent_find(times.begin(), times.end(),
                                       [](uint32_t a, uint32_t b) { return b != a + 40; });
        ASSERT_NE(jump, times.end());
        EXPECT_GE(*jump, 150u * 40);
        size_t restart = times.size() - 1;
        while (restart > 0 && times[restart] == times[restart - 1] + 40) --restart;
        ASSERT_EQ(frames.size(), restart + chunks.size());
        for (size_t i = 0; i < chunks.size(); ++i) {
            ASSERT_EQ(frames[restart + i].timestamp, (i + 1) * 40) << i;
            ASSERT_EQ(frames[restart + i].payload, chunks[i].data) << i;
        }
    }
}

// A damaged or crafted AVI whose header gives every frame 4,295 s, over 100,000 frames: a duration of
// more than 430 million seconds, which a percentage of INT_MIN would carry past 64 bits. The seek still
// takes the stream back to its start.
TEST_F(ServerTest, AviSeekOnAnImpossiblyLongFileStaysInRange) {
    std::vector<AviChunk> chunks{VideoChunk(true, 20000, 0xEE)};
    // More than the sockets hold, so the seek arrives while the stream runs; then the many frames.
    for (int i = 1; i < 200; ++i) chunks.push_back(VideoChunk(false, 20000, static_cast<uint8_t>(i)));
    for (int i = 0; i < 101000; ++i) chunks.push_back(VideoChunk(false, 2, 0));
    AviOptions options;
    options.usPerFrame = 0xFFFFFFFF;
    std::string path = AddRecording(kDay, kDevice, kNameAvi, MakeAvi(chunks, options));
    Viewer session, v;
    int slot = OpenWithSession(&session, &v, path);
    ASSERT_GE(slot, 0);
    Bytes got(16);
    ASSERT_TRUE(v.ReadExactly(got.data(), got.size()));
    ASSERT_TRUE(session.Request(9, INT_MIN, slot, {}, nullptr));
    Reply r;
    ASSERT_TRUE(session.Request(3, 0, 0, {}, &r));
    EXPECT_EQ(r.command, 3);
    Bytes rest = v.ReadToEnd();
    got.insert(got.end(), rest.begin(), rest.end());
    auto frames = ParseFrames(got, 16);
    EXPECT_EQ(std::count_if(frames.begin(), frames.end(),
                            [&](const StreamFrame& f) { return f.payload == chunks[0].data; }),
              2);  // the first frame, and again after the seek
}

// A paused player stops reading and then asks for the position or seeks: the stream, waiting for room
// in its socket, answers at once and moves, and goes on from the new place when the player reads again.
TEST_F(ServerTest, PausedViewerIsAnsweredAndSeeks) {
    // A long socket time-out: the stream must not need one to run out before it answers.
    ASSERT_EQ(Rewindo_Stop(server), 0);
    ASSERT_EQ(Rewindo_SetConnectTimeout(server, 30000), 0);
    port = StartOnFreePort(server);
    ASSERT_NE(port, 0);
    Bytes file = MakeContainer(1000, 40000);  // 40 MB, far more than the sockets hold
    std::string path = AddRecording(kDay, kDevice, kName264, file);
    for (int command : {5, 8}) {
        SCOPED_TRACE(command);
        Viewer session, v;
        int slot = OpenWithSession(&session, &v, path, command);
        ASSERT_GE(slot, 0);
        Bytes got(4096);
        ASSERT_TRUE(v.ReadExactly(got.data(), got.size()));
        // The answer comes while the viewer reads nothing; 5 s of margin, the socket time-out is 30 s.
        Reply r;
        ASSERT_TRUE(session.Request(16, 0, slot, {}, nullptr));
        ASSERT_TRUE(session.ReadReply(&r, 5000));
        EXPECT_EQ(r.command, 16);
        EXPECT_EQ(r.value, 0);
        EXPECT_GT(r.index, 0);
        EXPECT_LT(r.index, 50);
        // A seek while paused moves the stream there at once, as the position tells.
        ASSERT_TRUE(session.Request(9, 50, slot, {}, nullptr));
        ASSERT_TRUE(session.Request(16, 0, slot, {}, nullptr));
        ASSERT_TRUE(session.ReadReply(&r, 5000));
        EXPECT_GE(r.index, 49);
        EXPECT_LE(r.index, 50);
        // Reading again: what the sockets held, then the file from the seek's target to its end.
        Bytes rest = v.ReadToEnd();
        got.insert(got.end(), rest.begin(), rest.end());
        size_t target = file.size() / 100 * 50;
        size_t tail = file.size() - target;
        ASSERT_GT(got.size(), tail);
        size_t kept = got.size() - tail;
        ASSERT_LT(kept, target);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + kept, file.begin()));
        EXPECT_TRUE(std::equal(got.begin() + kept, got.end(), file.begin() + target));
    }
}

TEST_F(ServerTest, OpensOutsideTheRecordingLayoutAreRefused) {
    std::string good = AddRecording(kDay, kDevice, kName264, MakeContainer(2, 10));
    fs::create_directories(dir / "secret");
    WriteBytes((dir / "secret" / kName264).string(), MakeContainer(2, 10));
    fs::create_symlink(dir / "secret" / kName264, LocalPath(kDay, kDevice, "RecordNt_11_12_26_08_00_09.264"));
    fs::create_directory_symlink(dir / "secret", drive / "MediaRecord" / kDay / "10.0.0.9-80-1");
    WriteBytes(LocalPath(kDay, kDevice, "RecordNt_11_12_26_08_00_00.txt"), {1, 2, 3});
    std::string base = std::string("D:\\MediaRecord\\") + kDay + "\\";
    struct Case {
        std::string path;
        int result;
    };
    const Case cases[] = {
        {"D:\\MediaRecord\\..\\..\\secret\\" + std::string(kName264), 0x10004},
        {base + "..\\" + kDevice + "\\" + kName264, 0x10004},
        {(dir / "secret" / kName264).string(), 0x10004},
        {base + kDevice + "\\RecordNt_11_12_26_08_00_09.264", 0x10004},  // a link to a file
        {base + "10.0.0.9-80-1\\" + kName264, 0x10004},                  // a linked folder
        {base + kDevice + "\\RecordNt_11_12_26_08_00_00.txt", 0x10004},
        {base + kDevice + "\\RecordNt_11_12_26_08_00_00", 0x10004},
        {base + kDevice + "\\RecordNt_11_12_26_08_00_00.asf", 0x10004},
        {base + kDevice + "\\RecordNt_11_12_26_07_00_00.264", 0x10004},  // no such file
        {"Q:\\MediaRecord\\" + std::string(kDay) + "\\" + kDevice + "\\" + kName264,
         0x10004},  // unmapped drive
        {std::string(128, 'a'), 0x10005},
    };
    Viewer session;
    Reply r;
    ASSERT_TRUE(session.Login(port, "admin", "secret", &r));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Viewer v;
        ASSERT_TRUE(v.Open(port, c.path, &r));
        EXPECT_EQ(r.command, 5);
        EXPECT_EQ(r.reserved, 0);
        EXPECT_EQ(r.value, c.result);
        EXPECT_EQ(r.index, 0);
        EXPECT_EQ(r.length, 0);
        EXPECT_TRUE(v.ClosedWithin(5000));
    }
    // The good path opens; from an address without a session it does not.
    Viewer ok;
    ASSERT_TRUE(ok.Open(port, good, &r, 8));
    EXPECT_EQ(r.value, 0);
    Viewer stranger;
    ASSERT_TRUE(stranger.Open(port, good, &r, 8, "127.0.0.2"));
    EXPECT_EQ(r.command, 8);
    EXPECT_EQ(r.value, 0x10004);
}

// A viewer's open of a file whose disk does not answer is answered with an error within the bound the
// client keeps (the open is left on the drive's thread); once the disk answers, the file opens.
TEST_F(ServerTest, AnOpenOnADiskThatDoesNotAnswerIsAnsweredWithAnError) {
    const std::string path = AddRecording(kDay, kDevice, kName264, MakeContainer(2, 10));
    Viewer session;
    Reply r;
    ASSERT_TRUE(session.Login(port, "admin", "secret", &r));
    CDiskFreeze freeze;
    freeze.Freeze(drive.string());
    {
        Viewer v;
        ASSERT_TRUE(v.Open(port, path, &r));
        EXPECT_EQ(r.command, 5);
        EXPECT_EQ(r.value, SRV_ERR_STREAM_NOT_OPEN);
        EXPECT_TRUE(v.ClosedWithin(5000));
        EXPECT_GE(freeze.Held(), 1);
    }
    freeze.Thaw();
    // Once the held call has returned, the drive answers again: an open then succeeds.
    bool opened = false;
    for (int tries = 0; tries < 100 && !opened; ++tries) {
        Viewer ok;
        opened = ok.Open(port, path, &r) && r.value == 0;
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(opened);
}

TEST_F(ServerTest, MalformedFirstMessagesCloseTheConnectionWithoutReply) {
    Bytes login = Viewer::First(1, 64, Viewer::LoginPayload("admin", "secret"));
    Bytes noMarker(login.begin() + 4, login.end());
    Bytes tooLong = Viewer::First(1, 1401, Viewer::LoginPayload("admin", "secret"));
    Bytes negative = Viewer::First(5, -1, {'a'});
    Bytes nearEnd(4050, 'x');  // the marker so late that the login record would pass the buffer
    nearEnd.insert(nearEnd.end(), login.begin(), login.begin() + 24);
    Bytes unknown = Viewer::First(3, 0, {});
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {{"no marker", noMarker},
                          {"length above 1400", tooLong},
                          {"negative length", negative},
                          {"short", {0x0D, 0x0A}},
                          {"marker only", {0x0D, 0x0A, 0x0D, 0x0A}},
                          {"marker near the end", nearEnd},
                          {"not a first command", unknown}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Viewer v;
        ASSERT_TRUE(v.Connect(port));
        ASSERT_TRUE(v.Send(c.bytes));
        EXPECT_TRUE(v.ClosedWithin(8000));
    }
    // Text before the marker is ignored.
    Viewer v;
    Bytes prefixed = {'h', 'e', 'l', 'l', 'o'};
    prefixed.insert(prefixed.end(), login.begin(), login.end());
    ASSERT_TRUE(v.Connect(port));
    ASSERT_TRUE(v.Send(prefixed));
    Reply r;
    ASSERT_TRUE(v.ReadReply(&r));
    EXPECT_EQ(r.value, 0);
}

TEST_F(ServerTest, FirstMessageMustArriveWithinTheTimeout) {
    ASSERT_EQ(Rewindo_Stop(server), 0);
    ASSERT_EQ(Rewindo_SetConnectTimeout(server, 1), 0);
    port = StartOnFreePort(server);
    Viewer v;
    ASSERT_TRUE(v.Connect(port));
    EXPECT_TRUE(v.ClosedWithin(5000));
}

TEST_F(ServerTest, StreamsAreControlledOnlyFromTheirOwnAddress) {
    Bytes file = MakeContainer(800, 40000);
    std::string path = AddRecording(kDay, kDevice, kName264, file);
    Viewer mine, theirs;
    Reply r;
    ASSERT_TRUE(mine.Login(port, "admin", "secret", &r));
    ASSERT_TRUE(theirs.Login(port, "admin", "secret", &r, "127.0.0.2"));
    Viewer v;
    ASSERT_TRUE(v.Open(port, path, &r));
    int slot = r.index;
    ASSERT_TRUE(theirs.Request(16, 0, slot, {}, nullptr));
    ASSERT_TRUE(theirs.Request(9, 90, slot, {}, nullptr));
    // A session handles its requests in order: once the device list is answered, both were seen, and
    // the position got no reply.
    ASSERT_TRUE(theirs.Request(3, 0, 0, {}, &r));
    EXPECT_EQ(r.command, 3);
    EXPECT_EQ(v.ReadToEnd(), file);  // the foreign seek moved nothing
}

TEST_F(ServerTest, SilentSessionEndsAfterTenSeconds) {
    Viewer v;
    Reply r;
    ASSERT_TRUE(v.Login(port, "admin", "secret", &r));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(v.ClosedWithin(20000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));
}

TEST_F(ServerTest, StopAndCleanupEndRunningStreamsAndSessions) {
    std::string path = AddRecording(kDay, kDevice, kName264, MakeContainer(500, 40000));
    std::vector<std::unique_ptr<Viewer>> viewers;
    Reply r;
    viewers.push_back(std::make_unique<Viewer>());
    ASSERT_TRUE(viewers.back()->Login(port, "admin", "secret", &r));
    for (int i = 0; i < 4; ++i) {
        viewers.push_back(std::make_unique<Viewer>());
        ASSERT_TRUE(viewers.back()->Open(port, path, &r, i % 2 ? 5 : 8));
        ASSERT_EQ(r.value, 0);
    }
    Viewer pending;  // connected, first message not sent yet
    ASSERT_TRUE(pending.Connect(port));
    ASSERT_EQ(Rewindo_Stop(server), 0);
    for (auto& v : viewers) {
        size_t extra = 0;
        EXPECT_TRUE(v->ClosedWithin(10000, &extra));
    }
    EXPECT_TRUE(pending.ClosedWithin(5000));
    Viewer refused;
    EXPECT_FALSE(refused.Connect(port));

    // Started again on the same port, then cleaned up with a stream running.
    ASSERT_EQ(Rewindo_Start(server, port), 0);
    Viewer session, stream;
    ASSERT_TRUE(session.Login(port, "admin", "secret", &r));
    ASSERT_TRUE(stream.Open(port, path, &r));
    EXPECT_EQ(Rewindo_Cleanup(server), 0);
    server = nullptr;
    size_t extra = 0;
    EXPECT_TRUE(stream.ClosedWithin(10000, &extra));
    EXPECT_TRUE(session.ClosedWithin(5000));
}

TEST_F(ServerTest, ExportsCheckTheirArguments) {
    EXPECT_EQ(Rewindo_Start(server, port), SRV_ERR_BAD_STATE);  // already started
    EXPECT_EQ(Rewindo_InitSocket(), SRV_ERR_BAD_STATE);         // a server of this process listens
    REWINDO_HANDLE other = nullptr;
    ASSERT_EQ(Rewindo_Init(&other), 0);
    ASSERT_EQ(Rewindo_LoadSettings(other, ini.c_str()), 0);
    EXPECT_EQ(Rewindo_Start(other, port), SRV_ERR_BAD_STATE);     // the port is in use
    EXPECT_EQ(Rewindo_Start(other, 65536), SRV_ERR_INVALID_ARG);  // low 16 bits: port 0
    EXPECT_EQ(Rewindo_SetConnectTimeout(other, 0), SRV_ERR_INVALID_ARG);
    EXPECT_EQ(Rewindo_Stop(other), 0);
    EXPECT_EQ(Rewindo_Cleanup(other), 0);
    EXPECT_EQ(Rewindo_Stop(server), 0);
    EXPECT_EQ(Rewindo_InitSocket(), 0);
    EXPECT_EQ(Rewindo_DeInitSocket(), 0);
    for (int r : {Rewindo_Cleanup(nullptr), Rewindo_Stop(nullptr), Rewindo_Start(nullptr, 1),
                  Rewindo_SetConnectTimeout(nullptr, 5), Rewindo_SetAuthCallBack(nullptr, nullptr, nullptr),
                  Rewindo_SetDevListQueryCallBack(nullptr, nullptr, nullptr),
                  Rewindo_SetRecQueryCallBack(nullptr, nullptr, nullptr)})
        EXPECT_EQ(r, SRV_ERR_NULL_HANDLE);
}

}  // namespace
