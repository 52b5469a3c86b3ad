/*
 * Checks the rules behind the other-settings page without widgets or a database. The port,
 * monitor, month, time and path rules are called directly with values on both sides of their
 * limits. The autostart entry and the recorder option are written to a temporary folder, read back
 * and removed with it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "client/settings/other_settings.h"
#include "client/shell/recorder_option.h"
#include "db/tests/db_fixture.h"

namespace {

TEST(OtherSettings, PlaybackPortRule) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"79", false},   {"80", true},     {"1023", false}, {"1024", true}, {"8080", true},
                 {"49151", true}, {"49152", false}, {"abc", false},  {"", false},    {"80x", false},
                 {"-80", false},  {"0000080", false}};
    // The text is judged as written and not just by its value: "80x" and "0000080" are refused
    // although atoi reads 80 from both.
    for (const Case& c : cases) {
        int port = -1;
        EXPECT_EQ(ParsePlaybackPort(c.text, &port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(port, std::atoi(c.text));
        }
    }
}

TEST(OtherSettings, MonitorOptions) {
    {  // one monitor: every secondary combo disabled, values 0
        int screen[3] = {1, 2, 3};
        // MonitorOptions also changes the array it is given: the page of a monitor that is not
        // present is set back to 0.
        const auto combos = MonitorOptions(screen, {false, false, false});
        for (const auto& c : combos) EXPECT_FALSE(c.enabled);
        EXPECT_EQ(screen[0] + screen[1] + screen[2], 0);
    }
    {  // two monitors, monitor 1 shows playback
        int screen[3] = {1, 2, 0};
        const auto combos = MonitorOptions(screen, {true, false, false});
        EXPECT_TRUE(combos[0].enabled);
        EXPECT_EQ(combos[0].pages, (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(combos[0].selected, 1);
        EXPECT_FALSE(combos[1].enabled);
        EXPECT_EQ(screen[1], 0);
    }
    {  // pages chosen by other monitors are not offered
        int screen[3] = {2, 3, 0};
        const auto combos = MonitorOptions(screen, {true, true, true});
        // Monitor 1 has page 2 and monitor 2 has page 3, so the first combo loses 3, the second
        // loses 2 and the third loses both.
        EXPECT_EQ(combos[0].pages, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(combos[1].pages, (std::vector<int>{0, 1, 3}));
        // selected is a position in pages and not a page number: page 3 is at position 2 of {0, 1,
        // 3}.
        EXPECT_EQ(combos[1].selected, 2);
        EXPECT_EQ(combos[2].pages, (std::vector<int>{0, 1}));
        EXPECT_EQ(combos[2].selected, 0);
    }
}

TEST(OtherSettings, LogMonth) {
    const int items[] = {0, 0, 1, 2, 3, -1, 3, 0};  // LOGMONTH 0..7
    for (int m = 0; m <= 7; ++m) {
        EXPECT_EQ(LogMonthItem(m), items[m]) << m;
        const int saved = LogMonthOfItem(LogMonthItem(m), m);
        // Months 4 and 6 share item 3, which is saved as 6, so a stored 4 turns into 6. Month 5
        // has no item and is kept. 0 and 7 are out of range, show item 0 and are saved as 1.
        EXPECT_EQ(saved, m == 5 ? 5 : m == 4 ? 6 : (m < 1 || m > 6) ? 1 : m) << m;
    }
    // 23 * 3600 + 59 * 60 + 59 = 86399, the last second of a day.
    EXPECT_EQ(CheckTimeOf(23, 59, 59), 86399);
    EXPECT_TRUE(FitsPhotoPath(std::wstring(127, L'a')));
    EXPECT_FALSE(FitsPhotoPath(std::wstring(128, L'a')));
    struct tm t {};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 give 2026-01.
    t.tm_year = 126, t.tm_mon = 0, t.tm_mday = 2, t.tm_hour = 3, t.tm_min = 4, t.tm_sec = 5;
    EXPECT_EQ(ConfigExportName("/x/y", t), "/x/y/2026-01-02-03-04-05.dat");
}

TEST(OtherSettings, ImportRefusedWhileAChannelConnects) {
    // make_unique zeroes the array, so the table starts with no channel in use.
    auto table = std::make_unique<DEVICE_INFO[]>(kMaxDevices);
    EXPECT_FALSE(AnyChannelOpen(table.get()));
    table[9].channels[4].state = kChannelConnecting;
    EXPECT_TRUE(AnyChannelOpen(table.get()));
}

TEST(OtherSettings, AutostartEntry) {
    const std::string dir = MakeTempDir();
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the setenv below may invalidate the pointer from getenv.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    const std::string path = AutostartEntryPath();
    EXPECT_EQ(path, dir + "/autostart/Vistrel.desktop");
    // A percent sign is doubled. Quote, dollar, backtick and backslash are escaped twice, once for
    // the quoted argument and once for the entry's string value, so a single backslash ends up as
    // four.
    ASSERT_TRUE(WriteAutostartEntry(path, "/opt/my app/50%\"$x`\\Vistrel"));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Exec=\"/opt/my app/50%%\\\\\"\\\\$x\\\\`\\\\\\\\Vistrel\"\n"), std::string::npos)
        << text.str();
    EXPECT_TRUE(RemoveAutostartEntry(path));
    // A line break would end the Exec line early, so such a path gives no text at all.
    EXPECT_TRUE(AutostartEntryText("/a\nb").empty());
    // A variable that was not set before is removed again, not left empty.
    if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    RemoveTree(dir);
}

TEST(OtherSettings, RecorderOptionRoundTrip) {
    const std::string dir = MakeTempDir();
    const std::string config = dir + "/Config.ini";
    RECORDER_SERVER_OPTION option{1, 1024};
    ASSERT_TRUE(WriteRecorderServerOption(config, option));
    // Zeroed first, so the values below can only come from the file.
    RECORDER_SERVER_OPTION read{};
    EXPECT_TRUE(ReadRecorderServerOption(config, &read));
    EXPECT_EQ(read.autostart, 1);
    EXPECT_EQ(read.port, 1024);
    RemoveTree(dir);
}

}  // namespace
