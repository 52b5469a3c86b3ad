/*
 * Builds and runs the recording page: weekly record plans per channel, the drives to record on,
 * and the general recording settings. A click in the tree loads a channel's stored plan into the
 * grid; copies gather in m_pending and reach the database and the device table only when the plans
 * are saved. The settings go the other way round: they are changed in memory first and then
 * written to the database. The disk list shows the latest drive reports, looked up again by a
 * timer. Refresh gives that list its rows; the constructor leaves it empty.
 */
#include "client/settings/record_manage_dlg.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "client/engine/channel_manager.h"
#include "client/engine/record_settings_guard.h"
#include "client/playback/plan_grid.h"
#include "client/playback/record_plan_grid.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/group_box.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/skin_scrollbar.h"
#include "client/shell/controls/skin_tree.h"
#include "client/store/data_store.h"
#include "platform/drive_claims.h"
#include "platform/drive_mounts.h"
#include "platform/drive_reports.h"
#include "platform/drive_table.h"
#include "platform/drive_workers.h"

namespace {

CSkinComboBox* Combo(QWidget* parent, int id) {
    auto* c = new CSkinComboBox(parent);
    c->setObjectName(QString::number(id));
    return c;
}

QLabel* Label(QWidget* parent, int id, const char* english) {
    auto* l = new QLabel(Tx(english), parent);
    l->setObjectName(QString::number(id));
    return l;
}

// Entry i shows first + i: in the alarm duration list, filled from 5 to 60, index 25 reads 30.
void FillNumbered(CSkinComboBox* combo, int first, int last, const QString& unit) {
    for (int v = first; v <= last; ++v) combo->addItem(QString("%1 %2").arg(v).arg(unit));
}

// Where the grid's drag selection may go on without being cancelled (page coordinates).
bool InsideGridArea(const QPoint& p, int pageWidth) {
    // The left and top edges are where resizeEvent puts the grid, and 260 is 45 plus the 215
    // pixels it may take; on a page 1000 wide, x may run from 280 to 990.
    return p.x() >= 280 && p.x() <= pageWidth - 10 && p.y() >= 45 && p.y() <= 260;
}

const char* const kSettingsNotStored = "Saving the settings failed: they apply only until the program ends!";
const char* const kLetDiskGo = "Let its disk go...";
const char* const kLetDiskGoQuestion =
    "Drive %1 (%2) will no longer wait for its disk: the next drive check records into the folder as it is "
    "now, made on the disk there now when it is missing. Go on?";
const char* const kLetDiskGoFailed =
    "The drive's disk could not be let go: DriveMounts.ini cannot be written!";

// What the disk list says of a drive that does not take recordings (empty for one that does, or one not
// checked yet), and its tooltip.
QString DriveStateText(const DriveReport& r) {
    switch (r.health) {
        case DriveHealth::Unknown:
        case DriveHealth::Usable:
            return {};
        case DriveHealth::Away:
            return r.away == AwayReason::MarkMissing ? Tx("Away: folder made anew") : Tx("Away");
        case DriveHealth::NotAnswering:
            return Tx("Not answering");
        case DriveHealth::Refusing:
            return Tx("Refuses writes");
        case DriveHealth::Held:
            return Tx("In use elsewhere");
        case DriveHealth::Unusable:
            return Tx("Cannot be locked");
    }
    return {};
}

QString DriveStateTip(const DriveReport& r) {
    switch (r.health) {
        case DriveHealth::Unknown:
            // An unchecked drive has no state text in the list, so the tooltip is the only place
            // that says so.
            return Tx("Not checked yet");
        case DriveHealth::Usable:
            return {};
        case DriveHealth::Away:
            if (r.away == AwayReason::MarkMissing)
                return Tx(
                    "Its folder was made anew, not on the disk it recorded into: nothing is recorded on it. "
                    "If that disk is gone for good, let its disk go from the row's menu.");
            return Tx(
                "Its disk is not there (unmounted, unplugged, or its folder missing or made anew): nothing "
                "is recorded on it. If the disk is gone for good, let it go from the row's menu.");
        case DriveHealth::NotAnswering:
            return Tx("Its disk does not answer: nothing is recorded on it until it does.");
        case DriveHealth::Refusing:
            return Tx("It refuses writes (%1): nothing is recorded on it.")
                .arg(QString::fromStdString(r.why));
        case DriveHealth::Held:
            return Tx("Another client records on this drive; it is not used");
        case DriveHealth::Unusable:
            return Tx("This drive cannot be locked; it is not used");
    }
    return {};
}
const char* const kPlansNotStored = "Saving the record plans failed!";

}  // namespace

