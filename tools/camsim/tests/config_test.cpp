// Configuration blocks set and read back through both libraries against one simulated camera.
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tests/free_port.h"
#include "sdk/devproto/config_blocks.h"
#include "sdk/devproto/wire.h"
#include "sdk/qvsdk/qvsdk.h"
#include "sdk/tunmar/tunmar.h"
#include "tools/camsim/tests/sim_fixture.h"

namespace {

// Writes camera settings as raw records and checks what comes back, against one simulated camera
// that each test starts with StartSim. Blocks are flattened to bytes here, so a single loop can
// push blocks of different types through TM_SetConfig or QV_SDK_SetConfig and compare whole
// records. The tests cover valid round trips, refused writes, a network write that restarts the
// camera, and the same fields changed by text commands. Some checks skip the libraries and look at
// the camera's own state in world, which is read or changed under world.lock.
template <typename T>
std::vector<uint8_t> Bytes(const T& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    return std::vector<uint8_t>(p, p + sizeof(T));
}

// Both the good and the refused writes use this type. The record is sent with its own length, so a
// record of the wrong size is itself a test case.
struct Block {
    const char* name;
    int command;
    std::vector<uint8_t> record;  // written, then expected back from a read that carries the same selector
};

// Main and sub records of the same command sit next to each other with different values, so a
// store that mixed up the streams would fail. In these records stream 1 is main and 0 is sub.
std::vector<Block> WritableBlocks() {
    QV_OSD_CFG osd{};
    osd.timeShown = 0;
    osd.nameShown = 1;
    std::strcpy(osd.name, "Gate");
    // Nonzero filler makes the byte comparison cover the reserved bytes too: a store that cleared
    // them would not read back equal.
    std::memset(osd.reserved, 0x5A, sizeof(osd.reserved));
    return {
        {"image", QV_CFG_IMAGE, Bytes(QV_IMAGE_CFG{10, 20, 30, 40})},
        {"flip", QV_CFG_FLIP, Bytes(QV_FLIP_CFG{1, 1, 2})},
        {"infrared", QV_CFG_INFRARED, Bytes(QV_INFRARED_CFG{2})},
        {"video main", QV_CFG_VIDEO_ENCODE, Bytes(QV_VIDEO_ENCODE_CFG{1, 1, 1536, 20, 40, 1, 3})},
        {"video sub", QV_CFG_VIDEO_ENCODE, Bytes(QV_VIDEO_ENCODE_CFG{1, 0, 256, 10, 20, 0, 5})},
        {"osd", QV_CFG_OSD, Bytes(osd)},
        {"audio main", QV_CFG_AUDIO_ENCODE, Bytes(QV_AUDIO_ENCODE_CFG{1, 1, 0, 1})},
        {"audio sub", QV_CFG_AUDIO_ENCODE, Bytes(QV_AUDIO_ENCODE_CFG{1, 0, 1, 2})},
        {"audio input", QV_CFG_AUDIO_INPUT, Bytes(QV_AUDIO_INPUT_CFG{QV_AUDIO_INPUT_LINE})},
        {"resolution main", QV_CFG_RESOLUTION, Bytes(QV_RESOLUTION_CFG{1, 1, QV_RESOLUTION_D1})},
        {"resolution sub", QV_CFG_RESOLUTION, Bytes(QV_RESOLUTION_CFG{1, 0, QV_RESOLUTION_QVGA})},
        {"mains", QV_CFG_POWER_FREQUENCY, Bytes(QV_POWER_FREQUENCY_CFG{60})},
        {"ptz serial", QV_CFG_PTZ_SERIAL, Bytes(QV_PTZ_SERIAL_CFG{1, 12, 2400, 7, 2, 2})},
        {"motion area 3", QV_CFG_MOTION_AREA, Bytes(QV_MOTION_AREA_CFG{1, 3, 1, 60, 10, 20, 100, 80})},
        {"alarm input", QV_CFG_ALARM_INPUT, Bytes(QV_ALARM_INPUT_CFG{1, 0})},
    };
}

// The selector part of a record (stream or area number) with everything else zero.
std::vector<uint8_t> Selector(const Block& b) {
    // Everything but the selector starts at zero, so the values compared later must come from the
    // read. That includes the first field, which is 1 in the stream and area records but is sent
    // as 0.
    std::vector<uint8_t> r(b.record.size(), 0);
    // These four blocks exist once per stream or area, and bytes 4 to 7 say which one is meant.
    // For "motion area 3" the copy puts 3 there; without it the read would ask for number 0.
    if (b.command == QV_CFG_VIDEO_ENCODE || b.command == QV_CFG_RESOLUTION ||
        b.command == QV_CFG_AUDIO_ENCODE || b.command == QV_CFG_MOTION_AREA)
        std::memcpy(r.data() + 4, b.record.data() + 4, 4);
    return r;
}

class ConfigTest : public SimFixture {};

// The camera is logged in through both libraries at once, and both sessions stay open for the
// whole loop. Even entries are written by TM and read by QV, odd ones the other way round, so
// inserting a block in the list swaps the direction of those after it.
TEST_F(ConfigTest, EveryBlockReadsBackAsWrittenThroughEitherLibrary) {
    StartSim();
    TM_HANDLE tm = 0;
    ASSERT_EQ(TM_Login(&tm, "admin", "secret", "127.0.0.1", Port()), 0);
    // Writable 32-byte arrays, because the QV login takes fixed buffers of that size rather than
    // string literals.
    char host[32] = "127.0.0.1", user[32] = "admin", password[32] = "secret";
    QV_HANDLE qv = QV_SDK_Login(host, user, password, Port(), nullptr);
    ASSERT_NE(qv, 0);

    std::vector<Block> blocks = WritableBlocks();
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        int size = static_cast<int>(b.record.size());
        // Checked before any call, so a record that disagrees with the size table is reported as
        // such and not as a refused write.
        ASSERT_EQ(size, ConfigBlockSize(b.command)) << b.name;
        // Write with one library, read with the other: one camera keeps one configuration.
        bool viaTunmar = i % 2 == 0;
        int rc = viaTunmar ? TM_SetConfig(tm, b.command, b.record.data(), size)
                           : QV_SDK_SetConfig(qv, b.command, b.record.data(), size);
        ASSERT_EQ(rc, 0) << b.name;
        std::vector<uint8_t> read = Selector(b);
        rc = viaTunmar ? QV_SDK_GetConfig(qv, b.command, read.data(), size)
                       : TM_GetConfig(tm, b.command, read.data(), size);
        ASSERT_EQ(rc, 0) << b.name;
        EXPECT_EQ(read, b.record) << b.name;
    }
    // The other stream and the other areas kept their own values.
    QV_VIDEO_ENCODE_CFG main{};
    // The sub stream was written after main with a bit rate of 256. Reading 1536 here shows that
    // the later write did not land on main.
    main.stream = 1;
    ASSERT_EQ(TM_GetConfig(tm, QV_CFG_VIDEO_ENCODE, &main, sizeof(main)), 0);
    EXPECT_EQ(main.bitRate, 1536);
    QV_MOTION_AREA_CFG area1{};
    area1.channel = 1;
    area1.area = 1;
    ASSERT_EQ(TM_GetConfig(tm, QV_CFG_MOTION_AREA, &area1, sizeof(area1)), 0);
    EXPECT_EQ(area1.area, 1);
    // Area 3 was written with x = 10, so that value in area 1 would mean the write went to the
    // wrong area.
    EXPECT_NE(area1.x, 10);

