#pragma once
// CSkinComboBox: a drop-down list with a flat frame (red while the mouse is over it, else the dialog
// colour) and a bitmap drop button that shows normal, hover and pressed.
#include <QComboBox>
#include <QImage>

class CSkinComboBox : public QComboBox {
    Q_OBJECT
public:
    enum ButtonState { kNormal = 0, kHover = 2, kPressed = 4 };
    explicit CSkinComboBox(QWidget* parent = nullptr);

    bool IsHovering() const { return m_hover; }
    int GetButtonState() const { return m_buttonState; }

    // The 15 x 16 drop-button picture (one picture serves all three states).
    static const QImage& DropButtonImage();

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void UpdateButtonState(const QPoint& pos);
    bool m_hover = false;
    int m_buttonState = kNormal;
};
