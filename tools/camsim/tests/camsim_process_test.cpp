// The camsim program itself, started as a user starts it: its help, its printed start-up, the control
// interface (the socket and --send) and a clean stop on SIGTERM. --no-lan keeps it off the multicast
// group that other tests use.
#include "sdk/devproto/config_blocks.h"
#include "sdk/tunmar/tunmar.h"
#include "tools/camsim/control_socket.h"
#include "tools/camsim/tests/sim_process.h"

namespace {

std::string ControlPath() {
    return "/tmp/camsim-proc-" + std::to_string(getpid()) + ".sock";
}

TEST(CamsimProcessTest, HelpAndBadOptions) {
    CChild help({"--help"});
    ASSERT_TRUE(help.Started());
    EXPECT_EQ(help.WaitExit(), 0);
    std::string text = help.Output();
    for (const char* option : {"--cameras", "--base-port", "--password", "--no-lan", "--control", "--send",
                               "--address", "--shared-address", "--lan-interface"})
        EXPECT_NE(text.find(option), std::string::npos) << option;

    CChild bad({"--cameras", "0"});
    EXPECT_EQ(bad.WaitExit(), 2);
    EXPECT_NE(bad.Output().find("--cameras takes 1..256"), std::string::npos);

    // --send with nobody listening says so and fails.
    CChild lonely({"--control", ControlPath() + ".none", "--send", "list"});
    EXPECT_EQ(lonely.WaitExit(), 1);
    EXPECT_NE(lonely.Output().find("no camsim answers"), std::string::npos);
}

struct Seen : CWaiter {
    std::vector<std::array<int, 3>> alarms;
    std::vector<int> events;
};

int OnAlarm(TM_HANDLE, int kind, int word1, int word2, intptr_t user) {
    auto* seen = reinterpret_cast<Seen*>(user);
    seen->Update([&] { seen->alarms.push_back({kind, word1, word2}); });
    return 0;
}

int OnEvent(TM_HANDLE, int type, intptr_t user) {
    auto* seen = reinterpret_cast<Seen*>(user);
    seen->Update([&] { seen->events.push_back(type); });
    return 0;
}

TEST(CamsimProcessTest, ServesCamerasAndTakesControlCommandsUntilStopped) {
    const std::string control = ControlPath();
    CChild sim({"--cameras", "2", "--base-port", "0", "--no-lan", "--control", control, "--password",
                "first-pw,second-pw", "--channels", "1,2"});
    ASSERT_TRUE(sim.Started());
    std::string line;
    // Each camera on its own loopback address.
    ASSERT_TRUE(sim.WaitLine("camera 1: listening on 127.0.0.12:", &line)) << sim.Output();
    EXPECT_NE(line.find(", user \"admin\", 2 channels"), std::string::npos) << line;
    const uint16_t port = static_cast<uint16_t>(std::stoi(line.substr(line.find("127.0.0.12:") + 11)));
    ASSERT_TRUE(sim.WaitLine("control socket " + control)) << sim.Output();
    // --no-lan: neither the LAN search nor the discovery responders started.
    EXPECT_EQ(sim.Output().find("lansearch"), std::string::npos);
    EXPECT_EQ(sim.Output().find("discovery"), std::string::npos);
    // The account is never printed.
    EXPECT_EQ(sim.Output().find("second-pw"), std::string::npos);

    TM_HANDLE h = 0;
    EXPECT_EQ(TM_Login(&h, "admin", "first-pw", "127.0.0.12", port), TM_ERR_AUTH);
    ASSERT_EQ(TM_Login(&h, "admin", "second-pw", "127.0.0.12", port), 0);
    Seen seen;
    TM_SetAlarmCallback(h, OnAlarm, reinterpret_cast<intptr_t>(&seen));
    TM_SetEventCallback(h, OnEvent, reinterpret_cast<intptr_t>(&seen));

    // The command-line client of the control socket.
    CChild send({"--control", control, "--send", "alarm 1 input 2"});
    EXPECT_EQ(send.WaitExit(), 0);
    EXPECT_EQ(send.Output(), "ok\n");
    ASSERT_TRUE(seen.WaitFor([&] { return !seen.alarms.empty(); }));
    {
        std::lock_guard lock(seen.lock);
        EXPECT_EQ(seen.alarms[0], (std::array<int, 3>{TM_ALARM_INPUT, 2, 1}));
    }
    EXPECT_TRUE(sim.WaitLine("input alarm on channel 2 raised, sent to 1 client"));

    // A setting changed by command is what a client reads next.
    std::string reply;
    ASSERT_TRUE(SendControlCommand(control, "set 1 image.brightness 77", &reply));
    EXPECT_EQ(reply.rfind("ok", 0), 0u) << reply;
    QV_IMAGE_CFG image{};
    ASSERT_EQ(TM_GetConfig(h, QV_CFG_IMAGE, &image, sizeof(image)), 0);
    EXPECT_EQ(image.brightness, 77);

    // Dropping the connection: the library reports the loss and comes back by itself.
    ASSERT_TRUE(SendControlCommand(control, "drop 1", &reply));
    ASSERT_TRUE(
        seen.WaitFor([&] { return !seen.events.empty() && seen.events.back() == TM_EVENT_CONNECTED; }));
    {
        std::lock_guard lock(seen.lock);
        EXPECT_EQ(seen.events.front(), TM_EVENT_LOST);
    }
    TM_Destroy(h);

    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.WaitExit(), 0);
    EXPECT_NE(sim.Output().find("camsim: stopping"), std::string::npos);
    EXPECT_NE(access(control.c_str(), F_OK), 0);  // the socket file is gone
}

}  // namespace
