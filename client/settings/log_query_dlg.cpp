/*
 * Builds the log page and runs its searches and exports. A search turns the controls into a
 * LogFilter and starts a worker that fills the table's model; an export hands a copy of the listed
 * rows to a second thread that writes the workbooks. OnQueryDone and OnExportDone join their
 * thread and lift the busy state that ShowBusy put on the page and its parent. Both workers are
 * given m_stop, which the destructor sets before it waits for them. The query number from
 * BeginQuery ties a finishing search to the list it was started for.
 */
#include "client/settings/log_query_dlg.h"

#include <QDateEdit>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QTimeEdit>
#include <QUrl>
#include <algorithm>

#include "client/engine/record_path.h"
#include "client/settings/log_table_model.h"
#include "client/settings/log_worker.h"
#include "client/settings/page_pictures.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/progress_dlg.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/skin_scrollbar.h"
#include "client/engine/channel_manager.h"
#include "client/store/data_store.h"
#include "platform/text_convert.h"

namespace {

// The position is the type number: ReadFilter passes the combo's index on as LogFilter::type, so
// reordering the texts would change what is searched.
const char* const kTypes[] = {"All logs", "System log", "Operation log", "Alarm log"};
// Indexed by log type, and within a list the position is the event number, 0 meaning all. Type 0
// has an empty list because it offers no sub-types.
const std::vector<const char*> kSubTypes[] = {
    {},
    {"All", "Systerm Logs", "Connect Logs", "Hard Disk Logs"},
    {"All", "User Logs", "Connect Logs", "Recording Logs", "Capture Logs", "Talk Logs", "Listen Logs", "Group Logs",
     "Data Logs"},
    {"All", "Motion Detection", "Input Alarm"},
};
const char* const kColumnTitles[] = {"", "Source", "Time", "Users", "Content", "About"};
// Starting widths in column order. PlaceColumns works out the last two, Content and About, again
// whenever the page is laid out.
constexpr int kColumnWidths[] = {20, 250, 180, 50, 200, 250};
// Item data of the "All Device" entry. It must stay outside the range of device slots, so that
// ReadFilter finds no valid slot and leaves the host empty.
constexpr int kAllDevices = 1000;

// The id becomes the object name, which is how Layout finds the label again; no member points to
// it.
QLabel* PageLabel(QWidget* parent, int id, const char* english) {
    auto* l = new QLabel(Tx(english), parent);
    l->setObjectName(QString::number(id));
    return l;
}

LogDateTime ToLogTime(const QDate& d, const QTime& t) {
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

}  // namespace

CLogQueryDlg::CLogQueryDlg(const SettingsContext& ctx, QWidget* parent)
    : CMainPageWidget(parent), m_ctx(ctx), m_model(new CLogTableModel(this)), m_contentWidth(kColumnWidths[4]) {
    setObjectName("260");
    m_busy = new CProgressDlg(this);
    m_busy->setObjectName("321");
    m_busy->setAttribute(Qt::WA_ShowWithoutActivating);
    m_busy->ShowProgressBar();
    m_busy->hide();

    QStringList titles;
    for (const char* t : kColumnTitles) titles << Tx(t);
    m_model->SetHeaderTitles(titles);
    m_model->SetRowImage(LogStripImage(5, fromColorRef(g_SkinControlColor)));
    m_list = new QTableView(this);
    m_list->setObjectName("1033");
    m_list->setHorizontalHeader(new CSkinHeaderCtrl(m_list));
    m_list->setModel(m_model);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(false);
    m_list->setShowGrid(true);
    m_list->setIconSize(QSize(16, 16));
    QPalette pal = m_list->palette();
    pal.setColor(QPalette::Base, fromColorRef(g_SkinControlColor));
    pal.setColor(QPalette::AlternateBase, fromColorRef(g_SkinControlColor));
    pal.setColor(QPalette::Text, Qt::white);
    m_list->setPalette(pal);
    for (int c = 0; c < CLogTableModel::kColumns; ++c) m_list->setColumnWidth(c, kColumnWidths[c]);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // After a reset the texts measured so far no longer count, so the column starts again from
        // its first width.
        m_contentWidth = kColumnWidths[4];
        PlaceColumns();
    });
    // Only the rows just added are measured, so the work for a batch does not grow with the length
    // of the list.
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { FitContentColumn(first, last); });
    AttachSkinScrollBars(m_list, g_SkinBitmaps[1]);
    connect(m_list, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { OnOpenEntry(index.row()); });

    PageLabel(this, 1045, "Log Type:");
    PageLabel(this, 1046, "Sub log type:");
    PageLabel(this, 1043, "Start Time:");
    PageLabel(this, 1044, "End Time:");
    m_type = new CSkinComboBox(this);
    m_type->setObjectName("1040");
    for (const char* t : kTypes) m_type->addItem(Tx(t));
    m_subType = new CSkinComboBox(this);
    m_subType->setObjectName("1041");
    m_source = new CSkinComboBox(this);
    m_source->setObjectName("1347");
    // Connected after the types were added, so that filling the combo does not trigger it;
    // ResetQuery fills the sub-types at the end of the constructor.
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int index) { FillSubTypeCombo(index); });
    auto dateEdit = [this](int id) {
        auto* e = new QDateEdit(this);
        e->setObjectName(QString::number(id));
        e->setDisplayFormat("yyyy-MM-dd");
        e->setCalendarPopup(true);
        return e;
    };
    auto timeEdit = [this](int id) {
        auto* e = new QTimeEdit(this);
        e->setObjectName(QString::number(id));
        e->setDisplayFormat("HH:mm:ss");
        return e;
    };
    m_startDate = dateEdit(1230);
    m_startTime = timeEdit(1038);
    m_endDate = dateEdit(1231);
    m_endTime = timeEdit(1039);
    m_search = PageButton(this, 1042, "Search");
    m_export = PageButton(this, 1335, "Export");
    connect(m_search, &QAbstractButton::clicked, this, [this] { OnSearch(); });
    connect(m_export, &QAbstractButton::clicked, this, [this] { OnExport(); });
    // fromLocalFile makes a proper file URL, so a '#' in a file name is not taken for the start of
    // a fragment.
    m_opener = [](const std::string& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))); };
    ResetQuery();
}

