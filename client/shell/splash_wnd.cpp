/*
 * Loads a bitmap, sizes a frameless window to it and paints it at once with two text lines. Create
 * stores the picture, the load result and the status, and paintEvent draws from these on each
 * repaint.
 */
#include "client/shell/splash_wnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "platform/app_folder.h"

const char* const g_AppVersion = "1.0.0.14";

CWzdSplash::CWzdSplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    // Showing the splash must not take the keyboard focus from the active window.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void CWzdSplash::Create(const QString& status) {
    m_loaded = m_picture.load(QString::fromStdString(AppFile("splash.bmp")), "BMP");
    const int w = m_loaded ? m_picture.width() : 400, h = m_loaded ? m_picture.height() : 300;
    m_status = status;
    // A one-pixel border around the picture.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    setGeometry(screen.x() + (screen.width() - w) / 2, screen.y() + (screen.height() - h) / 2, w + 2, h + 2);
    show();
    raise();
    // Paints immediately instead of queueing a paint event, so the splash appears even if the
    // caller works on without running the event loop.
    repaint();
}

QRect CWzdSplash::TextRect() const {
    // Takes the border off again: a 400 x 300 picture gives a 402 x 302 window and the rectangle
    // (231, 266, 170, 35).
    const int w = width() - 2, h = height() - 2;
    return QRect(1 + w - 170, 1 + h - 35, 170, 35);
}

void CWzdSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(64, 64, 64));
    p.fillRect(rect().adjusted(1, 1, -1, -1), Qt::black);
    if (!m_loaded) return;
    p.drawImage(1, 1, m_picture);
    QFont font("Liberation Sans");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    const QRect r = TextRect();
    p.setPen(QColor(0, 255, 0));
    p.drawText(r, Qt::AlignCenter, QString("VERSION: %1").arg(g_AppVersion));
    p.setPen(Qt::white);
    // The status line from x = 20, left-aligned, in the band under the picture.
    QFont statusFont = font;
    p.setFont(statusFont);
    p.drawText(QRect(1 + 20, r.top(), r.left() - 20, r.height()), Qt::AlignLeft | Qt::AlignVCenter, m_status);
}
