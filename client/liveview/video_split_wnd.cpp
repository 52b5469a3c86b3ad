#include "video_split_wnd.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <cstring>

namespace liveview {

namespace {
const QColor kBackground(0x51, 0x75, 0x94);
const QColor kSelection(0xFF, 0x00, 0xFF);
constexpr uint64_t kHiddenSize = ~uint64_t(0);  // the size a pane not shown publishes: -1 x -1
}  // namespace

CVideoPane::CVideoPane(QWidget* parent) : QWidget(parent) {
    // The pane paints every pixel itself: the picture and black around it.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAutoFillBackground(false);
    setMouseTracking(true);
}

void CVideoPane::PublishSize() {
    const bool shown = isVisible();
    const uint32_t w = shown ? uint32_t(width()) : ~0u, h = shown ? uint32_t(height()) : ~0u;
    m_ratio = devicePixelRatioF();
    m_size = uint64_t(w) << 32 | h;
}

void CVideoPane::GetPaneSize(int* width, int* height) {
    const uint64_t size = m_size;
    *width = int32_t(uint32_t(size >> 32));
    *height = int32_t(uint32_t(size));
}

bool CVideoPane::LendBuffer(int width, int height, QVP_PICTURE* picture) {
    if (width <= 0 || height <= 0) return false;
    std::lock_guard<std::mutex> lock(m_pictureLock);
    if (m_lent) return false;  // another player still holds it (one that was slow to leave the pane)
    if (m_back.width() != width || m_back.height() != height) {
        m_back = QImage(width, height, QImage::Format_RGB32);
        if (m_back.isNull()) return false;
    }
    m_lent = true;
    *picture = QVP_PICTURE{m_back.bits(), width, height, int(m_back.bytesPerLine())};
    return true;
}

void CVideoPane::ReturnBuffer() {
    std::lock_guard<std::mutex> lock(m_pictureLock);
    m_lent = false;
}

void CVideoPane::ShowPicture(const QVP_PICTURE& picture, int x, int y, int w, int h) {
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0 || w <= 0 || h <= 0) return;
    {
        std::lock_guard<std::mutex> lock(m_pictureLock);
        const bool lentBuffer = m_lent && picture.pixels == m_back.constBits();
        if (m_size == kHiddenSize) {
            // Made before the pane was hidden: stale by the time it is shown again.
            if (lentBuffer) m_lent = false;
            return;
        }
        if (lentBuffer) {
            // The picture was converted into the lent buffer: it becomes the front, the old front the
            // next buffer lent.
            m_front.swap(m_back);
            m_lent = false;
        } else {
            if (m_front.width() != picture.width || m_front.height() != picture.height)
                m_front = QImage(picture.width, picture.height, QImage::Format_RGB32);
            const size_t row = size_t(picture.width) * 4;
            for (int line = 0; line < picture.height; ++line)
                std::memcpy(m_front.scanLine(line), picture.pixels + size_t(line) * picture.stride, row);
        }
        // Drawn 1:1 in device pixels when the picture was made for the rectangle's device size.
        m_front.setDevicePixelRatio(double(picture.width) / w);
        m_pictureRect = QRect(x, y, w, h);
        m_hasPicture = true;
    }
    ++m_received;
    MarkDirty();
}

void CVideoPane::ClearPicture() {
    {
        std::lock_guard<std::mutex> lock(m_pictureLock);
        m_hasPicture = false;
    }
    MarkDirty();
}

bool CVideoPane::HasPicture() {
    std::lock_guard<std::mutex> lock(m_pictureLock);
    return m_hasPicture;
}

void CVideoPane::MarkDirty() {
    m_dirty = true;
    if (m_clock) {
        m_clock->Wake();
        return;
    }
    // Without a clock: at most one repaint request on its way; pictures that arrive before it runs are
    // painted together.
    if (m_repaintQueued.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_repaintQueued = false;
            m_dirty = false;
            update();
        },
        Qt::QueuedConnection);
}

void CVideoPane::resizeEvent(QResizeEvent*) {
    PublishSize();
}
void CVideoPane::showEvent(QShowEvent*) {
    PublishSize();
}
void CVideoPane::hideEvent(QHideEvent*) {
    PublishSize();
    // Hidden by its holder's layout (another layout, another pane enlarged), its player gets no pictures
    // or decodes none: what it showed is old by the time it is shown again, so it shows black until the
    // next picture. Hidden with its window, it keeps it: the next picture follows at once.
    if (!isHidden()) return;
    std::lock_guard<std::mutex> lock(m_pictureLock);
    m_hasPicture = false;
}

void CVideoPane::UpdatePicture() {
    QRect area;
    {
        std::lock_guard<std::mutex> lock(m_pictureLock);
        if (m_hasPicture && m_paintedPicture && m_pictureRect == m_paintedRect) area = m_pictureRect;
    }
    if (area.isEmpty()) {
        update();
    } else {
        update(area);
    }
}

void CVideoPane::paintEvent(QPaintEvent* e) {
    ++m_paints;
    QPainter p(this);
    std::lock_guard<std::mutex> lock(m_pictureLock);
    if (!m_hasPicture) {
        p.fillRect(rect(), Qt::black);
        m_paintedPicture = false;
        return;
    }
    for (const QRect& r : e->region().subtracted(QRegion(m_pictureRect))) p.fillRect(r, Qt::black);
    if (m_front.deviceIndependentSize() == QSizeF(m_pictureRect.size())) {
        p.drawImage(m_pictureRect.topLeft(), m_front);
    } else {
        p.drawImage(m_pictureRect, m_front);  // a picture made for an older size, until the next one
    }
    // A repaint of the old rectangle alone that found the picture moved leaves the rest of the pane as it
    // was: the whole pane follows.
    const bool whole = QRegion(rect()).subtracted(e->region()).isEmpty();
    m_paintedPicture = whole || m_paintedRect == m_pictureRect;
    m_paintedRect = m_pictureRect;
    if (!m_paintedPicture) update();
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

void CVideoPane::leaveEvent(QEvent*) {
    emit mouseLeft(m_index);
}

CVideoSplitWnd::CVideoSplitWnd(QWidget* parent) : QWidget(parent), m_clock(new CRepaintClock(this)) {
    setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < kPaneCount; ++i) {
        auto* pane = new CVideoPane(this);
        pane->SetIndex(i);
        pane->SetRepaintClock(m_clock);
        m_clock->AddPane(pane);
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
        case PaneNote::LButtonDown:
            Emit(m_state.OnLButtonDown(index, x, y));
            break;
        case PaneNote::RButtonDown:
            Emit(m_state.OnRButtonDown(index, x, y));
            break;
        case PaneNote::DblClk:
            Emit(m_state.OnDblClk(index, x, y));
            PlacePanes();
            break;
        case PaneNote::MouseMove:
        case PaneNote::LButtonUp:
            emit paneNotice(note, index, x, y);
            break;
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