// Both threads use members of the page, so they must end before it goes; destroying a std::thread
// that is still joinable would also terminate the program. Calls they queued to the page that have
// not run yet are dropped by Qt with it.
CLogQueryDlg::~CLogQueryDlg() {
    m_stop = true;
    if (m_queryThread.joinable()) m_queryThread.join();
    if (m_exportThread.joinable()) m_exportThread.join();
}

void CLogQueryDlg::ResetQuery() {
    const QDate today = QDate::currentDate();
    m_startDate->setDate(today);
    m_startTime->setTime(QTime(0, 0, 0));
    m_endDate->setDate(today);
    m_endTime->setTime(QTime(23, 59, 59));
    {
        // The sub-types are filled by the direct call below instead. The signal could not be
        // relied on for that, as it does not come when the index is 0 already.
        const QSignalBlocker block(m_type);
        m_type->setCurrentIndex(0);
    }
    FillSubTypeCombo(0);
    m_model->BeginQuery();  // batches of a query still running are dropped from now on
    m_export->setEnabled(false);
    FillSourceCombo();
}

// Stores the slot as each entry's data, because skipped slots make the position differ from it:
// with only slots 0 and 3 in use, slot 3 stands at position 2, after "All Device".
void CLogQueryDlg::FillSourceCombo() {
    m_source->clear();
    m_source->addItem(Tx("All Device"), kAllDevices);
    for (int slot = 0; slot < kMaxDevices; ++slot) {
        const DEVICE_INFO& d = g_DeviceTable[slot];
        if (d.HOST[0] == L'\0') continue;
        const QString host = FromWide(d.HOST);
        m_source->addItem(d.NAME[0] ? QString("%1 (%2)").arg(host, FromWide(d.NAME)) : host, slot);
    }
    m_source->setCurrentIndex(0);
}

