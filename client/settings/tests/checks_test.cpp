/*
 * Table-driven tests of the rules behind the settings dialogs, called directly without opening a
 * window. The dialog checks answer with a message to show, or null when the input may be stored,
 * so each row pairs an input with its message or null. The name checks also need the existing
 * areas or groups, which the tests build as linked lists starting at a head node. The group tests
 * cover how a split turns into window rows, which rows may move, what may be added and how many
 * groups are listed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/settings/dialog_checks.h"
#include "client/settings/group_rules.h"

namespace {

const char* Check(DeviceDialogInput in) {
    return CheckDeviceDialog(in);
}

// The first rule broken decides the message. With every field empty only the host is reported, and
// "37778x" as port is refused before the empty user name is noticed. The rows for later rules
// therefore fill the earlier fields with valid values, so that their message can come only from
// the field under test.
TEST(DialogChecks, DeviceDialogInOrder) {
    const char* kPort = "Port must be a whole number from 1 to 65535!";
    const DeviceDialogInput ok{"192.168.1.20", "80", "admin", "qorbe", "Gate", "4", 0};
    // The two lengths on either side of the limit: 31 is the longest text accepted for host and
    // password, 32 the shortest refused.
    const std::string s31(31, 'a'), s32(32, 'a');
    const std::string u16 = std::string(15, 'a') + "\xC3\xA9\xC3\xA9";  // 17 characters, 19 bytes
    const std::string u31chars(31, 'x');
    std::string e8;
    // Eight two-byte characters make 16 bytes. After 16 letters that is a password of 24
    // characters but 32 bytes, refused because passwords are measured in bytes, whereas names are
    // measured in characters.
    for (int i = 0; i < 8; ++i) e8 += "\xC3\xA9";
    struct Case {
        const char* what;
        DeviceDialogInput in;
        const char* message;
    } cases[] = {
        {"ok", ok, nullptr},
        {"all empty", {"", "", "", "", "", "", -1}, "IP or domain name can not be empty!"},
        {"port empty", {"h", "", "", "", "", "", -1}, "Port can not be empty!"},
        {"user empty", {"h", "80", "", "", "", "", -1}, "User name can not be empty!"},
        {"password empty", {"h", "80", "u", "", "", "", -1}, "Password can not be empty!"},
        {"channels 0", {"h", "80", "u", "p", "", "0", 0}, "Enter the number of channels is not correct!"},
        {"channels 1", {"h", "80", "u", "p", "", "1", 0}, nullptr},
        {"channels 128", {"h", "80", "u", "p", "", "128", 0}, nullptr},
        {"channels 129", {"h", "80", "u", "p", "", "129", 0}, "Enter the number of channels is not correct!"},
        {"channels 4x", {"h", "80", "u", "p", "", "4x", 0}, nullptr},
        {"channels x4", {"h", "80", "u", "p", "", "x4", 0}, "Enter the number of channels is not correct!"},
        {"no area", {"h", "80", "u", "p", "", "1", -1}, "Please select the area!"},
        {"area index 129", {"h", "80", "u", "p", "", "1", 129}, "Please select the area!"},
        {"password 31", {"h", "80", "u", s31, "", "1", 0}, nullptr},
        {"password 32", {"h", "80", "u", s32, "", "1", 0}, "Password too long!"},
        {"password of 24 characters, 32 bytes", {"h", "80", "u", std::string(16, 'a') + e8, "", "1", 0}, "Password too long!"},
        {"host 31", {s31, "80", "u", "p", "", "1", 0}, nullptr},
        {"host 32", {s32, "80", "u", "p", "", "1", 0}, "Host is too long!"},
        {"name 31 chars", {"h", "80", "u", "p", u31chars, "1", 0}, nullptr},
        {"name 32 chars", {"h", "80", "u", "p", s32, "1", 0}, "Name is too long!"},
        {"name of multibyte characters counts characters", {"h", "80", "u", "p", u16 + u16, "1", 0}, "Name is too long!"},
        {"name 17 wide chars", {"h", "80", "u", "p", u16, "1", 0}, nullptr},
        {"user 32", {"h", "80", s32, "p", "", "1", 0}, "User name too long!"},
        {"host with slash", {"a/b", "80", "u", "p", "", "1", 0}, "IP or domain name is not valid!"},
        {"host with ..", {"..", "80", "u", "p", "", "1", 0}, "IP or domain name is not valid!"},
        {"port 0", {"h", "0", "u", "p", "", "1", 0}, kPort},
        {"port 65536", {"h", "65536", "u", "p", "", "1", 0}, kPort},
        {"port abc", {"h", "abc", "u", "p", "", "1", 0}, kPort},
        {"port 65535", {"h", "65535", "u", "p", "", "1", 0}, nullptr},
        {"port an address", {"h", "127.0.0.12", "u", "p", "", "1", 0}, kPort},
        {"port checked right after it is found not empty", {"h", "37778x", "", "", "", "", -1}, kPort},
        {"port of blanks", {"h", " ", "", "", "", "", -1}, kPort},
    };
    for (const Case& c : cases) {
        const char* got = Check(c.in);
        // A null on either side is turned into "(none)", so accepted input compares equal to an
        // expected null and a failure prints readable text with the name of its row.
        EXPECT_STREQ(got ? got : "(none)", c.message ? c.message : "(none)") << c.what;
    }
}

// A port is a whole number from 1 to 65535, digits only with blanks around them; anything else is 0.
TEST(DialogChecks, PortNumbers) {
    // Leading zeros stay decimal, so "0080" is 80, while "0x50" is refused although it is 80 in
    // hexadecimal. The last row has twenty nines, more than 64 bits can hold, and must give 0
    // rather than a wrapped number.
    const struct {
        const char* text;
        int port;
    } cases[] = {
        {"37777", 37777}, {"1", 1},          {"65535", 65535}, {" 80 ", 80},   {"\t80", 80},    {"0080", 80},
        {"", 0},          {"   ", 0},        {"0", 0},         {"65536", 0},   {"-1", 0},      {"+80", 0},
        {"127.0.0.12", 0}, {"37778x", 0},    {"3777.8", 0},    {"8 0", 0},     {"x80", 0},     {"0x50", 0},
        {"99999999999999999999", 0},
    };
    // The quotes make blanks and tabs visible in a failure message.
    for (const auto& c : cases) EXPECT_EQ(PortNumber(c.text), c.port) << '"' << c.text << '"';
}

// Builds an area list behind a blank head node. The returned vector owns the nodes and `next` only
// points at them, so the caller must keep the vector as long as the list is used. Nodes are
// allocated singly, so their addresses hold while the vector grows.
std::vector<std::unique_ptr<AREA_INFO>> Areas(std::vector<std::pair<int, const wchar_t*>> specs) {
    std::vector<std::unique_ptr<AREA_INFO>> nodes;
    nodes.push_back(std::make_unique<AREA_INFO>());
    for (auto [id, name] : specs) {
        auto a = std::make_unique<AREA_INFO>();
        a->ID = id;
        CopyWide(a->NAME, name);
        // Linking comes before the push: back() must still be the previous node, and `a` is empty
        // once it has been moved.
        nodes.back()->next = a.get();
        nodes.push_back(std::move(a));
    }
    return nodes;
}

TEST(DialogChecks, AreaNames) {
    auto areas = Areas({{1, L"Hall"}, {2, L"Door"}});
    struct Case {
        std::wstring name;
        const char* message;
    } cases[] = {
        {L"", "Area name can not be empty!"},
        {L"Hall", "The Area already exists!"},  // also when it is the edited area's own name
        {L"hall", nullptr},                     // case counts
        {L"Yard", nullptr},
        {std::wstring(31, L'y'), nullptr},
        {std::wstring(32, L'y'), "Area name too long!"},
    };
    for (const Case& c : cases) {
        const char* got = CheckAreaName(c.name, areas[0].get());
        EXPECT_STREQ(got ? got : "(none)", c.message ? c.message : "(none)");
    }
}

// `editing` is the ID of the group being renamed, or -1 for a new one. "Lobby" belongs to ID 3, so
// it is free when editing 3 but taken when editing 5 or adding.
TEST(DialogChecks, GroupNames) {
    GROUP_INFO head, lobby, yard;
    lobby.ID = 3;
    CopyWide(lobby.NAME, L"Lobby");
    yard.ID = 5;
    CopyWide(yard.NAME, L"Yard");
    head.next = &lobby;
    lobby.next = &yard;
    struct Case {
        std::wstring name;
        int editing;
        const char* message;
    } cases[] = {
        {L"", -1, "Please enter a name for the group!"},
        {L"Lobby", -1, "Group already exists!"},
        {L"Lobby", 3, nullptr},  // its own name
        {L"Lobby", 5, "Group already exists!"},
        {L"lobby", -1, nullptr},
        {std::wstring(32, L'g'), -1, "Group name too long!"},
    };
    for (const Case& c : cases) {
        const char* got = CheckGroupName(c.name, &head, c.editing);
        EXPECT_STREQ(got ? got : "(none)", c.message ? c.message : "(none)");
    }
}

TEST(DialogChecks, ChannelNamesAndOpenChannels) {
    // The limit for channel names is 30, one less than for area names.
    EXPECT_EQ(CheckChannelName(std::wstring(30, L'c')), nullptr);
    EXPECT_STREQ(CheckChannelName(std::wstring(31, L'c')), "Name of Channel too long!");
    auto d = std::make_unique<DEVICE_INFO>();
    d->CHNM = 2;
    EXPECT_EQ(CheckChannelCountChange(*d, 4), nullptr);
    d->channels[1].state = kChannelConnecting;  // connecting counts as open
    EXPECT_TRUE(DeviceHasOpenChannel(*d));
    EXPECT_NE(CheckChannelCountChange(*d, 4), nullptr);
    EXPECT_EQ(CheckChannelCountChange(*d, 2), nullptr);  // same count: allowed while connected
    d->channels[1].state = kChannelIdle;
    // Channel 7 lies beyond the device's two channels. With channel 1 idle again it alone makes
    // the change to 1 fail, so the check also looks at channels past the current count.
    d->channels[7].mainConnection = 42;
    EXPECT_TRUE(IsChannelOpen(d->channels[7]));
    EXPECT_NE(CheckChannelCountChange(*d, 1), nullptr);
}

TEST(GroupRules, WindowRowsMovesAndAdding) {
    auto devices = std::make_unique<DEVICE_INFO[]>(kMaxDevices);
    CopyWide(devices[2].HOST, L"10.0.0.2");
    CopyWide(devices[2].NAME, L"Gate");
    devices[2].PORT = 80;
    devices[2].channels[1].grouped = 1;
    GROUP_INFO g;
    g.SPLIT = 6;
    // The second number is the channel counted from 0, so 0 is shown as "Channel 01" and 3 as
    // "Channel 04". The third picks the device, here devices[2]. Windows without a member still
    // get a row, with empty channel text.
    g.members[1] = {7, 0, 2, 1};
    g.members[5] = {8, 3, 2, 5};
    auto rows = GroupWindowRows(g, devices.get());
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].number, L"01");
    EXPECT_EQ(rows[5].number, L"06");
    EXPECT_EQ(rows[0].channel, L"");
    EXPECT_EQ(rows[1].channel, L"Gate[10.0.0.2:80]-Channel 01");
    EXPECT_EQ(rows[5].channel, L"Gate[10.0.0.2:80]-Channel 04");
    EXPECT_FALSE(CanMoveUp(g, 0));
    EXPECT_TRUE(CanMoveUp(g, 1));
    EXPECT_FALSE(CanMoveUp(g, 2));  // empty window
    EXPECT_TRUE(CanMoveUp(g, 5));
    EXPECT_FALSE(CanMoveDown(g, 5));  // last row
    EXPECT_TRUE(CanMoveDown(g, 1));
    EXPECT_FALSE(CanMoveDown(g, 6));
    // The first number is the channel's tree item, 2000 plus its index, and the second its
    // device's item, 1000 plus the slot. So 2001 under 1002 is channels[1] of devices[2], marked
    // as grouped above.
    EXPECT_EQ(CheckAddToGroup(2000, 1002, devices.get()), AddToGroupCheck::kAdd);
    EXPECT_EQ(CheckAddToGroup(2001, 1002, devices.get()), AddToGroupCheck::kGrouped);
    EXPECT_EQ(CheckAddToGroup(2000, 1003, devices.get()), AddToGroupCheck::kNothing);  // empty slot
    EXPECT_EQ(CheckAddToGroup(1002, 1, devices.get()), AddToGroupCheck::kNothing);     // not a channel
    EXPECT_EQ(GroupItemText(g, L"Window number:"), L"[Window number:6]");
    EXPECT_EQ(SplitEntry(9), 4);
    EXPECT_EQ(SplitEntry(5), 0);
}

TEST(GroupRules, AtMostTwentyGroupsAreShown) {
    // Sized once and never grown, so the `next` pointers into it stay valid.
    std::vector<GROUP_INFO> groups(25);
    for (size_t i = 0; i < groups.size(); ++i) {
        // The first element is the head, with ID -1, which leaves 24 groups. The head is not
        // shown, so the twenty listed are IDs 1 to 20.
        groups[i].ID = i == 0 ? -1 : int(i);
        if (i + 1 < groups.size()) groups[i].next = &groups[i + 1];
    }
    auto shown = ShownGroups(&groups[0]);
    ASSERT_EQ(shown.size(), 20u);
    EXPECT_EQ(shown.front()->ID, 1);
    EXPECT_EQ(shown.back()->ID, 20);
}

}  // namespace
