#include "client/liveview/live_overlay.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "client/engine/channel_manager.h"
#include "client/liveview/live_engine.h"
#include "client/liveview/channel_key.h"
#include "sdk/qvplayer/qvplayer.h"

namespace liveview {

namespace {

std::mutex g_pageLock;
OverlayPageState g_page;

// Drawn in code: a red recording dot and a microphone, each on a black square (copied opaque).
QImage MakeRecordMark() {
    QImage image(22, 22, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(QColor(0xE0, 0x10, 0x10));
    p.drawEllipse(QRectF(3.5, 3.5, 15, 15));
    return image;
}

QImage MakeTalkMark() {
    QImage image(22, 22, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour(0xF0, 0xC0, 0x20);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(8, 2.5, 6, 11), 3, 3);  // the microphone's head
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 1.6));
    QPainterPath cup;
    cup.moveTo(5, 9);
    cup.cubicTo(5, 17, 17, 17, 17, 9);
    p.drawPath(cup);
    p.drawLine(QPointF(11, 15.5), QPointF(11, 19));
    p.drawLine(QPointF(7.5, 19.5), QPointF(14.5, 19.5));
    return image;
}

QFont MakeOsdFont() {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);  // FF_SWISS
    font.setWeight(QFont::Black);         // 900
    font.setPixelSize(32);
    return font;
}

// A slot's overlay rendered once for what it shows (the marks, the name, their places and the picture's
// size) and blended onto each picture by hand: a QPainter on every picture of 16 streams, shaping and
// rasterising text, costs a quarter of their conversion. One entry per display slot, used by its slot's
// player thread (a lock in case two players briefly share it).
struct OverlayPiece {
    QImage image;  // premultiplied
    QPoint at;     // in the picture
    // Per row of the image, the columns [first, second) outside which it is transparent: text leaves
    // most of its box untouched.
    std::vector<std::pair<int, int>> spans;
};

OverlayPiece MakePiece(QImage image, QPoint at) {
    OverlayPiece piece{std::move(image), at, {}};
    const int w = piece.image.width();
    for (int y = 0; y < piece.image.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(piece.image.constScanLine(y));
        int first = 0, last = w;
        while (first < w && (row[first] >> 24) == 0) ++first;
        while (last > first && (row[last - 1] >> 24) == 0) --last;
        piece.spans.emplace_back(first, last);
    }
    return piece;
}
struct SlotOverlay {
    std::mutex lock;
    bool made = false;
    int pictureW = 0, pictureH = 0;
    OverlayGeometry geometry;  // the zoom rectangle left out: it is drawn on the picture
    QString name;
    std::vector<OverlayPiece> pieces;
    // The name as the engine gave it and as text (the routine converts it only when it changes).
    std::wstring rawName;
    QString text;
};
SlotOverlay g_overlays[kDisplaySlots + 1];  // the last for callers without a slot