void CLogQueryDlg::FillSubTypeCombo(int type) {
    m_subType->clear();
    // Keeps the index inside kSubTypes. With no type selected, index -1, the sub-type combo ends
    // up empty and disabled.
    if (type > 0 && type < 4)
        for (const char* t : kSubTypes[type]) m_subType->addItem(Tx(t));
    m_subType->setEnabled(type > 0);
    m_subType->setCurrentIndex(type > 0 ? 0 : -1);
}

LogFilter CLogQueryDlg::ReadFilter() const {
    LogFilter f;
    f.type = m_type->currentIndex();
    // A combo without a selection reports -1, which becomes 0, all sub-types.
    f.event = f.type > 0 ? std::max(0, m_subType->currentIndex()) : 0;
    const int slot = m_source->currentData().toInt();
    // The host is read from the table at the time of the search, not from the combo's text, which
    // may also carry the device name.
    if (IsValidIndex(slot)) f.host = WideToUtf8(g_DeviceTable[slot].HOST);
    f.start = ToLogTime(m_startDate->date(), m_startTime->time());
    f.end = ToLogTime(m_endDate->date(), m_endTime->time());
    return f;
}

void CLogQueryDlg::OnSearch() {
    if (m_queryRunning.load()) return;  // the busy window covers the page until it ends
    const LogFilter filter = ReadFilter();
    if (const char* refusal = CheckLogRange(filter.start, filter.end)) {
        Message(m_ctx, refusal);
        return;
    }
    // Assigning to a thread that is still joinable would terminate the program.
    if (m_queryThread.joinable()) m_queryThread.join();
    const int query = m_model->BeginQuery();
    m_export->setEnabled(false);
    CDbConnection* connection = m_ctx.store ? m_ctx.store->GetDbConnection() : nullptr;
    // The new query number is taken and export switched off before this test, so a store that is
    // absent, closed or busy ends the search without a message and with export disabled.
    if (!connection || !connection->IsOpen() || m_ctx.store->IsDatabaseBusy()) return;
    ShowBusy(Tx("Loading Logs, Please wait..."));
    // Set before the thread starts; set afterwards, it could overwrite the false of a query that
    // had already ended and block further searches.
    m_queryRunning = true;
    m_stop = false;
    m_queryThread = StartLogQuery(
        m_model, query, connection, BuildLogStatement(filter), kBatchRows, m_stop,
        [this](int percent) { m_busy->SetPos(percent); },
        [this, query](bool opened) { OnQueryDone(query, opened); });
}

void CLogQueryDlg::OnQueryDone(int query, bool) {
    if (m_queryThread.joinable()) m_queryThread.join();  // it has handed everything on
    m_queryRunning = false;
    // If the model has moved on to another query meanwhile, as ResetQuery makes it do, the button
    // is left alone: this result is no longer what the list shows.
    if (query == m_model->QueryNumber()) m_export->setEnabled(m_model->rowCount() > 0);
    HideBusy();
}

