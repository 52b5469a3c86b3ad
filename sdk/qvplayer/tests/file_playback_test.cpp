#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "fake_pane.h"
#include "h264_fixture.h"
#include "media/media_format.h"
#include "platform/tests/disk_freeze.h"
#include "sdk/qvplayer/qvplayer.h"

namespace {

struct EndOfFile {
    std::mutex lock;
    std::condition_variable cv;
    int count = 0;
    int lastFlag = -1, lastType = -1;
    bool Wait(int n) {
        std::unique_lock<std::mutex> l(lock);
        return cv.wait_for(l, std::chrono::seconds(30), [&] { return count >= n; });
    }
};

int OnMessage(QVP_HANDLE, int flag, int type, intptr_t user) {
    auto* e = reinterpret_cast<EndOfFile*>(user);
    std::lock_guard<std::mutex> l(e->lock);
    e->lastFlag = flag;
    e->lastType = type;
    ++e->count;
    e->cv.notify_all();
    return 0;
}

class FilePlaybackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("qvp_file_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        m_frames = EncodeTestStream(320, 240, 50, 25);  // 2 s at 25 fps, key frames at 0 and 1 s
        ASSERT_EQ(m_frames.size(), 50u);
        ASSERT_EQ(QVP_Create(&m_player), 0);
        QVP_SetWindow(m_player, &m_pane);
        QVP_SetMessageCallback(m_player, &OnMessage, reinterpret_cast<intptr_t>(&m_eof));
    }
    void TearDown() override {
        EXPECT_EQ(QVP_Destroy(m_player), 0);
        std::filesystem::remove_all(m_dir);
    }
    std::string Path(const char* name) { return (m_dir / name).string(); }
    int State() {
        int s = -1;
        QVP_GetState(m_player, 0, &s);
        return s;
    }

    std::filesystem::path m_dir;
    std::vector<EncodedFrame> m_frames;
    QVP_HANDLE m_player = 0;
    CFakePane m_pane;
    EndOfFile m_eof;
};

TEST_F(FilePlaybackTest, ContainerAndAviPlayToTheirEnd) {
    WriteStreamContainer(Path("closed.264"), 320, 240, m_frames, true);
    WriteStreamContainer(Path("open.264"), 320, 240, m_frames, false);  // a recording never closed
    WriteAviFile(Path("rec.avi"), 320, 240, m_frames);
    int round = 0;
    for (const char* name : {"closed.264", "open.264", "rec.avi"}) {
        SCOPED_TRACE(name);
        const int before = m_pane.Shown();
        ASSERT_EQ(QVP_OpenFile(m_player, Path(name).c_str(), 0), 0);
        int played = -1;
        EXPECT_EQ(QVP_GetTimes(m_player, &played), 2);  // 1960 ms
        EXPECT_EQ(played, 0);
        ASSERT_EQ(QVP_SetRate(m_player, 7), 0);
        ASSERT_EQ(QVP_Play(m_player), 0);
        ASSERT_TRUE(m_eof.Wait(++round));
        EXPECT_EQ(m_eof.lastFlag, 0);
        EXPECT_EQ(m_eof.lastType, QVP_MSG_END_OF_FILE);
        EXPECT_EQ(m_pane.Shown() - before, 50);
        EXPECT_EQ(State(), QVP_STATE_STOPPED);
        QVP_GetTimes(m_player, &played);
        EXPECT_EQ(played, 1);
        ASSERT_EQ(QVP_CloseFile(m_player), 0);
    }
}

TEST_F(FilePlaybackTest, PauseStepSeekAndRate) {
    WriteStreamContainer(Path("a.264"), 320, 240, m_frames, true);
    ASSERT_EQ(QVP_OpenFile(m_player, Path("a.264").c_str(), 0), 0);
    EXPECT_EQ(QVP_StepFrame(m_player), QVP_ERR_STATE);  // only while paused
    ASSERT_EQ(QVP_Pause(m_player), 0);
    EXPECT_EQ(State(), QVP_STATE_PAUSED);
    ASSERT_EQ(QVP_StepFrame(m_player), 0);
    ASSERT_TRUE(m_pane.WaitShown(1));
    // Steps asked for in a row, also while one is being shown, each show one picture.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(QVP_StepFrame(m_player), 0);
    ASSERT_TRUE(m_pane.WaitShown(4));
    EXPECT_EQ(State(), QVP_STATE_PAUSED);
    int played = -1;
    QVP_GetTimes(m_player, &played);
    EXPECT_EQ(played, 0);  // picture 3 is at 120 ms

    int rate = 99;
    ASSERT_EQ(QVP_SetRate(m_player, -3), 0);
    QVP_GetRate(m_player, &rate);
    EXPECT_EQ(rate, -3);
    EXPECT_EQ(QVP_SetRate(m_player, 16), QVP_ERR_PARAM);
    ASSERT_EQ(QVP_SetRate(m_player, 7), 0);

    // Seek to 60 %: play resumes at the key frame at 1 s before it, so 25 pictures remain.
    ASSERT_EQ(QVP_Seek(m_player, 60), 0);
    EXPECT_EQ(QVP_Seek(m_player, 101), QVP_ERR_PARAM);
    const int before = m_pane.Shown();
    ASSERT_EQ(QVP_Play(m_player), 0);
    ASSERT_TRUE(m_eof.Wait(1));
    EXPECT_EQ(m_pane.Shown() - before, 25);
    // Play after the end starts again from the beginning.
    ASSERT_EQ(QVP_Play(m_player), 0);
    ASSERT_TRUE(m_eof.Wait(2));
}