// m_engine is null when the store is not a CChannelManager or is null itself, so its uses below
// test it first. The tree and the copy-to list have to exist before the filler that keeps pointers
// to them, and the filler before FillDeviceTree.
CRecordManageDlg::CRecordManageDlg(const SettingsContext& ctx, QWidget* parent, int screenHeight)
    : QWidget(parent), m_ctx(ctx), m_engine(dynamic_cast<CChannelManager*>(ctx.store)) {
    setObjectName("274");
    // Picks the layout in resizeEvent: heights below 900 get the compact one. With no screen to
    // ask, 1024 leads to the tall one.
    m_screenHeight = screenHeight > 0 ? screenHeight
                     : QGuiApplication::primaryScreen()
                         ? QGuiApplication::primaryScreen()->geometry().height()
                         : 1024;
    // The group box first, so the settings controls lie above it.
    m_box = new CXPGroupBox(this);
    m_box->setObjectName("1410");
    m_box->SetBorderColor(g_SkinControlColor).SetCaptionTextColor(g_SkinTextColor);

    auto* tree = new CSkinTreeCtrl(this);
    AttachSkinScrollBars(tree, g_SkinBitmaps[1]);
    tree->setObjectName("1233");
    tree->setHeaderHidden(true);
    m_tree = tree;

    m_grid = new CRecordPlanGrid(this);
    m_grid->setObjectName("2804");
    m_grid->showMessage = [this](const QString& text) { MessageText(m_ctx, text); };

    m_planEnable = new QCheckBox(Tx("Enable the plan of record"), this);
    m_planEnable->setObjectName("1282");
    m_copyTo = Combo(this, 1254);
    m_copy = PageButton(this, 1249, "Copy");
    m_savePlans = PageButton(this, 1056, "Save");
    m_saveSettings = PageButton(this, 1265, "Save");

    m_disks = new CSkinListCtrl(this);
    AttachSkinScrollBars(m_disks, g_SkinBitmaps[1]);
    m_disks->setObjectName("1098");
    m_disks->setColumnCount(5);
    m_disks->setHorizontalHeaderLabels(
        {"", Tx("Disk"), Tx("Total size(GB)"), Tx("Available size(GB)"), Tx("Path")});
    const int widths[5] = {23, 50, 130, 165, 250};
    for (int c = 0; c < 5; ++c) m_disks->setColumnWidth(c, widths[c]);
    m_disks->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_disks->setSelectionMode(QAbstractItemView::SingleSelection);
    // This stops text editing only: the check boxes still toggle, as their items carry
    // ItemIsUserCheckable.
    m_disks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_disks->verticalHeader()->hide();
    m_disks->verticalHeader()->setDefaultSectionSize(20);
    UseVisibleCheckBoxes(m_disks);
    // A drive away may have its remembered disk let go from its row.
    m_disks->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_disks, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The position is in the viewport's coordinates, which is why the menu is placed through
        // viewport() too; rowAt gives -1 below the last row.
        const int row = m_disks->rowAt(at.y());
        if (row < 0) return;
        QMenu menu(this);
        QAction* letGo = menu.addAction(Tx(kLetDiskGo));
        letGo->setEnabled(CanLetDiskGo(row));
        if (menu.exec(m_disks->viewport()->mapToGlobal(at)) == letGo) OnLetDiskGo(row);
    });

    m_lReclen = Label(this, 1267, "General Record Length:");
    m_lAlarmlen = Label(this, 1268, "Alarm Duration Time:");
    m_lRotalen = Label(this, 1269, "Switch Interval:");
    m_lPrerec = Label(this, 1273, "Pre-recorded alarm Length:");
    m_lDiskremain = Label(this, 1344, "The remaining disk begins recovery control:");
    m_lRectype = Label(this, 1343, "Record Format:");
    m_lCover = Label(this, 1412, "No hard disk space coverage:");
    m_lStream = Label(this, 1413, "Video stream type:");
    m_streamNote = Label(this, 1414, "(Video stream type only in dual stream mode to take effect!)");
    m_reclen = Combo(this, 1340);
    m_alarmlen = Combo(this, 1341);
    m_rotalen = Combo(this, 1339);
    m_prerec = Combo(this, 1342);
    m_diskremain = Combo(this, 1338);
    m_rectype = Combo(this, 1337);
    m_cover = Combo(this, 1411);
    m_stream = Combo(this, 1409);
    const QString minutes = Tx("Min"), seconds = Tx("Sec");
    FillNumbered(m_reclen, 1, 30, minutes);
    FillNumbered(m_alarmlen, 5, 60, seconds);
    FillNumbered(m_rotalen, 5, 60, seconds);
    FillNumbered(m_prerec, 1, 15, seconds);
    FillNumbered(m_diskremain, 1, 10, "GB");
    m_rectype->addItems({"AVI", "264"});
    m_cover->addItems({Tx("No"), Tx("Yes")});
    m_stream->addItems({Tx("Main Stream"), Tx("Sub Stream")});

    m_filler = std::make_unique<CChannelTreeFiller>(m_tree, m_copyTo);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnTreeClick(item); });
    connect(m_copy, &QAbstractButton::clicked, this, [this] { OnCopy(); });
    connect(m_savePlans, &QAbstractButton::clicked, this, [this] { OnSavePlans(); });
    connect(m_saveSettings, &QAbstractButton::clicked, this, [this] { OnSaveSettings(); });
    connect(m_planEnable, &QAbstractButton::clicked, this, [this] { OnPlanEnable(); });

    // The drives' states as the drive checks find them, while the page is open: the reports are in
    // memory, so this never calls on a disk.
    m_diskStates = new QTimer(this);
    connect(m_diskStates, &QTimer::timeout, this, [this] {
        if (isVisible()) ShowDiskStates();
    });
    m_diskStates->start(kDiskStatesMs);

    FillDeviceTree();
    LoadSettings();
}

