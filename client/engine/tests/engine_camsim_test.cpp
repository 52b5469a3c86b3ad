// The engine against camsim's device side on loopback, with the real network and player libraries and a
// copy of the shipped database: connecting and streaming, recordings read back by independent readers and
// listed in FILEINFO, plan and alarm recording, talk, snapshots, PTZ, and shutdown under load.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <set>

#include "client/engine/channel_manager.h"
#include "client/engine/engine_time.h"
#include "client/engine/record_path.h"
#include "db/db_connection.h"
#include "db/db_settings.h"
#include "engine_fakes.h"
#include "file_rows.h"
#include "platform/app_folder.h"
#include "platform/drive_table.h"
#include "platform/text_convert.h"
#include "sdk/qvplayer/qvplayer.h"
#include "sdk/tunmar/tunmar.h"
#include "tools/camsim/frame_stamp.h"
#include "tools/camsim/tests/sim_fixture.h"
#include "media/avi_reader.h"
#include "media/stream_file_walk.h"
#include "sdk/devproto/config_blocks.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

namespace fs = std::filesystem;

constexpr int kDriveD = 1;  // drive index of D:

// A pane that counts the pictures the player shows.
class CountingPane : public IQvFrameSink {
  public:
    void GetPaneSize(int* w, int* h) override { *w = *h = 0; }
    void ShowPicture(const QVP_PICTURE&, int, int, int, int) override { ++pictures; }
    void ClearPicture() override {}
    std::atomic<int> pictures{0};
};

// The real network library, holding a login once the camera has answered it, as over a slow link.
class LateLoginNet : public INetApi {
  public:
    CallHold hold;  // reached by each successful login

    int Login(NetHandle* out, const char* user, const char* password, const char* host,
              uint16_t port) override {
        const int r = m_real->Login(out, user, password, host, port);
        if (r == 0) hold.Reached();
        return r;
    }
    int Destroy(NetHandle h) override { return m_real->Destroy(h); }
    int StartStream(NetHandle h, const NET_STREAM_REQUEST& r) override { return m_real->StartStream(h, r); }
    int StopStream(NetHandle h) override { return m_real->StopStream(h); }
    int SetEventCallback(NetHandle h, NetEventFn cb, intptr_t user) override {
        return m_real->SetEventCallback(h, cb, user);
    }
    int SetStreamCallback(NetHandle h, NetStreamFn cb, intptr_t user) override {
        return m_real->SetStreamCallback(h, cb, user);
    }
    int SetAlarmCallback(NetHandle h, NetAlarmFn cb, intptr_t user) override {
        return m_real->SetAlarmCallback(h, cb, user);
    }
    int SetConfig(NetHandle h, int command, const void* data, int length) override {
        return m_real->SetConfig(h, command, data, length);
    }
    int GetConfig(NetHandle h, int command, void* buffer, int length) override {
        return m_real->GetConfig(h, command, buffer, length);
    }
    int PtzMove(NetHandle h, int code, int speed) override { return m_real->PtzMove(h, code, speed); }
    int PtzPreset(NetHandle h, int code, int preset) override { return m_real->PtzPreset(h, code, preset); }
    int PtzSwitch(NetHandle h, int code) override { return m_real->PtzSwitch(h, code); }
    int PtzSetting(NetHandle h, int code, int value) override { return m_real->PtzSetting(h, code, value); }
    int SendSerial(NetHandle h, const void* data, int length) override {
        return m_real->SendSerial(h, data, length);
    }
    int OpenTalk(NetHandle h, int mode) override { return m_real->OpenTalk(h, mode); }
    int CloseTalk(NetHandle h) override { return m_real->CloseTalk(h); }
    int SendTalk(NetHandle h, const void* frame, int length, int64_t time) override {
        return m_real->SendTalk(h, frame, length, time);
    }

  private:
    INetApi* m_real = DefaultNetApi();
};

class EngineSimTest : public SimFixture {
  protected:
    void SetUp() override {
        folder = dir.Path() + "/app";
        fs::create_directories(folder + "/D");
        fs::copy_file(fs::path(SUITE_DB_DIR) / "data.mdb", folder + "/data.mdb");
        g_AppFolder = folder;
        g_DriveTable.Clear();
        g_DriveTable.Set('D', folder + "/D");
    }
    void TearDown() override {
        manager.reset();
        SimFixture::TearDown();
        for (auto& d : g_DeviceTable) d = DEVICE_INFO{};
        g_DriveTable.Clear();
        g_CurrentTime.Set(0);
        g_RecordDrive = -1;
        g_AppFolder.clear();
    }

