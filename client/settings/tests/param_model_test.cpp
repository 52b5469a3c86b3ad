// The parameter pages' decisions as tables: ranges, checks, records and maps.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "client/settings/param_audio_osd.h"
#include "client/settings/param_colour.h"
#include "client/settings/param_motion.h"
#include "client/settings/param_network.h"
#include "client/settings/param_network_pending.h"
#include "client/settings/param_network_write.h"
#include "client/settings/param_serial_time.h"
#include "client/settings/param_text.h"
#include "client/settings/param_video.h"
#include "client/settings/tests/param_fake_sdk.h"
#include "client/store/channel_texts.h"
#include "platform/profile.h"

namespace {

// Feeds the parameter pages' functions literal records and field texts, and compares the records,
// messages and list positions they return. GoodFields and Camera supply the accepted baseline that
// the network cases alter. The look-up test runs WriteNetwork against the scripted FakeQvSdk,
// while the pending-write tests save, load and clear entries in ini files under the temp
// directory, so there the order of steps matters. Log text builders take their translation as an
// argument: kEnglish hands each word back unchanged so expected strings read plainly, and kMarked
// brackets it so that an untranslated word shows.
const TranslateFn kEnglish = [](const char* english) { return std::string(english); };
// Marks every word that went through the text table.
const TranslateFn kMarked = [](const char* english) { return "<" + std::string(english) + ">"; };

// The marks rank in a fixed order, wherever they stand in the text: "S7 S5" gets the S5 ranges
// 6/8/6 although S7 comes first, and "S5 S6" gets 4/4/2 because S6 outranks S5. A text without a
// known mark, the empty one included, falls back to 255 for all three.
TEST(ParamColour, RangesFollowTheFirstModelMark) {
    // The page's own table: "S7"/"S9" keep brightness 0..255 (the live view's panel gives them 0..7).
    struct Case {
        const char* text;
        int brightness, contrast, saturation;
    } cases[] = {
        {"IPC-S6", 4, 4, 2},     {"S5 S6", 4, 4, 2},  // "S6" before "S5"
        {"S8-cam", 6, 8, 6},     {"xS5", 6, 8, 6},   {"S9", 255, 7, 255},
        {"IPC-S7", 255, 7, 255}, {"S7 S5", 6, 8, 6}, {"S3 camera", 255, 255, 255},
        {"", 255, 255, 255},
    };
    for (const Case& c : cases) {
        const ColourRanges r = ColourRangesFor(c.text);
        EXPECT_EQ(r.brightness, c.brightness) << c.text;
        EXPECT_EQ(r.contrast, c.contrast) << c.text;
        EXPECT_EQ(r.saturation, c.saturation) << c.text;
    }
}

// The slider has to stay inside the model's range, but the text field shows what the camera really
// holds. Under "S6" a brightness of 200 puts the slider at 4 and the field at "200"; hue has no
// model range here and stops at 255.
TEST(ParamColour, SlidersClampWhileFieldsShowTheRecord) {
    char model[64] = "S6";
    QV_SUPPORT_ATTR attr{};
    // Flip and mirror are left out on purpose: the record below says 1 for both, while the last
    // two arguments carry the boxes' present state, off and on.
    attr.features = QV_FEATURE_HUE | QV_FEATURE_SCENE | QV_FEATURE_INFRARED;
    const ColourView v = ShowColour(model, attr, {200, 1, 9, 300}, {1, 1, 5}, {2}, false, true);
    EXPECT_EQ(v.sliders[0], 4);
    EXPECT_EQ(v.fields[0], "200");
    EXPECT_EQ(v.sliders[1], 1);
    // The record's order is brightness, saturation, contrast, hue, so the 9 at index 2 is contrast
    // and stops at 4. Had it been taken for saturation, the S6 limit would have given 2.
    EXPECT_EQ(v.sliders[2], 4);
    EXPECT_EQ(v.sliders[3], 255);
    EXPECT_EQ(v.fields[3], "300");
    EXPECT_TRUE(v.hueShown);
    // Flip and mirror without their flags are disabled and keep the boxes' own state.
    EXPECT_FALSE(v.flipEnabled);
    // The record holds flip = 1, so an unchecked result proves that the box's own state was used
    // and not the record.
    EXPECT_FALSE(v.flipChecked);
    EXPECT_TRUE(v.mirrorChecked);
    EXPECT_EQ(v.sceneIndex, 0);  // 5 is outside 0..2
    EXPECT_EQ(v.infraredIndex, 2);

    // With no feature flag set, the five optional controls are all off, whatever the records hold.
    const ColourView none = ShowColour(model, QV_SUPPORT_ATTR{}, {}, {}, {}, false, false);
    EXPECT_FALSE(none.hueShown || none.flipEnabled || none.mirrorEnabled || none.sceneEnabled ||
                 none.infraredEnabled);
}

// Slider index 2 addresses contrast, following the record's order of brightness, saturation,
// contrast, hue. The other three values must pass through untouched, because the whole record is
// built anew from the one given.
TEST(ParamColour, ReleasedSliderChangesOnlyItsField) {
    const QV_IMAGE_CFG r = ImageWithSlider({1, 2, 3, 4}, 2, 9);
    EXPECT_EQ(r.brightness, 1);
    EXPECT_EQ(r.saturation, 2);
    EXPECT_EQ(r.contrast, 9);
    EXPECT_EQ(r.hue, 4);
}

// An empty message means the values are accepted. The bit rate limits depend on the resolution's
// name: 1024-6144 for 720P, 32-2048 for VGA and D1, 32-512 for QVGA. Q720 and an empty name have
// no numeric limit here, so 99999 passes with the latter, yet the text must still be plain digits,
// which is why "-5" is refused with a message that names no range. Both ends of a range are
// allowed: 1024 passes and 1023 does not.
TEST(ParamVideo, CheckValuesTable) {
    struct Case {
        const char* resolution;
        const char* bitRate;
        const char* iFrame;
        const char* message;
    } cases[] = {
        {"720P", "1024", "25", ""},
        {"720P", "1023", "25", "Bit Rate out of range(1024-6144 kbps), Please Reset!"},
        {"720P", "6145", "25", "Bit Rate out of range(1024-6144 kbps), Please Reset!"},
        {"Q720", "5000", "25", ""},
        {"", "99999", "25", ""},
        {"VGA", "31", "25", "Bit Rate out of range(32-2048 kbps), Please Reset!"},
        {"QVGA", "513", "25", "Bit Rate out of range(32-512 kbps), Please Reset!"},
        {"QQVGA", "256", "25", ""},
        {"D1", "2048", "150", ""},
        {"D1", "2048", "0", "I Frame Spaced out of range(1-150), Please Reset!"},
        {"D1", "2048", "151", "I Frame Spaced out of range(1-150), Please Reset!"},
        // Empty or non-digit fields are refused, never taken as a previous value.
        {"D1", "", "25", "Bit Rate out of range(32-2048 kbps), Please Reset!"},
        {"Q720", "-5", "25", "Bit Rate out of range" "Please Reset!"},
        {"D1", "64", "", "I Frame Spaced out of range(1-150), Please Reset!"},
        {"D1", "64", "1x", "I Frame Spaced out of range(1-150), Please Reset!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckVideoValues(c.resolution, c.bitRate, c.iFrame), c.message)
            << c.resolution << " " << c.bitRate << " " << c.iFrame;
}

// A mask bit without an entry in the name list is skipped: the bits set here yield three names.
// Selection searches by the entry's resolution index and returns its position in this shortened
// list, so CIF is found at 1, and D1, which the mask does not offer, gives -1.
TEST(ParamVideo, ResolutionListFromMask) {
    const auto list = ResolutionList((1 << QV_RESOLUTION_CIF) | (1 << QV_RESOLUTION_VGA) | (1 << 9) | (1 << 12));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "VGA");
    EXPECT_EQ(list[1].name, "CIF");
    EXPECT_EQ(list[1].index, QV_RESOLUTION_CIF);
    EXPECT_EQ(list[2].name, "UXQA");
    EXPECT_EQ(ResolutionSelection(list, QV_RESOLUTION_CIF), 1);
    EXPECT_EQ(ResolutionSelection(list, QV_RESOLUTION_D1), -1);
    EXPECT_TRUE(ResolutionList(0).empty());
}

TEST(ParamVideo, EncodeRecordNeedsSelections) {
    // The arguments 24 and 3 are zero-based list selections, and the record holds them plus one:
    // frame rate 25 and quality 4.
    const auto r = BuildVideoRecord(true, 384, 24, 50, true, 3);
    ASSERT_TRUE(r);
    // Comparing 28 raw bytes pins seven 32-bit fields together with their order and packing, which
    // a field-by-field check would let slip.
    EXPECT_EQ(std::memcmp(&*r, (const int32_t[]){1, 0, 384, 25, 50, 1, 4}, 28), 0);
    // A selection of -1 means that nothing is chosen. Adding one would turn it into a 0 in the
    // record, so no record is built, whether the frame rate or the quality lacks its selection.
    EXPECT_FALSE(BuildVideoRecord(false, 384, -1, 50, false, 0));
    EXPECT_FALSE(BuildVideoRecord(false, 384, 0, 50, false, -1));
    EXPECT_EQ(VideoLogAbout(DefaultVideoRecord(false), kEnglish),
              "[Main Stream] Bit Rate:1536 Frame Rate:25 I Frame Spaced:25 Rate Control:VBR Rate Quality:1");
    EXPECT_EQ(DefaultVideoRecord(true).bitRate, 384);
}

// AMR exists on the sub stream alone, and that decides the list, the selection and the record
// alike. Two fallbacks differ: codec 2 on the main stream gives -1, as that list has no such row,
// while the unknown codec 7 gives row 0.
TEST(ParamAudio, CodecListsAndSelections) {
    EXPECT_EQ(AudioCodecList(false), (std::vector<std::string>{"G711", "G726"}));
    EXPECT_EQ(AudioCodecList(true), (std::vector<std::string>{"G711", "G726", "AMR"}));
    EXPECT_EQ(AudioCodecSelection(2, false), -1);
    EXPECT_EQ(AudioCodecSelection(2, true), 2);
    EXPECT_EQ(AudioCodecSelection(1, false), 1);
    EXPECT_EQ(AudioCodecSelection(7, true), 0);
    EXPECT_FALSE(BuildAudioRecord(false, true, -1));  // would send -1
    EXPECT_FALSE(BuildAudioRecord(false, true, 2));   // AMR on the main stream
    const auto sub = BuildAudioRecord(true, true, 2);
    ASSERT_TRUE(sub);
    // The sub stream is written as 0 in the record, the reverse of what the boolean argument
    // suggests.
    EXPECT_EQ(sub->stream, 0);
    EXPECT_EQ(sub->capture, 1);
    // List row 1 stands for the value 10 and row 0 for 100. On the way back 10 gives row 1, and a
    // value outside the pair, such as 0, lands on row 0.
    EXPECT_EQ(AudioInputValue(1), 10);
    EXPECT_EQ(AudioInputValue(0), 100);
    EXPECT_EQ(AudioInputIndex(10), 1);
    EXPECT_EQ(AudioInputIndex(0), 0);
}

// The new name is laid over the stored record instead of a cleared one, so the bytes it does not
// reach go back to the camera as they were.
TEST(ParamOsd, NameKeepsBytesBehindItAndRefusesLongNames) {
    QV_OSD_CFG stored{};
    std::memcpy(stored.name, "Front door", 11);
    stored.reserved[3] = 7;
    const auto r = OsdWithName(stored, "Hall");
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->name, "Hall");
    // "Hall" and its terminator take bytes 0 to 4. Bytes 6 to 10 still hold "door" and its
    // terminator from "Front door".
    EXPECT_EQ(std::memcmp(r->name + 6, "door", 5), 0);  // the previous record's bytes
    EXPECT_EQ(r->reserved[3], 7);
    // 31 bytes plus the terminator make 32, the most that is accepted; a longer name is refused,
    // not cut, since a cut could split a UTF-8 character.
    EXPECT_TRUE(OsdWithName(stored, std::string(31, 'x')));
    EXPECT_FALSE(OsdWithName(stored, std::string(32, 'x')));
    // Length counts in bytes: 11 letters and 7 euro signs are 18 characters but 11 + 7 * 3 = 32
    // bytes, one too many.
    EXPECT_FALSE(OsdWithName(stored, std::string(11, 'x') + "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
                                                              "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"));
}

NetworkFields GoodFields() {
    return {0, 0, "10.0.0.5", "255.255.255.0", "10.0.0.1", "10.0.0.1", "0.0.0.0", "80"};
}

// The first failing check decides the message, so rows with two bad fields fix the order: address
// before mask, mask before port. A null message means accepted. The port may be 80 or 1024 to
// 49151 with both ends included. The second DNS is held to its length: 39 characters pass and 40
// do not, leaving room for a terminator in 40 bytes.
TEST(ParamNetwork, ChecksInTheirOrder) {
    struct Case {
        void (*edit)(NetworkFields&);
        const char* message;
    } cases[] = {
        {[](NetworkFields&) {}, nullptr},
        {[](NetworkFields& f) { f.ip = "0.0.0.0"; f.mask = ""; }, "The IP Address is invalid!"},
        {[](NetworkFields& f) { f.mask = ""; f.port = "81"; }, "The subnetwork is invalid!"},
        {[](NetworkFields& f) { f.gateway = "0.0.0.0"; }, "The gateway is invalid!"},
        {[](NetworkFields& f) { f.dns1 = ""; }, "The Primary DNS is invalid!"},
        {[](NetworkFields& f) { f.port = "81"; }, "HTTP port error! Must be 80 or between 1024 and 49151."},
        {[](NetworkFields& f) { f.port = "1023"; }, "HTTP port error! Must be 80 or between 1024 and 49151."},
        {[](NetworkFields& f) { f.port = "49152"; }, "HTTP port error! Must be 80 or between 1024 and 49151."},
        {[](NetworkFields& f) { f.port = ""; }, "HTTP port error! Must be 80 or between 1024 and 49151."},
        {[](NetworkFields& f) { f.port = "1024"; }, nullptr},
        {[](NetworkFields& f) { f.port = "49151"; }, nullptr},
        {[](NetworkFields& f) { f.dns2 = std::string(40, '1'); }, "Network address text is too long!"},
        {[](NetworkFields& f) { f.dns2 = std::string(39, '1'); }, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh copy per row keeps one row's edit from spoiling the next.
        NetworkFields f = GoodFields();
        c.edit(f);
        int port = -1;
        const char* m = CheckNetworkFields(f, &port);
        EXPECT_STREQ(m ? m : "", c.message ? c.message : "") << f.ip << " " << f.port;
    }
}

// Starts from an all-zero record, so both modes are 0 and the mask, gateway and first DNS are
// empty. The second DNS and the MAC are filled so that a test notices when building a record loses
// them.
QV_NETWORK_CFG Camera(const char* ip, int port) {
    QV_NETWORK_CFG r{};
    std::strcpy(r.ip, ip);
    std::strcpy(r.dns2, "8.8.4.4");
    std::strcpy(r.mac, "00:11:22:33:44:55");
    r.httpPort = port;
    return r;
}

TEST(ParamNetwork, RecordKeepsSecondDnsAndComparesBytes) {
    const QV_NETWORK_CFG stored = Camera("10.0.0.5", 80);
    NetworkFields f = GoodFields();
    QV_NETWORK_CFG r = BuildNetworkRecord(stored, f, 80);
    EXPECT_STREQ(r.dns2, "8.8.4.4");
    EXPECT_STREQ(r.mac, "00:11:22:33:44:55");
    // The stored record has an empty mask, gateway and first DNS, which the fields now fill, so
    // the two differ. Building again on top of the result changes nothing, which is how a page
    // with no edits is told from a changed one.
    EXPECT_FALSE(SameNetworkRecord(r, stored));
    EXPECT_TRUE(SameNetworkRecord(BuildNetworkRecord(r, f, 80), r));
    f.dns2 = "1.1.1.1";
    EXPECT_STREQ(BuildNetworkRecord(stored, f, 80).dns2, "1.1.1.1");
}

// A camera reached after an unanswered write has taken it when it reports what was asked; what the
// camera decides itself (addresses under DHCP, servers under automatic DNS) is not compared.
TEST(ParamNetwork, TakenWhenTheCameraReportsWhatWasAsked) {
    const QV_NETWORK_CFG asked = Camera("10.0.0.6", 8080);
    EXPECT_TRUE(NetworkTaken(asked, asked));
    QV_NETWORK_CFG other = asked;
    other.httpPort = 80;
    EXPECT_FALSE(NetworkTaken(asked, other));
    // The port agrees again, so the address alone makes this one fail.
    other = Camera("10.0.0.5", 8080);
    EXPECT_FALSE(NetworkTaken(asked, other));
    QV_NETWORK_CFG dhcp = asked;
    dhcp.ipMode = 1;
    // The mode itself is still compared: DHCP was asked and the camera reports mode 0. Once it
    // reports 1, the differing address no longer counts.
    EXPECT_FALSE(NetworkTaken(dhcp, other));
    other.ipMode = 1;
    EXPECT_TRUE(NetworkTaken(dhcp, other));
    QV_NETWORK_CFG autoDns = asked;
    autoDns.dnsMode = 1;
    QV_NETWORK_CFG reported = autoDns;
    std::snprintf(reported.dns1, sizeof reported.dns1, "192.168.1.1");
    EXPECT_TRUE(NetworkTaken(autoDns, reported));
    // Automatic DNS excuses a different server, but not a camera that reports manual mode.
    reported.dnsMode = 0;
    EXPECT_FALSE(NetworkTaken(autoDns, reported));
}

// The dialog gone while the job still looks for an unanswered camera: it stops at once instead of
// keeping its thread for the whole look-up.
TEST(ParamNetwork, TheLookUpEndsWhenTheDialogGoes) {
    FakeQvSdk sdk;
    // The first network write returns the timeout code, which means that no answer came, so
    // WriteNetwork cannot tell whether the camera took it and starts looking for it at the probe's
    // address.
    sdk.setFailsAt[QV_CFG_NETWORK] = 1;
    sdk.setFailCode = QV_ERR_TIMEOUT;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // The fake notes "Login" before it calls this, so the count includes the login in progress and
    // the flag is set during the third. Counting here is possible because Login calls this before
    // it takes its lock, which Count needs too; called under the lock it would hang.
    sdk.answersAt = [&](const std::string&, uint16_t) {
        if (sdk.Count("Login") >= 3) cancelled->store(true);
        return false;
    };
    LoginBuffers probe;
    ASSERT_TRUE(MakeLoginBuffers(L"10.0.0.6", L"admin", L"x", 8080, &probe));
    // With an hour in the plan, the flag is what can end the look-up within a test's time. The
    // exact count of three logins below shows that no further attempt follows it.
    const NetworkProbePlan forever{std::chrono::hours(1), std::chrono::milliseconds(1)};
    EXPECT_EQ(WriteNetwork(sdk, 7, Camera("10.0.0.6", 8080), probe, {}, true, false, forever, cancelled).result,
              NetworkWriteResult::kUnconfirmed);
    EXPECT_EQ(sdk.Count("Login"), 3);
    EXPECT_EQ(sdk.lastHost, "10.0.0.6");
    EXPECT_EQ(sdk.lastPort, 8080);
}

// The write kept in "Config.ini" while it is out reads back as written; what a hand or another program
// put there is clamped to what a write can have, and one naming no device or address is none.
TEST(ParamNetwork, AKeptWriteReadsBackClamped) {
    // The process ID in the name keeps test runs going on at the same time from sharing one file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("param_pending_" + std::to_string(getpid()) + ".ini")).string();
    PendingNetworkWrite w{12, 1, Camera("10.0.0.5", 80), Camera("10.0.0.6", 8080)};
    ASSERT_TRUE(SavePendingNetworkWrite(path, w));
    std::optional<PendingNetworkWrite> read = LoadPendingNetworkWrite(path, 12);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->deviceId, 12);
    EXPECT_EQ(read->channel, 1);
    EXPECT_STREQ(read->before.ip, "10.0.0.5");
    EXPECT_EQ(read->before.httpPort, 80);
    EXPECT_TRUE(NetworkTaken(w.asked, read->asked));
    EXPECT_STREQ(read->asked.dns2, w.asked.dns2);
    // Another device's write: clearing it leaves this one.
    PendingNetworkWrite other = w;
    other.deviceId = 13;
    // The contents are identical and just the device differs, so this shows that the device's ID
    // takes part in the match.
    ClearPendingNetworkWrite(path, other);
    EXPECT_TRUE(LoadPendingNetworkWrite(path, 12));
    ClearPendingNetworkWrite(path, w);
    EXPECT_TRUE(LoadPendingNetworkWrites(path).empty());

    // One character more than the 39 an address field takes. The string has to outlive the table,
    // which holds a pointer into it.
    const std::string longAddress = "Device=3\nIP=" + std::string(40, '1') + "\n";
    // The numbers are what has to be read back. In the first row channel 500 becomes 127, IP mode
    // 7 becomes 1, port 99999 becomes 65535 and the old port -3 becomes 1. In the second, port 0
    // becomes 1, and the old port, which the section does not name, is 80. Rows that are not kept
    // leave their numbers at 0, as the loop moves on before comparing them.
    struct Case {
        const char* name;
        const char* section;
        bool kept;
        int channel, ipMode, port, oldPort;
    } cases[] = {
        {"out of range", "Device=3\nChannel=500\nIPMode=7\nDNSMode=-2\nIP=10.0.0.6\nPort=99999\nOldPort=-3\n",
         true, 127, 1, 65535, 1},
        {"below range", "Device=3\nChannel=-1\nIPMode=-1\nIP=10.0.0.6\nPort=0\n", true, 0, 0, 1, 80},
        {"no device", "Device=-4\nIP=10.0.0.6\n", false, 0, 0, 0, 0},
        {"no address", "Device=3\nIP=\n", false, 0, 0, 0, 0},
        {"an address longer than the field", longAddress.c_str(), false, 0, 0, 0, 0},
        // A login goes there with the device's account: only an address as the page takes one.
        {"a host name", "Device=3\nIP=camera.example.com\n", false, 0, 0, 0, 0},
        {"an address with a port", "Device=3\nIP=10.0.0.6:80\n", false, 0, 0, 0, 0},
        {"no address at all", "Device=3\nIP=0.0.0.0\n", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As an earlier version kept its one write, and as a device's entry is kept now.
        std::string prefixed;
        for (size_t from = 0, nl; (nl = std::string_view(c.section).find('\n', from)) != std::string::npos;
             from = nl + 1) {
            const std::string line(c.section + from, nl - from);
            if (line.rfind("Device=", 0) != 0) prefixed += "3." + line + "\n";
        }
        // The row with device -4 has no ID to put in front of its keys, so its section is written
        // empty and must load as nothing as well.
        const bool device = std::string(c.section).find("Device=3") != std::string::npos;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is loaded. Opening it again below truncates it, and the two forms are never in the
        // file together.
        std::ofstream(path) << "[NETWORKWRITE]\n" << (device ? prefixed : std::string()) << "\n";
        ASSERT_EQ(LoadPendingNetworkWrite(path, 3).has_value(), c.kept);
        std::ofstream(path) << "[NETWORKWRITE]\n" << c.section;
        read = LoadPendingNetworkWrite(path, 3);
        ASSERT_EQ(read.has_value(), c.kept);
        EXPECT_EQ(LoadPendingNetworkWrites(path).size(), c.kept ? 1u : 0u);
        if (!read) continue;
        EXPECT_EQ(read->channel, c.channel);
        EXPECT_EQ(read->asked.ipMode, c.ipMode);
        // The first row's -2 is clamped to 0 and the second row names no DNS mode, so 0 fits both
        // kept rows.
        EXPECT_EQ(read->asked.dnsMode, 0);
        EXPECT_EQ(read->asked.httpPort, c.port);
        EXPECT_EQ(read->before.httpPort, c.oldPort);
    }
    std::filesystem::remove(path);
}

// A write is kept as it reads back, so its answer finds and forgets it whatever the camera reported
// before (an HTTP port of 0 reads back as 1), and so does the next start with what it read.
TEST(ParamNetwork, AKeptWriteIsForgottenByItsAnswerWhateverItHeld) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("param_forget_" + std::to_string(getpid()) + ".ini")).string();
    // The last row is outside the limits in all its numbers: port -5 is kept as 1, channel 300 as
    // 127 and port 70000 as 65535. The page still holds the unclamped values when its answer
    // arrives, and a plain comparison with the file would leave the entry behind for good.
    struct Case {
        const char* name;
        int beforePort, channel, port;
    } cases[] = {
        {"in range", 80, 1, 8080},
        {"a camera that reported HTTP port 0", 0, 1, 8080},
        {"out of range everywhere", -5, 300, 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PendingNetworkWrite w{12, c.channel, Camera("10.0.0.5", c.beforePort), Camera("10.0.0.6", c.port)};
        ASSERT_TRUE(SavePendingNetworkWrite(path, w));
        const std::optional<PendingNetworkWrite> read = LoadPendingNetworkWrite(path, 12);
        ASSERT_TRUE(read);
        ClearPendingNetworkWrite(path, w);  // the page's answer
        EXPECT_TRUE(LoadPendingNetworkWrites(path).empty());
        // Saved once more because the first clear removed it; this time the clear gets the clamped
        // copy, as a later start would have it.
        ASSERT_TRUE(SavePendingNetworkWrite(path, w));
        ClearPendingNetworkWrite(path, *read);  // the next start's follow
        EXPECT_TRUE(LoadPendingNetworkWrites(path).empty());
    }
    // Written by hand with a port of 0: the follow forgets what it read.
    std::ofstream(path) << "[NETWORKWRITE]\nDevice=3\nIP=10.0.0.6\nOldPort=0\nPort=0\n";
    const std::optional<PendingNetworkWrite> read = LoadPendingNetworkWrite(path, 3);
    ASSERT_TRUE(read);
    // The file still says 0 for both ports while the copy read holds 1, so the match has to be
    // made on values as they read back and not on the file's text.
    ClearPendingNetworkWrite(path, *read);
    EXPECT_TRUE(LoadPendingNetworkWrites(path).empty());
    std::filesystem::remove(path);
}

// Writes of several devices are out at once: each is kept as its own entry until its own end, and the
// answer or the newer write of one device changes no other device's entry. An entry an earlier version
// kept (without the device in its keys) is read, and kept as its device's own once another is saved.
TEST(ParamNetwork, EachDevicesWriteIsKeptApart) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("param_many_" + std::to_string(getpid()) + ".ini")).string();
    // A section that has nothing to do with the writes goes in first, so the check further down
    // can show that saving and clearing leave it alone.
    std::ofstream(path) << "[CAMERA]\nDefaultUser=admin\n";
    const PendingNetworkWrite a{12, 0, Camera("10.0.5.1", 80), Camera("10.0.5.1", 8080), {{0, 2}, {1, -1}}};
    const PendingNetworkWrite b{13, 1, Camera("10.0.5.2", 80), Camera("10.0.5.2", 8081), {{1, 4}}};
    const PendingNetworkWrite c{14, 0, Camera("10.0.5.3", 80), Camera("10.0.5.3", 80), {}};  // DNS only
    // Reads the file anew at each call, so the comparisons below see what is on disk. Expected
    // lists are in ascending order of device ID, whatever the order of saving.
    auto kept = [&] {
        std::vector<std::pair<int, int>> out;  // device, port asked
        for (const PendingNetworkWrite& w : LoadPendingNetworkWrites(path)) out.emplace_back(w.deviceId, w.asked.httpPort);
        return out;
    };
    using Kept = std::vector<std::pair<int, int>>;
    for (const PendingNetworkWrite& w : {a, b, c}) ASSERT_TRUE(SavePendingNetworkWrite(path, w));
    EXPECT_EQ(kept(), (Kept{{12, 8080}, {13, 8081}, {14, 80}}));
    EXPECT_EQ(LoadPendingNetworkWrite(path, 13)->closed, (std::vector<std::pair<int, int>>{{1, 4}}));
    ClearPendingNetworkWrite(path, c);  // C answered
    EXPECT_EQ(kept(), (Kept{{12, 8080}, {13, 8081}}));
    PendingNetworkWrite newer = a;  // A written again meanwhile
    // Saving replaces the entry of device 12, so there is still one for it. The clear with the
    // older write then asks for port 8080, finds 8090 and leaves it: the device alone is not
    // enough for a match, or a late answer would drop the write still out.
    newer.asked.httpPort = 8090;
    ASSERT_TRUE(SavePendingNetworkWrite(path, newer));
    ClearPendingNetworkWrite(path, a);  // the older write's end leaves the newer
    EXPECT_EQ(kept(), (Kept{{12, 8090}, {13, 8081}}));
    EXPECT_EQ(CProfileFile(path).GetString("CAMERA", "DefaultUser", ""), "admin");

    // Kept by an earlier version: device 3's write, read beside the others and kept when one is saved.
    {
        // Goes through the profile class instead of rewriting the file, so the entries of devices
        // 12 and 13 stay beside the unprefixed keys.
        CProfileFile ini(path);
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"Device", "3"}, {"IP", "10.0.5.9"}, {"Port", "8082"}, {"OldIP", "10.0.5.9"}})
            ini.Set("NETWORKWRITE", key, value);
        ASSERT_TRUE(ini.Save());
    }
    EXPECT_EQ(kept(), (Kept{{3, 8082}, {12, 8090}, {13, 8081}}));
    ASSERT_TRUE(SavePendingNetworkWrite(path, c));
    EXPECT_EQ(kept(), (Kept{{3, 8082}, {12, 8090}, {13, 8081}, {14, 80}}));
    // Saving device 14 moved device 3's entry to keys of its own. Had the plain Device key stayed,
    // the write would be in the file in two forms.
    EXPECT_FALSE(CProfileFile(path).Has("NETWORKWRITE", "Device"));
    const std::optional<PendingNetworkWrite> old = LoadPendingNetworkWrite(path, 3);
    ASSERT_TRUE(old);
    ClearPendingNetworkWrite(path, *old);
    EXPECT_EQ(kept(), (Kept{{12, 8090}, {13, 8081}, {14, 80}}));

    // The start forgets what it cannot use: a device gone, an entry that does not read back, a stray key,
    // a device's ID written otherwise than its saves write it.
    {
        CProfileFile ini(path);
        ini.Set("NETWORKWRITE", "15.IP", "camera.example.com");
        ini.Set("NETWORKWRITE", "x.IP", "10.0.5.1");
        ini.Set("NETWORKWRITE", "012.IP", "10.0.5.1");  // device 12 written another way: never replaced
        ASSERT_TRUE(ini.Save());
    }
    // The function tells which devices still exist, and here 14 does not. Device 15 does by that
    // answer, but its entry holds a host name and goes for that reason.
    ForgetUnusableNetworkWrites(path, [](int device) { return device != 14; });
    EXPECT_EQ(kept(), (Kept{{12, 8090}, {13, 8081}}));
    // Looks at the raw keys because loading skips what it cannot use, so a stray "x.IP" or
    // "012.IP" left in the file would not show in kept().
    const std::vector<std::string> keys = CProfileFile(path).Keys("NETWORKWRITE");
    for (const std::string& key : keys) EXPECT_TRUE(key.rfind("12.", 0) == 0 || key.rfind("13.", 0) == 0) << key;
    std::filesystem::remove(path);
}

