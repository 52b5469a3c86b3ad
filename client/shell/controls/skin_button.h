#pragma once
// CSkinButton: push button, check box or radio button drawn from one skin bitmap of six images stacked
// vertically (0 normal, 1 pressed or checked, 2 hover, 3 disabled, 4 focused, 5 mask). It tracks hover
// and press itself and can notify a target of every press and release by posted messages (the PTZ
// pads hold a command while pressed).
#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <cstdint>

class CSkinButton : public QAbstractButton {
    Q_OBJECT
public:
    enum Kind { kPushButton = 0, kCheckBox = 2, kRadioButton = 4 };
    static constexpr int kKeepPosition = -199;

    explicit CSkinButton(QWidget* parent = nullptr, Kind kind = kPushButton);
    CSkinButton(const QString& text, QWidget* parent, Kind kind = kPushButton);

    // Draws from `bitmap` (shared, never changed) from now on; the button takes the size of one image
    // and moves to (x, y) unless both are kKeepPosition. drawMode 1 stretches the image over the button
    // instead of copying it at its size; the other parameters are kept for callers and unused.
    void SetBitmap(const QImage& bitmap, int x = kKeepPosition, int y = kKeepPosition, int region = 0,
                   int drawMode = 0, int edge = 0, int focusInset = 0);
    // Caption colour (COLORREF); returns the previous one.
    uint32_t SetTextColor(uint32_t colorRef);
    void SetTooltipText(const QString& text);
    // From now on a left press posts (message, WM_LBUTTONDOWN, control id) to the target and the
    // release posts (message, WM_LBUTTONUP, control id), released over the button or not.
    void SetNotifyTarget(QObject* target, unsigned message);

    Kind GetKind() const { return m_kind; }
    bool IsHovering() const { return m_hover; }
    bool IsPressing() const { return m_pressing; }
    // The image of the bitmap the button shows now (0..4).
    int CurrentImage() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Kind m_kind;
    bool m_hover = false;
    bool m_pressing = false;
    QImage m_bitmap;
    int m_drawMode = 0;
    QColor m_textColor;
    QPointer<QObject> m_notifyTarget;
    unsigned m_notifyMessage = 0;
};

// The control id of a widget: its object name as a number (dialogs name their controls by id).
int ControlId(const QWidget* widget);
