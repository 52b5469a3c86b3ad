#include "client/engine/ring_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

TEST(RingBuffer, EntriesComeBackInOrderWithTagsAcrossTheWrap) {
    CRingBuffer ring;
    ASSERT_EQ(ring.Allocate(100), 0u);
    uint8_t out[128];
    // Entries of odd sizes walk the write position around the end of the buffer several times.
    for (uint32_t i = 0; i < 50; ++i) {
        const uint32_t len = 1 + (i * 7) % 23;
        std::vector<uint8_t> data(len, static_cast<uint8_t>(i));
        uint32_t size = 0;
        ASSERT_EQ(ring.Push(data.data(), len, 1000 + i, 7, &size), 0u) << i;
        EXPECT_EQ(size, ((len + 8 + 3) & ~3u) + 4);
        uint32_t tag = 0;
        ASSERT_EQ(ring.PeekTime(&tag), 0u);
        EXPECT_EQ(tag, 1000 + i);
        uint32_t l = 0;
        ASSERT_EQ(ring.Pop(out, sizeof out, &l), 0u);
        EXPECT_EQ(l, len + 8);
        uint32_t tags[2];
        std::memcpy(tags, out, 8);
        EXPECT_EQ(tags[0], 1000 + i);
        EXPECT_EQ(tags[1], 7u);
        EXPECT_EQ(std::memcmp(out + 8, data.data(), len), 0);
    }
    EXPECT_EQ(ring.Count(), 0u);
    EXPECT_EQ(ring.FreeSpace(), 100u);
}

// An entry given in two parts (the record writer's arrival stamp and its frame) is one payload, the head
// first, wherever the wrap splits it; it takes the room of both parts.
TEST(RingBuffer, AnEntryGivenInTwoPartsComesBackAsOnePayloadAcrossTheWrap) {
    CRingBuffer ring;
    ASSERT_EQ(ring.Allocate(100), 0u);
    uint8_t out[128];
    for (uint32_t i = 0; i < 40; ++i) {
        const uint32_t headLen = 1 + i % 9, len = (i * 5) % 17;
        std::vector<uint8_t> head(headLen, static_cast<uint8_t>(0x80 | i)),
            data(len, static_cast<uint8_t>(i));
        uint32_t size = 0;
        ASSERT_EQ(ring.Push(head.data(), headLen, data.data(), len, i, 0, &size), 0u) << i;
        EXPECT_EQ(size, ((headLen + len + 8 + 3) & ~3u) + 4);
        uint32_t l = 0;
        ASSERT_EQ(ring.Pop(out, sizeof out, &l), 0u);
        ASSERT_EQ(l, headLen + len + 8);
        EXPECT_EQ(std::memcmp(out + 8, head.data(), headLen), 0) << i;
        if (len > 0) {
            EXPECT_EQ(std::memcmp(out + 8 + headLen, data.data(), len), 0) << i;
        }
    }
    // Both parts count against the room: one that fits alone does not with its head.
    uint8_t big[80] = {};
    EXPECT_EQ(ring.Push(big, 8, big, 80, 0, 0), kRingNoRoom);
    EXPECT_EQ(ring.Push(big, 80, 0, 0), 0u);
}

