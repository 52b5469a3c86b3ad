/*
 * Holds the listed log rows for a table view and starts the thread that fills them. BeginQuery
 * empties the rows and issues a number, StartLogQuery sends that number along with its batches,
 * and AppendRows accepts a batch only while the number is current. The reading thread posts queued
 * calls instead of changing the rows itself, so they need no lock.
 */
#include "client/settings/log_table_model.h"

CLogTableModel::CLogTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int CLogTableModel::BeginQuery() {
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    // Batches still queued from the previous query now carry an old number, so AppendRows drops
    // them.
    ++m_query;
    endResetModel();
    return m_query;
}

bool CLogTableModel::AppendRows(int query, std::vector<LogRow>&& rows) {
    if (query != m_query) return false;
    // An empty batch would give a last index before the first, which beginInsertRows does not
    // allow.
    if (rows.empty()) return true;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    if (m_rows.empty())
        m_rows = std::move(rows);
    else
        m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
    return true;
}

int CLogTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CLogTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant CLogTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    const LogRow& row = m_rows[size_t(index.row())];
    if (role == kItemDataRole) return row.itemData;
    if (index.column() == 0) return role == Qt::DecorationRole ? m_image : QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    // Columns 1 to 5 map to texts 0 to 4; column 0 has already returned.
    const std::string* texts[] = {&row.source, &row.date, &row.user, &row.content, &row.about};
    return QString::fromStdString(*texts[index.column() - 1]);
}

QVariant CLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_titles.size())
        return {};
    return m_titles[section];
}

std::thread StartLogQuery(CLogTableModel* model, int query, CDbConnection* connection, LogStatement statement,
                          size_t batchRows, const std::atomic<bool>& stop, std::function<void(int)> progress,
                          std::function<void(bool)> done) {
    // The thread holds stop by reference and the model and connection as plain pointers, so all
    // three must outlive it.
    return std::thread([=, &stop, statement = std::move(statement)] {
        int lastPercent = -1;
        const bool opened = ReadLogRows(connection, statement, batchRows, stop,
                                        [&](std::vector<LogRow>&& batch, int read, int total) {
            // Multiplying as long long avoids int overflow on large counts; 2000 of 4500 rows
            // gives 44.
            const int percent = total > 0 ? int(100LL * read / total) : 100;
            const bool step = percent != lastPercent;
            lastPercent = percent;
            QMetaObject::invokeMethod(
                model,
                [=, rows = std::move(batch)]() mutable {
                    model->AppendRows(query, std::move(rows));
                    if (step && progress) progress(percent);
                },
                Qt::QueuedConnection);
        });
        // Queued to the same receiver after the batches, so it runs behind them.
        QMetaObject::invokeMethod(model, [=] { if (done) done(opened); }, Qt::QueuedConnection);
    });
}
