#pragma once
// CSkinSlider: a horizontal slider drawn from a channel image (with an optional "active" image for the
// part left of the thumb) and a thumb image. It tells its parent of a drag by the queued signals
// WM_SLIDER_MOVING (while the thumb moves) and WM_SLIDER_MOVED (at every release over the enabled
// slider), with its control id and the position.
#include <QImage>
#include <QWidget>
#include <cstdint>

#include "client/shell/controls/slider_geometry.h"

class CSkinSlider : public QWidget {
    Q_OBJECT
public:
    // Transparent colour that means "the colour of the image's pixel at (x, y)".
    static constexpr uint32_t kColorFromImage = 0xFF000000;

    explicit CSkinSlider(QWidget* parent = nullptr);

    void SetRange(int minimum, int maximum, bool redraw = false);
    void SetPos(int position);  // clamped to the range
    int GetPos() const { return m_pos; }
    int GetRangeMin() const { return m_min; }
    int GetRangeMax() const { return m_max; }

    // The images are shared with other windows and never changed: a transparent one is drawn through
    // a private copy whose pixels of the transparent colour (COLORREF, or kColorFromImage) are clear.
    // A null channel removes the channel images. Returns false for an image that cannot be used.
    bool SetChannelBitmaps(const QImage& channel, const QImage& activeChannel = QImage(), bool transparent = false,
                           uint32_t transparentColor = kColorFromImage, int x = 0, int y = 0);
    bool SetThumbBitmaps(const QImage& thumb, const QImage& activeThumb = QImage(), bool transparent = false,
                         uint32_t transparentColor = kColorFromImage, int x = 0, int y = 0);
    void EnableSlider(bool enable);
    bool IsSliderEnabled() const { return m_enabled; }
    void SetDrawFocusRect(bool draw, bool redraw = false);
    void SetTooltipText(const QString& text);

    SliderGeometry Geometry() const;
    bool IsDragging() const { return m_dragging; }

signals:
    void WM_SLIDER_MOVING(int id, int position);
    void WM_SLIDER_MOVED(int id, int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void DragTo(int x);
    void DrawImage(class QPainter& p, const QImage& image, const QRect& target, bool transparent) const;
    void PostMoving();
    void PostMoved();

    int m_min = 0, m_max = 100, m_pos = 0;
    int m_grab = 0;
    bool m_dragging = false;
    bool m_drawFocus = true;
    bool m_enabled = true;
    bool m_channelTransparent = false;
    bool m_thumbTransparent = false;
    QImage m_channel, m_activeChannel, m_thumb, m_activeThumb;
};
