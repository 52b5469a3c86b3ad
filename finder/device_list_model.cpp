/*
 * Holds a window's devices as a flat Qt table and merges camera answers into it. WriteRow finds
 * the rows of an answer's family and key and renews or rewrites them, or appends one; AgeRows
 * removes rows that are no longer renewed. Records and column texts are stored side by side, so a
 * changed record shows only once SetText has updated its texts. A pointer from Record is good only
 * while its row exists.
 */
#include "finder/device_list_model.h"

#include <algorithm>

#include "finder/helpers.h"

CDeviceListModel::CDeviceListModel(TListLayout layout, QObject* parent)
    : QAbstractTableModel(parent), m_layout(layout) {}

CDeviceListModel::~CDeviceListModel() = default;

int CDeviceListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a table have no child rows.
    return parent.isValid() ? 0 : RowCount();
}

int CDeviceListModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return IsWizard() ? 10 : 3;
}

QVariant CDeviceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return Text(index.row(), index.column());
}

QVariant CDeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section < m_headers.size() ? QVariant(m_headers[section]) : QVariant();
}

void CDeviceListModel::SetHeaders(const QStringList& headers) {
    m_headers = headers;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

TDevInfo* CDeviceListModel::Record(int row) const {
    if (row < 0 || row >= RowCount()) return nullptr;
    return m_rows[row].record.get();
}

bool CDeviceListModel::Contains(const TDevInfo* rec) const {
    return rec &&
           std::any_of(m_rows.begin(), m_rows.end(), [rec](const Row& r) { return r.record.get() == rec; });
}

QString CDeviceListModel::Text(int row, int column) const {
    if (row < 0 || row >= RowCount()) return {};
    const QStringList& t = m_rows[row].texts;
    return column >= 0 && column < t.size() ? t[column] : QString();
}

void CDeviceListModel::SetText(int row, int column, const QString& text) {
    if (row < 0 || row >= RowCount() || column < 0) return;
    QStringList& t = m_rows[row].texts;
    while (t.size() <= column) t.append(QString());
    // Equal text returns early, so views are not told to repaint when nothing changed.
    if (t[column] == text) return;
    t[column] = text;
    emit dataChanged(index(row, column), index(row, column));
}

int CDeviceListModel::AppendRow(std::unique_ptr<TDevInfo> record, const QStringList& texts) {
    int row = RowCount();
    // Qt needs the begin call before the vector changes and the end call after it, or views and
    // persistent indexes get out of step with the rows.
    beginInsertRows(QModelIndex(), row, row);
    m_rows.push_back(Row{std::move(record), texts});
    endInsertRows();
    return row;
}

void CDeviceListModel::RemoveRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void CDeviceListModel::Clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void CDeviceListModel::AgeRows() {
    // Runs from the last row up because RemoveRow shifts the rows that follow. A record with nCnt
    // 5 survives four ticks and goes on the fifth; a row without a record does not age.
    for (int row = RowCount() - 1; row >= 0; --row) {
        TDevInfo* rec = m_rows[row].record.get();
        if (rec && --rec->nCnt <= 0) RemoveRow(row);
    }
}

void CDeviceListModel::SortByIP() {
    emit layoutAboutToBeChanged();
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) {
        // Compares the record's address, not the shown text that SortBy uses; a row without a
        // record counts as an empty address.
        std::string ia = a.record ? a.record->szIP : std::string();
        std::string ib = b.record ? b.record->szIP : std::string();
        return CompareIP(ia, ib) < 0;
    });
    emit layoutChanged();
}

void CDeviceListModel::SortBy(int column, bool ascending) {
    if (column < 0 || column > 2 || m_rows.size() < 2) return;
    auto cmp = [column](const Row& a, const Row& b) {
        if (column == 2) return CompareIP(a.texts.value(2).toStdString(), b.texts.value(2).toStdString());
        return a.texts.value(column).compare(b.texts.value(column), Qt::CaseInsensitive);
    };
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Row numbers are sorted instead of rows, so that each old position can be matched to its new
    // one: order {2, 0, 1} gives newRowOf {1, 2, 0}.
    std::vector<size_t> order(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        int c = cmp(m_rows[a], m_rows[b]);
        // Descending swaps the test instead of reversing the result, so equal rows keep their
        // order in both directions.
        return ascending ? c < 0 : c > 0;
    });
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    std::vector<int> newRowOf(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        newRowOf[order[i]] = static_cast<int>(i);
        sorted.push_back(std::move(m_rows[order[i]]));
    }
    m_rows = std::move(sorted);
    // Read only after layoutAboutToBeChanged, since a view may save its selection as persistent
    // indexes when it gets that signal.
    QModelIndexList from = persistentIndexList(), to;
    for (const QModelIndex& i : from) to.append(index(newRowOf[i.row()], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int CDeviceListModel::FindRow(int devType, const std::string& key) const {
    for (int row = 0; row < RowCount(); ++row) {
        const TDevInfo* r = m_rows[row].record.get();
        if (r && r->nDevType == devType &&
            (devType == finder_wire::kFamilyJ3 ? r->szMultiIP : r->szMac) == key)
            return row;
    }
    return -1;
}

QStringList CDeviceListModel::LayoutTexts(const TDevInfo& r) const {
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    QStringList t{QString::fromLatin1(FamilyCaption(r.nDevType)), q(r.szName), q(r.szIP)};
    if (IsWizard())
        t << QString::number(r.Port) << q(r.szDDnsUser) << q(r.szVersion) << q(r.szSubMask) << q(r.szGateway)
          << q(r.szDnsServer) << q(r.szMac);
    return t;
}

void WriteRow(CDeviceListModel* list, const TDevInfo& answer, const TRowRule& rule) {
    const std::string& key = rule.keyByMultiIP ? answer.szMultiIP : answer.szMac;
    bool matched = false;
    for (int row = 0; row < list->RowCount(); ++row) {
        TDevInfo* rec = list->Record(row);
        if (!rec || rec->nDevType != answer.nDevType) continue;
        if ((rule.keyByMultiIP ? rec->szMultiIP : rec->szMac) != key) continue;
        matched = true;
        rec->nCnt = rule.lifeOnMatch;
        // The row's life is renewed before this test, so a device whose answer brings nothing new
        // stays listed with its texts untouched. The rule must have same set, as calling an empty
        // std::function throws.
        if (rule.same(*rec, answer)) continue;
        if (rule.take)
            rule.take(*rec, answer);
        else
            *rec = answer;
        // Built from the updated record, since take may keep some of the row's own fields. Bit n
        // of rewriteColumns stands for column n, so 6 rewrites name and IP; column 0 is skipped
        // whatever the mask says.
        QStringList texts = list->LayoutTexts(*rec);
        for (int col = 0; col < texts.size(); ++col)
            if (col > 0 && (rule.rewriteColumns >> col & 1)) list->SetText(row, col, texts[col]);
    }
    // A new row starts with the nCnt its answer carries, not with lifeOnMatch.
    if (!matched) list->AppendRow(std::make_unique<TDevInfo>(answer), list->LayoutTexts(answer));
}

std::vector<TDevInfo*> ForEachMacRow(CDeviceListModel* list, int devType, const std::string& mac,
                                     const std::function<bool(int row, TDevInfo& rec)>& fn) {
    std::vector<TDevInfo*> chosen;
    for (int row = 0; row < list->RowCount(); ++row) {
        TDevInfo* rec = list->Record(row);
        if (rec && rec->nDevType == devType && rec->szMac == mac && fn(row, *rec)) chosen.push_back(rec);
    }
    return chosen;
}
