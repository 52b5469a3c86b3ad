#pragma once
// libSkin: the client's skin. Three colours and the bitmaps by resource id. The pictures are generated
// at build time into the "skin" folder beside the library; a missing picture loads as nothing, and the
// client then keeps the control's plain look.
#include <cstdint>

#if defined(__GNUC__)
#define SKIN_API __attribute__((visibility("default")))
#else
#define SKIN_API
#endif

// A loaded bitmap: 32-bit pixels 0xFFRRGGBB in native byte order (QImage::Format_RGB32).
struct QV_SKIN_BITMAP {
    int width;
    int height;
    int stride;  // bytes per row
    uint32_t* pixels;
};

// Resource ids of the shared skin (in the order the client loads them) and of the navigation bar.
inline constexpr int kSkinSharedBitmapIds[28] = {107, 130, 109, 114, 108, 133, 121, 124, 125, 126,
                                                 127, 128, 129, 136, 134, 169, 170, 171, 173, 172,
                                                 174, 176, 175, 180, 179, 178, 204, 205};
inline constexpr int kSkinNavBarBitmapIds[20] = {140, 168, 167, 166, 162, 165, 164, 163, 141, 142,
                                                 143, 144, 145, 146, 147, 148, 149, 150, 151, 152};

extern "C" {

// Colours as COLORREF values: 0x00BBGGRR.
SKIN_API uint32_t QV_SKIN_GetDialogColor();
SKIN_API uint32_t QV_SKIN_GetControlColor();
SKIN_API uint32_t QV_SKIN_GetTextColor();

// Loads the bitmap of a resource id; 0 on success, -1 for an unknown id or a missing or damaged picture.
// The caller frees it with QV_SKIN_FreeBitmap.
SKIN_API int QV_SKIN_LoadBitmap(int resourceId, QV_SKIN_BITMAP* bitmap);
SKIN_API void QV_SKIN_FreeBitmap(QV_SKIN_BITMAP* bitmap);

}  // extern "C"
