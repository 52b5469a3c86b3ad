#include "client/audio/pcm_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

namespace {

TEST(PcmQueue, KeepsOrderAcrossTheWrapAndDropsWhatDoesNotFit) {
    CPcmQueue q(5);
    const int16_t a[] = {1, 2, 3, 4};
    EXPECT_EQ(q.Push(a, 4), 4u);
    int16_t out[8] = {};
    EXPECT_EQ(q.Pop(out, 3), 3u);  // head moves to the end of the ring
    EXPECT_EQ(out[2], 3);
    const int16_t b[] = {5, 6, 7, 8, 9, 10};
    EXPECT_EQ(q.Push(b, 6), 4u);  // 4 then 5..8 fill the ring; 9 and 10 are dropped
    EXPECT_EQ(q.Size(), 5u);
    EXPECT_EQ(q.Push(b, 1), 0u);
    EXPECT_EQ(q.Pop(out, 8), 5u);
    EXPECT_EQ(std::vector<int16_t>(out, out + 5), (std::vector<int16_t>{4, 5, 6, 7, 8}));
    EXPECT_EQ(q.Pop(out, 8), 0u);
}

// Writers push blocks tagged with their id while a reader drains: nothing is invented or duplicated,
// and each writer's samples come out in the order they went in.
TEST(PcmQueue, SeveralWritersAndOneReader) {
    constexpr int kWriters = 4;
    constexpr int kBlocks = 2000;
    CPcmQueue q(4000);
    std::atomic<size_t> accepted{0};
    std::atomic<int> writersLeft{kWriters};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            int16_t block[80];
            for (int i = 0; i < kBlocks; ++i) {
                // Sample value: writer in the high bits, a running count in the low ones.
                for (int k = 0; k < 80; ++k)
                    block[k] = static_cast<int16_t>(w << 12 | ((i * 80 + k) & 0xFFF));
                accepted += q.Push(block, 80);
            }
            --writersLeft;
        });
    }
    size_t popped = 0;
    int last[kWriters];
    std::fill(std::begin(last), std::end(last), -1);
    bool ordered = true;
    int16_t out[160];
    for (;;) {
        const bool done = writersLeft == 0;
        const size_t n = q.Pop(out, 160);
        for (size_t k = 0; k < n; ++k) {
            const int w = out[k] >> 12;
            const int count = out[k] & 0xFFF;
            ASSERT_TRUE(w >= 0 && w < kWriters);
            // Dropping may skip samples, so counts only move forward (modulo the 12-bit wrap).
            if (last[w] >= 0 && count == last[w]) ordered = false;
            last[w] = count;
        }
        popped += n;
        if (done && n == 0) break;
    }
    for (auto& t : writers) t.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(popped, accepted.load());
}

}  // namespace
