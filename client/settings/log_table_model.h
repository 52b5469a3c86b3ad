#pragma once
// The log viewer's rows as a table model: column 0 the row's image, then Source, Time, Users, Content and
// About. Every query gets a number; batches of rows arrive tagged with the number of the query that read
// them, and batches of an earlier query (one reset or replaced since) are dropped.
#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "client/settings/log_worker.h"

class CLogTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kItemDataRole = Qt::UserRole;
    static constexpr int kColumns = 6;

    explicit CLogTableModel(QObject* parent = nullptr);

    // Empties the rows and starts a new query; returns its number.
    int BeginQuery();
    int QueryNumber() const { return m_query; }
    // Appends a batch read by query `query`; false (and nothing changes) when that query is not current.
    bool AppendRows(int query, std::vector<LogRow>&& rows);
    const std::vector<LogRow>& Rows() const { return m_rows; }

    void SetHeaderTitles(const QStringList& titles) { m_titles = titles; }
    void SetRowImage(const QVariant& image) { m_image = image; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<LogRow> m_rows;
    QStringList m_titles;
    QVariant m_image;
    int m_query = 0;
};

// Runs `statement` on a new thread over the store's connection and hands the rows to `model` in batches
// of `batchRows` by queued calls tagged with `query`. On the model's thread, `progress` gets each new
// percentage and `done` (whether the statement ran) comes once, after the last batch. The caller joins
// the thread; `stop` ends the reading after the current batch.
std::thread StartLogQuery(CLogTableModel* model, int query, CDbConnection* connection, LogStatement statement,
                          size_t batchRows, const std::atomic<bool>& stop, std::function<void(int)> progress,
                          std::function<void(bool)> done);
