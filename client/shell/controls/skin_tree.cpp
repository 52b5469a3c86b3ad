/*
 * Shows a tree in skin colours and, in the dragging variant, carries a leaf item onto another
 * widget by hand rather than through Qt's drag and drop. The press picks the item and remembers
 * its data, moving past the start distance creates a label inside the target, further moves shift
 * it, and the release removes it and queues WM_TREE_DROP. Target and label are held by QPointer,
 * as either can vanish while a drag runs.
 */
#include "client/shell/controls/skin_tree.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>

#include "client/shell/controls/skin_resources.h"

namespace {
constexpr QPoint kHotSpot(16, 8);  // where the cursor holds the drag image
}

CSkinTreeCtrl::CSkinTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    header()->hide();
    QPalette pal = palette();
    pal.setColor(QPalette::Base, fromColorRef(g_SkinControlColor));
    pal.setColor(QPalette::Text, Qt::white);
    setPalette(pal);
}

void CSkinTreeCtrl::SetItemData(QTreeWidgetItem* item, int data) {
    if (item) item->setData(0, kItemDataRole, data);
}

int CSkinTreeCtrl::GetItemData(const QTreeWidgetItem* item) {
    // A null item gives -1, while an item whose data was never set gives 0, from the empty
    // variant.
    return item ? item->data(0, kItemDataRole).toInt() : -1;
}

CDragTreeCtrl::CDragTreeCtrl(QWidget* parent) : CSkinTreeCtrl(parent) {
    setDragEnabled(false);  // the tree runs its own drag, onto any window
}

CDragTreeCtrl::~CDragTreeCtrl() {
    // The label is a child of the target, not of the tree, so it would outlive the tree if not
    // deleted here.
    EndDragImage();
}

void CDragTreeCtrl::SetDropTarget(QWidget* target) {
    m_target = target;
}

// The item whose row holds the point, unless the point is on its expand button.
QTreeWidgetItem* CDragTreeCtrl::ItemOnRow(const QPoint& pos) const {
    QTreeWidgetItem* item = itemAt(pos);
    if (!item) return nullptr;
    const QRect r = visualItemRect(item);
    // With an indentation of 20 and a row starting at x 40, x 20 to 39 is the button of an item
    // with children.
    if (item->childCount() > 0 && pos.x() < r.left() && pos.x() >= r.left() - indentation()) return nullptr;
    return item;
}

void CDragTreeCtrl::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        if (QTreeWidgetItem* item = ItemOnRow(pos)) {
            setCurrentItem(item);
            // The drop reports this value, taken at the press; a right click selects the item but
            // leaves it unchanged.
            if (event->button() == Qt::LeftButton) m_itemData = GetItemData(item);
        }
    }
    if (event->button() == Qt::LeftButton) {
        m_leftDown = true;
        m_pressPoint = pos;
    }
    CSkinTreeCtrl::mousePressEvent(event);
}

bool CDragTreeCtrl::BeginDrag() {
    if (!m_target) return false;
    QTreeWidgetItem* item = currentItem();
    if (!item || item->childCount() > 0) return false;  // only leaf items are dragged
    EndDragImage();
    auto* image = new QLabel(item->text(0), m_target);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    image->setAutoFillBackground(true);
    QPalette pal = image->palette();
    pal.setColor(QPalette::Window, fromColorRef(g_SkinControlColor));
    pal.setColor(QPalette::WindowText, Qt::white);
    image->setPalette(pal);
    image->setFrameShape(QFrame::Box);
    image->setMargin(2);
    // A pixmap replaces the label's text, so an item with an icon is dragged as the icon alone.
    if (!item->icon(0).isNull()) image->setPixmap(item->icon(0).pixmap(16, 16));
    image->adjustSize();
    m_dragImage = image;
    m_dragging = true;
    return true;
}

void CDragTreeCtrl::EndDragImage() {
    // Deleting null does nothing and the QPointer clears itself, so this may be called with or
    // without a label.
    delete m_dragImage.data();
}

void CDragTreeCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (m_target) m_lastPoint = pos;
    if (m_leftDown && (event->buttons() & Qt::LeftButton) && !m_dragging && m_target &&
        (pos - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        BeginDrag();
    }
    if (m_dragging) {
        if (m_target && m_dragImage) {
            // A cursor at (100, 50) in the target puts the label's corner at (84, 42).
            m_dragImage->move(m_target->mapFromGlobal(viewport()->mapToGlobal(pos)) - kHotSpot);
            m_dragImage->show();
            m_dragImage->raise();
        }
        return;  // the selection stays on the dragged item
    }
    if (m_leftDown && m_target) return;  // a press that may still become a drag
    CSkinTreeCtrl::mouseMoveEvent(event);
}

void CDragTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    CSkinTreeCtrl::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    m_leftDown = false;
    // If the target was destroyed during the drag, its child label went with it and no drop is
    // reported.
    if (!m_dragging || !m_target) {
        m_dragging = false;
        return;
    }
    m_dragging = false;
    EndDragImage();
    // This is the cursor's point, without the hot spot, and it is not limited to the target: a
    // release outside still emits, with a point beyond the target's rectangle.
    const QPoint at = m_target->mapFromGlobal(viewport()->mapToGlobal(event->position().toPoint()));
    const int data = m_itemData;
    QMetaObject::invokeMethod(this, [this, data, at] { emit WM_TREE_DROP(data, at); }, Qt::QueuedConnection);
}
