/*
 * Stacks four page widgets on one rectangle and shows one at a time, picked by the tab button with
 * the same index in m_pages. A pane number passed to SetPane goes to the colour page alone. Two
 * routes lead to OnDeactivated, and m_embedded decides which one counts: a change of window
 * activation while the panel is a window of its own, or a mouse press caught by the
 * application-wide event filter once EmbedIn has made it a child.
 */
#include "client/liveview/control_panel_dlg.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

#include "client/liveview/colour_panel_dlg.h"
#include "client/liveview/cruise_dlg.h"
#include "client/liveview/ptz_panel_dlg.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/translate_window.h"

namespace liveview {

CControlPanelDlg::CControlPanelDlg(const PanelContext& ctx, QWidget* parent) : CSkinDialog(parent), m_ctx(ctx) {
    setObjectName("314");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);
    auto* caption = new QLabel(PanelText("Control Panel"), this);
    caption->setObjectName("1286");
    caption->setGeometry(12, 4, 200, 18);
    m_ptz = new CPtzPanelDlg(m_ctx, this);
    m_preset = new CPresetPanelDlg(m_ctx, this);
    m_cruise = new CCruisePanelDlg(m_ctx, this);
    m_colour = new CColorPanelDlg(m_ctx, this);
    m_pages = {m_ptz, m_preset, m_cruise, m_colour};
    const char* tabs[4] = {"PTZ", "PRESET", "Cruise", "COLOR"};
    for (int i = 0; i < 4; ++i) {
        m_pages[i]->setGeometry(3, 50, 240, 195);
        m_tabs[i] = MakeTextButton(this, 1225 + i, g_SkinBitmaps[5], PanelText(tabs[i]));
        m_tabs[i]->setGeometry(3 + 60 * i, 25, 60, 25);
        m_tabs[i]->setFocusPolicy(Qt::NoFocus);
        connect(m_tabs[i], &QAbstractButton::clicked, this, [this, i] { ShowPage(i); });
    }
    resize(246, 250);
    ShowPage(0);
}

void CControlPanelDlg::OnInitDialog() {
    TranslateWindow(this);
    InitSkin(kSkinDefaultColor, true);
    for (int i = 0; i < 4; ++i) m_tabs[i]->setGeometry(3 + 60 * i, 25, 60, 25);
    // An embedded panel is left alone: as a child, move() takes host coordinates, and EmbedIn has
    // already centred it there.
    if (QScreen* screen = QGuiApplication::primaryScreen(); screen && !m_embedded)
        move(screen->availableGeometry().center() - rect().center());
}

int CControlPanelDlg::SetPane(int pane) {
    if (!m_colour) return 0;
    m_colour->SetPane(pane);
    return 1;
}

void CControlPanelDlg::ShowPage(int page) {
    if (page < 0 || page > 3) return;
    m_page = page;
    for (int i = 0; i < 4; ++i) m_pages[i]->setVisible(i == page);
}

void CControlPanelDlg::OnDeactivated() {
    if (m_ptz) m_ptz->StopSelected();
}

void CControlPanelDlg::EmbedIn(QWidget* host) {
    // Replacing the flags with Qt::Widget drops the stay-on-top window flag, and setParent hides
    // the widget, so it has to be shown again afterwards.
    setParent(host, Qt::Widget);
    m_embedded = true;
    move((host->width() - width()) / 2, (host->height() - height()) / 2);
    qApp->installEventFilter(this);
}

bool CControlPanelDlg::eventFilter(QObject* watched, QEvent* e) {
    if (m_embedded && e->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        // By position: a press the panel leaves unhandled travels on to the video behind it.
        auto* w = static_cast<QWidget*>(watched);
        const QPoint at = mapFromGlobal(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
        // The press is compared in global coordinates, because it arrives relative to whichever
        // widget received it. Presses in other top-level windows do not count.
        if (w->window() == window() && !rect().contains(at)) OnDeactivated();
    }
    return CSkinDialog::eventFilter(watched, e);
}

void CControlPanelDlg::changeEvent(QEvent* e) {
    CSkinDialog::changeEvent(e);
    if (!m_embedded && e->type() == QEvent::ActivationChange && !isActiveWindow()) OnDeactivated();
}

}  // namespace liveview