    // Starts the simulator's device side in this process and the engine over the shipped database.
    void Start(int cameras = 1, int channels = 2) {
        StartEngine();
        StartSim(cameras, channels, "secret");
        for (int c = 0; c < cameras; ++c) AddDevice(c, SimPort(c), channels);
    }
    void StartEngine(INetApi* net = nullptr) {
        EngineDeps deps;
        deps.net = net;
        deps.microphone = &mic;
        deps.databasePath = folder + "/data.mdb";
        manager = std::make_unique<CChannelManager>(deps);
        manager->SetNotifyWindow(&notify);
        g_SystemSettings.SHOWMODE = 0;
        g_SystemSettings.RECTYPE = kRecordFormatStream;
        g_SystemSettings.RECLEN = 5;
        g_SystemSettings.ALARMLEN = 5;
        g_SystemSettings.PREREC = 1;
        g_SystemSettings.PLANREC = 0;
    }
    int SimPort(int camera) { return Port(camera); }
    static void AddDevice(int slot, int port, int channels) {
        DEVICE_INFO& d = g_DeviceTable[slot];
        CopyWide(d.HOST, L"127.0.0.1");
        CopyWide(d.USER, L"admin");
        CopyWide(d.PASS, L"secret");
        d.PORT = port;
        d.CHNM = channels;
        for (int c = 0; c < channels; ++c) {
            d.channels[c].loaded = 1;
            d.channels[c].frameRate = 25;
        }
    }
    CHANNEL_INFO& Ch(int d, int c) { return g_DeviceTable[d].channels[c]; }