// A write that could not be kept (a read-only folder, a full disk): Exit's question does not promise that
// the next start looks for the camera.
TEST(ParamNetwork, AWriteThatCouldNotBeKeptIsNamedSoAtExit) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("param_kept_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    const PendingNetworkWrite w{12, 0, Camera("10.0.0.5", 80), Camera("10.0.0.6", 8080)};
    {
        // The constructor saves the write and lists its text for Exit's question. The exact
        // comparison needs the process-wide list to be empty at the start, so a test that leaves a
        // write out would break this one.
        CNetworkWriteOut kept(folder + "/Config.ini", w, "cam -> 10.0.0.6:8080", "(not kept)");
        EXPECT_EQ(NetworkWritesOut(), std::vector<std::string>{"cam -> 10.0.0.6:8080"});
        EXPECT_TRUE(LoadPendingNetworkWrite(folder + "/Config.ini", 12));
    }
    {
        // The subfolder was not created, so saving fails and the note is added to the text. The
        // list holds this one entry, which also shows that the object of the block above took its
        // own text out when it was destroyed.
        CNetworkWriteOut lost(folder + "/missing/Config.ini", w, "cam -> 10.0.0.6:8080", "(not kept)");
        EXPECT_EQ(NetworkWritesOut(), std::vector<std::string>{"cam -> 10.0.0.6:8080 (not kept)"});
        // The answer takes the text off the list at once, while the object is still alive.
        lost.Answered();
        EXPECT_TRUE(NetworkWritesOut().empty());
    }
    std::filesystem::remove_all(folder);
}

