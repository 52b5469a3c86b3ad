#include "video_split_wnd.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace liveview {

namespace {
const QColor kBackground(0x51, 0x75, 0x94);
const QColor kSelection(0xFF, 0x00, 0xFF);
}  // namespace

CVideoPane::CVideoPane(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setMouseTracking(true);
}

void CVideoPane::mousePressEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    if (e->button() == Qt::LeftButton) emit paneNotice(int(PaneNote::LButtonDown), m_index, pt.x(), pt.y());
    if (e->button() == Qt::RightButton) emit paneNotice(int(PaneNote::RButtonDown), m_index, pt.x(), pt.y());
}

void CVideoPane::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    if (e->button() == Qt::LeftButton) emit paneNotice(int(PaneNote::LButtonUp), m_index, pt.x(), pt.y());
}

void CVideoPane::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    if (e->button() == Qt::LeftButton) emit paneNotice(int(PaneNote::DblClk), m_index, pt.x(), pt.y());
}

void CVideoPane::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    emit paneNotice(int(PaneNote::MouseMove), m_index, pt.x(), pt.y());
}

void CVideoPane::leaveEvent(QEvent*) { emit mouseLeft(m_index); }

CVideoSplitWnd::CVideoSplitWnd(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < kPaneCount; ++i) {
        auto* pane = new CVideoPane(this);
        pane->SetIndex(i);
        pane->hide();
        connect(pane, &CVideoPane::paneNotice, this, &CVideoSplitWnd::OnPane);
        m_panes[i] = pane;
    }
}

void CVideoSplitWnd::Emit(const std::vector<Notice>& notes) {
    for (const auto& n : notes) emit paneNotice(int(n.note), n.wparam, n.x, n.y);
}

void CVideoSplitWnd::OnPane(int note, int index, int x, int y) {
    switch (PaneNote(note)) {
    case PaneNote::LButtonDown: Emit(m_state.OnLButtonDown(index, x, y)); break;
    case PaneNote::RButtonDown: Emit(m_state.OnRButtonDown(index, x, y)); break;
    case PaneNote::DblClk:
        Emit(m_state.OnDblClk(index, x, y));
        PlacePanes();
        break;
    case PaneNote::MouseMove:
    case PaneNote::LButtonUp: emit paneNotice(note, index, x, y); break;
    }
    update();
}

void CVideoSplitWnd::SetSplit(int code) {
    Emit(m_state.SetSplit(code));
    PlacePanes();
}

int CVideoSplitWnd::HitTestPane(int x, int y) {
    std::vector<Notice> notes;
    const int pane = m_state.HitTestPane(x, y, &notes);
    Emit(notes);
    update();
    return pane;
}

void CVideoSplitWnd::PlacePanes() {
    for (int i = 0; i < kPaneCount; ++i) {
        const PaneRect& r = m_state.rects()[i];
        if (r.empty()) {
            m_panes[i]->hide();
            continue;
        }
        m_panes[i]->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        m_panes[i]->show();
    }
    update();
}

void CVideoSplitWnd::resizeEvent(QResizeEvent*) {
    m_state.Resize(width(), height());
    if (m_state.layoutCode() != -1) PlacePanes();
}

void CVideoSplitWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    const int s = m_state.selected();
    if (s < 0 || s >= kPaneCount || m_state.rects()[s].empty()) return;
    const PaneRect& r = m_state.rects()[s];
    p.setPen(kSelection);
    // One pixel outside the pane on the left and top, on the right and bottom edge lines.
    p.drawRect(QRect(r.left - 1, r.top - 1, r.right - r.left + 1, r.bottom - r.top + 1));
}

void CVideoSplitWnd::keyPressEvent(QKeyEvent* e) {
    // Escape and Enter never reach the page's dialog (they would close it).
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

}  // namespace liveview
