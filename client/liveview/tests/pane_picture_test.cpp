// A pane as the frame sink of a real player fed with an encoded clip: pictures arrive at the pane's
// size and are painted; a hidden pane reports no size and is given nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "client/engine/channel_manager.h"
#include "client/liveview/channel_key.h"
#include "client/liveview/live_overlay.h"
#include "client/liveview/video_split_wnd.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "sdk/qvplayer/qvplayer.h"
#include "sdk/qvplayer/tests/h264_fixture.h"

using namespace liveview;

namespace {

template <typename F>
bool SpinUntil(F done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(VideoPane, PaintsThePicturesOfARealPlayer) {
    const auto frames = EncodeTestStream(704, 576, 30);
    ASSERT_EQ(frames.size(), 30u);
    CVideoSplitWnd wnd;
    wnd.resize(641, 481);
    wnd.SetSplit(2);
    wnd.show();
    QApplication::processEvents();
    CVideoPane* pane = wnd.pane(1);
    int w = 0, h = 0;
    pane->GetPaneSize(&w, &h);
    EXPECT_EQ(QSize(w, h), pane->size());

    const uint64_t paintsBefore = pane->paintsMade();  // the window system's own (show, expose)
    QVP_HANDLE player = 0;
    ASSERT_EQ(QVP_Create(&player), 0);
    // As the engine binds it: the pane's window word through the player interface.
    ASSERT_EQ(DefaultPlayerApi()->SetWindow(player, pane->paneWindow()), 0);
    STREAM_INFO info{0, 704, 576, 0};
    ASSERT_EQ(QVP_OpenStream(player, &info, sizeof info), 0);
    ASSERT_EQ(QVP_Play(player), 0);
    for (int i = 0; i < 25; ++i) {
        // Never more than a few pictures ahead of the pane, as a camera at 25 fps would be.
        ASSERT_TRUE(SpinUntil([&] { return int(pane->picturesReceived()) >= i - 5; }));
        ASSERT_EQ(
            QVP_InputVideo(player, frames[i].data.data(), int(frames[i].data.size()), frames[i].key, 0, 0),
            0);
    }
    ASSERT_TRUE(SpinUntil([&] { return pane->picturesReceived() == 25 && pane->paintsMade() > 0; }));
    QApplication::processEvents();
    // Repaints are coalesced: never more paints than pictures, beside one the window system may ask for.
    EXPECT_LE(pane->paintsMade() - paintsBefore, pane->picturesReceived() + 1);
    const QImage shot = SaveScreenshot(&wnd, "pane_live_picture");
    const QRect r = pane->geometry();
    const QColor centre = shot.pixelColor(r.center());
    EXPECT_NE(centre, QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(wnd.pane(0)->geometry().center()), QColor(Qt::black));  // no player there

    // Not shown (another layout): no size, and further pictures are not given to it.
    wnd.SetSplit(1);
    QApplication::processEvents();
    pane->GetPaneSize(&w, &h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    for (int i = 25; i < 30; ++i)
        QVP_InputVideo(player, frames[i].data.data(), int(frames[i].data.size()), frames[i].key, 0, 0);
    int32_t block[5] = {};
    ASSERT_TRUE(SpinUntil([&] {
        QVP_ReadParam(player, 0, block);
        return block[0] == 30;
    }));
    EXPECT_EQ(pane->picturesReceived(), 25u);

    // Stopped: the pane goes black again. Detached before it goes.
    wnd.SetSplit(2);
    ASSERT_EQ(QVP_Stop(player), 0);
    ASSERT_EQ(QVP_SetWindow(player, nullptr), 0);
    ASSERT_EQ(QVP_Destroy(player), 0);
    QApplication::processEvents();
    const QImage after = wnd.grab().toImage();
    EXPECT_EQ(after.pixelColor(r.center()), QColor(Qt::black));
}

// What a player does with a pane: borrow its back buffer, fill it, hand it back as the picture.
void DeliverPicture(CVideoPane* pane, uint8_t shade) {
    int w = 0, h = 0;
    pane->GetPaneSize(&w, &h);
    QVP_PICTURE pic{};
    ASSERT_TRUE(pane->LendBuffer(w, h, &pic));
    for (int y = 0; y < h; ++y) std::memset(pic.pixels + size_t(y) * pic.stride, shade, size_t(w) * 4);
    pane->ShowPicture(pic, 0, 0, w, h);
}

// The pane lends two buffers in turn (one painted, one being filled) and shows the lent one without a
// copy; while one is lent, a second player gets none (it shows through a copy instead).
TEST(VideoPane, LendsItsBackBufferAndShowsItWithoutACopy) {
    CVideoSplitWnd wnd;
    wnd.resize(641, 481);
    wnd.SetSplit(2);
    wnd.show();
    QApplication::processEvents();
    CVideoPane* pane = wnd.pane(0);
    int w = 0, h = 0;
    pane->GetPaneSize(&w, &h);
    QVP_PICTURE a{}, b{}, again{};
    ASSERT_TRUE(pane->LendBuffer(w, h, &a));
    EXPECT_FALSE(pane->LendBuffer(w, h, &b));
    std::vector<uint32_t> own(size_t(w) * h, 0xFF102030);
    pane->ShowPicture(QVP_PICTURE{reinterpret_cast<uint8_t*>(own.data()), w, h, w * 4}, 0, 0, w, h);
    std::memset(a.pixels, 0x80, size_t(a.stride) * h);
    pane->ShowPicture(a, 0, 0, w, h);
    ASSERT_TRUE(pane->LendBuffer(w, h, &b));
    EXPECT_NE(b.pixels, a.pixels);
    std::memset(b.pixels, 0x40, size_t(b.stride) * h);
    pane->ShowPicture(b, 0, 0, w, h);
    ASSERT_TRUE(pane->LendBuffer(w, h, &again));
    EXPECT_EQ(again.pixels, a.pixels);
    pane->ReturnBuffer();
    QApplication::processEvents();
    const QImage shot = wnd.grab().toImage();
    EXPECT_EQ(shot.pixelColor(pane->geometry().center()), QColor(0x40, 0x40, 0x40));
    // A size other than the lent buffer's gets a buffer of that size.
    ASSERT_TRUE(pane->LendBuffer(w / 2, h / 2, &again));
    EXPECT_EQ(again.width, w / 2);
    EXPECT_GE(again.stride, w / 2 * 4);
    pane->ReturnBuffer();
}

// The regions a widget is asked to paint.
class CPaintRegions : public QObject {
  public:
    explicit CPaintRegions(QWidget* w) { w->installEventFilter(this); }
    std::vector<QRegion> regions;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(e)->region());
        return false;
    }
};

// A picture in the place of the last painted one repaints its rectangle alone: the black beside it stays
// in the window. A picture elsewhere, or none, repaints the whole pane.
TEST(VideoPane, APictureInThePlaceOfTheLastRepaintsOnlyItsRectangle) {
    CVideoSplitWnd wnd;
    wnd.resize(641, 481);
    wnd.SetSplit(2);
    wnd.show();
    QApplication::processEvents();
    wnd.repaintClock()->SetManual(true);
    CVideoPane* pane = wnd.pane(0);
    const QRect whole = pane->rect(), inset = whole.adjusted(20, 0, -20, 0);
    CPaintRegions seen(pane);
    // The window's own pixels (what the screen gets), kept in an image by the raster platforms.
    auto* window = dynamic_cast<QImage*>(wnd.backingStore()->paintDevice());
    ASSERT_NE(window, nullptr);
    auto at = [&](QPoint p) { return window->pixelColor(pane->mapTo(&wnd, p)); };
    const QPoint beside(5, whole.height() / 2), centre = whole.center();

    struct Step {
        QRect picture;  // empty: the picture is cleared
        uint8_t shade;
        QRect repainted;
    };
    const Step steps[] = {{inset, 0x30, whole},                        // the first picture
                          {inset, 0x60, inset},                        // the next in the same place
                          {inset, 0x90, inset}, {whole, 0xA0, whole},  // moved (a new size)
                          {inset, 0xB0, whole},                        // and back
                          {QRect(), 0, whole}};                        // cleared
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "shade " << int(step.shade));
        if (step.picture.isEmpty()) {
            pane->ClearPicture();
        } else {
            QVP_PICTURE pic{};
            ASSERT_TRUE(pane->LendBuffer(step.picture.width(), step.picture.height(), &pic));
            for (int y = 0; y < pic.height; ++y)
                std::memset(pic.pixels + size_t(y) * pic.stride, step.shade, size_t(pic.width) * 4);
            pane->ShowPicture(pic, step.picture.x(), step.picture.y(), step.picture.width(),
                              step.picture.height());
        }
        seen.regions.clear();
        wnd.repaintClock()->Tick();
        QApplication::processEvents();
        ASSERT_EQ(seen.regions.size(), 1u);
        EXPECT_EQ(seen.regions[0], QRegion(step.repainted));
        EXPECT_EQ(at(centre), QColor(step.shade, step.shade, step.shade));
        EXPECT_EQ(at(beside),
                  step.picture == whole ? QColor(step.shade, step.shade, step.shade) : QColor(Qt::black));
    }
}

