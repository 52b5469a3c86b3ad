/*
 * Checks the LAN settings logic without opening a socket or a window: which search replies are
 * listed, what the apply form sends, how a command's answer is classed, and which ini keys have
 * defaults. Inputs are built in memory, apart from one small ini file in gtest's temporary
 * directory. Most tests run a table of cases and print the case's name or text on failure. The
 * apply table edits a fresh copy of one valid input per case, so a changed outcome comes from that
 * single edit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/settings/lan_apply.h"
#include "client/settings/lan_found_list.h"
#include "client/settings/lan_settings.h"

#include <cstdio>

namespace {

// strncpy gets the full field size, so text as long as the field leaves no NUL behind it. The
// over-long id case relies on this to hand Add a reply like one taken raw from the network.
LAN_SEARCH_REPLY Reply(const char* id, const char* ip, const char* port = "80") {
    LAN_SEARCH_REPLY r;
    // The bytes not set below must be zero, as the replies are later read as C strings and
    // numbers.
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.deviceId, id, sizeof r.deviceId);
    std::strncpy(r.net.ip, ip, sizeof r.net.ip);
    std::strncpy(r.httpPort, port, sizeof r.httpPort);
    std::strcpy(r.net.mask, "255.255.255.0");
    // The two values differ and one is negative, so swapped columns or a lost sign show up in the
    // row texts.
    r.net.valueA = 7;
    r.net.valueB = -2;
    return r;
}

// Joins the device ids, not the addresses, in list order: CAM-B followed by CAM-C gives
// "CAM-B,CAM-C".
std::string Ips(const CLanFoundList& list) {
    std::string s;
    for (const LAN_SEARCH_REPLY& r : list.Records()) s += std::string(s.empty() ? "" : ",") + r.deviceId;
    return s;
}

TEST(FoundList, OneRowPerCameraInIpTextOrder) {
    CLanFoundList list;
    for (int i = 0; i < 20; ++i) list.Add(Reply("CAM-A", "192.168.1.9"));
    EXPECT_EQ(list.Size(), 1u);
    EXPECT_TRUE(list.Add(Reply("CAM-B", "192.168.1.10")));
    EXPECT_TRUE(list.Add(Reply("CAM-C", "192.168.1.10")));  // equal IPs keep arrival order
    EXPECT_TRUE(list.Add(Reply("CAM", "192.168.1.2")));     // a prefix of listed ids is another camera
    EXPECT_TRUE(list.Add(Reply("CAM-A-2", "10.0.0.1")));    // a listed id is a prefix of this one
    EXPECT_EQ(Ips(list), "CAM-A-2,CAM-B,CAM-C,CAM,CAM-A");
    // The second argument is the row number to display, counted from 1; it is independent of the
    // index used to pick the record.
    auto row = FoundRowTexts(list.Records()[1], 2);
    EXPECT_EQ(row[kColNumber], "2");
    EXPECT_EQ(row[kColIp], "192.168.1.10");
    EXPECT_EQ(row[kColDeviceId], "CAM-B");
    EXPECT_EQ(row[kColValueA], "7");
    EXPECT_EQ(row[kColValueB], "-2");
    list.Clear();
    EXPECT_EQ(list.Size(), 0u);
}

// Both sides of the limits are tried: 32 and 33 characters of id, ports 65535 and 65536. "80a" is
// turned down although it begins with a valid port.
TEST(FoundList, RepliesThatCannotBeUsedAreNotListed) {
    LAN_SEARCH_REPLY unterminated = Reply("X", "10.0.0.1");
    std::memset(unterminated.net.ip, '1', sizeof unterminated.net.ip);  // no NUL within its span
    struct Case {
        const char* what;
        LAN_SEARCH_REPLY reply;
        bool listed;
    } cases[] = {
        {"id of 32", Reply(std::string(32, 'i').c_str(), "10.0.0.1"), true},
        {"id of 33, into an empty list", Reply(std::string(33, 'i').c_str(), "10.0.0.1"), false},
        {"host name", Reply("X", "camera.local"), false},
        {"unterminated ip", unterminated, false},
        {"port 0", Reply("X", "10.0.0.1", "0"), false},
        {"port 65536", Reply("X", "10.0.0.1", "65536"), false},
        {"port text", Reply("X", "10.0.0.1", "80a"), false},
        {"port 65535", Reply("X", "10.0.0.1", "65535"), true},
    };
    for (const Case& c : cases) {
        // A new list per case is needed because several cases share the id "X", and a list keeps
        // one row per id.
        CLanFoundList list;
        EXPECT_EQ(list.Add(c.reply), c.listed) << c.what;
    }
}

TEST(LanApply, WhatApplySends) {
    LanApplyInput base;
    base.deviceId = "SIMCAM0001";
    base.user = "admin";
    base.password = "pw";
    base.ip = "127.0.0.7";
    base.mask = "255.0.0.0";
    base.gateway = "0.0.0.0";
    base.dns1 = "8.8.8.8";
    // Equal port and rowPort mean that the base input asks for no port change.
    base.port = base.rowPort = "30001";
    base.valueA = 3;
    base.valueB = 4;
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so an edit has to get by
        // with its argument.
        void (*edit)(LanApplyInput&);
        // portChanged compares numbers, not text: "030001" against rowPort "30001" is unchanged
        // and goes out as "30001". A refused input has portChanged false even when its port
        // differs.
        bool send, portChanged;
        const char* message;
        const char* portField = nullptr;  // what is sent as the port, when checked
    } cases[] = {
        {"port unchanged", [](LanApplyInput&) {}, true, false, nullptr},
        {"port changed", [](LanApplyInput& i) { i.port = "1024"; }, true, true, nullptr},
        {"port 80", [](LanApplyInput& i) { i.port = "80"; }, true, true, nullptr},
        {"port 49151", [](LanApplyInput& i) { i.port = "49151"; }, true, true, nullptr},
        {"port 81", [](LanApplyInput& i) { i.port = "81"; }, false, false, "HTTP port error! Must be 80 or between 1024 and 49151."},
        {"port 1023", [](LanApplyInput& i) { i.port = "1023"; }, false, false, "HTTP port error! Must be 80 or between 1024 and 49151."},
        {"port 49152", [](LanApplyInput& i) { i.port = "49152"; }, false, false, "HTTP port error! Must be 80 or between 1024 and 49151."},
        {"port text of 32", [](LanApplyInput& i) { i.port = std::string(32, '8'); }, false, false, "HTTP port error! Must be 80 or between 1024 and 49151."},
        {"port with a letter after it", [](LanApplyInput& i) { i.port = "37780x"; }, false, false, "HTTP port error! Must be 80 or between 1024 and 49151."},
        {"port with a sign", [](LanApplyInput& i) { i.port = "+8080"; }, false, false, "HTTP port error! Must be 80 or between 1024 and 49151."},
        {"port as an address", [](LanApplyInput& i) { i.port = "127.0.0.12"; }, false, false, "HTTP port error! Must be 80 or between 1024 and 49151."},
        {"port empty", [](LanApplyInput& i) { i.port = ""; }, false, false, "HTTP port error! Must be 80 or between 1024 and 49151."},
        {"port with spaces around", [](LanApplyInput& i) { i.port = " 8080 "; }, true, true, nullptr, "8080"},
        {"port with a leading zero", [](LanApplyInput& i) { i.port = "030001"; }, true, false, nullptr, "30001"},
        {"ip 0.0.0.0", [](LanApplyInput& i) { i.ip = "0.0.0.0"; }, false, false, nullptr},
        {"mask empty", [](LanApplyInput& i) { i.mask = ""; }, false, false, nullptr},
        {"no device id", [](LanApplyInput& i) { i.deviceId = ""; }, false, false, nullptr},
        {"password of 64", [](LanApplyInput& i) { i.password = std::string(64, 'p'); }, false, false, "Account, password or device ID too long!"},
        {"account of 63", [](LanApplyInput& i) { i.user = std::string(63, 'u'); }, true, false, nullptr},
    };
    for (const Case& c : cases) {
        LanApplyInput in = base;
        c.edit(in);
        LanApplyPlan plan = PlanLanApply(in);
        EXPECT_EQ(plan.send, c.send) << c.what;
        EXPECT_EQ(plan.portChanged, c.portChanged) << c.what;
        // Null is replaced on both sides, so a message that appears where none is expected fails
        // with readable text.
        EXPECT_STREQ(plan.message ? plan.message : "(none)", c.message ? c.message : "(none)") << c.what;
        if (c.portField) EXPECT_STREQ(plan.portField, c.portField) << c.what;
    }
    LanApplyPlan plan = PlanLanApply(base);
    EXPECT_STREQ(plan.params.ip, "127.0.0.7");
    EXPECT_STREQ(plan.params.gateway, "");  // "0.0.0.0" counts as empty
    EXPECT_STREQ(plan.params.dns1, "8.8.8.8");
    // The braces reject a narrowing conversion at compile time, so these fields must have a type
    // whose values fit an int.
    EXPECT_EQ(int{plan.params.valueA}, 3);
    EXPECT_EQ(int{plan.params.valueB}, 4);
    EXPECT_STREQ(plan.portField, "30001");
}

// Success needs status 1, a page, and "200" as the whole first word, so "2000" is not success. The
// result is separate from the outcome: kOther comes with 0 when there is a page and with -1 when
// there is none.
TEST(LanApply, CommandRepliesAsOneTable) {
    struct Case {
        int status;
        const char* text;
        bool page;
        LanCommandOutcome outcome;
        int result;
    } cases[] = {
        {1, "200 OK", true, LanCommandOutcome::kSuccess, 0},
        {1, "401 Unauthorized", true, LanCommandOutcome::kUnauthorized, -1},
        {1, "400 Bad Request (code 200)", true, LanCommandOutcome::kOther, 0},  // "200" but not first
        {1, "2000", true, LanCommandOutcome::kOther, 0},
        {0, "408 Timeout", true, LanCommandOutcome::kNoAnswer, -1},
        {0, "200 OK", true, LanCommandOutcome::kNoAnswer, -1},  // status 0 is never success
        {1, "200 OK", false, LanCommandOutcome::kOther, -1},     // no page
        {1, nullptr, true, LanCommandOutcome::kOther, 0},
    };
    for (const Case& c : cases) {
        LanCommandReply r = ClassifyCommandReply(c.status, c.text, c.page);
        EXPECT_EQ(r.outcome, c.outcome) << (c.text ? c.text : "null");
        EXPECT_EQ(r.result, c.result) << (c.text ? c.text : "null");
    }
    // kOther has no text, so code that shows the message has to be ready for null.
    EXPECT_STREQ(CommandOutcomeMessage(LanCommandOutcome::kSuccess), "Successfully modified!");
    EXPECT_NE(CommandOutcomeMessage(LanCommandOutcome::kUnauthorized), nullptr);
    EXPECT_NE(CommandOutcomeMessage(LanCommandOutcome::kNoAnswer), nullptr);
    EXPECT_EQ(CommandOutcomeMessage(LanCommandOutcome::kOther), nullptr);
}

}  // namespace

namespace {

// Covers three situations: a key that is present, a key missing from an existing file (group and
// password), and a file that does not exist.
TEST(LanSettings, ConfigIniKeysAndDefaults) {
    const std::string path = ::testing::TempDir() + "/lan_settings_Config.ini";
    {
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("[LANSEARCH]\nPort=9100\nInterface=127.0.0.1\n[CAMERA]\nDefaultUser=viewer\n", f);
        // The text may sit in the stdio buffer until the file is closed, so this has to come
        // before the first read.
        fclose(f);
    }
    LanSearchSettings lan = ReadLanSearchSettings(path);
    EXPECT_EQ(lan.group, "239.255.255.250");
    EXPECT_EQ(lan.port, 9100);
    EXPECT_EQ(lan.iface, "127.0.0.1");
    CameraAccount account = ReadDefaultCameraAccount(path);
    EXPECT_EQ(account.user, "viewer");
    EXPECT_EQ(account.password, "qorbe");
    LanSearchSettings none = ReadLanSearchSettings(path + ".missing");
    EXPECT_EQ(none.port, 8002);
    EXPECT_EQ(none.iface, "");
    EXPECT_EQ(ReadDefaultCameraAccount(path + ".missing").user, "admin");
    // Reached even when a value above is wrong, since EXPECT, unlike ASSERT, carries on after a
    // failure.
    std::remove(path.c_str());
}

}  // namespace
