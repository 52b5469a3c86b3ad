#pragma once
// Bilinear scaling of 32-bit pixels to a pane's size, for pictures at most twice the pane's width (the
// converter halves larger ones in YUV first) and for enlargements. Each output row is one vertical blend
// of two source rows, then a horizontal pass that makes eight pixels at a time from a table worked out
// once per size: the eight pixels' two taps lie within 17 source pixels, so two lane permutes of two
// loads gather them. libyuv's column filter makes one or two pixels a step and costs about three times as
// much for a D1 sub picture.
//
// Weights are in 64ths: a channel is (a * (64 - f) + b * f + 32) >> 6, first between the rows, then
// between the columns, so an opaque picture stays opaque.
#include <cstddef>
#include <cstdint>
#include <vector>

class CArgbScaler {
  public:
    // Whether Scale() can do sw x sh -> dw x dh here (AVX2, a wide enough destination, taps in reach).
    bool Prepare(int sw, int sh, int dw, int dh);
    // Scales as Prepare() was told; `src` and `dst` hold rows of 32-bit pixels `srcStride` and `dstStride`
    // bytes apart. Writes exactly dw pixels of each row. Prepare() must have returned true.
    void Scale(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride) {
        ScaleRows([&](int row) { return src + ptrdiff_t(row) * srcStride; }, dst, dstStride);
    }
    // The same with source rows from `rowOf(row)`, asked for in rising order, each output row's two
    // one after the other (a caller can make the rows as they are asked for and keep only the last few).
    template <class RowOf>
    void ScaleRows(RowOf&& rowOf, uint8_t* dst, int dstStride) {
        for (size_t y = 0; y < m_rows.size(); ++y) {
            const Tap t = m_rows[y];
            const uint8_t* a = rowOf(t.first);
            const uint8_t* b = t.first + 1 < m_made[1] ? rowOf(t.first + 1) : a;
            ScaleRow(a, b, t.weight, dst + ptrdiff_t(y) * dstStride);
        }
    }

    // Where output column or row i takes its taps from, in the table's 16.16 fixed point: the first tap
    // and the weight in 64ths of the next one. Tests compute the expected picture from these.
    struct Tap {
        int first;
        int weight;
    };
    static Tap TapOf(int i, int source, int destination);
    static bool Available();  // the CPU runs the vector code (and tests have not turned it off)
    // Tests turn the vector code off to run what a CPU without AVX2 runs.
    static void AllowVectorCode(bool allowed);

  private:
    void ScaleRow(const uint8_t* a, const uint8_t* b, int weight, uint8_t* dst);

    // Eight output pixels: the first source pixel they read, where they go, each pixel's offset from the
    // first, and the weights as maddubs wants them (pixels 0, 1, 4, 5, then 2, 3, 6, 7, as unpacking
    // interleaves them within each half of a vector).
    struct alignas(32) Group {
        int32_t offsets[8];
        int8_t weightsLow[32];
        int8_t weightsHigh[32];
        int32_t first;
        int32_t out;
    };
    int m_made[4] = {};
    std::vector<Group> m_groups;
    std::vector<Tap> m_rows;
    std::vector<uint32_t> m_blend;  // one vertically blended row, with room for the last group's loads
};