    QV_SDK_Logout(qv);
    TM_Destroy(tm);
}

TEST_F(ConfigTest, ReadOnlyAndSpecialBlocks) {
    StartSim();
    {
        // The lock covers the change because the running camera shares world. The block ends
        // before the SDK calls, which need the camera to answer from that same state.
        std::lock_guard lock(world.lock);
        world.cameras[0].model = "IPC-S6 test";
    }
    char host[32] = "127.0.0.1", user[32] = "admin", password[32] = "secret";
    QV_HANDLE qv = QV_SDK_Login(host, user, password, Port(), nullptr);
    ASSERT_NE(qv, 0);

    QV_DEVICE_INFO info{};
    ASSERT_EQ(QV_SDK_GetConfig(qv, QV_CFG_DEVICE_INFO, &info, sizeof(info)), 0);
    EXPECT_STREQ(info.model, "IPC-S6 test");
    EXPECT_NE(QV_SDK_SetConfig(qv, QV_CFG_DEVICE_INFO, &info, sizeof(info)), 0);

    QV_SUPPORT_ATTR attr{};
    ASSERT_EQ(QV_SDK_GetSupportAttr(qv, &attr), 0);
    EXPECT_EQ(attr.maxFrameRate, 25);
    EXPECT_TRUE(attr.features & QV_FEATURE_HUE);
    // The mask has one bit per resolution number, so the constant is a bit position and not a mask
    // itself.
    EXPECT_TRUE(attr.mainResolutions & (1 << QV_RESOLUTION_720P));

    // Brightness -1 restores the default picture settings.
    QV_IMAGE_CFG image{5, 6, 7, 8};
    // The picture is first moved off its defaults; otherwise the 128 read below would prove
    // nothing, as a fresh camera already holds it.
    ASSERT_EQ(QV_SDK_SetConfig(qv, QV_CFG_IMAGE, &image, sizeof(image)), 0);
    // The zeros beside -1 are not stored: hue is sent as 0 and must read back as 128.
    image = {-1, 0, 0, 0};
    ASSERT_EQ(QV_SDK_SetConfig(qv, QV_CFG_IMAGE, &image, sizeof(image)), 0);
    ASSERT_EQ(QV_SDK_GetConfig(qv, QV_CFG_IMAGE, &image, sizeof(image)), 0);
    EXPECT_EQ(image.brightness, 128);
    EXPECT_EQ(image.hue, 128);

    // The system time moves the camera's clock; a read gives it as 14 digits.
    QV_SYSTEM_TIME_CFG t{};
    std::strcpy(t.text, "2021.03.04.05.06.07");
    ASSERT_EQ(QV_SDK_SetConfig(qv, QV_CFG_SYSTEM_TIME, &t, sizeof(t)), 0);
    std::memset(&t, 0, sizeof(t));
    ASSERT_EQ(QV_SDK_GetConfig(qv, QV_CFG_SYSTEM_TIME, &t, sizeof(t)), 0);
    // Only year to hour are compared, because the clock keeps running. From 05:06:07 there are
    // almost 54 minutes before the tenth digit changes.
    EXPECT_EQ(std::string(t.text).substr(0, 10), "2021030405");

    // The network block is the camera's address as the LAN search sees it.
    QV_NETWORK_CFG net{};
    // Reading first fills the whole block with the camera's current values, so the write below
    // changes just the address, gateway and port.
    ASSERT_EQ(QV_SDK_GetConfig(qv, QV_CFG_NETWORK, &net, sizeof(net)), 0);
    std::strcpy(net.ip, "127.0.0.9");
    std::strcpy(net.gateway, "127.0.0.1");
    net.httpPort = 8080;
    ASSERT_EQ(QV_SDK_SetConfig(qv, QV_CFG_NETWORK, &net, sizeof(net)), 0);
    {
        std::lock_guard lock(world.lock);
        EXPECT_EQ(world.cameras[0].ip, "127.0.0.9");
        EXPECT_EQ(world.cameras[0].httpPort, 8080);
    }
    std::memset(&net, 0, sizeof(net));
    ASSERT_EQ(QV_SDK_GetConfig(qv, QV_CFG_NETWORK, &net, sizeof(net)), 0);
    EXPECT_STREQ(net.ip, "127.0.0.9");
    EXPECT_STREQ(net.mac, "02:5A:00:00:00:00");

    // Restore defaults takes no buffer.
    ASSERT_EQ(QV_SDK_SetConfig(qv, QV_CMD_RESTORE_DEFAULTS, nullptr, 0), 0);
    QV_POWER_FREQUENCY_CFG f{};
    ASSERT_EQ(QV_SDK_GetConfig(qv, QV_CFG_POWER_FREQUENCY, &f, sizeof(f)), 0);
    EXPECT_EQ(f.frequency, 50);
    QV_SDK_Logout(qv);
}

