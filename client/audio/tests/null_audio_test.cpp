// With no sound device (as on a build machine) every path falls back to silence without blocking.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "client/audio/async_sound.h"
#include "client/audio/audio_thread.h"
#include "client/audio/qt_audio.h"
#include "client/audio/tests/audio_test_util.h"

namespace {

// Writes from several threads at once, as players do.
void HammerWrites(IQvAudioOut* out) {
    // Each thread writes 2000 blocks of 160 samples, 40 seconds of sound at 8000 Hz. A fallback
    // that waited for playing time would hold the test up noticeably.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([out] {
            std::vector<int16_t> pcm(160, 1000);
            for (int i = 0; i < 2000; ++i) out->Write(pcm.data(), pcm.size());
        });
    }
    for (auto& t : threads) t.join();
}

// The checks shared by the two silent situations: an application without a device, and no
// application at all. Failed assertions in here end this function only, not the calling test.
void ExpectNoSound() {
    auto out = std::unique_ptr<IQvAudioOut>(NewQtAudioOut());
    ASSERT_NE(out, nullptr);
    HammerWrites(out.get());
    out.reset();

    const std::string tone = WriteTestWave("audio_null_tone", 8000, 1, 16, 800);
    auto player = NewQtSoundPlayer();
    EXPECT_FALSE(player->PlaySync(tone));
    EXPECT_FALSE(player->PlaySync(tone + ".missing"));
    // Sound Test's player neither blocks nor fails loudly.
    auto async = NewQtAsyncSoundPlayer();
    async->Play(tone);
    async->Play(tone + ".missing");
    async->Stop();
    std::filesystem::remove(tone);

    auto mic = NewQtPcmSource();
    std::atomic<int> buffers{0};
    EXPECT_FALSE(mic->Start(8000, 640, [&](const uint8_t*, size_t) { ++buffers; }));
    // Stopping after a failed start, and stopping twice, must both do nothing.
    mic->Stop();
    mic->Stop();
    EXPECT_EQ(buffers, 0);
}

class QtAudio : public ::testing::Test {
  protected:
    // The tests below ask Qt for devices, so a device test that follows in this process has to
    // skip itself.
    void SetUp() override { g_soundServerLookedUp = true; }
    // One device of either kind is enough to rule the silent test out, since it checks playing as
    // well as recording.
    static bool HasDevice() { return !DefaultAudioOutput().isNull() || !DefaultAudioInput().isNull(); }
    CTestApp m_app;
};

TEST_F(QtAudio, NoDeviceFallsBackToSilence) {
    if (HasDevice()) GTEST_SKIP() << "a sound device is present";
    ExpectNoSound();
}

TEST_F(QtAudio, PlayersCreatedAfterInstallWriteIntoTheFallback) {
    InstallQtAudio();
    QVP_HANDLE player = 0;
    ASSERT_EQ(QVP_Create(&player), 0);
    EXPECT_EQ(QVP_Destroy(player), 0);
    // The factory applies to every player created later, so it is taken back before other tests
    // create theirs.
    QVP_SetAudioOutFactory(nullptr);
}

TEST_F(QtAudio, BadMicrophoneArgumentsAreRefused) {
    auto mic = NewQtPcmSource();
    const auto cb = [](const uint8_t*, size_t) {};
    EXPECT_FALSE(mic->Start(0, 640, cb));
    EXPECT_FALSE(mic->Start(8000, 0, cb));
    // Differs from the 640 bytes used elsewhere only in being odd.
    EXPECT_FALSE(mic->Start(8000, 641, cb));
    EXPECT_FALSE(mic->Start(8000, 640, nullptr));
}

TEST_F(QtAudio, AudioThreadRunsAndStopsWithTheApplication) {
    std::thread::id ran;
    // The call returns after the task has run, which is why the task may write to a local variable
    // by reference.
    ASSERT_TRUE(RunOnAudioThread([&] { ran = std::this_thread::get_id(); }));
    EXPECT_NE(ran, std::this_thread::get_id());
    bool nested = false;
    // The inner call is made from the audio thread itself. It has to run its task there and then,
    // as queueing it and waiting would never end.
    ASSERT_TRUE(RunOnAudioThread([&] { nested = RunOnAudioThread([] {}) && IsAudioThread(); }));
    EXPECT_TRUE(nested);
    m_app.Reset();
    // With the application gone the call must report failure at once instead of waiting for a
    // thread that has stopped.
    EXPECT_FALSE(RunOnAudioThread([] {}));
    EXPECT_FALSE(IsAudioThread());
}

// Without a QCoreApplication there is no audio thread and nothing to play through.
TEST(QtAudioWithoutApplication, FallsBackToSilence) {
    // An application left over from an earlier test would make the checks below meaningless.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_FALSE(RunOnAudioThread([] {}));
    EXPECT_TRUE(DefaultAudioOutput().isNull());
    ExpectNoSound();
}

}  // namespace