CRecordManageDlg::~CRecordManageDlg() = default;

void CRecordManageDlg::FillDeviceTree() {
    m_filler->Fill(m_ctx.store);
}

// Rereads the page from the shared tables. The grid is emptied because rebuilding the tree has
// dropped the item its plan belonged to. Ticks not yet saved in the disk list are lost, as its
// rows are made anew from the settings.
void CRecordManageDlg::Refresh() {
    m_pending.Refresh(g_DeviceTable);
    LoadSettings();
    FillDiskList();
    FillDeviceTree();
    m_grid->SetPlan(-1, nullptr);
}

void CRecordManageDlg::ShowCombos(const RecordCombos& c) {
    m_shown = c;
    m_reclen->setCurrentIndex(c.reclen);
    m_alarmlen->setCurrentIndex(c.alarmlen);
    m_rotalen->setCurrentIndex(c.rotalen);
    m_prerec->setCurrentIndex(c.prerec);
    m_diskremain->setCurrentIndex(c.diskremain);
    m_rectype->setCurrentIndex(c.rectype);
    m_cover->setCurrentIndex(c.cover);
    m_stream->setCurrentIndex(c.recstream);
}

RecordCombos CRecordManageDlg::CombosShown() const {
    RecordCombos c;
    c.reclen = m_reclen->currentIndex();
    c.alarmlen = m_alarmlen->currentIndex();
    c.rotalen = m_rotalen->currentIndex();
    c.prerec = m_prerec->currentIndex();
    c.diskremain = m_diskremain->currentIndex();
    c.rectype = m_rectype->currentIndex();
    c.cover = m_cover->currentIndex();
    c.recstream = m_stream->currentIndex();
    return c;
}

void CRecordManageDlg::LoadSettings() {
    const SYSTEM_SETTINGS s = RecordSettingsCopy();
    ShowCombos(CombosFromSettings(s, CombosShown()));
    m_planEnable->setChecked(s.PLANREC != 0);
    m_stream->setEnabled(s.SHOWMODE != 0);
}

void CRecordManageDlg::FillDiskList() {
    const SYSTEM_SETTINGS s = RecordSettingsCopy();
    m_disks->setRowCount(0);
    for (char letter : g_DriveTable.Letters()) {
        const int index = DriveIndexOfLetter(letter);
        if (index < 0) continue;
        const int row = m_disks->rowCount();
        m_disks->insertRow(row);
        auto* check = new QTableWidgetItem();
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        check->setCheckState(s.DISK[index] != 0 ? Qt::Checked : Qt::Unchecked);
        m_disks->setItem(row, 0, check);
        // The row keeps the drive index, from which the other methods rebuild the letter as 'C' +
        // index: index 2 is drive E. OnSaveSettings collects the same number.
        m_disks->SetItemData(row, index);
        m_disks->setItem(row, 1, new QTableWidgetItem(QString::asprintf("%c:\\", letter)));
        // Left empty here but present, since ShowDiskStates calls text() or toolTip() on the row's
        // cells without a null test.
        m_disks->setItem(row, 2, new QTableWidgetItem());
        m_disks->setItem(row, 3, new QTableWidgetItem());
        m_disks->setItem(row, 4, new QTableWidgetItem(QString::asprintf("%c:\\MediaRecord\\", letter)));
    }
    ShowDiskStates();
}

