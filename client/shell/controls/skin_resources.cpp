/*
 * Keeps the process-wide skin state and derives colours, fonts and icons from it. The loaders copy
 * colours and pixels out of the skin library into globals, which the palette and the controls read
 * directly without locking. Colours have to be loaded before SkinPalette or ApplySkinStyle runs,
 * since until then all three are 0, which is black. The tree icons are separate: they come from a
 * file beside the skin library and are cached on first use.
 */
#include "client/shell/controls/skin_resources.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>
#include <cmath>
#include <vector>

#include "platform/app_folder.h"
#include "sdk/skin/skin.h"

std::array<QImage, kSkinSharedBitmapCount> g_SkinBitmaps;
uint32_t g_SkinDialogColor = 0;
uint32_t g_SkinControlColor = 0;
uint32_t g_SkinTextColor = 0;

// Ties the id table to the array size, because the loading loop indexes both with the same
// counter.
static_assert(std::size(kSkinSharedBitmapIds) == kSkinSharedBitmapCount);

QImage LoadSkinBitmap(int resourceId) {
    QV_SKIN_BITMAP b{};
    // On failure the null image is returned before the free call, so only a bitmap that was loaded
    // is released.
    if (QV_SKIN_LoadBitmap(resourceId, &b) != 0) return QImage();
    // Deep copy: the skin library frees its pixels right away.
    QImage image = QImage(reinterpret_cast<const uchar*>(b.pixels), b.width, b.height, b.stride,
                          QImage::Format_RGB32)
                       .copy();
    QV_SKIN_FreeBitmap(&b);
    return image;
}

void LoadSkinColors() {
    g_SkinDialogColor = QV_SKIN_GetDialogColor();
    g_SkinControlColor = QV_SKIN_GetControlColor();
    g_SkinTextColor = QV_SKIN_GetTextColor();
}

void LoadSkinSharedBitmaps() {
    for (int i = 0; i < kSkinSharedBitmapCount; ++i) g_SkinBitmaps[i] = LoadSkinBitmap(kSkinSharedBitmapIds[i]);
}

void FreeSkinSharedBitmaps() {
    // Drops only the references held here; a control that has its own QImage copy keeps its
    // pixels.
    for (QImage& image : g_SkinBitmaps) image = QImage();
}

void LoadSharedSkin() {
    LoadSkinColors();
    LoadSkinSharedBitmaps();
}

// Averages each channel with integer division, so 255 and 0 give 127.
QColor SkinDisabledText(const QColor& background, const QColor& text) {
    return QColor((background.red() + text.red()) / 2, (background.green() + text.green()) / 2,
                  (background.blue() + text.blue()) / 2);
}

QPalette SkinPalette() {
    const QColor dialog = fromColorRef(g_SkinDialogColor);
    const QColor control = fromColorRef(g_SkinControlColor);
    const QColor text = fromColorRef(g_SkinTextColor);
    QPalette p;
    p.setColor(QPalette::Window, dialog);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, control);
    p.setColor(QPalette::AlternateBase, dialog);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, dialog);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::Highlight, QColor(23, 156, 193));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, text.darker(160));
    const QColor grey = SkinDisabledText(dialog, text);
    // Must come after the calls above, because setColor without a group writes all groups and
    // would overwrite the disabled grey.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, grey);
    return p;
}

void ApplySkinStyle(QApplication& app) {
    // The application takes ownership of the style. If the factory does not know the name, the
    // current style stays and only the palette changes.
    if (QStyle* fusion = QStyleFactory::create("Fusion")) app.setStyle(fusion);
    app.setPalette(SkinPalette());
}

QFont SkinBoldFont(int pixelSize) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

QColor SkinContrastColor(uint32_t wanted, uint32_t background) {
    const QColor a = fromColorRef(wanted), b = fromColorRef(background);
    auto luma = [](const QColor& c) { return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue(); };
    // The weights add up to 1, so a grey's brightness equals its channel value. Grey 60 on grey 80
    // differs by 20 and gives way to the text colour; on grey 100 it differs by 40 and is kept.
    return std::abs(luma(a) - luma(b)) >= 32 ? a : fromColorRef(g_SkinTextColor);
}

QIcon TreeStripIcon(int index) {
    // The lambda runs once, on the first call. A strip that fails to load leaves an empty list for
    // the rest of the run, and each index then gives an empty icon.
    static const std::vector<QIcon> images = [] {
        std::vector<QIcon> list;
        QImage strip(QString::fromStdString(AppFile("tree_icons.bmp")));
        if (strip.isNull()) return list;
        // This format stores one QRgb with alpha per pixel, which the loop below relies on to
        // write transparent pixels in place.
        strip = strip.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < strip.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(strip.scanLine(y));
            for (int x = 0; x < strip.width(); ++x)
                if ((row[x] & 0xFFFFFF) == 0xFFFFFF) row[x] = 0;
        }
        // Whole tiles only: a strip 40 pixels wide gives two icons, and its last 8 columns are
        // ignored.
        for (int i = 0; i < strip.width() / 16; ++i)
            list.emplace_back(QPixmap::fromImage(strip.copy(i * 16, 0, 16, 16)));
        return list;
    }();
    return index >= 0 && index < int(images.size()) ? images[index] : QIcon();
}
