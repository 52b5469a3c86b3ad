#pragma once
// CXPGroupBox: a group box with a rounded frame and a caption in colours and a font set by chained
// setters. Style 0 draws a frame with the caption on its top edge, style 1 a filled window with the
// caption in a top band.
#include <QFont>
#include <QGroupBox>
#include <cstdint>

class CXPGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit CXPGroupBox(QWidget* parent = nullptr);
    CXPGroupBox(const QString& title, QWidget* parent);

    // Colours are COLORREF values.
    CXPGroupBox& SetBorderColor(uint32_t color);
    CXPGroupBox& SetCaptionTextColor(uint32_t color);
    CXPGroupBox& SetBackgroundColor(uint32_t caption, uint32_t body);
    CXPGroupBox& SetBackgroundColor(uint32_t color);
    CXPGroupBox& SetGroupStyle(int style);  // 0 frame, 1 window
    CXPGroupBox& SetText(const QString& text);
    CXPGroupBox& SetFontBold(bool bold);
    CXPGroupBox& SetFontName(const QString& face, int charset = 0);  // the character set is not needed
    CXPGroupBox& SetFontUnderline(bool underline);
    CXPGroupBox& SetFontItalic(bool italic);
    CXPGroupBox& SetFontSize(int points);
    CXPGroupBox& SetLogFont(const QFont& font);
    CXPGroupBox& SetAlignment(int alignment);  // 1 centre, 2 right, anything else left

    QString Caption() const { return m_caption; }
    int Alignment() const { return m_alignment; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CXPGroupBox& Redraw();

    QString m_caption;  // " " + text + " "
    QColor m_border, m_captionBack, m_body, m_captionText;
    int m_style = 0;
    int m_alignment = 0;
    QFont m_font;
};