// Host and port are decided separately, and each follows the camera just where the stored value
// equals the camera's old one. With "cam.example" at 9000 and a camera moving from port 80 to
// 8080, neither matches, so the row stays as it is: the user reaches the camera through a name and
// a forwarded port. The move is still reported, since the camera's own address did change.
TEST(ParamNetwork, StoredAddressFollowsOnlyWhatItWas) {
    struct Case {
        const wchar_t* host;
        int port;
        const char* newIp;
        int newPort;
        const wchar_t* wantHost;
        int wantPort;
        bool moved;
    } cases[] = {
        {L"10.0.0.5", 80, "10.0.0.5", 80, L"10.0.0.5", 80, false},      // DNS only
        {L"10.0.0.5", 80, "10.0.0.9", 80, L"10.0.0.9", 80, true},       // address followed
        {L"10.0.0.5", 80, "10.0.0.5", 8080, L"10.0.0.5", 8080, true},   // port followed
        {L"localhost", 80, "10.0.0.9", 80, L"localhost", 80, true},     // stored by name
        {L"cam.example", 9000, "10.0.0.5", 8080, L"cam.example", 9000, true},  // port forward
    };
    const QV_NETWORK_CFG before = Camera("10.0.0.5", 80);
    for (const Case& c : cases) {
        const AddressChange a = DecideAddressChange(c.host, c.port, before, Camera(c.newIp, c.newPort));
        EXPECT_EQ(a.host, c.wantHost);
        EXPECT_EQ(a.port, c.wantPort);
        EXPECT_EQ(a.cameraMoved, c.moved);
        // A moved camera does not imply a changed row: the last two rows of the table move and
        // change nothing stored.
        EXPECT_EQ(a.rowChanged, a.host != c.host || a.port != c.port);
    }
}