    // Connects and waits for the stream description, which the writer needs before it queues.
    void Connect(int d, int c) {
        ASSERT_EQ(manager->ConnectChannel(d, c), 0);
        ASSERT_TRUE(WaitUntil([&] { return Ch(d, c).mainStream.Get().width != 0; }, 20000));
        std::shared_ptr<CRecordWriter> w = manager->RecordWriter(MakeChannelKey(d, c));
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return w->QueuedFrames() > 0; }, 20000));
    }
    bool Posted(const Post& p) {
        std::lock_guard<std::mutex> g(notify.lock);
        return std::find(notify.posts.begin(), notify.posts.end(), p) != notify.posts.end();
    }
    bool WaitPosted(const Post& p) {
        return WaitUntil([&] { return Posted(p); }, 20000);
    }
    // Records for about `ms`: the length of a recording is the test's input, not a wait for an event.
    static void Run(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    std::string Local(const std::string& stored) {
        std::string l;
        LocalPathOf(stored, &l);
        return l;
    }
    std::vector<FileRow> Rows() { return ReadFileRows(folder + "/data.mdb"); }
    static double SizeMb(const std::string& local) {
        struct stat st {};
        return stat(local.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1048576.0 : -1;
    }

    CTempDir dir;
    std::string folder;
    FakeMicrophone mic;
    FakeNotify notify;
    std::unique_ptr<CChannelManager> manager;
};

// The size of the picture an H.264 key frame decodes to (libavcodec), 0 x 0 when it decodes to none.
std::pair<int, int> DecodedSize(const std::vector<uint8_t>& keyFrame) {
    std::pair<int, int> size{0, 0};
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    std::vector<uint8_t> data(keyFrame);
    data.resize(keyFrame.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    if (ctx && packet && picture && avcodec_open2(ctx, codec, nullptr) == 0) {
        packet->data = data.data();
        packet->size = static_cast<int>(keyFrame.size());
        if (avcodec_send_packet(ctx, packet) == 0 && avcodec_send_packet(ctx, nullptr) == 0 &&
            avcodec_receive_frame(ctx, picture) == 0)
            size = {picture->width, picture->height};
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return size;
}

using Stamps = std::vector<std::optional<FrameStamp>>;

// The recorder keeps every picture as camsim sent it, stamp included, and loses none: the camera's count
// runs through the pictures one by one (on from `before`, the last picture of the file before).
::testing::AssertionResult Contiguous(const Stamps& stamps, const std::optional<FrameStamp>& before = {}) {
    if (stamps.empty()) return ::testing::AssertionFailure() << "no pictures";
    std::optional<FrameStamp> last = before;
    for (size_t i = 0; i < stamps.size(); ++i) {
        if (!stamps[i]) return ::testing::AssertionFailure() << "picture " << i << " has no stamp";
        if (last && (stamps[i]->stream != last->stream || stamps[i]->sequence != last->sequence + 1))
            return ::testing::AssertionFailure() << "picture " << i << " is number " << stamps[i]->sequence
                                                 << " of stream " << stamps[i]->stream << " after number "
                                                 << last->sequence << " of stream " << last->stream;
        last = stamps[i];
    }
    return ::testing::AssertionSuccess();
}

// A stream container file as the frame walk finds it: its header, the pictures its key frames decode to,
// the payload sizes of its audio frames, the timestamps of its first and last video frames, and the stamps
// of its pictures.
struct WalkedContainer {
    bool ok = false;
    STREAM_FILE_HEADER header{};
    bool startsAtKeyFrame = false;
    std::vector<std::pair<int, int>> keyFrameSizes;
    std::set<uint32_t> audioSizes;
    uint32_t firstVideo = 0, lastVideo = 0;
    Stamps stamps;
};

WalkedContainer WalkContainer(const std::string& local) {
    WalkedContainer c;
    const std::vector<uint8_t> b = Slurp(local);
    if (b.size() < sizeof c.header) return c;
    std::memcpy(&c.header, b.data(), sizeof c.header);
    auto readAt = [&b](uint64_t at, void* data, size_t n) {
        if (at + n > b.size()) return false;
        std::memcpy(data, b.data() + at, n);
        return true;
    };
    bool first = true, video0 = true;
    WalkStreamFileFrames(readAt, b.size(), UINT32_MAX, [&](uint64_t at, const FRAME_HEADER& h, bool video) {
        if (first) c.startsAtKeyFrame = video && h.keyFlag == 1;
        first = false;
        if (!video) {
            c.audioSizes.insert(h.length);
            return;
        }
        if (video0) c.firstVideo = h.timestamp;
        video0 = false;
        c.lastVideo = h.timestamp;
        const uint8_t* p = b.data() + at + sizeof h;
        c.stamps.push_back(ReadFrameStamp(p, h.length));
        if (h.keyFlag == 1) c.keyFrameSizes.push_back(DecodedSize({p, p + h.length}));
    });
    c.ok = HasMagic(c.header.magic, kStreamFileMagic);
    return c;
}

// camsim takes its pictures on its frame clock, one frame interval apart, and stamps each with the time it
// was taken; an encoder that fell more than a second behind that clock drops the pictures it missed, which
// its count never numbered. A longer step of its capture times is camsim's own lag, on a busy machine, not
// a picture the recorder lost: those Contiguous finds by the count.
constexpr uint64_t kCamsimBacklogUs = 1000000;

uint64_t CaptureStepUs(const std::optional<FrameStamp>& a, const std::optional<FrameStamp>& b) {
    return a && b && b->captureUs > a->captureUs ? b->captureUs - a->captureUs : 0;
}

// The time camsim skipped between the pictures, as its capture times tell.
uint64_t CamsimSkippedUs(const Stamps& stamps) {
    uint64_t skipped = 0;
    for (size_t i = 1; i < stamps.size(); ++i) {
        const uint64_t step = CaptureStepUs(stamps[i - 1], stamps[i]);
        if (step > kCamsimBacklogUs) skipped += step;
    }
    return skipped;
}

// The pictures were taken at the interval of `fps`, one after the other, save where camsim skipped.
::testing::AssertionResult AtOneRate(const Stamps& stamps, int fps) {
    const uint64_t interval = 1000000 / static_cast<uint64_t>(fps);
    for (size_t i = 1; i < stamps.size(); ++i) {
        const uint64_t step = CaptureStepUs(stamps[i - 1], stamps[i]);
        if (step != interval && step <= kCamsimBacklogUs)
            return ::testing::AssertionFailure() << "pictures " << i - 1 << " and " << i << " were taken "
                                                 << step << " us apart, not " << interval;
    }
    return ::testing::AssertionSuccess();
}

// A row spans its file's own frames from the second the file opened: the length of their stamps with the
// last frame's own time (at most a second more), in whole seconds, at least one; not up to whatever the
// (fake) clock says at the close. Where camsim skipped pictures, the recorder counts the time it took
// between them, which may be less than the stamps say.
void ExpectRowSpansItsFrames(const FileRow& row, const WalkedContainer& f) {
    const int64_t durationMs = static_cast<int64_t>(f.lastVideo - f.firstVideo);
    const int64_t skippedMs = static_cast<int64_t>(CamsimSkippedUs(f.stamps) / 1000);
    const int span = row.end - row.start;
    EXPECT_GE(span, std::max<int64_t>(1, (durationMs - skippedMs) / 1000)) << row.path;
    EXPECT_LE(span, std::max<int64_t>(1, (durationMs + 1000) / 1000)) << row.path;
}

}  // namespace

TEST_F(EngineSimTest, ConnectStreamReconnectAndDisconnect) {
    Start();
    const int key = MakeChannelKey(0, 1);
    Connect(0, 1);
    EXPECT_EQ(Ch(0, 1).state, kChannelConnected);
    EXPECT_EQ(device->Connections(0), 1);
    EXPECT_NE(Ch(0, 1).deviceText[0], '\0');  // read from the camera at connect
    EXPECT_EQ(manager->ConnectChannel(0, 1), 0);
    EXPECT_EQ(device->Connections(0), 1);

    // The camera drops the link: the library reconnects, the live view hears of both.
    notify.Take();
    ASSERT_TRUE(device->DropConnections(0));
    ASSERT_TRUE(WaitPosted({WM_DEVICE_EVENT, kEventConnectSuccess, key}));
    EXPECT_TRUE(WaitUntil([&] { return Ch(0, 1).state == kChannelConnected; }));
    for (const Post& p : notify.Take()) {
        EXPECT_EQ(p.message, WM_DEVICE_EVENT);
        EXPECT_TRUE(p.wparam == kEventConnectFailure || p.wparam == kEventLostConnect ||
                    p.wparam == kEventConnectSuccess)
            << p.wparam;
        EXPECT_EQ(p.lparam, key);
    }
    // Frames flow again: the queue, emptied now, fills once more.
    std::shared_ptr<CRecordWriter> w = manager->RecordWriter(key);
    w->SetAlarmArmed(!w->Armed());
    ASSERT_TRUE(WaitUntil([&] { return w->QueuedFrames() > 0; }, 20000));

    EXPECT_EQ(manager->DisconnectChannel(0, 1), 0);
    EXPECT_EQ(Ch(0, 1).mainConnection, 0);
    EXPECT_EQ(Ch(0, 1).state, kChannelIdle);
    EXPECT_EQ(manager->RecordWriter(key), nullptr);
    EXPECT_EQ(manager->DisconnectChannel(0, 1), -1);
    EXPECT_TRUE(WaitUntil([&] { return device->Connections(0) == 0; }));
}

// The channel is closed while the camera answers a login late (the main one, then the sub stream's in
// dual-stream mode): once the connect has given up the camera holds no connection from the client, and
// the next open holds just the two of one channel.
TEST_F(EngineSimTest, ACloseDuringALateLoginLeavesTheCameraNoConnection) {
    LateLoginNet net;
    StartEngine(&net);
    StartSim(1, 2, "secret");
    AddDevice(0, SimPort(0), 2);
    g_SystemSettings.SHOWMODE = 1;
    for (int nth : {1, 2}) {
        SCOPED_TRACE(nth == 1 ? "main login" : "sub-stream login");
        net.hold.Arm(nth);
        std::atomic<int> result{1};
        std::thread connecting([&] { result = manager->ConnectChannel(0, 1); });
        EXPECT_TRUE(net.hold.WaitHeld());
        EXPECT_TRUE(WaitUntil([&] { return device->Connections(0) == nth; }));
        manager->DisconnectChannel(0, 1);
        net.hold.Release();
        connecting.join();
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(WaitUntil([&] { return device->Connections(0) == 0; })) << device->Connections(0);

        net.hold.Arm(0);
        ASSERT_EQ(manager->ConnectChannel(0, 1), 0);
        EXPECT_EQ(device->Connections(0), 2);
        ASSERT_EQ(manager->DisconnectChannel(0, 1), 0);
        EXPECT_TRUE(WaitUntil([&] { return device->Connections(0) == 0; }));
    }
}

TEST_F(EngineSimTest, ManualRecordingIsReadBackAndListedWithItsDayTimesKindAndSize) {
    Start();
    Connect(0, 0);
    g_RecordDrive = kDriveD;
    g_CurrentTime.Set(LocalAt(2012, 3, 5, 14, 7, 9));
    notify.Take();
    ASSERT_EQ(manager->StartRecordNow(0, 0, kDriveD, SecondOfDay(g_CurrentTime.Get()), kRecordManual), 0);
    std::shared_ptr<CRecordWriter> w = manager->RecordWriter(MakeChannelKey(0, 0));
    ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }, 20000));
    ASSERT_TRUE(WaitPosted({WM_CHANNEL_STATE, 0, 0}));  // the file is open: the pane shows it
    Run(2500);
    notify.Take();
    g_CurrentTime.Set(LocalAt(2012, 3, 5, 14, 7, 12));
    ASSERT_EQ(manager->StopRecord(0, 0, 0), 0);
    EXPECT_TRUE(Posted({WM_CHANNEL_STATE, 0, 0}));
    EXPECT_FALSE(w->IsRecording());

    const std::string stored = "D:\\MediaRecord\\2012_03_05\\127.0.0.1-" + std::to_string(SimPort(0)) +
                               "-1\\RecordNt_12_03_05_14_07_09.264";
    const std::vector<FileRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, stored);
    EXPECT_EQ(rows[0].date, "2012_03_05");
    EXPECT_EQ(rows[0].start, 14 * 3600 + 7 * 60 + 9);
    EXPECT_EQ(rows[0].kind, kRecordManual);
    EXPECT_NEAR(std::stod(rows[0].size), SizeMb(Local(stored)), 1e-5);

    const ReadFile f = ReadContainer(Local(stored));
    ASSERT_TRUE(f.ok) << f.error;
    ExpectRowSpansItsFrames(rows[0], WalkContainer(Local(stored)));
    EXPECT_EQ(f.width, Ch(0, 0).mainStream.Get().width);
    EXPECT_EQ(f.height, Ch(0, 0).mainStream.Get().height);
    ASSERT_GT(f.frames.size(), 25u);
    EXPECT_TRUE(f.frames.front().video && f.frames.front().key == 1);
    EXPECT_GE(f.keyFrames, 1);
    EXPECT_GT(f.duration, 1000u);
    EXPECT_TRUE(std::any_of(f.frames.begin(), f.frames.end(), [](const ReadFrame& r) { return !r.video; }));
}

