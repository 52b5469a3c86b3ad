/*
 * Builds a frameless window with a text line and a bar at fixed places and paints its own
 * background and border. It starts as a text-only window; showing the bar changes it to the taller
 * layout, and nothing here changes it back.
 */
#include "client/shell/controls/progress_dlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "client/shell/controls/skin_progress.h"
#include "client/shell/controls/skin_resources.h"

CProgressDlg::CProgressDlg(QWidget* parent)
    : QDialog(parent), m_text(new QLabel(this)), m_bar(new CSkinProgressCtrl(this)) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(330, 50);
    m_text->setObjectName("1273");
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setGeometry(0, 15, 330, 20);
    m_bar->setObjectName("1314");
    m_bar->setGeometry(15, 15, 300, 18);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    // Until the layout changes, bar and text lie in the same place, so only one of them may be
    // visible.
    m_bar->hide();
}

void CProgressDlg::SetText(const QString&, const QString& text) {
    m_text->setText(text);
}

void CProgressDlg::ShowProgressBar() {
    m_bar->show();
    resize(330, 70);
    m_text->setGeometry(0, 45, 330, 20);
}

void CProgressDlg::SetPos(int percent) {
    if (percent >= 0 && percent <= 100) m_bar->setValue(percent);
}

void CProgressDlg::keyPressEvent(QKeyEvent* event) {
    // Escape and Enter would close a busy window under its caller's work.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

void CProgressDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), fromColorRef(g_SkinDialogColor));
    p.setPen(fromColorRef(g_SkinControlColor));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so without the
    // -1 its right and bottom edges would fall outside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