TEST(ParamNetwork, DuplicateAddressAndLogSource) {
    // Static storage starts zeroed, so the rows not filled here have an empty host and port 0 and
    // match none of the addresses asked below.
    static DEVICE_INFO table[kMaxDevices];
    CopyWide(table[1].HOST, L"10.0.0.5");
    table[1].PORT = 80;
    CopyWide(table[4].HOST, L"cam");
    table[4].PORT = 8080;
    CopyWide(table[4].NAME, L"Gate");
    EXPECT_TRUE(OtherDeviceHasAddress(table, 4, L"10.0.0.5", 80));
    EXPECT_FALSE(OtherDeviceHasAddress(table, 1, L"10.0.0.5", 80));  // the device itself
    // Host and port must both match: two devices behind one address with different ports are not
    // duplicates.
    EXPECT_FALSE(OtherDeviceHasAddress(table, 4, L"10.0.0.5", 8080));
    EXPECT_FALSE(OtherDeviceHasAddress(table, 1, L"CAM", 8080));      // exact comparison
    // Channels count from 0 in the code and from 1 in the log, so channel 0 is shown as C1. The
    // name follows in brackets, and a device without one gets no brackets.
    EXPECT_EQ(ChannelLogSource(table[4], 0, table[4].NAME), L"cam:8080-C1 (Gate)");
    EXPECT_EQ(ChannelLogSource(table[1], 2, table[1].NAME), L"10.0.0.5:80-C3");
}

