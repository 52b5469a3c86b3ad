/*
 * Builds the fixed-size About box in its constructor, with child widgets placed by pixel
 * coordinates and OK wired to the dialog's OnOK.
 */
#include "client/shell/controls/about_dlg.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent, const QString& version) : CSkinDialog(parent, false) {
    const QString title = QString::fromUtf8("关于 Vistrel");
    setWindowTitle(title);
    resize(320, 150);
    auto* caption = new QLabel(title, this);
    caption->setGeometry(8, 4, 250, 18);
    auto* icon = new QLabel(this);
    icon->setObjectName("icon");
    icon->setGeometry(20, 45, 32, 32);
    const QIcon appIcon = QGuiApplication::windowIcon();
    // Without a window icon the label stays empty but keeps its place, so the texts do not shift.
    if (!appIcon.isNull()) icon->setPixmap(appIcon.pixmap(32, 32));
    // An empty version falls back to the one set on QCoreApplication, which must therefore be set
    // before the box is built.
    const QString shown = version.isEmpty() ? QCoreApplication::applicationVersion() : version;
    auto* name = new QLabel("Vistrel " + shown, this);
    name->setObjectName("version");
    name->setGeometry(70, 42, 230, 20);
    auto* notice = new QLabel("Tovrel camera management client", this);
    notice->setObjectName("notice");
    notice->setGeometry(70, 66, 230, 20);
    m_ok = new QPushButton("OK", this);
    m_ok->setObjectName("1");
    m_ok->setGeometry(230, 110, 75, 25);
    // As the default button, OK also answers the Enter key.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
}
