#pragma once
// The shared skin resources of the client: the skin library's three colours (COLORREF values,
// 0x00BBGGRR) and its shared bitmaps, indexed like kSkinSharedBitmapIds (entry 0 the dialog frame,
// 1 the scroll bars, 2 the close button, 4 the push button, 14 the list header). An entry that did not
// load is a null image; the controls then keep their plain look.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <array>
#include <cstdint>

class QApplication;

inline constexpr int kSkinSharedBitmapCount = 28;
extern std::array<QImage, kSkinSharedBitmapCount> g_SkinBitmaps;
extern uint32_t g_SkinDialogColor;
extern uint32_t g_SkinControlColor;
extern uint32_t g_SkinTextColor;

// COLORREF 0x00BBGGRR to and from QColor.
inline QColor fromColorRef(uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
inline uint32_t toColorRef(const QColor& c) {
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

// One bitmap of the skin library by resource id, as an RGB32 image; null when it does not load.
QImage LoadSkinBitmap(int resourceId);

// Reads the three colours from the skin library into the globals above (the start reads them before the
// splash, the bitmaps only once the SDK is up).
void LoadSkinColors();
// Loads the shared bitmaps into g_SkinBitmaps; the free empties them again at exit.
void LoadSkinSharedBitmaps();
void FreeSkinSharedBitmaps();
// Both of the above: colours and bitmaps.
void LoadSharedSkin();

// Fusion style with a palette made from the skin colours, for everything the controls do not paint.
void ApplySkinStyle(QApplication& app);
QPalette SkinPalette();

// The colour halfway between a background and its text: the skin's grey for what is disabled.
QColor SkinDisabledText(const QColor& background, const QColor& text);

// `wanted` where it stands out from `background`, else the skin's text colour: a skin whose control
// colour is close to its dialog colour would hide what the controls draw in it on the dialog colour.
QColor SkinContrastColor(uint32_t wanted, uint32_t background);

// The fixed-pixel-size font of the controls that draw bold captions (header, calendar).
QFont SkinBoldFont(int pixelSize);

// The 16 x 16 images of the program's device-tree strip ("tree_icons.bmp", white transparent), cut once;
// an empty icon when the strip is missing or the index is outside it.
QIcon TreeStripIcon(int index);
