/*
 * Tests the arithmetic between slider positions and thumb centres, then the slider widget, which
 * takes mouse events and paints itself from bitmaps. The fixture's slider is 110 long with a thumb
 * of 10 and a range of 0 to 100, so a position's centre is simply the position plus 5. The
 * position changes at once, but the moving and moved signals are queued, so events must be
 * processed before the signals are counted.
 */
#include "client/shell/controls/skin_slider.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QSignalSpy>

#include "client/shell/controls/slider_geometry.h"
#include "client/shell/controls/tests/widget_test_util.h"

namespace {

TEST(SliderGeometryTest, CentreAndPositionTable) {
    // The centre runs from half a thumb to the length less half a thumb: 5 + (position - minimum)
    // * (length - thumb) / (maximum - minimum). For length 265 and range 0 to 255, position 128
    // gives 5 + 128 * 255 / 255 = 133.
    struct Case {
        int length, thumb, minimum, maximum;
        int position, centre;
    } cases[] = {
        {110, 10, 0, 100, 0, 5},      {110, 10, 0, 100, 100, 105}, {110, 10, 0, 100, 50, 55},
        {265, 10, 0, 255, 128, 133},  {110, 10, 5, 63, 5, 5},      {110, 10, 5, 63, 63, 105},
        {110, 10, 0, 0, 0, 5},        // empty range: the left end, no division
        {10, 10, 0, 100, 50, 5},      // thumb as wide as the slider
        {6, 10, 0, 100, 50, 5},       // narrower than the thumb
    };
    for (const Case& c : cases) {
        SliderGeometry g{c.length, c.thumb, c.minimum, c.maximum};
        EXPECT_EQ(g.CentreOf(c.position), c.centre) << c.length << " " << c.position;
    }
    SliderGeometry g{110, 10, 0, 100};
    EXPECT_EQ(g.PositionOf(5), 0);
    EXPECT_EQ(g.PositionOf(55), 50);
    EXPECT_EQ(g.PositionOf(105), 100);
    EXPECT_EQ(g.PositionOf(-40), 0) << "clamped";
    EXPECT_EQ(g.PositionOf(400), 100);
    // With an empty range, any point gives the minimum.
    EXPECT_EQ((SliderGeometry{110, 10, 7, 7}).PositionOf(60), 7);
    // The thumb fills the slider and has no way to travel, so the point cannot matter and the
    // minimum is returned.
    EXPECT_EQ((SliderGeometry{10, 10, 0, 100}).PositionOf(60), 0);
    EXPECT_EQ(g.ClampCentre(0), 5);
    EXPECT_EQ(g.ClampCentre(200), 105);
    // The limits cross here, 5 at the left and 6 - 5 = 1 at the right; the left one wins.
    EXPECT_EQ((SliderGeometry{6, 10, 0, 100}).ClampCentre(3), 5);
}

QImage Thumb() {
    QImage thumb(10, 10, QImage::Format_RGB32);
    thumb.fill(qRgb(0, 200, 0));
    thumb.setPixel(0, 0, qRgb(255, 0, 255));  // the transparent colour, read from (0, 0)
    // A second pixel of that colour, far from the first, shows that the whole image is masked and
    // not just the corner the colour was read from.
    thumb.setPixel(9, 9, qRgb(255, 0, 255));
    return thumb;
}
// One flat colour, so the tests do not depend on how a channel 40 wide is made to cover a slider
// 110 wide.
QImage Channel(QRgb colour) {
    QImage channel(40, 10, QImage::Format_RGB32);
    channel.fill(colour);
    return channel;
}

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent.resize(300, 100);
        parent.show();
        slider = new CSkinSlider(&parent);
        // The numeric object name is the first argument of both signals, the position the second.
        slider->setObjectName("1100");
        slider->setGeometry(0, 0, 110, 10);
        slider->SetChannelBitmaps(Channel(qRgb(0, 0, 200)));
        slider->SetThumbBitmaps(Thumb(), QImage(), true, CSkinSlider::kColorFromImage, 0, 0);
        slider->SetRange(0, 100);
        slider->show();
    }
    QWidget parent;
    // Owned by the parent widget, which deletes it.
    CSkinSlider* slider = nullptr;
};

TEST_F(SliderTest, PressFarFromTheThumbJumpsAndReportsMovingThenMoved) {
    QSignalSpy moving(slider, &CSkinSlider::WM_SLIDER_MOVING);
    QSignalSpy moved(slider, &CSkinSlider::WM_SLIDER_MOVED);
    Press(slider, QPoint(55, 5));
    // A press off the thumb brings its centre under the pointer: 55 - 5 = 50.
    EXPECT_EQ(slider->GetPos(), 50);
    Release(slider, QPoint(55, 5));
    EXPECT_EQ(moving.count(), 0) << "queued";
    QCoreApplication::processEvents();
    ASSERT_EQ(moving.count(), 1);
    EXPECT_EQ(moving[0][0].toInt(), 1100);
    EXPECT_EQ(moving[0][1].toInt(), 50);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved[0][1].toInt(), 50);
}