TEST(RingBuffer, RefusesWhatDoesNotFitAndNeverFillsCompletely) {
    CRingBuffer ring;
    uint8_t data[64] = {};
    uint32_t l = 0;
    EXPECT_EQ(ring.Push(data, 4, 0, 0), kRingNoBuffer);
    EXPECT_EQ(ring.Allocate(0), kRingBadSize);
    ASSERT_EQ(ring.Allocate(64), 0u);
    EXPECT_EQ(ring.Pop(data, sizeof data, &l), kRingEmpty);
    EXPECT_EQ(ring.PeekTime(&l), kRingNoRoom);
    EXPECT_EQ(ring.DropOldest(), kRingNoRoom);
    // 36 bytes occupy 48; the 16 left are not strictly more than the 16 a 4-byte entry needs.
    ASSERT_EQ(ring.Push(data, 36, 1, 0), 0u);
    EXPECT_EQ(ring.Push(data, 4, 2, 0), kRingNoRoom);
    ASSERT_EQ(ring.Pop(data, sizeof data, &l), 0u);
    // An entry that would occupy the whole ring is refused; one 4 bytes smaller fits.
    EXPECT_EQ(ring.Push(data, 52, 3, 0), kRingNoRoom);
    EXPECT_EQ(ring.Push(data, 48, 3, 0), 0u);
    ring.Reset();
    // A destination too small for the entry leaves it queued.
    ASSERT_EQ(ring.Push(data, 20, 4, 0), 0u);
    EXPECT_EQ(ring.Pop(data, 16, &l), kRingBadSize);
    EXPECT_EQ(ring.Count(), 1u);
}

// Producer, consumer and a third thread that keeps emptying the ring: every entry taken is whole.
TEST(RingBuffer, ResetFromAnotherThreadNeverTearsAnEntry) {
    CRingBuffer ring;
    ASSERT_EQ(ring.Allocate(4096), 0u);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread producer([&] {
        std::vector<uint32_t> words(40);
        for (uint32_t i = 0; i < 20000; ++i) {
            const uint32_t n = 1 + i % 40;
            for (uint32_t k = 0; k < n; ++k) words[k] = i;
            ring.Push(words.data(), n * 4, i, n);
        }
        done = true;
    });
    std::thread resetter([&] {
        while (!done) {
            ring.Reset();
            std::this_thread::yield();
        }
    });
    uint32_t buf[64];
    while (!done || ring.Count() != 0) {
        uint32_t l = 0;
        if (ring.Pop(buf, sizeof buf, &l) != 0) continue;
        const uint32_t n = buf[1];
        if (l != n * 4 + 8) ++bad;
        for (uint32_t k = 0; k < n; ++k)
            if (buf[2 + k] != buf[0]) ++bad;
    }
    producer.join();
    resetter.join();
    EXPECT_EQ(bad, 0);
}

// Entries whose second tag is set (the record writer's stream descriptions) are counted apart from the
// others, however they leave: taken, dropped or emptied.
TEST(RingBuffer, EntriesWithASecondTagAreCountedApart) {
    CRingBuffer ring;
    ASSERT_EQ(ring.Allocate(256), 0u);
    uint8_t data[16] = {}, out[32];
    uint32_t l = 0, tag1 = 0, tag2 = 0;
    EXPECT_EQ(ring.PeekTags(&tag1, &tag2), kRingNoRoom);
    ASSERT_EQ(ring.Push(data, 8, 10, 0), 0u);
    ASSERT_EQ(ring.Push(data, 12, 11, 1), 0u);
    ASSERT_EQ(ring.Push(data, 8, 12, 0), 0u);
    ASSERT_EQ(ring.Push(data, 12, 13, 1), 0u);
    EXPECT_EQ(ring.Count(), 4u);
    EXPECT_EQ(ring.CountUntagged(), 2u);
    ASSERT_EQ(ring.DropOldest(), 0u);
    ASSERT_EQ(ring.PeekTags(&tag1, &tag2), 0u);
    EXPECT_EQ(tag1, 11u);
    EXPECT_EQ(tag2, 1u);
    ASSERT_EQ(ring.Pop(out, sizeof out, &l), 0u);
    EXPECT_EQ(ring.Count(), 2u);
    EXPECT_EQ(ring.CountUntagged(), 1u);
    ASSERT_EQ(ring.DropOldest(), 0u);
    EXPECT_EQ(ring.CountUntagged(), 0u);
    ring.Reset();
    EXPECT_EQ(ring.Count(), 0u);
    EXPECT_EQ(ring.CountUntagged(), 0u);
    ASSERT_EQ(ring.Push(data, 8, 14, 0), 0u);
    EXPECT_EQ(ring.CountUntagged(), 1u);
}
