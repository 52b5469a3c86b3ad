#pragma once
// The device list of a finder window: one owned TDevInfo per row, with the row's column texts.
// Finder layout: caption, name, IP. Wizard layout: caption, name, IP, port, DDNS user, version,
// mask, gateway, DNS, MAC.
#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "finder/dev_info.h"

enum class TListLayout { Finder, Wizard };

class CDeviceListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        colCaption,
        colName,
        colIP,
        colPort,
        colDDnsUser,
        colVersion,
        colMask,
        colGateway,
        colDns,
        colMac
    };

    explicit CDeviceListModel(TListLayout layout, QObject* parent = nullptr);
    ~CDeviceListModel() override;

    TListLayout Layout() const { return m_layout; }
    bool IsWizard() const { return m_layout == TListLayout::Wizard; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The column captions a view shows (a window sets them in its language).
    void SetHeaders(const QStringList& headers);

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // The row's record, owned by the row (nullptr for a row without one).
    TDevInfo* Record(int row) const;
    // Whether a record is still owned by a row of this list.
    bool Contains(const TDevInfo* rec) const;
    QString Text(int row, int column) const;
    void SetText(int row, int column, const QString& text);

    int AppendRow(std::unique_ptr<TDevInfo> record, const QStringList& texts);
    void RemoveRow(int row);
    void Clear();
    // One tick of the search timer: every record's nCnt goes down by one, rows reaching 0 go.
    void AgeRows();
    void SortByIP();
    // Stable sort by a column: 0 and 1 as text without regard to case, 2 as IPv4 addresses
    // (CompareIP), other columns keep their order. Persistent indexes (a view's selection) follow
    // their rows.
    void SortBy(int column, bool ascending);
    // The row of a device by family and key (szMac; J3: szMultiIP), -1 when it is not listed.
    int FindRow(int devType, const std::string& key) const;

    // The texts of every column of this layout for a record.
    QStringList LayoutTexts(const TDevInfo& rec) const;

  private:
    struct Row {
        std::unique_ptr<TDevInfo> record;
        QStringList texts;
    };
    TListLayout m_layout;
    std::vector<Row> m_rows;
    QStringList m_headers;
};

// How a family's answers become rows (see WriteRow).
struct TRowRule {
    bool keyByMultiIP = false;  // J3 rows are keyed by the Device-ID kept in szMultiIP
    int lifeOnMatch = 5;        // nCnt set on every answer of a listed device
    std::function<bool(const TDevInfo& row, const TDevInfo& answer)> same;  // the compared fields
    // Columns rewritten on a changed row (bit per column); all of them unless narrowed.
    uint32_t rewriteColumns = ~0u;
    // How a changed row takes the answer; the whole record unless set.
    std::function<void(TDevInfo& row, const TDevInfo& answer)> take;
};

// Refreshes every listed row of the answer's family and key, or appends a row when none matched.
void WriteRow(CDeviceListModel* list, const TDevInfo& answer, const TRowRule& rule);

// Calls fn for every row whose record has this family and szMac (rows without a record skipped) and
// returns the records for which fn returned true. Handlers told about them afterwards may change the
// list, so callers check each with Contains before they use it.
std::vector<TDevInfo*> ForEachMacRow(CDeviceListModel* list, int devType, const std::string& mac,
                                     const std::function<bool(int row, TDevInfo& rec)>& fn);