void CLogQueryDlg::OnExport() {
    if (m_model->rowCount() == 0 || m_exportRunning.load()) return;
    QFileDialog picker(this, QString(), QString(), Tx("Excel(*.xlsx)"));
    picker.setOption(QFileDialog::DontUseNativeDialog);
    picker.setAcceptMode(QFileDialog::AcceptSave);
    picker.setOption(QFileDialog::DontConfirmOverwrite);  // the page asks about every workbook itself
    const int result = m_ctx.dialogs ? m_ctx.dialogs->RunModal(picker) : picker.exec();
    if (result != QDialog::Accepted || picker.selectedFiles().isEmpty()) return;
    const std::string base = ExportBaseName(picker.selectedFiles().front().toStdString());
    std::vector<ExportFile> files = ExportFilesFor(base, m_model->rowCount());
    // Every question is asked before the work starts: a Cancel leaves all files as they were.
    std::vector<QString> replaced;
    for (const ExportFile& file : files) {
        const QString path = QString::fromStdString(file.path);
        if (!QFile::exists(path)) continue;
        // Refusing a single file gives up the whole export.
        if (!MessageText(m_ctx, path + "\n" + Tx("File already exists, replace the original file?"), "Check", true))
            return;
        replaced.push_back(path);
    }
    for (const QString& path : replaced) QFile::remove(path);
    // The worker clears m_exportRunning before OnExportDone has joined it, so a new export can
    // meet a thread that is finished but still joinable.
    if (m_exportThread.joinable()) m_exportThread.join();
    std::vector<std::string> header;
    // Starts at 1 because column 0 has no title.
    for (int c = 1; c < CLogTableModel::kColumns; ++c)
        header.push_back(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    setCursor(Qt::WaitCursor);
    ShowBusy(Tx("Exporting Logs, Please wait..."));
    m_exportRunning = true;
    m_stop = false;
    // The thread gets its own copy of the rows, so later changes to the model do not touch what is
    // being written. The sheet title is looked up here, before the thread starts.
    m_exportThread = std::thread([this, files = std::move(files), header = std::move(header), rows = m_model->Rows(),
                                  sheet = Tx("Export query log information").toStdString()] {
        std::vector<std::string> failed = WriteLogWorkbooks(files, header, rows, sheet, m_stop, [this](int percent) {
            // Widgets may be used only on the GUI thread, so the progress is queued to it.
            QMetaObject::invokeMethod(this, [this, percent] { m_busy->SetPos(percent); }, Qt::QueuedConnection);
        });
        m_exportRunning = false;
        // Has to be queued: OnExportDone joins this very thread, which it could not do from within
        // it.
        QMetaObject::invokeMethod(this, [this, failed = std::move(failed)]() mutable { OnExportDone(std::move(failed)); },
                                  Qt::QueuedConnection);
    });
}

void CLogQueryDlg::OnExportDone(std::vector<std::string> failed) {
    if (m_exportThread.joinable()) m_exportThread.join();
    // The page is usable again before a failure message opens.
    HideBusy();
    unsetCursor();
    if (failed.empty()) return;
    QString text = Tx("The log file could not be written:");
    for (const std::string& path : failed) text += "\n" + QString::fromStdString(path);
    MessageText(m_ctx, text);
}

void CLogQueryDlg::OnOpenEntry(int row) {
    if (row < 0 || row >= m_model->rowCount()) return;
    const LogRow& entry = m_model->Rows()[size_t(row)];
    if (!LogEntryNamesFile(entry.itemData, entry.about)) return;
    std::string local;
    // Each step runs only if the one before succeeded: the kind of entry, the local path, then the
    // file on disk. A failure ends without a message.
    if (!LocalPathOf(entry.about, &local) || !IsOpenableLogFile(local)) return;
    if (m_opener) m_opener(local);
}

void CLogQueryDlg::ShowBusy(const QString& text) {
    // Centres the busy window in screen coordinates: with the page's middle at (800, 500), a
    // window of 300 by 100 goes to (650, 450).
    m_busy->move(mapToGlobal(rect().center()) - QPoint(m_busy->width() / 2, m_busy->height() / 2));
    m_busy->SetPos(0);
    m_busy->SetText(QString(), text);
    m_busy->show();
    setEnabled(false);
    if (parentWidget()) parentWidget()->setEnabled(false);
}

void CLogQueryDlg::HideBusy() {
    m_busy->hide();
    // The parent comes first, because Qt does not enable a child while its parent stays disabled.
    if (parentWidget()) parentWidget()->setEnabled(true);
    setEnabled(true);
}

void CLogQueryDlg::Layout() {
    // Both rows of controls hang from the page's middle and reach from c - 340 to c + 440, so a
    // page narrower than 880 pixels cuts off the buttons on the right.
    const int c = width() / 2;
    // The list starts below the control rows and leaves 22 pixels free at the bottom: a height of
    // 600 gives 478, ending at 578.
    m_list->setGeometry(20, 100, width() - 40, height() - 122);
    auto place = [this](int id, int x, int y, int w, int h) {
        if (QWidget* child = findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly)) child->setGeometry(x, y, w, h);
    };
    // The labels' texts line up with the controls beside them.
    place(1045, c - 340, 20, 100, 20);
    m_type->setGeometry(c - 240, 20, 150, 20);
    place(1046, c - 90, 20, 100, 20);
    m_subType->setGeometry(c + 10, 20, 150, 20);
    m_source->setGeometry(c + 170, 20, 170, 20);
    m_export->setGeometry(c + 360, 20, 80, 25);
    place(1043, c - 340, 60, 100, 20);
    m_startDate->setGeometry(c - 240, 60, 120, 20);
    m_startTime->setGeometry(c - 120, 60, 120, 20);
    place(1044, c, 60, 100, 20);
    m_endDate->setGeometry(c + 100, 60, 120, 20);
    m_endTime->setGeometry(c + 220, 60, 120, 20);
    m_search->setGeometry(c + 360, 60, 80, 25);
    PlaceColumns();
}

