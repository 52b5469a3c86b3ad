// First messages, the kind of a recording path and the login throttle, without sockets.
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"
#include "server/lib/login_throttle.h"
#include "server/lib/recording_path.h"
#include "server/lib/wire.h"

namespace {

// Gives junk + 24 bytes: filler, the CR LF CR LF marker and five integers. No payload follows;
// `length` is only what the header claims. The filler holds no marker byte, so the marker is first
// found right behind it.
Bytes Message(size_t junk, int32_t command, int32_t length) {
    Bytes b(junk, 'j');
    for (uint8_t c : {0x0D, 0x0A, 0x0D, 0x0A}) b.push_back(c);
    for (int32_t v : {command, 0, 0, 0, length}) AppendLe32(&b, static_cast<uint32_t>(v));
    return b;
}

TEST(FirstMessage, MarkerAndLengthsAreCheckedAgainstTheBuffer) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
    };
    Bytes markerOnly = {0x0D, 0x0A, 0x0D, 0x0A};
    Bytes markerAtEnd = {'a', 0x0D, 0x0A, 0x0D, 0x0A};
    // The length limit is tried on both sides, 1400 and 1401. The two cases named for the buffer's
    // end reach 4080 + 24 = 4104 and 3000 + 24 + 1100 = 4124 bytes.
    const Case cases[] = {
        {"plain", Message(0, 1, 64), true},
        {"text before the marker", Message(100, 5, 20), true},
        {"marker only", markerOnly, true},  // reads an all-zero header
        {"marker on the last byte", markerAtEnd, false},
        {"no marker", Bytes(100, 'x'), false},
        {"too short", Bytes{0x0D, 0x0A, 0x0D}, false},
        {"length 1400", Message(0, 5, 1400), true},
        {"length 1401", Message(0, 5, 1401), false},
        {"negative length", Message(0, 5, -1), false},
        {"header past the buffer", Message(4080, 1, 0), false},
        {"payload past the buffer", Message(3000, 5, 1100), false},
    };
    for (const Case& c : cases) {
        Bytes buf = c.bytes;
        // The count is taken before the buffer is filled up with zeros, so the parser is told only
        // what "arrived". For the bare marker that is 4 bytes, and the header it reads is the
        // zeros behind them.
        size_t n = buf.size();
        if (n > kFirstRecvBytes) n = kFirstRecvBytes;
        buf.resize(kFirstRecvBytes, 0);
        FIRST_MESSAGE msg{};
        EXPECT_EQ(ParseFirstMessage(buf.data(), n, &msg), c.ok) << c.what;
    }
    Bytes buf = Message(7, 8, 3);
    buf.resize(kFirstRecvBytes, 0);
    FIRST_MESSAGE msg{};
    // 7 bytes of junk, 4 of marker and 20 of header make 31, so the payload starts at 31. None of
    // its 3 claimed bytes is in the count, yet the message is accepted; the payload pointer points
    // into the caller's buffer.
    ASSERT_TRUE(ParseFirstMessage(buf.data(), 31, &msg));
    EXPECT_EQ(msg.header.command, 8);
    EXPECT_EQ(msg.payload, buf.data() + 31);
}

// The layout itself is media's (recording_layout_test); the open keeps the kind of the extension.
TEST(RecordingPath, KindComesFromTheExtensionLowerCased) {
    std::string upper = "D:\\MediaRecord\\2011_12_26\\192.168.1.10-80-1\\RecordNt_11_12_26_08_00_00.AVI";
    // The path is passed by pointer because its extension is lower-cased in place, as the next
    // check shows.
    EXPECT_EQ(RecordingKind(&upper), 4);
    EXPECT_EQ(upper.substr(upper.size() - 4), ".avi");
    std::string none = "D:\\file";
    EXPECT_EQ(RecordingKind(&none), 0);
}