void CRecordManageDlg::ShowDiskStates() {
    // The shift by 20 gives whole megabytes, which keeps the division simple: 1610612736 bytes
    // become 1536 MB and show as 1.500.
    auto gb = [](uint64_t bytes) { return QString::asprintf("%8.3f", double(bytes >> 20) / 1024.0); };
    for (int row = 0; row < m_disks->rowCount(); ++row) {
        const char letter = static_cast<char>('C' + m_disks->GetItemData(row));
        const DriveReport report = DriveReports().Get(letter);
        const QString state = DriveStateText(report);
        QString free = report.spaceKnown ? gb(report.freeBytes) : QString();
        if (!state.isEmpty()) free = free.isEmpty() ? state : free + "  " + state;
        const QString total = report.spaceKnown ? gb(report.totalBytes) : QString();
        // Set only when changed: a cell set anew drops the hover and the tooltip shown over it.
        if (m_disks->item(row, 2)->text() != total) m_disks->item(row, 2)->setText(total);
        if (m_disks->item(row, 3)->text() != free) m_disks->item(row, 3)->setText(free);
        const QString tip = DriveStateTip(report);
        for (int c = 0; c < 5; ++c)
            if (m_disks->item(row, c)->toolTip() != tip) m_disks->item(row, c)->setToolTip(tip);
    }
}

// Only a drive reported Away qualifies. The row is checked against the list as it is now, since
// the rows can be rebuilt after the caller looked one up.
bool CRecordManageDlg::CanLetDiskGo(int row) const {
    if (row < 0 || row >= m_disks->rowCount()) return false;
    const char letter = static_cast<char>('C' + m_disks->GetItemData(row));
    return DriveReports().Get(letter).health == DriveHealth::Away;
}

void CRecordManageDlg::OnLetDiskGo(int row) {
    // Asked again, because the drive's report can change while the menu is open.
    if (!CanLetDiskGo(row)) return;
    // Letter and folder are taken before the question, so the steps after it do not depend on the
    // row still being there.
    const char letter = static_cast<char>('C' + m_disks->GetItemData(row));
    const QString drive = QString::asprintf("%c:", letter);
    const QString folder = QString::fromStdString(g_DriveTable.Folder(letter));
    if (!MessageText(m_ctx, Tx(kLetDiskGoQuestion).arg(drive, folder), "", true)) return;
    // "DriveMounts.ini" lies beside "Config.ini" in the program folder.
    std::string memory;
    // Only the last part of the path is replaced; without a config path, memory stays empty and
    // goes to ForgetDriveDisk that way.
    if (!m_ctx.configPath.empty())
        memory = std::filesystem::path(m_ctx.configPath).replace_filename(kDriveMountsFile).string();
    if (!ForgetDriveDisk(letter, memory)) {
        Message(m_ctx, kLetDiskGoFailed);
        return;
    }
    // A folder inside the disk is missing on a new or reformatted disk: it is made there, on the drive's
    // own thread (the disk may not answer), before the drive check the engine is woken for.
    DriveWorkers().Post(letter, [letter] { MakeDriveFolder(letter); });
    if (m_engine) m_engine->WakeDiskWatcher();
}

void CRecordManageDlg::OnTreeClick(QTreeWidgetItem* item) {
    if (!item) return;
    m_tree->setCurrentItem(item);
    const int key = CChannelTreeFiller::ChannelKeyOf(item);
    // An area or device item gives -1; the grid is then emptied, so the plan of the channel
    // clicked before does not stay on show beside another selection.
    if (key < 0) {
        m_grid->SetPlan(-1, nullptr);
        return;
    }
    // The channel's stored plan, not the pending copy.
    m_grid->SetPlan(key, &g_DeviceTable[KeyDevice(key)].channels[KeyChannel(key)].plan);
}