TEST_F(FilePlaybackTest, CloseOrReopenWhilePacingAFile) {
    WriteStreamContainer(Path("a.264"), 320, 240, m_frames, true);
    for (bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "reopen" : "close");
        // At 1/8 speed the player spends nearly all its time waiting for the next picture's moment;
        // setting the window again returns once the worker is back in that wait.
        ASSERT_EQ(QVP_OpenFile(m_player, Path("a.264").c_str(), 0), 0);
        ASSERT_EQ(QVP_SetRate(m_player, -7), 0);
        const int before = m_pane.Shown();
        ASSERT_EQ(QVP_Play(m_player), 0);
        ASSERT_TRUE(m_pane.WaitShown(before + 1));
        ASSERT_EQ(QVP_SetWindow(m_player, &m_pane), 0);
        if (reopen) {
            ASSERT_EQ(QVP_OpenFile(m_player, Path("a.264").c_str(), 0), 0);
            EXPECT_EQ(State(), QVP_STATE_STOPPED);
        } else {
            ASSERT_EQ(QVP_CloseFile(m_player), 0);
            EXPECT_EQ(QVP_GetTimes(m_player, nullptr), QVP_ERR_STATE);
            // Destroying wakes the worker out of its wait at once, with no file left.
            ASSERT_EQ(QVP_Destroy(m_player), 0);
            ASSERT_EQ(QVP_Create(&m_player), 0);
            QVP_SetWindow(m_player, &m_pane);
            QVP_SetMessageCallback(m_player, &OnMessage, reinterpret_cast<intptr_t>(&m_eof));
        }
        // The player still works: the file plays from its start to its end.
        ASSERT_EQ(QVP_OpenFile(m_player, Path("a.264").c_str(), 0), 0);
        ASSERT_EQ(QVP_SetRate(m_player, 7), 0);
        const int start = m_pane.Shown();
        ASSERT_EQ(QVP_Play(m_player), 0);
        ASSERT_TRUE(m_eof.Wait(reopen ? 2 : 1));
        EXPECT_EQ(m_pane.Shown() - start, 50);
    }
}

TEST_F(FilePlaybackTest, DeviceClockSteppingBackKeepsTheRecordingPlayable) {
    // A camera that restarted mid-recording: the second half's times lie before the first half's.
    WriteStreamContainer(Path("a.264"), 320, 240, m_frames, false, 100000);
    WriteStreamContainer(Path("b.264"), 320, 240, m_frames, false, 1000);
    {
        std::ifstream second(Path("b.264"), std::ios::binary);
        second.seekg(sizeof(STREAM_FILE_HEADER));
        std::ofstream(Path("a.264"), std::ios::binary | std::ios::app) << second.rdbuf();
    }
    ASSERT_EQ(QVP_OpenFile(m_player, Path("a.264").c_str(), 0), 0);
    int played;
    EXPECT_EQ(QVP_GetTimes(m_player, &played), 4);  // 1960 ms, one step of 0, 1960 ms
    ASSERT_EQ(QVP_SetRate(m_player, 7), 0);
    ASSERT_EQ(QVP_Play(m_player), 0);
    ASSERT_TRUE(m_eof.Wait(1));
    EXPECT_EQ(m_pane.Shown(), 100);
}