// Fixed byte vectors: the integers are little-endian on the wire, field by field.
TEST(WireRecords, IntegersAreLittleEndianFieldByField) {
    // Five integers of four bytes each. The third, 12 00 01 00, reads as 0x00010012; the last has
    // its top bit set and so comes out negative.
    const uint8_t head[20] = {0x05, 0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x00,
                              0x01, 0x00, 0x34, 0x12, 0,    0,    0x00, 0x01, 0,    0x80};
    MSG_HEADER h = ReadHeader(head);
    EXPECT_EQ(h.command, 5);
    EXPECT_EQ(h.reserved, -1);
    EXPECT_EQ(h.value, 0x10012);
    EXPECT_EQ(h.index, 0x1234);
    EXPECT_EQ(h.length, static_cast<int32_t>(0x80000100u));
    uint8_t back[20];
    WriteHeader(h, back);
    EXPECT_EQ(0, memcmp(back, head, sizeof head));

    uint8_t query[56] = {'c', 'a', 'm'};
    const int32_t fields[6] = {2, 2011, 12, 26, 3600, -1};
    // The integers follow the 32-byte device name: type at 32, year at 36, and the end, -1, at 32
    // + 4 * 5 = 52.
    for (int i = 0; i < 6; ++i) PutLE32(query + 32 + 4 * i, fields[i]);
    EXPECT_EQ(query[36], 0xDB);  // 2011 = 0x07DB, low byte first
    EXPECT_EQ(query[37], 0x07);
    REC_QUERY q = ReadRecQuery(query);
    EXPECT_STREQ(q.device, "cam");
    EXPECT_EQ(q.year, 2011);
    EXPECT_EQ(q.end, -1);

    REC_ENTRY e{};
    e.channel = 2;
    e.size = 0x01020304;
    e.endSecond = 59;
    std::strcpy(e.path, "D:\\x");
    uint8_t entry[188];
    WriteRecEntry(e, entry);
    // Channel at offset 0, four zero bytes, then the size at 8 with its low byte first.
    const uint8_t start[12] = {2, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1};
    EXPECT_EQ(0, memcmp(entry, start, sizeof start));
    EXPECT_EQ(entry[56], 59);
    EXPECT_STREQ(reinterpret_cast<const char*>(entry + 60), "D:\\x");
}

TEST(LoginThrottle, SlowsAnAddressAfterRepeatedFailures) {
    CLoginThrottle t;
    PEER_ADDR a{}, b{};
    a.bytes[15] = 1;
    b.bytes[15] = 2;
    // One fixed moment is passed to the calls, so the test checks the delays without sleeping
    // through them.
    auto now = CLoginThrottle::Clock::now();
    // Attempts count when they begin, so ones made at the same moment already wait in turn.
    for (int i = 0; i < CLoginThrottle::kFreeFailures; ++i) EXPECT_EQ(t.Attempt(a, now).count(), 0);
    // The first attempt past the free ones waits one step, the next two; fifty more bring the
    // delay to its cap.
    EXPECT_EQ(t.Attempt(a, now), CLoginThrottle::kStep);
    EXPECT_EQ(t.Attempt(a, now), 2 * CLoginThrottle::kStep);
    for (int i = 0; i < 50; ++i) t.Attempt(a, now);
    EXPECT_EQ(t.Attempt(a, now), CLoginThrottle::kMaxDelay);
    EXPECT_EQ(t.Attempt(b, now).count(), 0);  // other addresses are not affected
    // The clock is moved past kForget by one second, after which the address starts afresh.
    EXPECT_EQ(t.Attempt(a, now + CLoginThrottle::kForget + std::chrono::seconds(1)).count(), 0);
    // With the attempt above, b has made six. Succeeded wipes them, so the next one waits for
    // nothing.
    for (int i = 0; i < 5; ++i) t.Attempt(b, now);
    t.Succeeded(b);
    EXPECT_EQ(t.Attempt(b, now).count(), 0);
}

}  // namespace
