#pragma once
// CSkinListCtrl: the report list of the pages, with a skinned column header (CSkinHeaderCtrl), the
// skin's control colour as background, a first column the user cannot resize, and a sort by one of
// its first text columns. A row's item data (what the pages store per row) lives in column 0.
#include <QHeaderView>
#include <QImage>
#include <QTableWidget>

class CSkinHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CSkinHeaderCtrl(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_bitmap;  // skin bitmap 14, shared
};

class CSkinListCtrl : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kItemDataRole = Qt::UserRole;

    explicit CSkinListCtrl(QWidget* parent = nullptr);

    CSkinHeaderCtrl* Header() const { return m_header; }

    void SetItemData(int row, qintptr data);
    qintptr GetItemData(int row) const;

    // Sorts the rows by the texts of `column` (1 to 3; other columns keep the order), stable; every
    // row's item data becomes its row index before the sort. The third argument is not used.
    void SortItemsByColumn(int column, bool ascending, int unused = 0);
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }

private:
    CSkinHeaderCtrl* m_header;
    bool m_sortAscending = true;
    int m_sortColumn = 0;
};