TEST_F(EngineSimTest, AviRecordingIsReadBackByTheServersReader) {
    Start();
    Connect(0, 0);
    g_SystemSettings.RECTYPE = kRecordFormatAvi;
    g_RecordDrive = kDriveD;
    ASSERT_EQ(manager->StartRecordNow(0, 0, kDriveD, SecondOfDay(EngineNow()), kRecordManual), 0);
    std::shared_ptr<CRecordWriter> w = manager->RecordWriter(MakeChannelKey(0, 0));
    ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }, 20000));
    Run(2500);
    ASSERT_EQ(manager->StopRecord(0, 0, 0), 0);

    const std::vector<FileRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path.substr(rows[0].path.size() - 4), ".avi");
    EXPECT_EQ(rows[0].path.substr(rows[0].path.rfind('\\') + 1, 8), "RecordNt");
    const std::string local = Local(rows[0].path);
    EXPECT_NEAR(std::stod(rows[0].size), SizeMb(local), 1e-5);

    AVI_READER* reader = nullptr;
    ASSERT_EQ(AviReader_Open(&reader, local.c_str()), 0u);
    AVI_INFO info{};
    ASSERT_EQ(AviReader_GetInfo(reader, &info), 0u);
    EXPECT_EQ(info.width, Ch(0, 0).mainStream.Get().width);
    EXPECT_EQ(info.height, Ch(0, 0).mainStream.Get().height);
    EXPECT_EQ(info.audioCodec, Ch(0, 0).mainStream.Get().audioCodec == 1 ? 1 : 0);
    EXPECT_TRUE(reader->indexValid);
    EXPECT_FALSE(reader->keyFrames.empty());
    int video = 0, audio = 0;
    Stamps stamps;
    AVI_FRAME frame{};
    while (AviReader_ReadFrame(reader, &frame) == 0) {
        if (frame.type == 1) {
            if (video++ == 0) {
                EXPECT_EQ(frame.keyFlag, 1);  // a file begins at a key frame
            }
            stamps.push_back(ReadFrameStamp(frame.data, static_cast<size_t>(frame.length)));
        } else if (frame.type == 2) {
            ++audio;
        }
    }
    EXPECT_GT(video, 25);
    EXPECT_GT(audio, 0);
    EXPECT_TRUE(Contiguous(stamps));
    AviReader_Close(reader);
}

