// A profile write reaches the disk before it takes the file's name, and the folder after: a power cut
// then leaves the old file or the new one. The calls are watched through the linker's wrappers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_util.h"
#include "platform/profile.h"

namespace {
std::vector<std::string> g_steps;  // "fsync <path>", "rename <from> <to>"
bool g_fsyncFails = false;

std::string PathOf(int fd) {
    char link[PATH_MAX] = {};
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
}
}  // namespace

extern "C" int __real_fsync(int fd);
extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __wrap_fsync(int fd) {
    g_steps.push_back("fsync " + PathOf(fd));
    return g_fsyncFails ? -1 : __real_fsync(fd);
}
extern "C" int __wrap_rename(const char* from, const char* to) {
    g_steps.push_back(std::string("rename ") + from + " " + to);
    return __real_rename(from, to);
}

namespace {

class DurableWriteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = std::filesystem::canonical(std::filesystem::temp_directory_path()).string() + "/durable_" +
                std::to_string(getpid());
        std::filesystem::create_directories(m_dir);
        m_path = m_dir + "/Config.ini";
        g_steps.clear();
        g_fsyncFails = false;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string Read() {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string m_dir, m_path;
};

TEST_F(DurableWriteTest, AProfileSaveSyncsTheDataBeforeTheRenameAndTheFolderAfter) {
    std::ofstream(m_path) << "[CAMERA]\nDefaultUser=admin\n";
    CProfileFile ini(m_path);
    ini.Set("NETWORKWRITE", "12.IP", "10.0.5.1");
    ASSERT_TRUE(ini.Save());
    const std::vector<std::string> expected = {"fsync " + m_path + ".tmp",
                                               "rename " + m_path + ".tmp " + m_path, "fsync " + m_dir};
    EXPECT_EQ(g_steps, expected);
    EXPECT_EQ(CProfileFile(m_path).GetString("NETWORKWRITE", "12.IP", ""), "10.0.5.1");
    EXPECT_FALSE(std::filesystem::exists(m_path + ".tmp"));
}

// Data that could not be put on the disk never replaces the file.
TEST_F(DurableWriteTest, AFailedSyncLeavesTheOldFile) {
    std::ofstream(m_path) << "[CAMERA]\nDefaultUser=admin\n";
    const std::string before = Read();
    g_fsyncFails = true;
    EXPECT_FALSE(ReplaceFileContents(m_path, "[CAMERA]\nDefaultUser=other\n"));
    EXPECT_EQ(Read(), before);
    EXPECT_FALSE(std::filesystem::exists(m_path + ".tmp"));
    for (const std::string& step : g_steps) EXPECT_NE(step.rfind("rename", 0), 0u) << step;
}

}  // namespace
