// The player adapter's part of the disk recycling: which players' files a release closes, and whom it
// tells, over the real player library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>
#include <vector>

#include "client/engine/player_api.h"
#include "client/engine/tests/test_support.h"
#include "client/store/file_release.h"
#include "platform/tests/disk_freeze.h"

namespace {

namespace fs = std::filesystem;

// A stream container the player opens: the file header and one key frame (never played, never decoded).
std::string WriteContainer(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    STREAM_FILE_HEADER header{};
    SetMagic(header.magic, kStreamFileMagic);
    header.width = 320;
    header.height = 240;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    const std::vector<uint8_t> frame = MakeFrame(true, 1000, true, 1);
    out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    return path;
}

struct Released {
    std::vector<std::tuple<PlayerHandle, int, int>> messages;
    static int Callback(PlayerHandle player, int flag, int type, intptr_t user) {
        reinterpret_cast<Released*>(user)->messages.emplace_back(player, flag, type);
        return 0;
    }
};

class PlayerReleaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        api = MakePlayerApi([this] {
            if (gap) gap();
        });
        ASSERT_EQ(api->Create(&player), 0);
        ASSERT_EQ(api->SetMessageCallback(player, &Released::Callback, reinterpret_cast<intptr_t>(&released)),
                  0);
    }
    void TearDown() override {
        if (player) api->Destroy(player);
    }
    // Whether the player has a file open (a seek needs one).
    bool HasFile() { return api->Seek(player, 0) == 0; }

    CTempDir dir;
    std::string oldDay = dir.Path() + "/MediaRecord/2024_03_05";
    std::string oldFile = WriteContainer(oldDay + "/cam-80-1/RecordNt_24_03_05_08_00_00.264");
    std::string newFile =
        WriteContainer(dir.Path() + "/MediaRecord/2024_03_06/cam-80-1/RecordNt_24_03_06_08_00_00.264");
    std::function<void()> gap;
    std::unique_ptr<IPlayerApi> api;
    PlayerHandle player = 0;
    Released released;
};

TEST_F(PlayerReleaseTest, ClosesAFileUnderTheDayAndTellsThePlayersOwner) {
    ASSERT_EQ(api->OpenFile(player, oldFile.c_str(), 0), 0);
    EXPECT_EQ(api->FileReleaser()->ReleaseFilesUnder(dir.Path() + "/MediaRecord/2024_03_06"), 0);
    EXPECT_TRUE(HasFile());
    EXPECT_TRUE(released.messages.empty());
    EXPECT_EQ(api->FileReleaser()->ReleaseFilesUnder(oldDay), 1);
    EXPECT_FALSE(HasFile());
    EXPECT_EQ(released.messages,
              (std::vector<std::tuple<PlayerHandle, int, int>>{{player, 0, kPlayerFileReleased}}));
}

// The release collects the players and closes their files afterwards. A player that the page reopens on
// a file of another day in between keeps that file, and nothing is counted as freed.
TEST_F(PlayerReleaseTest, APlayerReopenedOnAnotherFileBetweenCollectAndCloseKeepsIt) {
    ASSERT_EQ(api->OpenFile(player, oldFile.c_str(), 0), 0);
    gap = [this] {
        api->CloseFile(player);
        ASSERT_EQ(api->OpenFile(player, newFile.c_str(), 0), 0);
    };
    EXPECT_EQ(api->FileReleaser()->ReleaseFilesUnder(oldDay), 0);
    EXPECT_TRUE(HasFile()) << "the new file was closed";
    EXPECT_TRUE(released.messages.empty());
    // Reopened on the very file being freed: that one goes.
    gap = [this] {
        api->CloseFile(player);
        ASSERT_EQ(api->OpenFile(player, oldFile.c_str(), 0), 0);
    };
    ASSERT_EQ(api->OpenFile(player, oldFile.c_str(), 0), 0);
    EXPECT_EQ(api->FileReleaser()->ReleaseFilesUnder(oldDay), 1);
    EXPECT_FALSE(HasFile());
}

// A player destroyed between collect and close is not touched, nor is its owner told.
TEST_F(PlayerReleaseTest, APlayerDestroyedBetweenCollectAndCloseIsLeftAlone) {
    ASSERT_EQ(api->OpenFile(player, oldFile.c_str(), 0), 0);
    gap = [this] {
        api->Destroy(player);
        player = 0;
    };
    EXPECT_EQ(api->FileReleaser()->ReleaseFilesUnder(oldDay), 0);
    EXPECT_TRUE(released.messages.empty());
}

// The open walks the file on a thread that may wait on the disk, outside the adapter's lock: a close
// meanwhile returns at once, and a release that frees the file meanwhile leaves the open failed with
// nothing playing.
TEST_F(PlayerReleaseTest, AnOpenHeldByItsDiskHoldsNoOtherCallAndAReleaseMeanwhileWins) {
    CDiskFreeze freeze;
    freeze.Freeze(oldDay);
    int opened = 1;
    std::thread opener([&] { opened = api->OpenFile(player, oldFile.c_str(), 0); });
    ASSERT_TRUE(freeze.WaitHeld());
    EXPECT_EQ(api->FileReleaser()->ReleaseFilesUnder(oldDay), 0) << "nothing is open yet";
    freeze.Thaw();
    opener.join();
    EXPECT_NE(opened, 0);
    EXPECT_FALSE(HasFile());

    freeze.Freeze(oldDay);
    std::thread again([&] { opened = api->OpenFile(player, oldFile.c_str(), 0); });
    ASSERT_TRUE(freeze.WaitHeld());
    api->CloseFile(player);
    freeze.Thaw();
    again.join();
    EXPECT_NE(opened, 0) << "closed while it opened";
    EXPECT_FALSE(HasFile());
}

}  // namespace