TEST_F(EngineSimTest, PlanRecordingFollowsTheFakeClock) {
    Start();
    Connect(0, 0);
    g_RecordDrive = kDriveD;
    g_SystemSettings.PLANREC = 1;
    // Monday 5 March 2012: the plan records from 14:00 to 14:30.
    CHANNEL_INFO& ch = Ch(0, 0);
    for (auto& day : ch.plan.day) std::fill(std::begin(day), std::end(day) - 1, L'N');
    ch.plan.day[kMonday][28] = L'P';
    CFakeClock clock(LocalAt(2012, 3, 5, 13, 59, 58));
    manager->RecordSchedulerTick();
    EXPECT_EQ(ch.recordKind, 0);
    clock.SetNow(LocalAt(2012, 3, 5, 14, 0, 1));
    manager->RecordSchedulerTick();
    EXPECT_EQ(ch.recordKind, kRecordPlan);
    std::shared_ptr<CRecordWriter> w = manager->RecordWriter(MakeChannelKey(0, 0));
    ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }, 20000));
    Run(1500);
    clock.SetNow(LocalAt(2012, 3, 5, 14, 30, 0));
    manager->RecordSchedulerTick();
    EXPECT_EQ(ch.recordKind, 0);
    EXPECT_FALSE(w->IsFileOpen());

    const std::vector<FileRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, kRecordPlan);
    EXPECT_EQ(rows[0].date, "2012_03_05");
    EXPECT_EQ(rows[0].start, 14 * 3600 + 1);
    EXPECT_NE(rows[0].path.find("\\RecordPt_12_03_05_14_00_01.264"), std::string::npos);
    const ReadFile f = ReadContainer(Local(rows[0].path));
    ASSERT_TRUE(f.ok) << f.error;
    ExpectRowSpansItsFrames(rows[0], WalkContainer(Local(rows[0].path)));
    EXPECT_TRUE(f.frames.front().video && f.frames.front().key == 1);
}

// RECLEN splits the file at a key frame: the second file goes on from the first one's last frame.
TEST_F(EngineSimTest, ARecordLengthSplitJoinsTheFilesAtAKeyFrame) {
    Start();
    Connect(0, 0);
    g_RecordDrive = kDriveD;
    CHANNEL_INFO& ch = Ch(0, 0);
    ch.manualRecord = 1;
    CFakeClock clock(LocalAt(2012, 3, 5, 9, 0, 0));
    manager->RecordSchedulerTick();
    ASSERT_EQ(ch.recordKind, kRecordManual);
    std::shared_ptr<CRecordWriter> w = manager->RecordWriter(MakeChannelKey(0, 0));
    ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }, 20000));
    Run(1500);
    clock.Advance(g_SystemSettings.RECLEN * 60);
    manager->RecordSchedulerTick();
    // The second file exists once the first is closed and listed (polling the database instead would
    // hold read locks against the row being written).
    auto files = [&] {
        int n = 0;
        for (auto& e : fs::recursive_directory_iterator(folder + "/D/MediaRecord")) n += e.is_regular_file();
        return n;
    };
    ASSERT_TRUE(WaitUntil([&] { return files() == 2 && w->IsFileOpen(); }, 60000));
    Run(1500);
    ch.manualRecord = 0;
    clock.Advance(1);
    manager->RecordSchedulerTick();
    EXPECT_FALSE(w->IsFileOpen());

    const std::vector<FileRow> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].start, 9 * 3600);
    EXPECT_EQ(rows[1].start, 9 * 3600 + 300);
    const ReadFile a = ReadContainer(Local(rows[0].path));
    const ReadFile b = ReadContainer(Local(rows[1].path));
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_TRUE(b.ok) << b.error;
    ASSERT_FALSE(a.frames.empty());
    ASSERT_FALSE(b.frames.empty());
    EXPECT_TRUE(b.frames.front().video && b.frames.front().key == 1);
    // Nothing is lost at the join, by the camera's own count: the second file's first picture is the one
    // after the first file's last, taken one frame interval later unless camsim fell behind and skipped.
    const WalkedContainer first = WalkContainer(Local(rows[0].path)), second = WalkContainer(Local(rows[1].path));
    ASSERT_TRUE(first.ok && second.ok);
    ExpectRowSpansItsFrames(rows[1], second);
    EXPECT_TRUE(Contiguous(first.stamps));
    ASSERT_FALSE(first.stamps.empty());
    EXPECT_TRUE(Contiguous(second.stamps, first.stamps.back()));
    EXPECT_GT(second.firstVideo, first.lastVideo);
    Stamps joined = first.stamps;
    joined.insert(joined.end(), second.stamps.begin(), second.stamps.end());
    EXPECT_TRUE(AtOneRate(joined, 25));
}