// Takes the grid's plan and hands it to m_pending for the target; the database and the device
// table stay as they are until OnSavePlans. A target of -1 is passed on and means all channels,
// while -2 ends here.
void CRecordManageDlg::OnCopy() {
    const int target = m_filler->CopyTarget();
    int key = -1;
    RECORD_PLAN plan{};
    if (!m_grid->GetPlan(&key, &plan)) return;
    if (target == -2) return;
    m_pending.Copy(PlanDaysOf(plan), target, key);
}

// Gathers first, writes second: the callback given to m_pending.Save only notes each plan and
// answers 0, then SaveRecordPlans gets the whole batch in one call. The grid's own plan goes to
// Save as well, together with its key.
void CRecordManageDlg::OnSavePlans() {
    int key = -1;
    RECORD_PLAN plan{};
    if (!m_grid->GetPlan(&key, &plan)) return;
    std::vector<PLAN_WRITE> writes;
    m_pending.Save(g_DeviceTable, PlanDaysOf(plan), key,
                   [&writes](int device, int channel, const RECORD_PLAN& p) {
                       writes.push_back({device, channel, p});
                       return 0;
                   });
    if (writes.empty()) return;
    // All or nothing: on failure the records keep their stored plans and the edits stay pending.
    if (!m_ctx.store || m_ctx.store->SaveRecordPlans(writes) != 0) {
        Message(m_ctx, kPlansNotStored);
        return;
    }
    // The device table follows only after the database has taken the batch, so a failed write does
    // not leave new plans in memory alone.
    for (const PLAN_WRITE& w : writes) SetChannelPlan(w.device, w.channel, w.plan);
}

// A missing store counts as a failed write and gives the same message. Both callers have already
// changed the settings in memory, which is why the message says they apply until the program ends.
bool CRecordManageDlg::StoreSettings(const SYSTEM_SETTINGS& s) {
    if (m_ctx.store && m_ctx.store->SaveSystemSettings(&s, 1) == 0) return true;
    Message(m_ctx, kSettingsNotStored);
    return false;
}

// The order matters. The check comes before any change, so a refused value leaves settings and
// drives untouched. SetRecordSettings comes before the drive rule, so a drive reset finds the new
// choice in the shared settings. The database is last, and a failed write undoes nothing.
void CRecordManageDlg::OnSaveSettings() {
    const RecordCombos c = CombosShown();
    const RecordCheckFailure failure = CheckRecordCombos(c);
    if (failure.label) {
        MessageText(m_ctx, Tx(failure.label) + failure.range);
        return;
    }
    // Drive indexes, not letters: with C and E ticked this becomes {0, 2}.
    std::vector<int> drives;
    for (int r = 0; r < m_disks->rowCount(); ++r)
        if (m_disks->item(r, 0) && m_disks->item(r, 0)->checkState() == Qt::Checked)
            drives.push_back(int(m_disks->GetItemData(r)));
    // Starts from the current settings rather than an empty record, since the whole record is
    // written back and the page shows only part of it.
    SYSTEM_SETTINGS s = RecordSettingsCopy();
    const RecordSaveNotices notices = ApplyRecordCombos(c, drives, &s);
    if (notices.prerecChanged)
        Message(m_ctx,
                "Pre-recorded time of change, to be re-connected devices, pre-recorded time to take effect!");
    SetRecordSettings(s);
    // The callback resets the engine's record drive and then reads g_RecordDrive afresh, as the
    // value passed as first argument was taken before the reset; without an engine it gives -1.
    g_RecordDrive = ApplyRecordDriveRule(g_RecordDrive, s.DISK, [this] {
        if (m_engine) m_engine->ResetRecordDrive();
        return m_engine ? g_RecordDrive.load() : -1;
    });
    if (notices.streamChanged)
        Message(m_ctx, "Modify the stream type successfully, reconnect to take effect!");
    StoreSettings(s);
    m_shown = c;
}

// Takes effect at once, without the Save button. Only PLANREC changes in the copy, so list choices
// and disk ticks not saved yet are neither stored nor lost.
void CRecordManageDlg::OnPlanEnable() {
    SYSTEM_SETTINGS s = RecordSettingsCopy();
    s.PLANREC = m_planEnable->isChecked() ? 1 : 0;
    SetRecordSettings(s);
    StoreSettings(s);
}

