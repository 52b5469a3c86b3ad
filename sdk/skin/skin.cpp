// libSkin: the palette and a reader for the generated pictures in the "skin" folder beside the library.
#include "sdk/skin/skin.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/skin/skin_colors.h"

namespace {

// Serves three palette colours as 0x00BBGGRR values and loads pictures by resource id. A load
// clears the caller's struct, checks the id against the known lists, builds the path next to the
// loaded library and has ReadBmp parse the file. The pixels are a new[] array that belongs to the
// caller until QV_SKIN_FreeBitmap. Nothing is kept between calls, so each load reads its file
// again.
uint32_t ColorRef(SkinRgb c) {
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
}

bool IsKnownId(int id) {
    for (int known : kSkinSharedBitmapIds) {
        if (known == id) return true;
    }
    for (int known : kSkinNavBarBitmapIds) {
        if (known == id) return true;
    }
    for (int known : kSkinPlaybackBarBitmapIds) if (known == id) return true;
    for (int known : kSkinPtzBitmapIds) if (known == id) return true;
    for (int known : kSkinLiveToolbarBitmapIds) if (known == id) return true;
    return false;
}

// dladdr maps the address of an exported function to the file that holds it. A library at
// a/libSkin.so gives a/skin; a name without a slash gives ./skin.
std::string SkinFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&QV_SKIN_GetDialogColor), &info) == 0 || !info.dli_fname)
        return "skin";
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/skin";
}

// Little-endian read of n bytes, n at most 4: the bytes 36 00 give 0x36.
uint32_t Le(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Uncompressed 24- and 32-bit BMP files, either row order; anything else is refused.
bool ReadBmp(const std::string& path, QV_SKIN_BITMAP* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && data.size() < (64u << 20))
        data.insert(data.end(), buf, buf + n);
    fclose(f);
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t offset = Le(&data[10], 4);
    const int32_t width = int32_t(Le(&data[18], 4));
    int32_t height = int32_t(Le(&data[22], 4));
    const int bits = int(Le(&data[28], 2));
    const uint32_t compression = Le(&data[30], 4);
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192 || (bits != 24 && bits != 32) ||
        (compression != 0 && compression != 3)) {
        return false;
    }
    // Rows are padded to 4 bytes: 35 pixels at 24 bits take 105 bytes, so a row is 108.
    const size_t rowBytes = (size_t(width) * bits / 8 + 3) & ~size_t{3};
    // offset is compared first, because the unsigned subtraction would wrap for an offset past the
    // end.
    if (offset > data.size() || rowBytes * height > data.size() - offset) return false;
    auto* pixels = new uint32_t[size_t(width) * height];
    for (int y = 0; y < height; ++y) {
        // A positive height means the bottom row comes first in the file, so y is flipped.
        const uint8_t* row = &data[offset + rowBytes * size_t(topDown ? y : height - 1 - y)];
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + size_t(x) * (bits / 8);
            pixels[size_t(y) * width + x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    }
    out->width = width;
    out->height = height;
    out->stride = width * 4;
    out->pixels = pixels;
    return true;
}

}  // namespace

extern "C" {

uint32_t QV_SKIN_GetDialogColor() {
    return ColorRef(kSkinDialog);
}
uint32_t QV_SKIN_GetControlColor() {
    return ColorRef(kSkinControl);
}
uint32_t QV_SKIN_GetTextColor() {
    return ColorRef(kSkinText);
}

int QV_SKIN_LoadBitmap(int resourceId, QV_SKIN_BITMAP* bitmap) {
    if (!bitmap) return -1;
    *bitmap = QV_SKIN_BITMAP{};
    if (!IsKnownId(resourceId)) return -1;
    return ReadBmp(SkinFolder() + "/" + std::to_string(resourceId) + ".bmp", bitmap) ? 0 : -1;
}

void QV_SKIN_FreeBitmap(QV_SKIN_BITMAP* bitmap) {
    if (!bitmap) return;
    // The struct is cleared afterwards, so a second free deletes null and does nothing.
    delete[] bitmap->pixels;
    *bitmap = QV_SKIN_BITMAP{};
}

}  // extern "C"