TEST_F(EngineSimTest, ASimulatorAlarmStartsAnAlarmRecording) {
    Start();
    DEVICE_INFO& dev = g_DeviceTable[0];
    dev.SETALARM = 1;
    Ch(0, 0).ALARMMD = kAlarmRecord | kAlarmPopup;
    Connect(0, 0);
    g_RecordDrive = kDriveD;
    const int key = MakeChannelKey(0, 0);
    notify.Take();
    ASSERT_TRUE(device->RaiseAlarm(0, TM_ALARM_MOTION, 1, 1));
    ASSERT_TRUE(WaitPosted({WM_ALARM_POPUP, key, 0}));
    EXPECT_TRUE(Posted({WM_CHANNEL_STATE, 0, 0}));
    EXPECT_TRUE(Posted({WM_DEVICE_EVENT, kEventMotionStart, key}));
    EXPECT_EQ(Ch(0, 0).alarmMark, 1);

    manager->RecordSchedulerTick();
    EXPECT_EQ(Ch(0, 0).recordKind, kRecordAlarm);
    std::shared_ptr<CRecordWriter> w = manager->RecordWriter(key);
    ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }, 20000));
    ASSERT_EQ(manager->StopRecord(0, 0, 0), 0);
    const std::vector<FileRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, kRecordAlarm);
    EXPECT_EQ(rows[0].path.substr(rows[0].path.rfind('\\') + 1, 8), "RecordAt");
    // The alarm recording is logged with the motion event, its source and the file.
    CDbConnection db;
    ASSERT_EQ(db.Open(MakeConnectionString(folder + "/data.mdb")), 1);
    CDbRecordset rs(&db);
    ASSERT_EQ(rs.Open("select SOURCE, ABOUT from LOGS where TYPE = 3 and EVENT = 1"), 1);
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetText("SOURCE"), "127.0.0.1:" + std::to_string(SimPort(0)) + "-C1");
    EXPECT_EQ(rs.GetText("ABOUT"), rows[0].path);
}

TEST_F(EngineSimTest, TalkAudioReachesTheCamera) {
    Start();
    Connect(0, 0);
    CountingPane pane;
    ASSERT_EQ(manager->OpenSlot(0, static_cast<IQvFrameSink*>(&pane)), 0);
    ASSERT_EQ(manager->PlaySlot(0, MakeChannelKey(0, 0)), 0);
    ASSERT_EQ(manager->ToggleTalk(0), -2);
    EXPECT_EQ(manager->GetTalkKey(), MakeChannelKey(0, 0));
    EXPECT_TRUE(WaitUntil([&] { return device->Captured(0).talkFrames > 10; }, 20000));
    const CaptureSnapshot c = device->Captured(0);
    EXPECT_TRUE(c.talkOpen);
    EXPECT_EQ(c.talkMode, Ch(0, 0).mainStream.Get().audioCodec == 1 ? 4 : 1);
    EXPECT_FALSE(c.talkPcm.empty());
    ASSERT_EQ(manager->ToggleTalk(0), -2);
    EXPECT_EQ(manager->GetTalkKey(), -1);
    EXPECT_TRUE(mic.stopped);
    EXPECT_TRUE(WaitUntil([&] { return !device->Captured(0).talkOpen; }));
    manager->CloseSlot(0);
}

TEST_F(EngineSimTest, SnapshotsAreWrittenAsBmpAndJpeg) {
    Start();
    Connect(0, 0);
    CountingPane pane;
    ASSERT_EQ(manager->OpenSlot(0, static_cast<IQvFrameSink*>(&pane)), 0);
    ASSERT_EQ(manager->PlaySlot(0, MakeChannelKey(0, 0)), 0);
    ASSERT_TRUE(WaitUntil([&] { return pane.pictures > 0; }, 20000));
    CopyWide(g_SystemSettings.PHOTOPATH, L"D:\\Pictures");
    g_CurrentTime.Set(LocalAt(2012, 3, 5, 14, 7, 9));
    const std::string snapFolder =
        folder + "/D/Pictures/Snap/12_03_05/127.0.0.1-" + std::to_string(SimPort(0)) + "-C1/";
    struct Case {
        int type;
        const char* file;
        std::vector<uint8_t> magic;
    };
    const Case cases[] = {{1, "SnapAt_12_03_05_14_07_09_00.bmp", {'B', 'M'}},
                          {0, "SnapAt_12_03_05_14_07_09_01.jpg", {0xFF, 0xD8, 0xFF}}};
    for (const Case& c : cases) {
        g_SystemSettings.PHOTOTYPE = c.type;
        ASSERT_EQ(manager->TakeSnapshot(0), 0) << c.file;
        FILE* f = std::fopen((snapFolder + c.file).c_str(), "rb");
        ASSERT_NE(f, nullptr) << c.file;
        std::vector<uint8_t> head(c.magic.size());
        EXPECT_EQ(std::fread(head.data(), 1, head.size(), f), head.size());
        std::fclose(f);
        EXPECT_EQ(head, c.magic) << c.file;
    }
    EXPECT_EQ(std::wstring(g_SystemSettings.PHOTOPATH), L"D:\\Pictures\\");
    manager->CloseSlot(0);
}