// The slider runs 0 to 75 for sensitivities 15 to 90, an offset of 15: 40 gives 25. Values outside
// stop at the ends, 10 and -1 at 0 and 120 at 75. The way back adds the 15 again.
TEST(ParamMotion, SensitivityMapping) {
    const int table[][2] = {{15, 0}, {90, 75}, {10, 0}, {-1, 0}, {40, 25}, {120, 75}};
    for (const auto& t : table) EXPECT_EQ(MotionSliderFromSensitivity(t[0]), t[1]) << t[0];
    EXPECT_EQ(MotionSensitivityFromSlider(0), 15);
    EXPECT_EQ(MotionSensitivityFromSlider(75), 90);
}

TEST(ParamMotion, DrawItemsAndCallbackRectangles) {
    QV_MOTION_AREA_CFG areas[4] = {
        {1, 1, 1, 30, 10, 20, 100, 50}, {1, 2, 0, 30, 5, 5, 0, 40}, {1, 3, 1, 30, 0, 0, 10, 10}, {1, 9, 1, 30, 1, 1, 5, 5}};
    QV_DRAW_ITEM items[4];
    QV_DRAW_PEN pens[4];
    // The camera gives an origin and a size, while the draw item takes edges: x 10 and width 100
    // give right 110, y 20 and height 50 give bottom 70. Items are drawn with a pointer into the
    // pens array, so it has to live as long as they are in use.
    BuildMotionDrawItems(areas, items, pens);
    EXPECT_STREQ(items[0].name, "1");
    EXPECT_EQ(items[0].right, 110);
    EXPECT_EQ(items[0].bottom, 70);
    EXPECT_EQ(items[0].kind, 2);
    EXPECT_EQ(items[0].pen, &pens[0]);
    EXPECT_EQ(pens[0].colour, 0x0000FF00);
    EXPECT_EQ(items[1].name[0], 0);  // zero width: not drawn
    EXPECT_EQ(items[1].pen, nullptr);
    EXPECT_STREQ(items[2].name, "3");
    EXPECT_EQ(items[3].name[0], 0);  // area number 9

    // Holds a working copy of the areas, so rectangles drawn by the user collect there until Build
    // combines them with the page's boxes and sliders.
    MotionEditCopies edit;
    edit.Reset(areas);
    // The area is found by its drawn name, "1" to "4", and the edges turn back into a size: 60 -
    // 10 = 50 wide and 80 - 20 = 60 high. Another name changes nothing and returns false.
    EXPECT_TRUE(edit.ApplyRect("2", 10, 20, 60, 80));
    EXPECT_FALSE(edit.ApplyRect("5", 0, 0, 1, 1));
    EXPECT_FALSE(edit.ApplyRect("", 0, 0, 1, 1));
    QV_MOTION_AREA_CFG out[4];
    // Enabling and sensitivity come from the page and not from the copy: area 2 was off and is now
    // on, area 3 was on and is now off. Slider positions 0 and 75 become 15 and 90.
    edit.Build({true, true, false, false}, {0, 75, 3, 4}, out);
    EXPECT_EQ(out[1].x, 10);
    EXPECT_EQ(out[1].width, 50);
    EXPECT_EQ(out[1].height, 60);
    EXPECT_EQ(out[1].enabled, 1);
    EXPECT_EQ(out[0].sensitivity, 15);
    EXPECT_EQ(out[1].sensitivity, 90);
    EXPECT_EQ(out[2].enabled, 0);
    EXPECT_EQ(MotionLogAbout({true, false, true, false}, kEnglish),
              "Area 1Enable Area 2Disable Area 3Enable Area 4Disable");
}

