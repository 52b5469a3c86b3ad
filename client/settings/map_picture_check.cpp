/*
 * Judges a BMP file by its header alone, without decoding pixels. It reads the sides, depth and
 * compression from either header layout, limits the sides, then checks that the bytes after the
 * data offset can hold the picture. The order matters: each size check comes before the reads or
 * arithmetic that rely on it.
 */
#include "client/settings/map_picture_check.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Assembles little-endian bytes whatever the host's order; the caller must have checked that they
// lie within the file.
uint32_t U32(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t U16(std::string_view b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

}  // namespace

bool MapPictureHeaderOk(std::string_view file) {
    constexpr size_t kFileHeader = 14;
    // 26 bytes cover the furthest read of the core header, the depth at 24 and 25.
    if (file.size() < kFileHeader + 12 || file.substr(0, 2) != "BM") return false;
    const uint32_t dataOffset = U32(file, 10);
    const uint32_t infoSize = U32(file, kFileHeader);
    int64_t width, height;
    uint32_t bits, compression = kRgb, imageSize = 0;
    if (infoSize == 12) {  // the old core header: 16-bit sides, never compressed
        width = U16(file, 18);
        height = U16(file, 20);
        bits = U16(file, 24);
    } else if (infoSize >= 40 && file.size() >= kFileHeader + 40) {
        width = int32_t(U32(file, 18));
        // Widened to 64 bits, because the lowest 32-bit value has no positive counterpart in 32
        // bits.
        height = std::llabs(int32_t(U32(file, 22)));  // negative: rows stored top down
        bits = U16(file, 28);
        compression = U32(file, 30);
        imageSize = U32(file, 34);
    } else {
        return false;
    }
    if (width <= 0 || height <= 0 || width > kMaxMapPictureSide || height > kMaxMapPictureSide) return false;
    // An offset inside the file also keeps the subtraction below from wrapping.
    if (dataOffset < kFileHeader + infoSize || dataOffset >= file.size()) return false;
    const uint64_t data = file.size() - dataOffset;
    if (imageSize > data) return false;
    switch (compression) {
        case kRgb:
        case kBitFields:
        case kAlphaBitFields: {
            if (bits == 0 || bits > 32) return false;
            // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, stored in 12 bytes.
            const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
            return stride * uint64_t(height) <= data;
        }
        // 640 by 480 pixels need at least 1205 pairs, 2410 bytes.
        case kRle8:
        case kRle4:
            // Two bytes of run-length data give at most 255 pixels.
            return uint64_t(width) * uint64_t(height) <= data / 2 * 255;
        default:
            return false;  // compressions the page does not decode
    }
}
