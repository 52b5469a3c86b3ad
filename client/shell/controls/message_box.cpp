/*
 * Shows a text with OK and an optional Cancel, either as a blocking question or as a notice that
 * stays open beside the program. SetContent only stores the content; OnInitDialog measures it,
 * lays out the box, fills the labels and centres it. ShowMessageBox returns the answer, while
 * ShowMessageNotice returns the open box, whose text UpdateMessageNotice can replace by storing
 * new content and running OnInitDialog again. On a platform without a display, the text also goes
 * to stderr.
 */
#include "client/shell/controls/message_box.h"

#include <QApplication>
#include <QStringList>

#include <algorithm>
#include <QLabel>
#include <QScreen>
#include <cstdio>

#include "client/shell/controls/control_texts.h"
#include "client/shell/controls/message_box_layout.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_resources.h"

namespace {
QRect Q(const CtlRect& r) {
    return QRect(r.x, r.y, r.w, r.h);
}
// On a platform without a display nobody sees the box: say it where someone may read it.
void SayWithoutDisplay(const QString& text, const QString& caption) {
    if (!NoDisplay()) return;
    // Uses the same fallback title as the dialog, since the caption arrives here before
    // OnInitDialog fills it in.
    const QString title = caption.isEmpty() ? ControlText("Message") : caption;
    std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}
}  // namespace

CMessageBoxDlg::CMessageBoxDlg(QWidget* parent)
    : CSkinDialog(parent),
      m_ok(new CSkinButton(this)),
      m_cancel(new CSkinButton(this)),
      m_captionLabel(new QLabel(this)),
      m_textLabel(new QLabel(this)) {
    m_ok->setObjectName("1");
    m_cancel->setObjectName("1021");
    m_captionLabel->setObjectName("1286");
    m_textLabel->setObjectName("1273");
    m_captionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_textLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Messages carry paths and names as typed: never read as markup.
    m_textLabel->setTextFormat(Qt::PlainText);
    m_captionLabel->setTextFormat(Qt::PlainText);
    // Cancel stays hidden until OnInitDialog shows it for content that asks for it.
    m_cancel->hide();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    connect(m_ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

void CMessageBoxDlg::SetContent(const QString& text, const QString& caption, bool withCancel) {
    m_text = text;
    m_caption = caption;
    m_withCancel = withCancel;
}

// Must stay repeatable, because UpdateMessageNotice calls it on an open box: everything that
// depends on the content is set afresh, including the size and Cancel's visibility.
void CMessageBoxDlg::OnInitDialog() {
    m_ok->setText(ControlText("OK"));
    m_cancel->setText(ControlText("Cancel"));
    InitSkin();
    // Measured as the label lays the text out, every line with the fonts it is drawn in: a translated
    // line drawn in a fallback font is taller than the label font's own line spacing.
    const QFontMetrics fm = m_textLabel->fontMetrics();
    int textWidth = 0;
    // The widest line sets the width: lines of 80, 200 and 120 pixels give 200.
    for (const QString& line : m_text.split('\n'))
        textWidth = std::max(textWidth, fm.horizontalAdvance(line));
    // The rectangle of 1048576 pixels a side is just a bound too large to constrain the text; the
    // height returned is that of the text itself.
    const int textHeight =
        fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), m_textLabel->alignment(), m_text).height();
    const MessageBoxLayout l = LayoutMessageBox(textWidth, m_withCancel, textHeight);
    resize(l.width, l.height);
    m_textLabel->setGeometry(Q(l.text));
    m_captionLabel->setGeometry(Q(l.caption));
    m_ok->setGeometry(Q(l.ok));
    m_cancel->setVisible(m_withCancel);
    if (m_withCancel) m_cancel->setGeometry(Q(l.cancel));
    if (m_caption.isEmpty()) m_caption = ControlText("Message");
    m_textLabel->setText(m_text);
    m_captionLabel->setText(m_caption);
    setWindowTitle(m_caption);
    // Centre on the owner's window, or on the screen.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    const QRect area = owner && owner != this ? owner->frameGeometry()
                                              : QGuiApplication::primaryScreen()->availableGeometry();
    // The move takes the top left corner: a 300 x 150 box centred on (960, 540) goes to (810,
    // 465).
    move(area.center() - QPoint(l.width / 2, l.height / 2));
    // Comes after the layout because the bitmap call takes the button's final position.
    m_ok->SetBitmap(g_SkinBitmaps[4], l.ok.x, l.ok.y);
    if (m_withCancel) m_cancel->SetBitmap(g_SkinBitmaps[4], l.cancel.x, l.cancel.y);
}

// Qt's "offscreen" and "minimal" platforms put no windows on a screen; any other platform name
// counts as having a display.
bool NoDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform == "offscreen" || platform == "minimal";
}

bool ShowMessageBox(const QString& text, const QString& caption, bool withCancel, QWidget* parent) {
    CMessageBoxDlg box(parent);
    box.SetContent(text, caption, withCancel);
    // Has to come before exec, which blocks until the box is closed.
    SayWithoutDisplay(text, caption);
    // Only OK gives true; cancelling or otherwise rejecting the box gives false.
    return box.exec() == QDialog::Accepted;
}

CMessageBoxDlg* ShowMessageNotice(const QString& text, const QString& caption, QWidget* parent) {
    auto* box = new CMessageBoxDlg(parent);
    box->SetContent(text, caption, false);
    box->setModal(false);
    // The notice deletes itself after it finishes, so a caller that keeps the returned pointer
    // must drop it by then, for example through a QPointer.
    QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
    SayWithoutDisplay(text, caption);
    box->show();
    return box;
}

// The box must still be open. The caption is read back from the label, where OnInitDialog put it,
// so a default title is kept too; the box is resized and centred again for the new text.
void UpdateMessageNotice(CMessageBoxDlg& box, const QString& text) {
    box.SetContent(text, box.CaptionLabel()->text(), false);
    SayWithoutDisplay(text, box.CaptionLabel()->text());
    box.OnInitDialog();
}