// The record holds real values and the page holds list positions: 9600 is row 5 and 8 data bits
// are row 3. A value the lists do not know, such as 9 data bits or parity 3, shows the first row.
TEST(ParamPtz, ListValueMaps) {
    const PtzSelection s = ShowPtz({1, 7, 9600, 9, 2, 3});
    EXPECT_EQ(s.protocol, 1);
    EXPECT_EQ(s.address, "7");
    EXPECT_EQ(s.baudIndex, 5);
    EXPECT_EQ(s.dataBitsIndex, 0);  // 9 -> index 0
    EXPECT_EQ(s.stopBitsIndex, 1);  // 2 -> 1
    EXPECT_EQ(s.parityIndex, 0);    // 3 -> 0
    const PtzSelection eight = ShowPtz({0, 1, 9600, 8, 1, 2});
    EXPECT_EQ(eight.dataBitsIndex, 3);
    EXPECT_EQ(eight.parityIndex, 2);
}

// A rate outside the nine standard ones gets a row of its own; otherwise saving the page unchanged
// would write a different rate to the camera. A rate already in the list adds none.
TEST(ParamPtz, MissingBaudIsShownAndKept) {
    const QV_PTZ_SERIAL_CFG camera{0, 3, 115200, 8, 1, 0};
    const auto list = PtzBaudList(camera.baudRate);
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.back(), 115200);
    const PtzSelection s = ShowPtz(camera);
    EXPECT_EQ(s.baudIndex, 9);
    // The selection is a position, so the record must be built with the same list it was made
    // from: row 9 exists here because of the added 115200.
    const auto r = BuildPtzRecord(s, list);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->baudRate, 115200);
    EXPECT_EQ(PtzBaudList(14400)[6], 14400);  // placed in order
    EXPECT_EQ(PtzBaudList(9600).size(), 9u);
}

