/*
 * Hosts one video pane inside a painted border and relays its notices to the owner, recording the
 * index carried by the latest button press.
 */
#include "single_video_wnd.h"

#include <QKeyEvent>
#include <QPainter>

#include "client/shell/controls/skin_resources.h"

namespace liveview {

CSingleVideoWnd::CSingleVideoWnd(QWidget* parent) : QWidget(parent), m_pane(new CVideoPane(this)) {
    m_pane->SetIndex(1);
    auto* clock = new CRepaintClock(this);
    m_pane->SetRepaintClock(clock);
    clock->AddPane(m_pane);
    connect(m_pane, &CVideoPane::paneNotice, this, &CSingleVideoWnd::OnPane);
    connect(m_pane, &CVideoPane::mouseLeft, this, &CSingleVideoWnd::mouseLeft);
}

void CSingleVideoWnd::OnPane(int note, int index, int x, int y) {
    // A right press goes out as a left press and then the right one; a left press returns early,
    // or it would be emitted twice.
    if (PaneNote(note) == PaneNote::LButtonDown || PaneNote(note) == PaneNote::RButtonDown) {
        m_lastSelected = index;
        emit paneNotice(int(PaneNote::LButtonDown), index, x, y);
        if (PaneNote(note) == PaneNote::LButtonDown) return;
    }
    emit paneNotice(note, index, x, y);
}

void CSingleVideoWnd::resizeEvent(QResizeEvent*) {
    // At 101 x 81 the pane is 98 x 78; the spare column and row stay border.
    const int cx = width() - (width() & 1), cy = height() - (height() & 1);
    m_pane->setGeometry(1, 1, std::max(cx - 2, 0), std::max(cy - 2, 0));
}

void CSingleVideoWnd::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), fromColorRef(g_SkinControlColor));
}

void CSingleVideoWnd::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Accepting stops the key here, so a parent dialog does not close on Escape.
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

}  // namespace liveview