// A pane the layout hides (another layout, or another pane enlarged) drops its picture: back in the
// layout it is black until a new picture comes, also when a picture converted before the hide reaches it
// after. A pane that stayed shown keeps its picture, and so does one hidden with its window.
TEST(VideoPane, AHiddenPaneIsBlackWhenShownAgainUntilANewPicture) {
    auto doubleClick = [](CVideoPane* p) {
        Press(p, {20, 20});
        Release(p, {20, 20});
        SendMouse(p, QEvent::MouseButtonDblClick, {20, 20});
        Release(p, {20, 20});
    };
    struct Way {
        const char* name;
        std::function<void(CVideoSplitWnd&)> hide, back;
    };
    const Way ways[] = {
        {"layout 1 and back to 16", [](CVideoSplitWnd& w) { w.SetSplit(1); },
         [](CVideoSplitWnd& w) { w.SetSplit(4); }},
        {"pane 0 enlarged and back", [&](CVideoSplitWnd& w) { doubleClick(w.pane(0)); },
         [&](CVideoSplitWnd& w) { doubleClick(w.pane(0)); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        CVideoSplitWnd wnd;
        wnd.resize(641, 481);
        wnd.SetSplit(4);
        wnd.show();
        QApplication::processEvents();
        wnd.repaintClock()->SetManual(true);
        CVideoPane* kept = wnd.pane(0);
        CVideoPane* hidden = wnd.pane(5);
        auto centre = [&](CVideoPane* pane) {
            wnd.repaintClock()->Tick();
            QApplication::processEvents();
            return wnd.grab().toImage().pixelColor(pane->geometry().center());
        };
        DeliverPicture(kept, 0x80);
        DeliverPicture(hidden, 0x80);
        ASSERT_EQ(centre(hidden), QColor(0x80, 0x80, 0x80));
        // A player is converting the next picture into the pane's buffer when the layout hides the pane.
        int w = 0, h = 0;
        hidden->GetPaneSize(&w, &h);
        QVP_PICTURE late{};
        ASSERT_TRUE(hidden->LendBuffer(w, h, &late));
        for (int y = 0; y < h; ++y) std::memset(late.pixels + size_t(y) * late.stride, 0x90, size_t(w) * 4);

        way.hide(wnd);
        QApplication::processEvents();
        ASSERT_FALSE(hidden->isVisible());
        hidden->ShowPicture(late, 0, 0, w, h);  // handed over after the hide
        way.back(wnd);
        QApplication::processEvents();
        ASSERT_TRUE(hidden->isVisible());
        EXPECT_EQ(centre(hidden), QColor(Qt::black));
        EXPECT_EQ(centre(kept), QColor(0x80, 0x80, 0x80));

        DeliverPicture(hidden, 0x40);  // the buffer came back with the late picture: it is lent again
        EXPECT_EQ(centre(hidden), QColor(0x40, 0x40, 0x40));
        // Hidden with its window (another page; full screen takes it to another parent) it keeps the
        // picture: its player goes on, and the next one follows at once.
        wnd.hide();
        QApplication::processEvents();
        wnd.show();
        QApplication::processEvents();
        EXPECT_EQ(centre(hidden), QColor(0x40, 0x40, 0x40));
    }
}

// Sixteen panes with pictures arriving at 25 per second on other threads are repainted only on the
// ticks of their window's clock, at most once a tick, and every picture gets its own paint when the
// clock ticks at twice the pictures' rate; the UI thread is woken once for all of them instead of once
// per picture. The clock is driven by hand over two seconds of pictures.
TEST(RepaintClock, SixteenPanesArePaintedAtTheClocksRate) {
    CVideoSplitWnd wnd;
    wnd.resize(1280, 1024);
    wnd.SetSplit(4);
    wnd.show();
    QApplication::processEvents();
    CRepaintClock* clock = wnd.repaintClock();
    clock->SetManual(true);
    std::array<uint64_t, kPaneCount> paints0{};
    for (int i = 0; i < kPaneCount; ++i) paints0[i] = wnd.pane(i)->paintsMade();
    const uint64_t wakeups0 = clock->wakeups();
    int ticks = 0;
    for (int ms = 0; ms < 2000; ms += 4) {
        // Each pane's stream at its own phase, a picture every 40 ms, from a player's thread.
        std::thread player([&] {
            for (int i = 0; i < kPaneCount; ++i)
                if ((ms + 4 * i) % 40 == 0) DeliverPicture(wnd.pane(i), uint8_t(ms / 40));
        });
        player.join();
        if (ms % 20 == 0) {
            clock->Tick();
            ++ticks;
        }
        QApplication::processEvents();
    }
    clock->Tick();
    ++ticks;
    QApplication::processEvents();
    for (int i = 0; i < kPaneCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(wnd.pane(i)->picturesReceived(), 50u);
        const uint64_t paints = wnd.pane(i)->paintsMade() - paints0[i];
        EXPECT_LE(paints, uint64_t(ticks));
        EXPECT_GE(paints, 45u);
    }
    EXPECT_LE(clock->wakeups() - wakeups0, 1u);

    // With its own timer: the clock runs while pictures come (one wake-up to start it), paints at most
    // once a tick, and stops when they end.
    clock->SetManual(false);
    for (int i = 0; i < kPaneCount; ++i) paints0[i] = wnd.pane(i)->paintsMade();
    const uint64_t ticks0 = clock->ticks();
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        for (int n = 0; n < 25 && !stop; ++n) {
            for (int i = 0; i < kPaneCount; ++i) DeliverPicture(wnd.pane(i), uint8_t(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500) QApplication::processEvents(QEventLoop::AllEvents, 5);
    stop = true;
    feeder.join();
    EXPECT_TRUE(SpinUntil([&] { return !clock->running(); }, 5000));
    for (int i = 0; i < kPaneCount; ++i)
        EXPECT_LE(wnd.pane(i)->paintsMade() - paints0[i], clock->ticks() - ticks0 + 1) << i;
    EXPECT_LE(clock->wakeups() - wakeups0, 3u);
    EXPECT_GE(clock->intervalMs(), 20);
    EXPECT_LE(clock->intervalMs(), 40);
}

}  // namespace

namespace {

// The live overlay through the real routine: a channel that talks, with its OSD name, in the selected pane
// during a digital-zoom drag, at the size of a pane of layout 4 at 1280 x 1024. Its record kind is set but
// no file of it is open (it has no writer): the record mark shows frames reaching a file, so there is none
// (PageTest shows it on a channel that writes).
TEST(LiveOverlay, MarksNameAndZoomRectangleOnAPane) {
    const auto frames = EncodeCameraStream(704, 576, 2);
    ASSERT_EQ(frames.size(), 2u);
    EngineDeps deps;
    deps.databasePath = "/nonexistent/overlay-test.mdb";  // the overlay needs no database
    CChannelManager manager(deps);
    constexpr int kSlot = 5;
    const int key = EncodeChannelKey(3, 2);
    CHANNEL_INFO& ch = g_DeviceTable[3].channels[2];
    ch.recordKind = kRecordManual;
    ch.talkOn = 1;
    CChannelManager::SetOsdName(3, 2, L"Gate 03");
    manager.SetSlotChannel(kSlot, key);
    InstallLiveOverlay(&manager);

    CVideoSplitWnd wnd;
    wnd.resize(1280, 1024);
    wnd.SetSplit(4);
    wnd.show();
    QApplication::processEvents();
    CVideoPane* pane = wnd.pane(kSlot);
    const int cw = pane->width(), ch_ = pane->height();
    PublishOverlayPageState({kSlot, true, true, 60, 50, 200, 150, true});

    QVP_HANDLE player = 0;
    ASSERT_EQ(QVP_Create(&player), 0);
    QVP_SetWindow(player, static_cast<IQvFrameSink*>(pane->paneWindow()));
    QVP_SetDrawCallback(player, manager.OverlayRoutine(), kSlot);
    STREAM_INFO info{0, 704, 576, 0};
    QVP_OpenStream(player, &info, sizeof info);
    QVP_Play(player);
    for (const auto& f : frames) QVP_InputVideo(player, f.data.data(), int(f.data.size()), f.key, 0, 0);
    ASSERT_TRUE(SpinUntil([&] { return pane->picturesReceived() == 2 && pane->paintsMade() > 1; }));
    QApplication::processEvents();
    const QImage shot = SaveScreenshot(pane, "overlay_pane");
    QVP_SetWindow(player, nullptr);
    QVP_Destroy(player);

    // No record mark (its red centre would be 21 pane pixels from the right and bottom edges); the talk
    // mark's black square where it always is, left of the record mark's place; the zoom rectangle's green
    // dotted edge along the drag's top.
    const QColor record = shot.pixelColor(cw - 21, ch_ - 21);
    EXPECT_FALSE(record.red() > 180 && record.green() < 80 && record.blue() < 80);
    EXPECT_EQ(shot.pixelColor(cw - 63, ch_ - 31), QColor(Qt::black));
    int green = 0;
    for (int x = 60; x <= 200; ++x)
        green += shot.pixelColor(x, 50).green() > 200 && shot.pixelColor(x, 50).red() < 80;
    EXPECT_GT(green, 30);
    int nameGreen = 0;
    for (int y = ch_ - 20; y < ch_; ++y)
        for (int x = 0; x < 80; ++x) nameGreen += shot.pixelColor(x, y) == QColor(0, 255, 0);
    EXPECT_GT(nameGreen, 20);

    // For comparison: the name drawn 32 pane pixels high, as if the pane's picture were the decoded one.
    QImage plain = shot.copy();
    OverlayInput in;
    in.pictureW = in.paneW = cw;
    in.pictureH = in.paneH = ch_;
    in.osd = true;
    DrawOverlay(&plain, in, "Gate 03");
    plain.save(QCoreApplication::applicationDirPath() + "/screenshots/overlay_pane_osd32.png");

    manager.SetOverlayRoutine(nullptr);
    manager.SetSlotChannel(kSlot, -1);
    ch.recordKind = kRecordNone;
    ch.talkOn = 0;
    PublishOverlayPageState({});
}

// The overlay as QPainter draws it straight onto a picture: the marks into their rectangles, the name
// rendered into a transparent image and blended at its place.
QImage PaintedOverlay(const QImage& background, const OverlayInput& in, const QString& name) {
    QImage out = background.copy();
    const OverlayGeometry g = overlayGeometry(in);
    QPainter p(&out);
    auto rect = [](const OverlayRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); };
    if (g.recordMark) p.drawImage(rect(g.recordRect), RecordMarkImage());
    if (g.talkMark) p.drawImage(rect(g.talkRect), TalkMarkImage());
    if (g.osdName && !name.isEmpty()) {
        QFont font = OsdFont();
        font.setPixelSize(g.osdPixelSize);
        const QFontMetrics metrics(font);
        QImage text(metrics.horizontalAdvance(name) + 2, metrics.height(),
                    QImage::Format_ARGB32_Premultiplied);
        text.fill(Qt::transparent);
        QPainter t(&text);
        t.setFont(font);
        t.setPen(QColor(0, 255, 0));
        t.drawText(text.rect(), Qt::AlignLeft | Qt::AlignTop, name);
        t.end();
        p.drawImage(QPoint(g.osdX, g.osdY), text);
    }
    return out;
}

// A slot's overlay is rendered once and blended onto each picture; it must equal QPainter's drawing and
// follow every change of what it shows: the name, the marks, the picture's size.
TEST(LiveOverlay, SlotOverlayFollowsNameMarksAndSize) {
    struct Step {
        const char* what;
        int w, h;
        const char* name;
        bool recording, talking;
    };
    const Step steps[] = {
        {"name and both marks", 316, 232, "Gate 03", true, true},
        {"the same again", 316, 232, "Gate 03", true, true},
        {"another name", 316, 232, "Yard 17", true, true},
        {"recording ends", 316, 232, "Yard 17", false, true},
        {"no name", 316, 232, "", false, true},
        {"a larger picture for the pane", 704, 576, "Yard 17", true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        QImage background(s.w, s.h, QImage::Format_RGB32);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) background.setPixel(x, y, qRgb(x * 255 / s.w, y * 255 / s.h, 90));
        OverlayInput in;
        in.pictureW = s.w, in.pictureH = s.h, in.paneW = 316, in.paneH = 232, in.decodedH = 576;
        in.recording = s.recording, in.talking = s.talking, in.osd = true;
        QImage drawn = background.copy();
        DrawOverlay(&drawn, in, s.name, 7);
        const QImage want = PaintedOverlay(background, in, s.name);
        int off = 0, changed = 0;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                const QRgb a = drawn.pixel(x, y), b = want.pixel(x, y);
                changed += a != background.pixel(x, y);
                off += std::abs(qRed(a) - qRed(b)) > 1 || std::abs(qGreen(a) - qGreen(b)) > 1 ||
                       std::abs(qBlue(a) - qBlue(b)) > 1;
            }
        EXPECT_EQ(off, 0);
        EXPECT_GT(changed, 200);
    }
}

}  // namespace