// The address must be digits from 0 to 255. A default selection is otherwise complete, so the
// address alone decides these cases.
TEST(ParamPtz, AddressRange) {
    const auto list = PtzBaudList(0);
    for (const char* ok : {"0", "255"}) {
        PtzSelection s;
        s.address = ok;
        EXPECT_TRUE(BuildPtzRecord(s, list)) << ok;
    }
    for (const char* bad : {"256", "-1", "", "1a"}) {
        PtzSelection s;
        s.address = bad;
        EXPECT_FALSE(BuildPtzRecord(s, list)) << bad;
    }
    PtzSelection s;
    s.address = "12";
    s.protocol = 1;
    // Row 8 is 57600, the last of the nine standard rates, so asking for the list with rate 0 put
    // no extra row in front.
    s.baudIndex = 8;
    s.dataBitsIndex = 3;
    s.stopBitsIndex = 1;
    s.parityIndex = 1;
    EXPECT_EQ(PtzLogAbout(*BuildPtzRecord(s, list), kEnglish),
              "Protocol:1 Address:12 Baud Rate:57600 Data Bit:8 Stop Bit:2, Parity:ODD");
}

// The log rows' about texts are in the user's language: every word goes through the text table, the
// values (numbers, addresses, the typed secondary DNS) as they are.
TEST(ParamLogAbout, EveryWordGoesThroughTheTextTable) {
    QV_VIDEO_ENCODE_CFG video = DefaultVideoRecord(true);
    video.rateControl = 1;
    EXPECT_EQ(VideoLogAbout(video, kMarked),
              "[<Sub Stream>] <Bit Rate:>384 <Frame Rate:>25 <I Frame Spaced:>50 <Rate Control:><CBR> "
              "<Rate Quality:>4");
    QV_NETWORK_CFG net{};
    std::snprintf(net.ip, sizeof net.ip, "10.0.0.2");
    std::snprintf(net.mask, sizeof net.mask, "255.0.0.0");
    std::snprintf(net.gateway, sizeof net.gateway, "10.0.0.1");
    std::snprintf(net.dns1, sizeof net.dns1, "10.0.0.53");
    net.ipMode = 1;
    net.httpPort = 8080;
    // The second DNS comes from the separate argument and not from the record, whose own field is
    // empty here.
    EXPECT_EQ(NetworkLogAbout(net, "0.0.0.0", kMarked),
              "<IP Mode:><DHCP AUTO> <IP Address:>10.0.0.2 <Net Mask:>255.0.0.0 <Gateway:>10.0.0.1 "
              "<DNS Mode:><DNS Manual> <Primary DNS:>10.0.0.53 <Second DNS:>0.0.0.0 <Http Port:>8080");
    EXPECT_EQ(MotionLogAbout({false, true, false, false}, kMarked),
              "<Area 1><Disable> <Area 2><Enable> <Area 3><Disable> <Area 4><Disable>");
    EXPECT_EQ(PtzLogAbout({0, 1, 2400, 7, 1, 0}, kMarked),
              "<Protocol:>0 <Address:>1 <Baud Rate:>2400 <Data Bit:>7 <Stop Bit:>1, <Parity:><none>");
}

