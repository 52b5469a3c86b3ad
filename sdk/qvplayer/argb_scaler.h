#pragma once
// Bilinear scaling for pictures shown in panes, at most twice the pane's width (the converter halves
// larger ones in YUV first) or enlarged. The caller blends each output row's two source rows
// (BlendRows(), in YUV in the converter), converts that row into SourceRow(), and ScaleSourceRow() makes
// the output row eight pixels at a time from a table worked out once per width: the eight pixels' two taps
// lie within 17 source pixels, so two lane permutes of two loads gather them. libyuv's column filter makes
// one or two pixels a step and costs about three times as much for a D1 sub picture.
//
// Weights are in 64ths: a channel is (a * (64 - f) + b * f + 32) >> 6, first between the rows, then
// between the columns, so an opaque picture stays opaque.
#include <cstdint>
#include <vector>

class CArgbScaler {
  public:
    // Whether ScaleSourceRow() can make rows of dw pixels from rows of sw here (AVX2, a destination at
    // least a group wide, taps in reach).
    bool Prepare(int sw, int dw);
    // The source row to fill, sw 32-bit pixels (padded for the loads), and the pass from it into dw pixels
    // at `dst`. Prepare() must have returned true.
    uint32_t* SourceRow() { return m_row.data(); }
    void ScaleSourceRow(uint8_t* dst);
    // (a * (64 - weight) + b * weight + 32) >> 6 for each of `bytes` bytes; weight 0..64.
    static void BlendRows(const uint8_t* a, const uint8_t* b, int weight, uint8_t* out, int bytes);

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
    int m_made[2] = {};
    std::vector<Group> m_groups;
    std::vector<uint32_t> m_row;  // one source row for the horizontal pass, with room for the last loads
};