// A network write that moves the camera (--restart-after 1 --restart-time 1): it is answered, and the
// camera goes on serving where it was with the settings it runs; then it restarts, ending its sessions
// and answering nowhere; then it serves at its new port with the new settings. One that keeps its place
// (only a DNS server) runs at once, without a restart.
TEST_F(ConfigTest, ANetworkWriteThatMovesTheCameraTakesItsRestart) {
    // Set before StartSim so that the camera starts with these delays, in seconds. They give the
    // test one second of continued service and one second of silence to observe.
    restartAfter = 1;
    restartTime = 1;
    StartSim();
    // The old port is kept in a variable because both places are probed after the move. A result
    // of 0 means no free port was found, and the test stops there.
    const uint16_t oldPort = Port(), newPort = FreeLoopbackPortToMoveTo();
    ASSERT_NE(newPort, 0);
    char host[32] = "127.0.0.1", user[32] = "admin", password[32] = "secret";
    QV_HANDLE qv = QV_SDK_Login(host, user, password, oldPort, nullptr);
    ASSERT_NE(qv, 0);
    QV_NETWORK_CFG net{};
    ASSERT_EQ(QV_SDK_GetConfig(qv, QV_CFG_NETWORK, &net, sizeof(net)), 0);
    std::strcpy(net.dns1, "127.0.0.53");
    ASSERT_EQ(QV_SDK_SetConfig(qv, QV_CFG_NETWORK, &net, sizeof(net)), 0);
    QV_NETWORK_CFG now{};
    ASSERT_EQ(QV_SDK_GetConfig(qv, QV_CFG_NETWORK, &now, sizeof(now)), 0);
    EXPECT_STREQ(now.dns1, "127.0.0.53");  // at once

    net.httpPort = newPort;
    // Taken before the write, so the time measured below cannot come out shorter than the camera's
    // own delay.
    const auto written = std::chrono::steady_clock::now();
    ASSERT_EQ(QV_SDK_SetConfig(qv, QV_CFG_NETWORK, &net, sizeof(net)), 0);
    ASSERT_EQ(QV_SDK_GetConfig(qv, QV_CFG_NETWORK, &now, sizeof(now)), 0);
    EXPECT_EQ(now.httpPort, oldPort);  // the settings it runs until it restarts
    // A fresh login, not just the existing session, must still succeed at the old port after the
    // write has been answered.
    QV_HANDLE again = QV_SDK_Login(host, user, password, oldPort, nullptr);
    EXPECT_NE(again, 0) << "not reached where it was before its restart";
    if (again) QV_SDK_Logout(again);
    // Probes with a bare TCP connection that is closed at once, which tests whether the port is
    // served without needing a login.
    auto answers = [&](uint16_t port) {
        const int fd = devproto::ConnectTcp("127.0.0.1", port, 200);
        if (fd >= 0) devproto::CloseSocket(fd);
        return fd >= 0;
    };
    // Both ports are probed in one condition: the old one must have stopped before the new one
    // starts. The silence lasts about one second, so slower polling could miss it.
    EXPECT_TRUE(Eventually([&] { return !answers(oldPort) && !answers(newPort); }))
        << "never silent while restarting";
    // The camera waits 1000 ms before restarting; the bound of 900 ms leaves some slack for
    // timing.
    EXPECT_GE(std::chrono::steady_clock::now() - written, std::chrono::milliseconds(900));
    // The first login has not been logged out yet, so a count of zero means that the camera itself
    // ended the session.
    EXPECT_TRUE(Eventually([&] { return device->Connections(0) == 0; }))
        << "its sessions outlived the restart";
    EXPECT_TRUE(Eventually([&] { return answers(newPort); })) << "not serving at its new port";
    EXPECT_FALSE(answers(oldPort));
    // The handle is still released although its connection ended with the restart; the variable
    // then takes the login at the new port.
    QV_SDK_Logout(qv);
    qv = QV_SDK_Login(host, user, password, newPort, nullptr);
    ASSERT_NE(qv, 0);
    ASSERT_EQ(QV_SDK_GetConfig(qv, QV_CFG_NETWORK, &now, sizeof(now)), 0);
    EXPECT_EQ(now.httpPort, newPort);
    // The DNS server was part of the second write as well, since net was reused, and it must
    // survive the restart together with the port.
    EXPECT_STREQ(now.dns1, "127.0.0.53");
    QV_SDK_Logout(qv);
}

