/*
 * Draws the column header from slices of a skin bitmap and reorders table rows on request. The
 * header paints the whole strip itself and asks the model only for the texts. Sorting works in
 * three steps: collect a lower-case key for each row, get the row order from SortOrderByColumn,
 * then move the cell items to their new rows. Item data sits in the column 0 cell and therefore
 * travels with its row.
 */
#include "client/shell/controls/skin_list.h"

#include <QPainter>
#include <vector>

#include "client/shell/controls/list_sort.h"
#include "client/shell/controls/skin_resources.h"

// The image is taken at construction, so the shared bitmaps must be loaded before a list is
// created. QImage shares its pixels by reference count, so emptying the global array later does
// not take them away here.
CSkinHeaderCtrl::CSkinHeaderCtrl(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_bitmap(g_SkinBitmaps[14]) {
    setSectionsClickable(false);
    setHighlightSections(false);
    // The first column keeps the width the page gives it: no dragging of its divider, no auto-size.
    connect(this, &QHeaderView::sectionCountChanged, this, [this](int, int count) {
        // Done when the count changes because the mode can only be set on a section that exists.
        if (count > 0 && sectionResizeMode(0) != QHeaderView::Fixed) setSectionResizeMode(0, QHeaderView::Fixed);
    });
}

QSize CSkinHeaderCtrl::sizeHint() const {
    QSize hint = QHeaderView::sizeHint();
    if (!m_bitmap.isNull()) hint.setHeight(m_bitmap.height());
    return hint;
}

void CSkinHeaderCtrl::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QRect r = viewport()->rect();
    p.fillRect(r, QColor(47, 47, 47));
    // The right cap reads bitmap columns 3 and 4, hence the minimum width of 5.
    const bool skinned = !m_bitmap.isNull() && m_bitmap.width() >= 5;
    const int bh = m_bitmap.height();
    if (skinned) p.drawImage(QRect(r.left() + 2, 0, r.width() - 2, r.height()), m_bitmap, QRect(3, 0, 1, bh));
    p.setFont(SkinBoldFont(14));
    p.setPen(Qt::white);
    for (int visual = 0; visual < count(); ++visual) {
        // Sections are walked in screen order, while position, size and text are asked for by
        // logical index.
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical)) continue;
        const QRect item(sectionViewportPosition(logical), 0, sectionSize(logical), r.height());
        if (skinned) {
            p.drawImage(QRect(item.left(), 0, 2, item.height()), m_bitmap, QRect(0, 0, 2, bh));
            p.drawImage(QRect(item.left() + item.width() - 2, 0, 2, item.height()), m_bitmap, QRect(3, 0, 2, bh));
        }
        const QString text = model() ? model()->headerData(logical, orientation()).toString() : QString();
        const QRect textRect = item.adjusted(2, 2, -2, -2);
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    }
}

CSkinListCtrl::CSkinListCtrl(QWidget* parent) : QTableWidget(parent), m_header(new CSkinHeaderCtrl(this)) {
    setHorizontalHeader(m_header);
    verticalHeader()->hide();
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setSortingEnabled(false);  // the page decides when to sort, never a header click
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, fromColorRef(g_SkinControlColor));
    setPalette(pal);
}

// Creates the column 0 cell if it is missing, and the table then owns it. A row outside the table
// is ignored.
void CSkinListCtrl::SetItemData(int row, qintptr data) {
    QTableWidgetItem* cell = item(row, 0);
    if (!cell) {
        if (row < 0 || row >= rowCount() || columnCount() == 0) return;
        cell = new QTableWidgetItem;
        setItem(row, 0, cell);
    }
    cell->setData(kItemDataRole, QVariant::fromValue<qlonglong>(data));
}

// A result of 0 can mean a missing cell or a stored 0.
qintptr CSkinListCtrl::GetItemData(int row) const {
    const QTableWidgetItem* cell = item(row, 0);
    return cell ? qintptr(cell->data(kItemDataRole).toLongLong()) : 0;
}

void CSkinListCtrl::SortItemsByColumn(int column, bool ascending, int) {
    m_sortColumn = column;
    m_sortAscending = ascending;
    const int rows = rowCount(), cols = columnCount();
    std::vector<std::u16string> keys(rows);
    for (int r = 0; r < rows; ++r) {
        // Replaces whatever the caller had stored. It must happen before the cells move: if old
        // row 2 ends up on top, GetItemData(0) then returns 2.
        SetItemData(r, r);
        if (column >= 0 && column < cols && item(r, column)) keys[r] = item(r, column)->text().toLower().toStdU16String();
    }
    // order[r] is the old row that goes to row r. Texts "b", "C", "a" in column 1, ascending, give
    // {2, 0, 1}. Each old row must occur exactly once, or cells would be lost or placed twice.
    const std::vector<int> order = SortOrderByColumn(column, ascending, keys);
    // All cells are taken out before one is put back, because setItem deletes the item it finds in
    // the target cell. Until they are placed again, this table holds the only pointers to them.
    std::vector<std::vector<QTableWidgetItem*>> taken(rows, std::vector<QTableWidgetItem*>(cols));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) taken[r][c] = takeItem(r, c);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (taken[order[r]][c]) setItem(r, c, taken[order[r]][c]);
}
