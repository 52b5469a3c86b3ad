// camsim-seed: what its command line means, and that a command line it does not understand, or a
// request for help, leaves the database as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "client/liveview/camsim_seed_options.h"
#include "db/tests/db_fixture.h"

namespace {

struct ParseCase {
    std::vector<const char*> args;
    bool understood;
    SeedOptions expected;
};

TEST(SeedOptionsTest, CommandLines) {
    const ParseCase cases[] = {
        {{}, true, {4, 37777, false}},
        {{"--cameras", "16"}, true, {16, 37777, false}},
        {{"--base-port", "40000", "--cameras", "2"}, true, {2, 40000, false}},
        {{"--cameras", "128", "--base-port", "65408"}, true, {128, 65408, false}},
        {{"--help"}, true, {4, 37777, true}},
        {{"-h"}, true, {4, 37777, true}},
        {{"--cameras", "2", "--help"}, true, {2, 37777, true}},
        // Not understood: nothing may be seeded.
        {{"--camras", "4"}, false, {}},
        {{"--verbose"}, false, {}},
        {{"4"}, false, {}},
        {{"--cameras"}, false, {}},
        {{"--cameras", "four"}, false, {}},
        {{"--cameras", "4x"}, false, {}},
        {{"--cameras", ""}, false, {}},
        {{"--cameras", "0"}, false, {}},
        {{"--cameras", "129"}, false, {}},
        {{"--base-port", "0"}, false, {}},
        {{"--base-port", "65535", "--cameras", "2"}, false, {}},
        {{"--base-port", "2147483647"}, false, {}},
        {{"--cameras", "4", "extra"}, false, {}},
    };
    for (const ParseCase& c : cases) {
        std::vector<const char*> argv{"camsim-seed"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string line;
        for (const char* a : c.args) line += std::string(" '") + a + "'";
        const auto options = ParseSeedOptions(static_cast<int>(argv.size()), argv.data());
        ASSERT_EQ(options.has_value(), c.understood) << line;
        if (!options) continue;
        EXPECT_EQ(options->cameras, c.expected.cameras) << line;
        EXPECT_EQ(options->basePort, c.expected.basePort) << line;
        EXPECT_EQ(options->help, c.expected.help) << line;
    }
}

// The built program, copied beside a private copy of the shipped database (it works on the database of
// its own folder).
class SeedProgramTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        m_program = m_dir + "/camsim-seed";
        std::filesystem::copy_file(SUITE_APP_DIR "/camsim-seed", m_program);
    }

    struct Run {
        int status = -1;
        std::string output;
    };
    Run Seed(const std::string& args, bool stderrOnly = false) {
        Run run;
        const std::string command =
            "'" + m_program + "' " + args + (stderrOnly ? " 2>&1 >/dev/null" : " 2>/dev/null");
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return run;
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
        const int status = ::pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
    int Devices() { return Scalar("select count(*) from DEVICE"); }

    std::string m_program;
};

TEST_F(SeedProgramTest, HelpAndUnknownOptionsChangeNothing) {
    ASSERT_EQ(Devices(), 0);
    const Run help = Seed("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output, kSeedUsage);
    EXPECT_EQ(Devices(), 0);

    for (const char* args :
         {"--camras 4", "--verbose", "--cameras four", "--cameras", "--base-port 2147483647"}) {
        const Run wrong = Seed(args, true);
        EXPECT_EQ(wrong.status, 2) << args;
        EXPECT_EQ(wrong.output, kSeedUsage) << args;
        EXPECT_EQ(Devices(), 0) << args;
    }

    // What it understands it still does.
    const Run seeded = Seed("--cameras 3 --base-port 40000");
    EXPECT_EQ(seeded.status, 0) << seeded.output;
    EXPECT_EQ(Devices(), 3);
}

// A first start of a Chinese client: the rows camsim-seed logs read as the client's own "Add Area" and
// "Add Device" rows do, in the words of the program folder's language file.
TEST_F(SeedProgramTest, LogRowsAreInTheLanguageOfTheProgramFolder) {
    // The language file as the build puts it into the program folder (the ThreadSanitizer build has none).
    std::filesystem::copy_file(SUITE_SOURCE_DIR "/client/data/langchn.dat", m_dir + "/langchn.dat");
    const int lastRow = Scalar("select coalesce(max([ID]), 0) from LOGS");
    const Run seeded = Seed("--cameras 2 --base-port 40000");
    ASSERT_EQ(seeded.status, 0) << seeded.output;
    const std::string area = std::to_string(Scalar("select [ID] from AREA where [NAME] = 'camsim'"));
    using Row = std::vector<std::string>;  // content, source, about
    std::vector<Row> rows;
    CDbRecordset rs(Conn());
    ASSERT_EQ(rs.Open("select * from LOGS where [ID] > ? order by [ID]", 1, {lastRow}), 1);
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.push_back({rs.GetText("CONTENT"), rs.GetText("SOURCE"), rs.GetText("ABOUT")});
    const std::vector<Row> expected = {
        {"添加区域", "用户", "camsim"},
        {"添加设备", "127.0.0.1 (Camera 0)",
         "端口40000 用户名：admin 名称Camera 0 通道：1 区域：" + area + " 类型：0"},
        {"添加设备", "127.0.0.1 (Camera 1)",
         "端口40001 用户名：admin 名称Camera 1 通道：1 区域：" + area + " 类型：0"},
    };
    EXPECT_EQ(rows, expected);
}

}  // namespace
