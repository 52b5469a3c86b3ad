#include "client/liveview/live_overlay.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <mutex>

#include "client/engine/channel_manager.h"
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

// The name drawn once per (name, size) and blended onto each picture: shaping and rasterising text
// for every picture of 16 streams costs more than the rest of the overlay together. One entry per
// display slot; each is used by its slot's player thread (a lock in case two players briefly share it).
struct NameImage {
    std::mutex lock;
    QString name;
    int pixelSize = 0;
    QImage image;
};
NameImage g_names[kDisplaySlots + 1];  // the last for callers without a slot

const QImage& RenderedName(NameImage& entry, const QString& name, int pixelSize) {
    if (entry.name != name || entry.pixelSize != pixelSize || entry.image.isNull()) {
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
        p.end();
        entry.name = name;
        entry.pixelSize = pixelSize;
        entry.image = image;
    }
    return entry.image;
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
    const OverlayGeometry g = overlayGeometry(input);
    if (!g.recordMark && !g.talkMark && !(g.osdName && !osdName.isEmpty()) && !g.zoomRect) return;
    QPainter p(picture);
    auto rect = [](const OverlayRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); };
    if (g.recordMark) p.drawImage(rect(g.recordRect), RecordMarkImage());
    if (g.talkMark) p.drawImage(rect(g.talkRect), TalkMarkImage());
    if (g.osdName && !osdName.isEmpty()) {
        NameImage& entry = g_names[slot >= 0 && slot < kDisplaySlots ? slot : kDisplaySlots];
        std::lock_guard<std::mutex> lock(entry.lock);
        p.drawImage(QPoint(g.osdX, g.osdY), RenderedName(entry, osdName, g.osdPixelSize));
    }
    if (g.zoomRect) {
        p.setPen(QPen(QColor(0, 255, 0), 2, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect(g.zoom));
    }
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
    in.recording = channel.recordKind.Load() != kRecordNone;
    in.talking = channel.talkOn.Load() != 0;
    in.osd = page.osd;
    in.zoomDrag = page.digitalZoom && page.dragging && page.selectedPane == slot;
    in.x0 = page.x0, in.y0 = page.y0, in.x1 = page.x1, in.y1 = page.y1;
    const QString name =
        in.osd ? QString::fromStdWString(CChannelManager::OsdName(ref->device, ref->channel)) : QString();
    QImage image(pic->pixels, pic->width, pic->height, pic->stride, QImage::Format_RGB32);
    DrawOverlay(&image, in, name, int(slot));
    return 0;
}

void InstallLiveOverlay(CChannelManager* manager) {
    if (manager) manager->SetOverlayRoutine(&LiveOverlayRoutine);
}

}  // namespace liveview