TEST_F(FilePlaybackTest, StartPercentAndRefusedFiles) {
    WriteStreamContainer(Path("a.264"), 320, 240, m_frames, true);
    ASSERT_EQ(QVP_OpenFile(m_player, Path("a.264").c_str(), 60), 0);
    QVP_SetRate(m_player, 7);
    QVP_Play(m_player);
    ASSERT_TRUE(m_eof.Wait(1));
    EXPECT_EQ(m_pane.Shown(), 25);

    EXPECT_EQ(QVP_OpenFile(m_player, Path("missing.264").c_str(), 0), QVP_ERR_FILE);
    std::ofstream(Path("text.264")) << "not a recording at all";
    EXPECT_EQ(QVP_OpenFile(m_player, Path("text.264").c_str(), 0), QVP_ERR_FORMAT);
    // Empty, or no whole frame: damaged or empty, not missing.
    std::ofstream(Path("empty.264")).flush();
    EXPECT_EQ(QVP_OpenFile(m_player, Path("empty.264").c_str(), 0), QVP_ERR_FORMAT);
    WriteStreamContainer(Path("torn.264"), 320, 240, m_frames, false);
    std::filesystem::resize_file(Path("torn.264"), 100);
    EXPECT_EQ(QVP_OpenFile(m_player, Path("torn.264").c_str(), 0), QVP_ERR_FORMAT);
    EXPECT_EQ(QVP_OpenFile(m_player, Path("a.264").c_str(), 101), QVP_ERR_PARAM);
    // A start before the file (a time in the gap ahead of it) plays it from its start.
    ASSERT_EQ(QVP_OpenFile(m_player, Path("a.264").c_str(), -20), 0);
    QVP_Play(m_player);
    ASSERT_TRUE(m_eof.Wait(2));
    EXPECT_EQ(m_pane.Shown(), 25 + 50);

    // A frame whose length runs past the end of the file ends the recording there.
    WriteStreamContainer(Path("cut.264"), 320, 240, m_frames, false);
    const auto size = std::filesystem::file_size(Path("cut.264"));
    std::filesystem::resize_file(Path("cut.264"), size - 100);
    ASSERT_EQ(QVP_OpenFile(m_player, Path("cut.264").c_str(), 0), 0);
    int played;
    EXPECT_EQ(QVP_GetTimes(m_player, &played), 2);  // 1920 ms: the last picture is gone
    // An AVI whose audio handler is unknown is refused.
    WriteAviFile(Path("bad.avi"), 320, 240, m_frames);
    {
        std::fstream f(Path("bad.avi"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(236);
        f.write("mp3 ", 4);
    }
    EXPECT_EQ(QVP_OpenFile(m_player, Path("bad.avi").c_str(), 0), QVP_ERR_FORMAT);
}

TEST_F(FilePlaybackTest, ADiskThatStopsAnsweringHoldsNoCallOfThePlayer) {
    WriteStreamContainer(Path("a.264"), 320, 240, m_frames, true);
    CDiskFreeze freeze;
    QVP_SetReadBound(300);
    ASSERT_EQ(QVP_OpenFile(m_player, Path("a.264").c_str(), 0), 0);
    ASSERT_EQ(QVP_Play(m_player), 0);
    ASSERT_TRUE(m_pane.WaitShown(1));
    freeze.Freeze(m_dir.string());
    ASSERT_TRUE(freeze.WaitHeld());
    // A read is held on the disk: the file stops, its owner is told, and every call returns meanwhile.
    ASSERT_TRUE(m_eof.Wait(1));
    EXPECT_EQ(m_eof.lastType, QVP_MSG_DISK_NOT_ANSWERING);
    EXPECT_EQ(State(), QVP_STATE_STOPPED);
    EXPECT_EQ(QVP_Seek(m_player, 50), 0);
    EXPECT_EQ(QVP_Play(m_player), 0);
    EXPECT_EQ(QVP_Stop(m_player), 0);
    EXPECT_EQ(QVP_CloseFile(m_player), 0);
    // Told once per file, however often it is played again.
    EXPECT_EQ(m_eof.count, 1);
    EXPECT_EQ(QVP_Destroy(m_player), 0);
    ASSERT_EQ(QVP_Create(&m_player), 0);
    freeze.Thaw();
    QVP_SetReadBound(0);
    // The disk answers again: the file plays to its end.
    QVP_SetMessageCallback(m_player, &OnMessage, reinterpret_cast<intptr_t>(&m_eof));
    ASSERT_EQ(QVP_OpenFile(m_player, Path("a.264").c_str(), 0), 0);
    QVP_SetRate(m_player, 7);
    ASSERT_EQ(QVP_Play(m_player), 0);
    ASSERT_TRUE(m_eof.Wait(2));
    EXPECT_EQ(m_eof.lastType, QVP_MSG_END_OF_FILE);
}

}  // namespace
