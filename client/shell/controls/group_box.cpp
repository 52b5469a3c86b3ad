/*
 * Paints a group box entirely by itself from colours, a font and a caption held in members. The
 * setters store a value and return through Redraw, which schedules a repaint and hands back the
 * box for chaining. paintEvent then measures the caption, places it by alignment and draws one of
 * two styles.
 */
#include "client/shell/controls/group_box.h"

#include <QPainter>

#include "client/shell/controls/skin_resources.h"

CXPGroupBox::CXPGroupBox(QWidget* parent) : CXPGroupBox(QString(), parent) {}

// Colours start from the widget's palette and font, so a box with no setter called follows the
// application's look at construction.
CXPGroupBox::CXPGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
    const QPalette pal = palette();
    m_border = pal.color(QPalette::Mid);
    m_captionBack = m_body = pal.color(QPalette::Window);
    m_captionText = pal.color(QPalette::WindowText);
    m_font = font();
}

CXPGroupBox& CXPGroupBox::Redraw() {
    update();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetBorderColor(uint32_t color) {
    // A COLORREF keeps red in its low byte (0x00BBGGRR), so 0x0000FF means red here.
    m_border = fromColorRef(color);
    return Redraw();
}
CXPGroupBox& CXPGroupBox::SetCaptionTextColor(uint32_t color) {
    m_captionText = fromColorRef(color);
    return Redraw();
}
CXPGroupBox& CXPGroupBox::SetBackgroundColor(uint32_t caption, uint32_t body) {
    // Style 0 paints only the caption colour, behind the text; the body colour shows in style 1.
    m_captionBack = fromColorRef(caption);
    m_body = fromColorRef(body);
    return Redraw();
}
CXPGroupBox& CXPGroupBox::SetBackgroundColor(uint32_t color) {
    return SetBackgroundColor(color, color);
}
CXPGroupBox& CXPGroupBox::SetGroupStyle(int style) {
    m_style = style == 1 ? 1 : 0;
    return Redraw();
}
CXPGroupBox& CXPGroupBox::SetText(const QString& text) {
    // The spaces leave a gap between the text and the frame line. An empty text still gives two
    // spaces, so paintEvent does not fall back to the title.
    m_caption = " " + text + " ";
    return Redraw();
}
CXPGroupBox& CXPGroupBox::SetFontBold(bool bold) {
    m_font.setBold(bold);
    return Redraw();
}
CXPGroupBox& CXPGroupBox::SetFontName(const QString& face, int) {
    m_font.setFamily(face.left(31));
    return Redraw();
}
CXPGroupBox& CXPGroupBox::SetFontUnderline(bool underline) {
    m_font.setUnderline(underline);
    return Redraw();
}
CXPGroupBox& CXPGroupBox::SetFontItalic(bool italic) {
    m_font.setItalic(italic);
    return Redraw();
}
CXPGroupBox& CXPGroupBox::SetFontSize(int points) {
    m_font.setPointSize(points);
    return Redraw();
}
CXPGroupBox& CXPGroupBox::SetLogFont(const QFont& font) {
    m_font = font;
    return Redraw();
}
CXPGroupBox& CXPGroupBox::SetAlignment(int alignment) {
    m_alignment = alignment == 1 || alignment == 2 ? alignment : 0;
    return Redraw();
}

void CXPGroupBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(m_font);
    // When no SetText has been made, the QGroupBox title becomes the caption at paint time, with
    // the same padding.
    if (m_caption.isEmpty() && !title().isEmpty()) m_caption = " " + title() + " ";
    const QSize text = m_caption.isEmpty() ? QSize() : p.fontMetrics().size(Qt::TextSingleLine, m_caption);
    // The 2-pixel pen is centred on the outline, so one pixel of inset keeps the whole stroke
    // inside the widget.
    const QRect r = rect().adjusted(1, 1, -1, -1);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_border, 2));
    QRect caption;
    auto place = [&](int inset, int top) {
        // For a box 200 wide (r from 1 to 198) and a caption of 40 with inset 10, left gives 11,
        // centre 1 + 158 / 2 = 80 and right 198 - 10 - 40 = 148.
        const int left = m_alignment == 1   ? r.left() + (r.width() - text.width()) / 2
                         : m_alignment == 2 ? r.right() - inset - text.width()
                                            : r.left() + inset;
        caption = QRect(left, top, text.width(), text.height());
    };
    if (m_style == 0) {
        place(10, r.top());
        p.setBrush(Qt::NoBrush);
        // The frame starts half a text height lower, so its top line runs through the middle of
        // the caption; the height shrinks by the same amount to keep the bottom edge in place.
        p.drawRoundedRect(QRectF(r.left(), r.top() + text.height() / 2, r.width(), r.height() - text.height() / 2), 5, 5);
        p.fillRect(caption, m_captionBack);  // the caption cuts the frame line
    } else {
        place(2, r.top() + 2);
        p.setBrush(m_captionBack);
        // The whole window is filled in the caption colour first; the body then covers all but the
        // top band.
        p.drawRoundedRect(QRectF(r), 5, 5);
        p.setPen(Qt::NoPen);
        // Stays a pixel inside the outline at the sides and bottom so the border remains visible.
        p.fillRect(QRect(r.left() + 1, r.top() + text.height() + 4, r.width() - 2, r.height() - text.height() - 5), m_body);
    }
    p.setPen(m_captionText);
    p.drawText(caption, Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, m_caption);
}