TEST_F(EngineSimTest, PtzCodesAndSerialDataReachTheCamera) {
    Start();
    Connect(0, 0);
    EXPECT_EQ(manager->SendPtzCommand(0, 0, 0x3004, 3), 0);   // right
    EXPECT_EQ(manager->SendPtzCommand(0, 0, 0x3016, 7), 0);   // set preset 7
    EXPECT_EQ(manager->SendPtzCommand(0, 0, 0x3021, 0), 0);   // light on
    EXPECT_EQ(manager->SendPtzCommand(0, 0, 0x3051, 6), 0);   // default speed
    EXPECT_EQ(manager->SendPtzCommand(0, 0, 0x3012, 1), -1);  // between the ranges: never sent
    EXPECT_EQ(manager->SendPtzCommand(0, 1, 0x3004, 1), -1);  // channel not connected
    const PtzSnapshot s = device->Ptz(0);
    EXPECT_EQ(s.position.pan, 3);
    EXPECT_EQ(s.presets.count(7), 1u);
    EXPECT_TRUE(s.light);
    EXPECT_EQ(s.defaultSpeed, 6);
    EXPECT_EQ(s.commands, 4);
    const uint8_t pelco[] = {0xFF, 0x01, 0x00, 0x08, 0x00, 0x20, 0x29};
    EXPECT_EQ(manager->SendTransparentData(0, 0, pelco, sizeof pelco), 0);
    EXPECT_EQ(device->Captured(0).serial, std::vector<uint8_t>(pelco, pelco + sizeof pelco));
}

// A full drive gives up its oldest day, folder and database rows, and keeps every later day.
TEST_F(EngineSimTest, AFullDiskRecyclesTheOldestDayInFoldersAndDatabase) {
    StartEngine();
    CFakeClock clock(LocalAt(2024, 3, 7, 10, 0, 0));
    for (int& flag : g_SystemSettings.DISK) flag = 0;
    g_SystemSettings.DISK[kDriveD] = 1;
    g_SystemSettings.COVER = 1;
    const char* days[] = {"2024_03_05", "2024_03_06"};
    for (const char* day : days) {
        const std::string stored = std::string("D:\\MediaRecord\\") + day + "\\cam-80-1\\RecordNt_x.264";
        fs::create_directories(Local(stored.substr(0, stored.rfind('\\'))));
        std::fclose(std::fopen(Local(stored).c_str(), "w"));
        FILE_RECORD_INFO info;
        AnsiToWide(stored.c_str(), info.path, kPathChars);
        info.kind = kRecordManual;
        info.start = 100;
        info.end = 200;
        info.size = 1;
        ASSERT_EQ(manager->AddFileInfo(&info), 0);
    }
    const std::string media = folder + "/D/MediaRecord/";
    manager->SetFreeSpaceQuery([&](char, uint64_t* b) {
        *b = (fs::exists(media + days[0]) ? 0ull : 50ull) << 30;
        return true;
    });
    manager->DiskCheck();
    EXPECT_EQ(g_RecordDrive, kDriveD);
    EXPECT_FALSE(fs::exists(media + days[0]));
    EXPECT_TRUE(fs::exists(media + days[1] + "/cam-80-1/RecordNt_x.264"));
    const std::vector<FileRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].date, days[1]);
}

// Sixteen channels streaming and recording when the engine goes: every file is closed, complete and
// listed, every connection ends, and nothing is left running (the sanitizers watch the rest).
TEST_F(EngineSimTest, ShutdownWithSixteenChannelsStreamingAndRecording) {
    Start(8, 2);
    g_RecordDrive = kDriveD;
    for (int d = 0; d < 8; ++d)
        for (int c = 0; c < 2; ++c) {
            Connect(d, c);
            ASSERT_EQ(manager->StartRecordNow(d, c, kDriveD, SecondOfDay(EngineNow()), kRecordManual), 0);
        }
    for (int d = 0; d < 8; ++d)
        for (int c = 0; c < 2; ++c) {
            std::shared_ptr<CRecordWriter> w = manager->RecordWriter(MakeChannelKey(d, c));
            ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }, 30000)) << d << "/" << c;
        }
    manager.reset();
    for (int d = 0; d < 8; ++d) {
        EXPECT_EQ(g_DeviceTable[d].channels[0].mainConnection, 0);
        EXPECT_TRUE(WaitUntil([&] { return device->Connections(d) == 0; }));
    }
    const std::vector<FileRow> rows = Rows();
    ASSERT_EQ(rows.size(), 16u);
    for (const FileRow& row : rows) {
        const ReadFile f = ReadContainer(Local(row.path));
        EXPECT_TRUE(f.ok) << row.path << ": " << f.error;
    }
}

