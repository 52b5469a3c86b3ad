/*
 * Writes one picture to disk as a 24-bit BMP or a JPEG, giving false for an empty picture or a
 * failed write. Source pixels are 32-bit words with red in bits 16 to 23; each row is repacked
 * into a three-byte-per-pixel buffer in the order its format wants. BMP rows go straight to the
 * file, while a JPEG is completed in memory and then written in one go.
 */
#include "sdk/qvplayer/snapshot.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace {

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// `base` must stay the first member: libjpeg hands back only a pointer to it, which JpegErrorExit
// casts to the whole struct.
struct JpegErrors {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// libjpeg requires that this handler does not return; the jump lands at the setjmp in
// WriteJpegFile, which must still be running.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
    FilePtr f(fopen(path.c_str(), "wb"));
    if (!f || fwrite(data, 1, size, f.get()) != size) return false;
    // release() keeps the deleter from closing the file twice. The result counts because buffered
    // bytes may reach the disk only here.
    return fclose(f.release()) == 0;
}

// Writes byte by byte, low byte first, as BMP demands whatever the machine's own byte order.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

}  // namespace

bool WriteBmpFile(const std::string& path, const RgbPicture& picture) {
    if (picture.Empty()) return false;
    // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15, and (15 + 3) & ~3 gives 16.
    const uint32_t rowBytes = (uint32_t(picture.width) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * uint32_t(picture.height);
    // Fields not set below stay zero, which means no compression and no palette.
    uint8_t header[54] = {'B', 'M'};
    Put32(header + 2, 54 + imageBytes);
    Put32(header + 10, 54);
    Put32(header + 14, 40);
    Put32(header + 18, uint32_t(picture.width));
    Put32(header + 22, uint32_t(picture.height));  // positive: bottom-up rows
    Put16(header + 26, 1);
    Put16(header + 28, 24);
    Put32(header + 34, imageBytes);
    Put32(header + 38, 2835);  // 72 dpi
    Put32(header + 42, 2835);
    FilePtr f(fopen(path.c_str(), "wb"));
    if (!f || fwrite(header, 1, sizeof header, f.get()) != sizeof header) return false;
    std::vector<uint8_t> row(rowBytes, 0);
    for (int y = picture.height - 1; y >= 0; --y) {
        const uint32_t* src = picture.pixels.data() + size_t(y) * picture.width;
        for (int x = 0; x < picture.width; ++x) {
            // Blue comes first in a BMP. Padding bytes at the row's end are not touched and keep
            // their initial zero.
            row[x * 3] = uint8_t(src[x]);
            row[x * 3 + 1] = uint8_t(src[x] >> 8);
            row[x * 3 + 2] = uint8_t(src[x] >> 16);
        }
        if (fwrite(row.data(), 1, rowBytes, f.get()) != rowBytes) return false;
    }
    return fclose(f.release()) == 0;
}

bool WriteJpegFile(const std::string& path, const RgbPicture& picture, int quality) {
    if (picture.Empty()) return false;
    // Compressed into memory first: libjpeg's own file writer ends the process when a write fails
    // (a full disk), and its other errors come back here through the jump instead of exit().
    JpegErrors errors;
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors.base);
    // Must follow jpeg_std_error, which fills in the default handler that exits the process.
    errors.base.error_exit = &JpegErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long bufferSize = 0;
    std::vector<uint8_t> row(size_t(picture.width) * 3);  // before the jump point, so it is freed
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &bufferSize);
    cinfo.image_width = JDIMENSION(picture.width);
    cinfo.image_height = JDIMENSION(picture.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space set beforehand, and resets the quality, so jpeg_set_quality has to come
    // after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t* src = picture.pixels.data() + size_t(cinfo.next_scanline) * picture.width;
        for (int x = 0; x < picture.width; ++x) {
            row[x * 3] = uint8_t(src[x] >> 16);
            row[x * 3 + 1] = uint8_t(src[x] >> 8);
            row[x * 3 + 2] = uint8_t(src[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Flushes the last data and sets the final buffer and bufferSize, so it must precede the
    // write.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const bool ok = WriteWholeFile(path, buffer, bufferSize);
    // The memory belongs to the caller; jpeg_destroy_compress does not free it.
    free(buffer);
    return ok;
}