TEST_F(ConfigTest, InvalidWritesAreRefusedAndChangeNothing) {
    StartSim();
    TM_HANDLE tm = 0;
    ASSERT_EQ(TM_Login(&tm, "admin", "secret", "127.0.0.1", Port()), 0);
    QV_OSD_CFG unterminated{};
    std::memset(unterminated.name, 'A', sizeof(unterminated.name));
    QV_NETWORK_CFG badAddress{};
    std::strcpy(badAddress.ip, "300.1.1.1");
    std::strcpy(badAddress.mask, "255.0.0.0");
    std::strcpy(badAddress.gateway, "127.0.0.1");
    badAddress.httpPort = 80;
    QV_SYSTEM_TIME_CFG badTime{};
    std::strcpy(badTime.text, "2021.13.04.05.06.07");
    // Several entries sit just past a limit: frame rate 26 where the camera reports a maximum of
    // 25, area 5 where areas end at 4. "AMR on main" sends codec values that WritableBlocks writes
    // successfully to the sub stream. "short image" has 12 bytes where the block has 16.
    const Block bad[] = {
        {"brightness 300", QV_CFG_IMAGE, Bytes(QV_IMAGE_CFG{300, 1, 1, 1})},
        {"scene 3", QV_CFG_FLIP, Bytes(QV_FLIP_CFG{0, 0, 3})},
        {"frame rate 26", QV_CFG_VIDEO_ENCODE, Bytes(QV_VIDEO_ENCODE_CFG{1, 1, 1024, 26, 50, 0, 1})},
        {"I-frame 151", QV_CFG_VIDEO_ENCODE, Bytes(QV_VIDEO_ENCODE_CFG{1, 1, 1024, 25, 151, 0, 1})},
        {"sub resolution on main", QV_CFG_RESOLUTION, Bytes(QV_RESOLUTION_CFG{1, 1, QV_RESOLUTION_CIF})},
        {"resolution 10", QV_CFG_RESOLUTION, Bytes(QV_RESOLUTION_CFG{1, 0, 10})},
        {"AMR on main", QV_CFG_AUDIO_ENCODE, Bytes(QV_AUDIO_ENCODE_CFG{1, 1, 1, 2})},
        {"audio input 5", QV_CFG_AUDIO_INPUT, Bytes(QV_AUDIO_INPUT_CFG{5})},
        {"mains 55", QV_CFG_POWER_FREQUENCY, Bytes(QV_POWER_FREQUENCY_CFG{55})},
        {"baud 1000", QV_CFG_PTZ_SERIAL, Bytes(QV_PTZ_SERIAL_CFG{0, 1, 1000, 8, 1, 0})},
        {"area 5", QV_CFG_MOTION_AREA, Bytes(QV_MOTION_AREA_CFG{1, 5, 1, 50, 0, 0, 10, 10})},
        {"unterminated OSD name", QV_CFG_OSD, Bytes(unterminated)},
        {"bad address", QV_CFG_NETWORK, Bytes(badAddress)},
        {"month 13", QV_CFG_SYSTEM_TIME, Bytes(badTime)},
        {"short image", QV_CFG_IMAGE, std::vector<uint8_t>(12, 0)},
        {"unknown command", 0x1099, std::vector<uint8_t>(4, 0)},
    };
    // EXPECT rather than ASSERT lets every entry run, and the name tells which one was wrongly
    // accepted.
    for (const Block& b : bad)
        EXPECT_NE(TM_SetConfig(tm, b.command, b.record.data(), static_cast<int>(b.record.size())), 0)
            << b.name;
    QV_IMAGE_CFG image{};
    ASSERT_EQ(TM_GetConfig(tm, QV_CFG_IMAGE, &image, sizeof(image)), 0);
    // Still the default, so neither brightness 300 nor the short all-zero record reached the
    // store.
    EXPECT_EQ(image.brightness, 128);
    // The middle field selects the main stream, whose resolution two of the refused writes could
    // have disturbed or been confused with.
    QV_RESOLUTION_CFG res{0, 1, 0};
    ASSERT_EQ(TM_GetConfig(tm, QV_CFG_RESOLUTION, &res, sizeof(res)), 0);
    EXPECT_EQ(res.resolution, QV_RESOLUTION_720P);
    // A read whose buffer size does not match the block fails without filling it.
    uint8_t small[8] = {};
    EXPECT_NE(TM_GetConfig(tm, QV_CFG_IMAGE, small, sizeof(small)), 0);
    TM_Destroy(tm);
}

}  // namespace