// The camera's sound (G.711 to G.726, the audio page's write), then its picture size (720P to D1, the
// video page's), then its frame rate (25 to 10 fps) are changed while a manual recording runs: camsim
// announces each new stream and goes on from a key frame of it, and each change ends the file being
// written, closed whole and listed, and the recording goes on, still manual, in a new file. Every file's
// header says what its frames are: the size its key frames decode to, the codec its 20 ms audio frames
// are of (164 bytes for G.711, 44 for G.726), its pictures all come at one rate, and the files join
// without a picture lost, by camsim's count (camsim, busy, may take long to start the new stream or skip
// pictures; that is no loss of the recorder's). Before, the one file held G.726 sound and D1 pictures
// under a header of G.711 and 1280x720, and a new frame rate went on in the same file.
TEST_F(EngineSimTest, AStreamChangedOnTheCameraEndsTheFileAndTheRecordingGoesOnInANewOne) {
    Start();
    Ch(0, 0).STREAM = 1;  // the main stream is shown and recorded
    Connect(0, 0);
    g_RecordDrive = kDriveD;
    ASSERT_EQ(manager->StartRecordNow(0, 0, kDriveD, SecondOfDay(EngineNow()), kRecordManual), 0);
    std::shared_ptr<CRecordWriter> w = manager->RecordWriter(MakeChannelKey(0, 0));
    ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }, 20000));
    Run(1500);
    const QV_AUDIO_ENCODE_CFG g726{1, 1, 1, 1};
    const QV_RESOLUTION_CFG d1{1, 1, QV_RESOLUTION_D1};
    const QV_VIDEO_ENCODE_CFG tenFps{1, 1, 1024, 10, 10, 0, 3};
    const std::pair<int, const void*> changes[] = {
        {QV_CFG_AUDIO_ENCODE, &g726}, {QV_CFG_RESOLUTION, &d1}, {QV_CFG_VIDEO_ENCODE, &tenFps}};
    const int sizes[] = {sizeof g726, sizeof d1, sizeof tenFps};
    for (int i = 0; i < 3; ++i) {
        const std::string before = w->OpenFilePath();
        ASSERT_EQ(manager->SetDeviceConfig(0, 0, changes[i].first, changes[i].second, sizes[i]), 0);
        auto newFile = [&] {
            const std::string now = w->OpenFilePath();
            return !now.empty() && now != before;
        };
        ASSERT_TRUE(WaitUntil(newFile, 20000)) << "change " << i;
        Run(1500);
    }
    EXPECT_EQ(Ch(0, 0).recordKind, kRecordManual);
    ASSERT_EQ(manager->StopRecord(0, 0, 0), 0);

    const std::vector<FileRow> rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    const struct {
        int width, height, codec, fps;
    } expected[] = {{1280, 720, kAudioG711, 25}, {1280, 720, kAudioG726, 25}, {704, 576, kAudioG726, 25},
                    {704, 576, kAudioG726, 10}};
    uint32_t previousLast = 0;
    std::optional<FrameStamp> previousStamp;
    uint64_t previousSkippedUs = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].path);
        EXPECT_EQ(rows[i].kind, kRecordManual);
        EXPECT_EQ(rows[i].path.substr(rows[i].path.rfind('\\') + 1, 8), "RecordNt");
        const std::string local = Local(rows[i].path);
        EXPECT_NEAR(std::stod(rows[i].size), SizeMb(local), 1e-5);
        const ReadFile read = ReadContainer(local);
        EXPECT_TRUE(read.ok) << read.error;
        const WalkedContainer f = WalkContainer(local);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(static_cast<int>(f.header.width), expected[i].width);
        EXPECT_EQ(static_cast<int>(f.header.height), expected[i].height);
        EXPECT_EQ(static_cast<int>(f.header.audioCodec), expected[i].codec);
        EXPECT_TRUE(f.startsAtKeyFrame);
        ASSERT_FALSE(f.keyFrameSizes.empty());
        for (const auto& size : f.keyFrameSizes)
            EXPECT_EQ(size, std::make_pair(expected[i].width, expected[i].height));
        EXPECT_EQ(f.audioSizes, std::set<uint32_t>{expected[i].codec == kAudioG726 ? 44u : 164u});
        // The next file opens at the new stream's first key frame. The rows, each spanning its own frames
        // in whole seconds, never overlap, and leave between them no more than the seconds cut off both
        // ends, the time camsim took to start the new stream and skipped in the file before (which the
        // row of that file may not count), and a second for the new stream's first picture to come later.
        if (i > 0) {
            EXPECT_GT(f.firstVideo, previousLast);
            EXPECT_GE(rows[i].start, rows[i - 1].end);
            const std::optional<FrameStamp> first = f.stamps.empty() ? std::nullopt : f.stamps[0];
            const uint64_t camsimUs = CaptureStepUs(previousStamp, first) + previousSkippedUs;
            EXPECT_LE(rows[i].start, rows[i - 1].end + 3 + static_cast<int>((camsimUs + 999999) / 1000000))
                << camsimUs << " us camsim's";
        }
        previousLast = f.lastVideo;
        previousSkippedUs = CamsimSkippedUs(f.stamps);
        // Each file holds one frame rate: its pictures come at the camera's interval for it.
        ASSERT_GE(f.stamps.size(), 5u);
        EXPECT_TRUE(AtOneRate(f.stamps, expected[i].fps));
        // The camera's stream goes on through its new settings: no picture lost at any change.
        EXPECT_TRUE(Contiguous(f.stamps, previousStamp));
        if (!f.stamps.empty()) previousStamp = f.stamps.back();
    }
}