TEST(ParamSystem, TimeTextWithItsZeros) {
    const QV_SYSTEM_TIME_CFG r = SystemTimeRecord(2024, 3, 5, 7, 8, 9);
    EXPECT_STREQ(r.text, "2024.03.05.07.08.09");
    // The text is 4 + 5 * 3 = 19 characters long. The rest of the buffer has to be zero, because
    // the whole record goes to the camera.
    for (size_t i = 19; i < sizeof r.text; ++i) EXPECT_EQ(r.text[i], 0) << i;
}

TEST(ParamLogin, BuffersRefuseLongTextsWithoutCutting) {
    LoginBuffers b;
    // A password of 31 bytes is the longest that fits, with its terminator at index 31.
    ASSERT_TRUE(MakeLoginBuffers(L"10.0.0.5", L"admin", std::wstring(31, L'p'), 8080, &b));
    EXPECT_STREQ(b.host, "10.0.0.5");
    EXPECT_EQ(b.port, 8080);
    EXPECT_EQ(b.password[31], 0);
    EXPECT_EQ(b.user[5], 0);
    // 31 bytes as UTF-8, not 31 characters.
    EXPECT_FALSE(MakeLoginBuffers(std::wstring(11, L'\u20AC'), L"a", L"b", 80, &b));
    EXPECT_EQ(b.host[0], 0);
    // Ten euro signs are 30 bytes and fit, where eleven are 33.
    EXPECT_TRUE(MakeLoginBuffers(std::wstring(10, L'\u20AC'), L"a", L"b", 80, &b));
    EXPECT_FALSE(MakeLoginBuffers(L"h", std::wstring(32, L'u'), L"b", 80, &b));
    EXPECT_FALSE(MakeLoginBuffers(L"h", L"u", std::wstring(32, L'p'), 80, &b));
}

TEST(ParamText, DigitsOnly) {
    int v = -1;
    // A leading zero does not make the number octal, which would give 104 here.
    EXPECT_TRUE(ParseDigits("0150", &v));
    EXPECT_EQ(v, 150);
    // Signs, spaces and points are refused, and so is a number too large for an int, instead of
    // being wrapped or cut.
    for (const char* bad : {"", " 1", "+1", "-1", "1.0", "99999999999"}) EXPECT_FALSE(ParseDigits(bad, &v)) << bad;
}

}  // namespace