namespace {

// The SDK's login buffers are 32 bytes that need not hold a terminator; reading stops at their end.
TEST_F(ConfigTest, SdkLoginReadsNoFurtherThanItsBuffers) {
    StartSim();
    // Separate heap blocks of exactly 32 bytes, so that reading one byte too many leaves the
    // allocation. make_unique zeroes them, which keeps the host and password terminated.
    auto host = std::make_unique<char[]>(32), user = std::make_unique<char[]>(32),
         password = std::make_unique<char[]>(32);
    std::strcpy(host.get(), "127.0.0.1");
    std::memset(user.get(), 'u', 32);  // no terminator: ASan sees any read past the end
    std::strcpy(password.get(), "secret");
    int error = 0;
    EXPECT_EQ(QV_SDK_Login(host.get(), user.get(), password.get(), Port(), &error), 0);
    EXPECT_NE(error, 0);
}

}  // namespace

namespace {

// Any field of any block can be changed by a control command; the store checks it like a client's write.
TEST_F(ConfigTest, ControlCommandsChangeAnyConfigurationField) {
    StartSim();
    // The cases run in order on one camera and build on each other. A refused command expects the
    // value left by an earlier accepted one: after "image.brightness 300" the field must still
    // hold 77.
    struct Case {
        const char* command;
        bool ok;
        int block;             // read back with this command ...
        int selector;          // ... and this selector at offset 4 (0 when none)
        int offset;            // the field's offset
        std::string expected;  // integer as text, or the text field
    } cases[] = {
        {"set 0 image.brightness 77", true, QV_CFG_IMAGE, 0, 0, "77"},
        {"set 0 IMAGE.HUE 12", true, QV_CFG_IMAGE, 0, 12, "12"},
        {"set 0 video_encode.frameRate sub 10", true, QV_CFG_VIDEO_ENCODE, 0, 12, "10"},
        {"set 0 video_encode.bitRate main 900", true, QV_CFG_VIDEO_ENCODE, 1, 8, "900"},
        {"set 0 resolution.resolution main 3", true, QV_CFG_RESOLUTION, 1, 8, "3"},
        {"set 0 motion_area.enabled 3 1", true, QV_CFG_MOTION_AREA, 3, 8, "1"},
        {"set 0 osd.name Front door", true, QV_CFG_OSD, 0, 8, "Front door"},
        {"set 0 network.ip 127.0.0.7", true, QV_CFG_NETWORK, 0, 0, "127.0.0.7"},
        {"set 0 alarm_input.contactMode 0", true, QV_CFG_ALARM_INPUT, 0, 4, "0"},
        {"set 0 power_frequency.frequency 60", true, QV_CFG_POWER_FREQUENCY, 0, 0, "60"},
        // Refused: the store's checks, the field sizes, and what cannot be written at all.
        {"set 0 image.brightness 300", false, QV_CFG_IMAGE, 0, 0, "77"},
        {"set 0 image.brightness x", false, QV_CFG_IMAGE, 0, 0, "77"},
        {"set 0 image.shine 1", false, QV_CFG_IMAGE, 0, 0, "77"},
        {"set 0 video_encode.frameRate 10", false, QV_CFG_VIDEO_ENCODE, 0, 12, "10"},
        {"set 0 video_encode.frameRate side 12", false, QV_CFG_VIDEO_ENCODE, 0, 12, "10"},
        {"set 0 resolution.resolution main 4", false, QV_CFG_RESOLUTION, 1, 8, "3"},
        {"set 0 motion_area.enabled 5 1", false, QV_CFG_MOTION_AREA, 3, 8, "1"},
        {"set 0 network.ip 999.0.0.1", false, QV_CFG_NETWORK, 0, 0, "127.0.0.7"},
        {"set 0 osd.name 0123456789012345678901234567890123", false, QV_CFG_OSD, 0, 8, "Front door"},
        {"set 0 device_info.model X", false, QV_CFG_DEVICE_INFO, 0, 0, "IPCAM-720P"},
        {"set 0 nosuch.field 1", false, QV_CFG_IMAGE, 0, 0, "77"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        std::istringstream in(c.command);
        // Splitting at spaces turns "Front door" into two arguments, so the expected text also
        // checks that the command joins them again.
        for (std::string w; in >> w;) args.push_back(w);
        std::string reply;
        // Command returns true for refused settings too; whether the change was accepted shows in
        // whether the reply begins with "ok".
        ASSERT_TRUE(device->Command(args, &reply)) << c.command;
        EXPECT_EQ(reply.rfind("ok", 0) == 0, c.ok) << c.command << " -> " << reply;

        std::vector<uint8_t> record(static_cast<size_t>(ConfigBlockSize(c.block)), 0);
        int32_t selector = c.selector;
        // Only the blocks kept per stream or area get a selector, and it must be in place before
        // Get. For "motion_area.enabled 3 1" the 3 goes to offset 4 and the result is read at
        // offset 8.
        if (c.block == QV_CFG_VIDEO_ENCODE || c.block == QV_CFG_RESOLUTION || c.block == QV_CFG_MOTION_AREA)
            std::memcpy(record.data() + 4, &selector, 4);
        // Taken after Command has returned and released at the end of each pass, because Get is
        // handed the shared camera entry.
        std::lock_guard lock(world.lock);
        // Reads the store directly instead of through a library, so a failure here points to the
        // command or the store and not to a client.
        ASSERT_EQ(device->Config(0)->Get(c.block, &record, &world.cameras[0]), 0) << c.command;
        bool isText = c.block == QV_CFG_OSD || c.block == QV_CFG_NETWORK || c.block == QV_CFG_DEVICE_INFO;
        std::string actual;
        if (isText) {
            // The text is read up to its terminator, so the field must be terminated within the
            // record.
            actual = reinterpret_cast<const char*>(record.data() + c.offset);
        } else {
            int32_t v;
            // Copied out because a byte buffer carries no promise that the field is aligned for an
            // int32_t.
            std::memcpy(&v, record.data() + c.offset, 4);
            actual = std::to_string(v);
        }
        EXPECT_EQ(actual, c.expected) << c.command;
    }
    // The stream follows a changed setting: the sub stream now runs at 10 frames a second.
    EXPECT_EQ(device->Config(0)->Stream(0).frameRate, 10);

    // "config" shows a block's fields with the values the camera holds.
    std::string reply;
    ASSERT_TRUE(device->Command({"config", "0", "video_encode", "main"}, &reply));
    EXPECT_NE(reply.find("video_encode main: "), std::string::npos) << reply;
    EXPECT_NE(reply.find("bitRate 900"), std::string::npos) << reply;
    // Without a block name the command lists the blocks, including each motion area up to number
    // 4.
    ASSERT_TRUE(device->Command({"config", "0"}, &reply));
    EXPECT_NE(reply.find("motion_area 4: "), std::string::npos) << reply;
    EXPECT_NE(reply.find("osd: timeShown 1, nameShown 1, name \"Front door\""), std::string::npos) << reply;
}

}  // namespace
