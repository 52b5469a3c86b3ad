#pragma once
// CSkinTreeCtrl: a tree in the skin's colours (control colour background, white text).
// CDragTreeCtrl: a tree whose leaf items can be dragged onto a drop-target window; the release emits
// the queued signal WM_TREE_DROP with the item's data and the release point in the target's
// coordinates. Item data (what the pages store per item) is Qt::UserRole of column 0.
#include <QPointer>
#include <QTreeWidget>

class QLabel;

class CSkinTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kItemDataRole = Qt::UserRole;
    explicit CSkinTreeCtrl(QWidget* parent = nullptr);

    static void SetItemData(QTreeWidgetItem* item, int data);
    static int GetItemData(const QTreeWidgetItem* item);
};

class CDragTreeCtrl : public CSkinTreeCtrl {
    Q_OBJECT
public:
    explicit CDragTreeCtrl(QWidget* parent = nullptr);
    ~CDragTreeCtrl() override;

    // The window that receives the drops; without one no drag starts.
    void SetDropTarget(QWidget* target);
    bool IsDragging() const { return m_dragging; }
    // The item data of the last item selected with the left button (-1 before any).
    int SelectedItemData() const { return m_itemData; }

signals:
    void WM_TREE_DROP(int itemData, QPoint pointInTarget);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QTreeWidgetItem* ItemOnRow(const QPoint& pos) const;
    bool BeginDrag();
    void EndDragImage();

    bool m_dragging = false;
    bool m_leftDown = false;
    QPoint m_pressPoint;
    QPoint m_lastPoint;
    int m_itemData = -1;
    QPointer<QWidget> m_target;
    QPointer<QLabel> m_dragImage;
};
