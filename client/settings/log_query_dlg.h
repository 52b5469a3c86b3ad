#pragma once
// The "Logs" page: finds LOGS rows by time range, type, sub-type and device, lists them, opens the file
// of a capture or alarm entry, and exports the list into workbooks of at most 5000 rows.
//
// The query runs on a worker on the store's connection and hands its rows in batches to the list's
// model by queued calls, each tagged with its query number; the export runs on a worker with a copy of
// the rows. Only the UI thread touches the widgets and asks questions; the page joins both workers
// before it goes.
#include <QPointer>
#include <atomic>
#include <thread>

#include "client/settings/log_query.h"
#include "client/settings/settings_hooks.h"
#include "client/shell/page_widgets.h"

class CLogTableModel;
class CProgressDlg;
class CSkinButton;
class CSkinComboBox;
class QDateEdit;
class QLabel;
class QTableView;
class QTimeEdit;

class CLogQueryDlg : public CMainPageWidget {
    Q_OBJECT
public:
    // Rows per queued batch of a query.
    static constexpr size_t kBatchRows = 2000;

    explicit CLogQueryDlg(const SettingsContext& ctx, QWidget* parent = nullptr);
    ~CLogQueryDlg() override;

    // IMainPage: the main window resets the filters on every page switch.
    void ResetQuery() override;

    void FillSourceCombo();
    void FillSubTypeCombo(int type);
    void OnSearch();
    void OnExport();
    void OnOpenEntry(int row);
    void ShowBusy(const QString& text);
    void HideBusy();

    // What tests look at.
    CLogTableModel* Model() const { return m_model; }
    QTableView* List() const { return m_list; }
    CSkinButton* ExportButton() const { return m_export; }
    CProgressDlg* Busy() const { return m_busy; }
    bool QueryRunning() const { return m_queryRunning.load(); }
    bool ExportRunning() const { return m_exportRunning.load(); }
    // Opens a file of an entry (the desktop opener by default).
    void SetFileOpener(std::function<void(const std::string&)> opener) { m_opener = std::move(opener); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    LogFilter ReadFilter() const;
    void OnQueryDone(int query, bool opened);
    void OnExportDone(std::vector<std::string> failed);
    void Layout();
    void FitContentColumn(int first, int last);
    void PlaceColumns();

    SettingsContext m_ctx;
    CLogTableModel* m_model;
    QTableView* m_list;
    CSkinComboBox *m_type, *m_subType, *m_source;
    QDateEdit *m_startDate, *m_endDate;
    QTimeEdit *m_startTime, *m_endTime;
    CSkinButton *m_search, *m_export;
    CProgressDlg* m_busy;
    int m_contentWidth;  // what the listed contents need, at least the column's first width
    std::function<void(const std::string&)> m_opener;

    std::thread m_queryThread, m_exportThread;
    std::atomic<bool> m_queryRunning{false}, m_exportRunning{false};
    std::atomic<bool> m_stop{false};
};

// The "Logs" page as the main window's page factory builds it.
CMainPageWidget* MakeLogPage(const PageContext& context);