QImage RenderName(const QString& name, int pixelSize) {
    QFont font = OsdFont();
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    QImage image(std::max(1, metrics.horizontalAdvance(name) + 2), std::max(1, metrics.height()),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(QColor(0, 255, 0));
    p.drawText(image.rect(), Qt::AlignLeft | Qt::AlignTop, name);
    return image;
}

QRect ToQRect(const OverlayRect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// A mark as QPainter draws it into its rectangle (scaled when the picture is not at the pane's size).
QImage MarkPiece(const QImage& mark, QSize size) {
    if (size == mark.size()) return mark.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.drawImage(image.rect(), mark);
    return image;
}

void Render(SlotOverlay& o, const OverlayGeometry& g, const QString& name, int w, int h) {
    o.pieces.clear();
    const QRect record = ToQRect(g.recordRect), talk = ToQRect(g.talkRect);
    if (g.recordMark && !record.isEmpty())
        o.pieces.push_back(MakePiece(MarkPiece(RecordMarkImage(), record.size()), record.topLeft()));
    if (g.talkMark && !talk.isEmpty())
        o.pieces.push_back(MakePiece(MarkPiece(TalkMarkImage(), talk.size()), talk.topLeft()));
    if (g.osdName) o.pieces.push_back(MakePiece(RenderName(name, g.osdPixelSize), QPoint(g.osdX, g.osdY)));
    o.made = true;
    o.pictureW = w, o.pictureH = h;
    o.geometry = g;
    o.name = name;
}

// Source over, as QPainter blends a premultiplied image onto an opaque picture.
void Blend(const OverlayPiece& piece, uint8_t* pixels, int w, int h, int stride) {
    const QRect area = QRect(piece.at, piece.image.size()).intersected(QRect(0, 0, w, h));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(piece.image.constScanLine(y - piece.at.y()));
        auto* dst = reinterpret_cast<uint32_t*>(pixels + ptrdiff_t(y) * stride);
        const std::pair<int, int>& span = piece.spans[size_t(y - piece.at.y())];
        const int x0 = std::max(area.left(), piece.at.x() + span.first);
        const int x1 = std::min(area.right() + 1, piece.at.x() + span.second);
        for (int x = x0; x < x1; ++x) {
            const uint32_t s = src[x - piece.at.x()];
            const uint32_t a = s >> 24;
            if (a == 0) continue;
            if (a == 255) {
                dst[x] = s;
                continue;
            }
            // Each channel of the picture times (255 - a) / 255, rounded as QPainter rounds.
            const uint32_t d = dst[x], k = 255 - a;
            uint32_t rb = (d & 0xFF00FF) * k, ag = ((d >> 8) & 0xFF00FF) * k;
            rb = ((rb + ((rb >> 8) & 0xFF00FF) + 0x800080) >> 8) & 0xFF00FF;
            ag = (ag + ((ag >> 8) & 0xFF00FF) + 0x800080) & 0xFF00FF00;
            dst[x] = (s + (rb | ag)) | 0xFF000000u;
        }
    }
}

// The overlay onto an opaque 32-bit picture.
void DrawOn(uint8_t* pixels, int w, int h, int stride, const OverlayInput& input, const QString& osdName,
            SlotOverlay& o) {
    OverlayGeometry g = overlayGeometry(input);
    g.osdName = g.osdName && !osdName.isEmpty();
    const bool zoom = g.zoomRect;
    const OverlayRect zoomRect = g.zoom;
    g.zoomRect = false, g.zoom = {};
    if (!g.recordMark && !g.talkMark && !g.osdName && !zoom) return;
    {
        std::lock_guard<std::mutex> lock(o.lock);
        const QString& name = g.osdName ? osdName : QString();
        if (!o.made || o.pictureW != w || o.pictureH != h || o.geometry != g || o.name != name)
            Render(o, g, name, w, h);
        for (const OverlayPiece& piece : o.pieces) Blend(piece, pixels, w, h, stride);
    }
    if (zoom) {
        QImage picture(pixels, w, h, stride, QImage::Format_RGB32);
        QPainter p(&picture);
        p.setPen(QPen(QColor(0, 255, 0), 2, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(ToQRect(zoomRect));
    }
}

}  // namespace

const QImage& RecordMarkImage() {
    static const QImage image = MakeRecordMark();
    return image;
}

const QImage& TalkMarkImage() {
    static const QImage image = MakeTalkMark();
    return image;
}

const QFont& OsdFont() {
    static const QFont font = MakeOsdFont();
    return font;
}

void PublishOverlayPageState(const OverlayPageState& state) {
    std::lock_guard<std::mutex> lock(g_pageLock);
    g_page = state;
}

OverlayPageState CurrentOverlayPageState() {
    std::lock_guard<std::mutex> lock(g_pageLock);
    return g_page;
}

void DrawOverlay(QImage* picture, const OverlayInput& input, const QString& osdName, int slot) {
    if (picture->format() != QImage::Format_RGB32) *picture = picture->convertToFormat(QImage::Format_RGB32);
    DrawOn(picture->bits(), picture->width(), picture->height(), int(picture->bytesPerLine()), input, osdName,
           g_overlays[slot >= 0 && slot < kDisplaySlots ? slot : kDisplaySlots]);
}

int LiveOverlayRoutine(PlayerHandle, void* dc, int pw, int ph, int cw, int ch, int ox, int oy, intptr_t,
                       intptr_t decodedHeight, intptr_t slot) {
    CChannelManager* manager = g_ChannelManager;
    auto* pic = static_cast<QVP_PICTURE*>(dc);
    if (!manager || !pic || !pic->pixels || slot < 0 || slot >= kDisplaySlots) return 0;
    const auto ref = DecodeChannelKey(manager->GetSlotChannel(int(slot)));
    if (!ref) return 0;
    const CHANNEL_INFO& channel = g_DeviceTable[ref->device].channels[ref->channel];
    const OverlayPageState page = CurrentOverlayPageState();
    OverlayInput in;
    in.pictureW = pw;
    in.pictureH = ph;
    in.paneW = cw;
    in.paneH = ch;
    in.offsetX = ox;
    in.offsetY = oy;
    in.decodedH = int(decodedHeight);
    in.recording = RecordMarkOn(*manager, ref->device, ref->channel);
    in.talking = channel.talkOn.Load() != 0;
    in.osd = page.osd;
    in.zoomDrag = page.digitalZoom && page.dragging && page.selectedPane == slot;
    in.x0 = page.x0, in.y0 = page.y0, in.x1 = page.x1, in.y1 = page.y1;
    SlotOverlay& o = g_overlays[slot];
    QString name;
    if (in.osd) {
        std::wstring raw = CChannelManager::OsdName(ref->device, ref->channel);
        std::lock_guard<std::mutex> lock(o.lock);
        if (raw != o.rawName || o.text.isNull()) {
            o.text = QString::fromStdWString(raw);
            o.rawName = std::move(raw);
        }
        name = o.text;
    }
    DrawOn(pic->pixels, pic->width, pic->height, pic->stride, in, name, o);
    return 0;
}

void InstallLiveOverlay(CChannelManager* manager) {
    if (manager) manager->SetOverlayRoutine(&LiveOverlayRoutine);
}

}  // namespace liveview