TEST_F(SliderTest, PressOnTheThumbWithoutMovingReportsOnlyMoved) {
    slider->SetPos(50);
    QSignalSpy moving(slider, &CSkinSlider::WM_SLIDER_MOVING);
    QSignalSpy moved(slider, &CSkinSlider::WM_SLIDER_MOVED);
    // At position 50 the thumb covers 50 to 59. The grab keeps its offset of 3, so the position
    // stays 50 and does not become 53.
    Press(slider, QPoint(58, 5));  // 3 pixels right of the centre: grabbed there
    Release(slider, QPoint(58, 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(moving.count(), 0);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(slider->GetPos(), 50);
}

TEST_F(SliderTest, DragBeyondTheEndsStopsAtMinimumAndMaximum) {
    Press(slider, QPoint(55, 5));
    Move(slider, QPoint(500, 5));
    EXPECT_EQ(slider->GetPos(), 100);
    Move(slider, QPoint(-300, 5));
    EXPECT_EQ(slider->GetPos(), 0);
    Release(slider, QPoint(-300, 5));
    const QImage img = slider->grab().toImage();
    EXPECT_EQ(img.pixel(5, 5), qRgb(0, 200, 0)) << "thumb centre 5 from the left edge";
}

TEST_F(SliderTest, DisabledSliderIgnoresTheMouse) {
    slider->SetPos(20);
    slider->EnableSlider(false);
    QSignalSpy moving(slider, &CSkinSlider::WM_SLIDER_MOVING);
    QSignalSpy moved(slider, &CSkinSlider::WM_SLIDER_MOVED);
    // If the press counted, the position would jump to 90 - 5 = 85.
    Press(slider, QPoint(90, 5));
    Move(slider, QPoint(100, 5));
    Release(slider, QPoint(100, 5));
    // Without this, signals still in the queue would go unseen and the count of 0 would prove
    // nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(slider->GetPos(), 20);
    EXPECT_EQ(moving.count() + moved.count(), 0);
}

TEST_F(SliderTest, SetPosClampsAndEmptyRangeIsSafe) {
    slider->SetRange(0, 255);
    slider->SetPos(300);
    EXPECT_EQ(slider->GetPos(), 255);
    slider->SetPos(-5);
    EXPECT_EQ(slider->GetPos(), 0);
    slider->SetRange(4, 4);
    slider->SetPos(9);
    EXPECT_EQ(slider->GetPos(), 4);
    Press(slider, QPoint(80, 5));  // no division by an empty range
    Release(slider, QPoint(80, 5));
    EXPECT_EQ(slider->GetPos(), 4);
    // Nothing is compared: painting with an empty range only has to return.
    slider->grab();
}

TEST_F(SliderTest, SharedThumbStaysUnchangedAndTransparentForEveryUser) {
    const QImage shared = Thumb();
    // copy() duplicates the pixels; a plain QImage copy would share them with the original.
    const QImage before = shared.copy();
    CSkinSlider first(&parent), second(&parent);
    // Both sliders take the same image in turn. Had the first one written to its corner, the
    // second would read a wrong transparent colour there.
    for (CSkinSlider* s : {&first, &second}) {
        s->setGeometry(0, 20, 110, 10);
        s->SetChannelBitmaps(Channel(qRgb(0, 0, 200)));
        ASSERT_TRUE(s->SetThumbBitmaps(shared, QImage(), true, CSkinSlider::kColorFromImage, 0, 0));
        s->SetPos(0);
        const QImage img = s->grab().toImage();
        EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 200)) << "the corner shows the channel through";
        EXPECT_EQ(img.pixel(1, 1), qRgb(0, 200, 0));
        EXPECT_EQ(img.pixel(9, 9), qRgb(0, 0, 200));
    }
    EXPECT_EQ(shared, before) << "the shared bitmap is not touched";
}

TEST_F(SliderTest, ActiveChannelFillsUpToTheThumb) {
    slider->SetChannelBitmaps(Channel(qRgb(0, 0, 200)), Channel(qRgb(200, 0, 0)));
    slider->SetPos(50);
    const QImage img = slider->grab().toImage();
    // The thumb covers 50 to 59, so 20 lies in the active part before it and 80 in the plain
    // channel after it.
    EXPECT_EQ(img.pixel(20, 5), qRgb(200, 0, 0));
    EXPECT_EQ(img.pixel(80, 5), qRgb(0, 0, 200));
}

}  // namespace
