#pragma once
// CSkinDialog: the base of the client's skinned dialogs. No system caption or border: a frame and
// caption strip cut from skin bitmap 0, a background in the skin's dialog colour (or the dialog's own),
// static texts in the skin's text colour, a skinned close button (object name "2") at the top right,
// rounded corners, and dragging by the top 25 pixels.
#include <QDialog>
#include <QPoint>
#include <cstdint>

class CSkinButton;
class QPainter;

class CSkinDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kSkinDefaultColor = 0xFFFFFFFF;  // -1: the skin's dialog colour
    static constexpr int kCaptionHeight = 25;

    // withCloseButton: the dialog has a close button (every skinned dialog but the About box).
    explicit CSkinDialog(QWidget* parent = nullptr, bool withCloseButton = true);
    ~CSkinDialog() override;

    // Background colour (kSkinDefaultColor for the skin's), whether the caption strip drags the window;
    // gives the close button skin bitmap 2. Called by derived dialogs once their texts are set.
    bool InitSkin(uint32_t background = kSkinDefaultColor, bool movable = true);

    // Called on every resize with the new client size; a derived override calls the base first and
    // then places its controls. type: 0 restored, 1 minimised, 2 maximised.
    virtual void OnSkinSize(int type, int cx, int cy);

    CSkinButton* CloseButton() const { return m_closeButton; }
    uint32_t BackgroundColor() const { return m_background; }
    bool IsMovable() const { return m_movable; }
    int ClientWidth() const { return m_cx; }
    int ClientHeight() const { return m_cy; }
    bool IsCaptionDragging() const { return m_dragging; }

    // Edits write blue on white, like every edit of a skinned dialog; InitSkin and the first show apply
    // it to the edits present, a dialog that adds edits later calls it again.
    void ApplyEditColors();

    // Paints the frame slices of skin bitmap 0 (nothing without it); derived painters call it.
    void PaintSkinFrame(QPainter& painter) const;

protected:
    // Runs once, right before the dialog is first shown (the dialog's initialisation).
    virtual void OnInitDialog() {}
    // Enter and Escape (and the close button): accept and reject by default.
    virtual void OnOK();
    virtual void OnCancel();

    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CSkinButton* m_closeButton = nullptr;
    int m_cx = 0;
    int m_cy = 0;
    bool m_movable = true;
    uint32_t m_background = 0;
    bool m_initialised = false;
    bool m_dragging = false;  // manual caption drag, where the window system cannot move the window
    QPoint m_dragOffset;
};
