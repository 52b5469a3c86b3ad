// camsim's command line, the cameras it builds, and the control socket.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tools/camsim/camsim_options.h"
#include "tools/camsim/control_socket.h"

namespace {

// Runs the parser on a copy of the arguments with a program name in front, as a real argv has. The
// pointers are taken after the insert, which may move the strings. An empty result means the line
// was accepted.
std::string Parse(std::vector<std::string> args, SimOptions* o) {
    std::vector<char*> argv;
    args.insert(args.begin(), "camsim");
    for (auto& a : args) argv.push_back(a.data());
    std::string error;
    ParseSimOptions(static_cast<int>(argv.size()), argv.data(), o, &error);
    return error;
}

// Camera i takes item i of a list, and the last item fills the rest: channels "1,4" give 1, 4, 4,
// 4. Ports count up from the base, so the fourth camera has 37777 + 3 = 37780.
TEST(CamsimOptionsTest, PerCameraListsRepeatTheirLastItem) {
    SimOptions o;
    ASSERT_EQ(Parse({"--cameras", "4", "--base-port", "37777", "--channels", "1,4", "--password", "a,b,c",
                     "--model", "S6-X"},
                    &o),
              "");
    SimWorld world;
    BuildSimWorld(o, &world);
    ASSERT_EQ(world.cameras.size(), 4u);
    EXPECT_EQ(world.cameras[0].port, 37777);
    EXPECT_EQ(world.cameras[3].port, 37780);
    EXPECT_EQ(world.cameras[0].channels, 1);
    EXPECT_EQ(world.cameras[3].channels, 4);
    EXPECT_EQ(world.cameras[1].password, "b");
    EXPECT_EQ(world.cameras[3].password, "c");
    EXPECT_EQ(world.cameras[2].model, "S6-X");
    EXPECT_EQ(world.cameras[2].user, "admin");
    EXPECT_NE(world.cameras[0].mac, world.cameras[1].mac);
    EXPECT_EQ(world.idleLimitMs, 30000);

    ASSERT_EQ(Parse({"--idle-limit", "3"}, &o), "");
    // Building again into the same world replaces the limit; the option is in seconds and the
    // field in milliseconds.
    BuildSimWorld(o, &world);
    EXPECT_EQ(world.idleLimitMs, 3000);
}

TEST(CamsimOptionsTest, EachCameraHasItsOwnAddressUnlessTheyShareOne) {
    struct Case {
        std::vector<std::string> args;
        const char* first;
        const char* third;
    } cases[] = {
        {{}, "127.0.0.11", "127.0.0.13"},
        {{"--shared-address"}, "127.0.0.1", "127.0.0.1"},
        {{"--address", "127.0.0.50", "--shared-address"}, "127.0.0.50", "127.0.0.50"},
        {{"--address", "127.0.0.254"}, "127.0.0.254", "127.0.1.0"},
    };
    for (const Case& c : cases) {
        SimOptions o;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--cameras", "3", "--base-port", "37777"});
        ASSERT_EQ(Parse(args, &o), "");
        SimWorld world;
        BuildSimWorld(o, &world);
        EXPECT_EQ(world.cameras[0].ip, c.first);
        EXPECT_EQ(world.cameras[2].ip, c.third);
        // Each reports the port it serves as its HTTP port.
        EXPECT_EQ(SimHttpPort(world.cameras[2]), 37779);
    }
    SimOptions o;
    ASSERT_EQ(Parse({"--lan-interface", "eth1,wlan0"}, &o), "");
    SimWorld world;
    BuildSimWorld(o, &world);
    EXPECT_EQ(world.lanInterfaces, (std::vector<std::string>{"eth1", "wlan0"}));
}

TEST(CamsimOptionsTest, BadCommandLinesAreRefused) {
    const std::vector<std::vector<std::string>> bad = {
        {"--cameras", "0"},
        {"--cameras"},
        {"--base-port", "70000"},
        {"--channels", "1,x"},
        {"--channels", "129"},
        {"--frobnicate"},
        {"--cameras", "3", "--base-port", "65534"},
        {"--address", "127.0.0"},
        {"--address", "255.255.255.255", "--cameras", "2"},
        {"--idle-limit", "0"},
        {"--idle-limit", "2s"},
    };
    for (const auto& args : bad) {
        SimOptions o;
        EXPECT_NE(Parse(args, &o), "") << args[0];
    }
}

TEST(CamsimOptionsTest, ControlSocketAnswersCommands) {
    // The process id keeps test runs going on at the same time from meeting on one socket path.
    std::string path = "/tmp/camsim-test-" + std::to_string(getpid()) + ".sock";
    CControlSocket control;
    std::string error;
    ASSERT_TRUE(control.Start(
        path, [](const std::string& line) { return "got " + line; }, &error))
        << error;
    std::string reply;
    ASSERT_TRUE(SendControlCommand(path, "alarm 0 motion", &reply));
    // The handler returns no line end; the newline is added on the way to the client.
    EXPECT_EQ(reply, "got alarm 0 motion\n");
    // A second camsim on the same path is refused rather than stealing it.
    CControlSocket second;
    EXPECT_FALSE(second.Start(
        path, [](const std::string&) { return std::string(); }, &error));
    control.Stop();
    // Once stopped, the path no longer answers, so sending reports failure instead of a reply.
    EXPECT_FALSE(SendControlCommand(path, "list", &reply));
}

}  // namespace
