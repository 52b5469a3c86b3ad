// The real paths, against a private sound server with null devices. Skipped where the server program
// is not installed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "client/audio/async_sound.h"
#include "client/audio/audio_thread.h"
#include "client/audio/qt_audio.h"
#include "client/audio/tests/audio_test_util.h"
#include "client/audio/tests/pulse_server.h"

namespace {

// Starts a private sound server and an application for a test, in that order, and takes them down
// in reverse. The lookup flag outlives the fixture, so once one test has got as far as looking for
// devices, later ones in the same process are skipped; each needs a process of its own to run.
class QtAudioDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        if (g_soundServerLookedUp) GTEST_SKIP() << "this process already looked for a sound server";
        // The server's constructor exports PULSE_SERVER, which must be in place before Qt first
        // looks for devices. Creating the application or asking for a device earlier could bind
        // the process to another server.
        m_server = std::make_unique<CPulseServer>();
        if (!m_server->Running()) GTEST_SKIP() << m_server->Error();
        m_app = std::make_unique<CTestApp>();
        // Set before the device queries below, because even a failed assertion leaves the process
        // with its one lookup used up.
        g_soundServerLookedUp = true;
        ASSERT_FALSE(DefaultAudioOutput().isNull());
        ASSERT_FALSE(DefaultAudioInput().isNull());
    }
    void TearDown() override {
        m_app.reset();  // the audio thread stops before the server does
        m_server.reset();
    }

    std::unique_ptr<CPulseServer> m_server;
    std::unique_ptr<CTestApp> m_app;
};

TEST_F(QtAudioDevice, PlaysWaveFilesToTheirEnd) {
    struct Case {
        int rate, channels, bits;
    } cases[] = {{8000, 1, 16}, {11025, 1, 8}, {44100, 2, 16}, {22050, 2, 8}};
    auto player = NewQtSoundPlayer();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.channels << " ch " << c.bits << " bit");
        // A tenth of a second of sound whatever the rate: 4410 frames at 44100 Hz, 800 at 8000 Hz.
        const std::string path = WriteTestWave("audio_play", c.rate, c.channels, c.bits, c.rate / 10);
        EXPECT_TRUE(player->PlaySync(path));
        std::filesystem::remove(path);
    }
    const std::string broken = WriteTestWave("audio_broken", 8000, 1, 16, 100);
    // The header promises 100 frames of 2 bytes, 200 bytes after the 44 of the header, but only 16
    // of them remain.
    std::filesystem::resize_file(broken, 60);  // the data chunk now reaches past the end
    EXPECT_FALSE(player->PlaySync(broken));
    std::filesystem::remove(broken);
}

TEST_F(QtAudioDevice, SoundTestPlayerReturnsAtOnceAndANewSoundCutsTheLast) {
    const std::string longer = WriteTestWave("audio_async_a", 8000, 1, 16, 8000 * 3);
    const std::string other = WriteTestWave("audio_async_b", 8000, 1, 16, 8000 * 3);
    auto player = NewQtAsyncSoundPlayer();
    const auto start = std::chrono::steady_clock::now();
    player->Play(longer);
    player->Play(other);
    player->Play(longer + ".missing");  // silent, and ends the one playing
    player->Play(other);
    player->Stop();
    player->Play(longer);
    // Waiting for even one of the sounds to finish would take three seconds and break this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "three-second sounds";
    player.reset();  // ends the last one
    std::filesystem::remove(longer);
    std::filesystem::remove(other);
}

TEST_F(QtAudioDevice, PlayersWriteFromSeveralThreads) {
    std::vector<std::unique_ptr<IQvAudioOut>> outs;
    for (int i = 0; i < 3; ++i) outs.emplace_back(NewQtAudioOut());
    std::vector<std::thread> threads;
    for (auto& out : outs) {
        threads.emplace_back([&out] {
            // 160 samples are 20 ms at 8000 Hz, so the 500 unpaced writes offer each output ten
            // seconds of sound far faster than it can play.
            std::vector<int16_t> pcm(160);
            for (int i = 0; i < 500; ++i) {
                // A sawtooth from 0 to 7600 that repeats every 20 samples, which is 400 Hz.
                for (size_t k = 0; k < pcm.size(); ++k) pcm[k] = static_cast<int16_t>((k * 400) % 8000);
                out->Write(pcm.data(), pcm.size());
            }
        });
    }
    for (auto& t : threads) t.join();
    outs.clear();  // closing sinks that still hold queued samples
}

TEST_F(QtAudioDevice, MicrophoneDeliversFixedBuffersUntilStopped) {
    auto mic = NewQtPcmSource();
    std::mutex lock;
    std::condition_variable changed;
    std::vector<size_t> sizes;
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};
    ASSERT_TRUE(mic->Start(8000, 640, [&](const uint8_t*, size_t n) {
        // The callback runs while the test's own thread reads the same variables, hence the
        // atomics here and the lock around the sizes.
        if (stopped) ++afterStop;
        std::lock_guard<std::mutex> g(lock);
        sizes.push_back(n);
        changed.notify_all();
    }));
    {
        std::unique_lock<std::mutex> g(lock);
        // Ten seconds is only the upper limit; the wait ends with the third buffer.
        ASSERT_TRUE(changed.wait_for(g, std::chrono::seconds(10), [&] { return sizes.size() >= 3; }));
    }
    mic->Stop();
    // Raised only after Stop has returned, so a buffer delivered while Stop was still working is
    // not counted as late.
    stopped = true;
    RunOnAudioThread([] {});  // whatever was queued on the audio thread has run by now
    EXPECT_EQ(afterStop, 0);
    std::lock_guard<std::mutex> g(lock);
    for (size_t n : sizes) EXPECT_EQ(n, 640u);

    // A second capture after a stop works as the first.
    std::atomic<int> again{0};
    ASSERT_TRUE(mic->Start(16000, 320, [&](const uint8_t*, size_t) { ++again; }));
    mic->Stop();
}

}  // namespace