// Contents are short, but some reasons (a drive another client records on) are sentences: the column
// widens to the longest listed, as far as the About column keeps its first width; the cell's tooltip
// holds any longer one.
void CLogQueryDlg::FitContentColumn(int first, int last) {
    // The text, its margin on either side and the grid line, as the list's delegate measures a cell.
    const int margins = 2 * (m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1) + 1;
    const QFontMetrics metrics(m_list->font());
    const std::vector<LogRow>& rows = m_model->Rows();
    // Starts from the width reached so far, so a batch can widen the column but not narrow it.
    int widest = m_contentWidth;
    for (int r = first; r <= last && r < int(rows.size()); ++r)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(rows[size_t(r)].content)) + margins);
    if (widest == m_contentWidth) return;
    m_contentWidth = widest;
    PlaceColumns();
}

void CLogQueryDlg::PlaceColumns() {
    // The first four columns and the list's margins.
    const int others = kColumnWidths[0] + kColumnWidths[1] + kColumnWidths[2] + kColumnWidths[3] + 60;
    // The other columns and margins take 560. At a page width of 1200, Content may grow to 1200 -
    // 560 - 250 = 390, which leaves About its 250. At 800 the room comes out as -10, so Content
    // gets its minimum of 200 and About its minimum of 80.
    const int content = std::min(m_contentWidth, std::max(kColumnWidths[4], width() - others - kColumnWidths[5]));
    m_list->setColumnWidth(4, content);
    m_list->setColumnWidth(5, std::max(80, width() - others - content));
}

void CLogQueryDlg::resizeEvent(QResizeEvent* event) {
    CMainPageWidget::resizeEvent(event);
    Layout();
}

void CLogQueryDlg::keyPressEvent(QKeyEvent* event) {
    // Returning without ignoring the event leaves it accepted, so these keys reach neither the
    // base class nor the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) return;
    CMainPageWidget::keyPressEvent(event);
}

// Starts from the default context and replaces only what the caller supplies; a null engine or
// messages pointer keeps the default.
CMainPageWidget* MakeLogPage(const PageContext& context) {
    SettingsContext ctx = DefaultSettingsContext();
    if (context.engine) ctx.store = context.engine;
    if (context.messages) ctx.messages = context.messages;
    return new CLogQueryDlg(ctx, context.parent);
}