// Places the controls by hand from the page's width; only the tree follows its height. The grid,
// its buttons and the disk list are the same in both layouts, down to y = 500; the settings below
// them differ.
void CRecordManageDlg::resizeEvent(QResizeEvent*) {
    const int w = width(), h = height();
    m_tree->setGeometry(10, 10, 250, h - 20);
    m_planEnable->setGeometry(280, 12, 300, 24);
    // Whole cells only, so no blank strip is left at the grid's right or bottom edge.
    const int cell = std::max(1, (w - 290 - kPlanLabelWidth) / kPlanCells);
    // 215 is the height the grid may take, from y = 45 to 260, which keeps it clear of the buttons
    // at 275. The seven rows share what the header leaves, rounded down to whole pixels.
    const int row = (215 - kPlanHeaderHeight) / kDaysPerWeek;
    m_grid->setGeometry(280, 45, kPlanLabelWidth + cell * kPlanCells, kPlanHeaderHeight + row * kDaysPerWeek);
    m_savePlans->setGeometry(w - 90, 275, 80, 25);
    m_copy->setGeometry(w - 180, 275, 80, 25);
    m_copyTo->setGeometry(w - 390, 275, 200, 25);
    m_disks->setGeometry(280, 320, w - 290, 180);
    QWidget* const labels[] = {m_lReclen, m_lAlarmlen, m_lRotalen, m_lPrerec};
    CSkinComboBox* const combos[] = {m_reclen, m_alarmlen, m_rotalen, m_prerec};
    // The compact layout sets the settings in two columns without the group box and ends at y =
    // 670, where the tall one needs 790.
    if (m_screenHeight < 900) {
        m_box->hide();
        // Wider than the template's places: the texts are longer in the client's font.
        for (int i = 0; i < 4; ++i) {
            combos[i]->setGeometry(480, 525 + 25 * i, 120, 20);
            labels[i]->setGeometry(280, 525 + 25 * i, 200, 25);
        }
        m_stream->setGeometry(480, 625, 120, 20);
        m_lStream->setGeometry(280, 625, 200, 25);
        m_streamNote->setGeometry(380, 650, 420, 20);
        m_lDiskremain->setGeometry(w - 360, 525, 340, 20);
        m_diskremain->setGeometry(w - 100, 550, 80, 20);
        m_lRectype->setGeometry(w - 420, 580, 310, 20);
        m_rectype->setGeometry(w - 100, 580, 80, 20);
        m_lCover->setGeometry(w - 420, 610, 310, 20);
        m_cover->setGeometry(w - 100, 610, 80, 20);
        // Right-aligned, so that each text ends near its list: the last two labels end at w - 110
        // and their lists begin at w - 100.
        for (QLabel* l : {m_lDiskremain, m_lRectype, m_lCover})
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_saveSettings->setGeometry(w - 90, 645, 80, 25);
        return;
    }
    m_box->show();
    m_box->setGeometry(280, 515, w - 290, 240);
    CSkinComboBox* const column[] = {m_reclen,     m_alarmlen, m_rotalen, m_prerec,
                                     m_diskremain, m_rectype,  m_cover};
    QWidget* const names[] = {m_lReclen,     m_lAlarmlen, m_lRotalen, m_lPrerec,
                              m_lDiskremain, m_lRectype,  m_lCover};
    // Seven rows, 25 pixels apart, start at 535 to 685, so the stream type takes the eighth place
    // at 710. Names and lists are paired by position, so both arrays have to keep the same order.
    for (int i = 0; i < 7; ++i) {
        column[i]->setGeometry(620, 535 + 25 * i, 120, 20);
        names[i]->setGeometry(290, 535 + 25 * i, 320, 20);
    }
    m_stream->setGeometry(620, 710, 120, 20);
    m_lStream->setGeometry(290, 710, 320, 20);
    m_streamNote->setGeometry(750, 710, std::max(300, w - 760), 20);
    m_saveSettings->setGeometry(280, 765, 80, 25);
}

// Drops the grid's selection once the mouse is dragged out of the grid's area with a button held.
// Moves without a button leave it alone, so a finished selection survives the pointer crossing the
// page.
void CRecordManageDlg::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::NoButton && m_grid->IsModified() && !InsideGridArea(event->pos(), width()))
        m_grid->ClearModified();
    QWidget::mouseMoveEvent(event);
}

// Accepting the event without acting keeps Escape, Return and Enter from going on to the parent,
// where a QDialog would close or press its default button.
void CRecordManageDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
