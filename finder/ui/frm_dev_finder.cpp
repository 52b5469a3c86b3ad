/*
 * Runs a form that lists discovered devices, shows the selected one for editing and sends the
 * changed settings. The discovery set works on m_list; a selection turns the record into m_pane,
 * and ShowPane writes that state to the controls. Edits come back through ReadPage, are validated
 * and go to ApplyDeviceSettings, whose later answers return through the callbacks wired in the
 * constructor. Connection checks, DDNS queries and the export run through m_tasks, with Hold
 * before and Release in the result handler. Once Close has destroyed the set, searching and
 * applying do nothing more.
 */
#include "finder/ui/frm_dev_finder.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "finder/ddns_requests.h"
#include "finder/device_export.h"
#include "finder/device_list_model.h"
#include "finder/discovery_defaults.h"
#include "finder/discovery_set.h"
#include "finder/g2_search.h"
#include "finder/msg_box.h"
#include "finder/my_search_j6.h"
#include "finder/search_j7.h"
#include "finder/ui/captions.h"
#include "finder/ui/device_apply.h"
#include "finder/ui/discovery_wiring.h"
#include "finder/ui/net_tasks.h"
#include "finder/ui/widget_text.h"
#include "finder/ui/wifi_dialogs.h"
#include "finder/wifi_probe.h"

using namespace finder_wire;

namespace {

// A read-only field gets the button colour as its background, because setReadOnly alone leaves it
// looking editable. Its text can still be selected and copied.
QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    e->setFixedHeight(22);
    if (readOnly) {
        QPalette p = e->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        e->setPalette(p);
    }
    return e;
}

QPushButton* Button(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    return b;
}

// Sets the state on each descendant, while w itself is left as it is. Used on the tab widget, this
// also covers its tab bar, so the pages cannot be switched while they are off. It overwrites
// individual states, so exceptions for single fields have to be applied after the call.
void SetChildrenEnabled(QWidget* w, bool on) {
    for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        c->setEnabled(on);
        SetChildrenEnabled(c, on);
    }
}

}  // namespace

// Builds the controls first, then the list's discovery set, then the connections, and starts the
// first search last, so that a reply finds its handlers connected and its fields in place.
TfrmDevFinder::TfrmDevFinder(TFinderEnv& env, QWidget* parent)
    : QWidget(parent), m_env(env), m_tasks(new CNetTasks(this)) {
    setObjectName("frmDevFinder");
    UseFinderFont(this);
    m_list = new CDeviceListModel(TListLayout::Finder, this);
    auto* root = new QGridLayout(this);
    root->setContentsMargins(6, 4, 6, 4);
    root->setSpacing(4);

    // Current computer
    auto* gb1 = new QGroupBox(this);
    gb1->setObjectName("TeGroupBox1");
    auto* g1 = new QGridLayout(gb1);
    g1->setContentsMargins(6, 4, 6, 4);
    g1->setVerticalSpacing(1);
    cmbCards = new QComboBox(gb1);
    cmbCards->setObjectName("cmbCards");
    edCurIP = Edit(gb1, "edCurIP", true);
    edCurSubmask = Edit(gb1, "edCurSubmask", true);
    edCurGate = Edit(gb1, "edCurGate", true);
    edCurDNS = Edit(gb1, "edCurDNS", true);
    edCurDNS2 = Edit(gb1, "edCurDNS2", true);
    g1->addWidget(PlainLabel(gb1, "lblCard"), 0, 0);
    g1->addWidget(cmbCards, 0, 1);
    // The two arrays are paired by index, and row 0 already holds the adapter choice, hence i + 1.
    // For i = 3, Label10 stands beside edCurDNS in row 4.
    const char* curLabels[] = {"Label1", "Label7", "Label9", "Label10", "Label12"};
    QLineEdit* cur[] = {edCurIP, edCurSubmask, edCurGate, edCurDNS, edCurDNS2};
    for (int i = 0; i < 5; ++i) {
        cur[i]->setFixedHeight(20);
        g1->addWidget(PlainLabel(gb1, curLabels[i]), i + 1, 0);
        g1->addWidget(cur[i], i + 1, 1);
    }
    root->addWidget(gb1, 0, 0);

    // Equipments
    auto* gb2 = new QGroupBox(this);
    gb2->setObjectName("TeGroupBox2");
    auto* v2 = new QVBoxLayout(gb2);
    v2->setContentsMargins(6, 4, 6, 4);
    ListView = new QTableView(gb2);
    ListView->setObjectName("ListView");
    // Connected before the view takes the model, so that these run before the view's own handling of
    // a removal (which would select a neighbouring row, another camera, in the gone row's place).
    connect(m_list, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { RowsGoing(first, last); });
    // A reset takes all rows. On an empty list the range is 0 to -1, which no index falls into, so
    // RowsGoing returns without touching anything.
    connect(m_list, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { RowsGoing(0, m_list->RowCount() - 1); });
    ListView->setModel(m_list);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->verticalHeader()->hide();
    ListView->verticalHeader()->setDefaultSectionSize(18);
    ListView->setShowGrid(false);
    ListView->setColumnWidth(0, 46);
    ListView->setColumnWidth(1, 86);
    ListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListView->horizontalHeader()->setStretchLastSection(true);
    v2->addWidget(ListView, 1);
    auto* countRow = new QHBoxLayout;
    lblDevNum = PlainLabel(gb2, "lblDevNum");
    countRow->addWidget(lblDevNum);
    countRow->addStretch();
    spbExport = new QToolButton(gb2);
    spbExport->setObjectName("spbExport");
    spbExport->setAutoRaise(true);
    countRow->addWidget(spbExport);
    v2->addLayout(countRow);
    root->addWidget(gb2, 1, 0);

    // Equipment information
    auto* gb3 = new QGroupBox(this);
    gb3->setObjectName("GroupBox1");
    auto* v3 = new QVBoxLayout(gb3);
    v3->setContentsMargins(4, 2, 4, 4);
    PageControl1 = new QTabWidget(gb3);
    PageControl1->setObjectName("PageControl1");
    auto* ts1 = new QWidget;
    ts1->setObjectName("TabSheet1");
    auto* ts2 = new QWidget;
    ts2->setObjectName("TabSheet2");
    PageControl1->addTab(ts1, QString());
    PageControl1->addTab(ts2, QString());
    v3->addWidget(PageControl1);
    root->addWidget(gb3, 0, 1, 2, 1);

    auto* g = new QGridLayout(ts1);
    g->setContentsMargins(6, 4, 6, 4);
    g->setVerticalSpacing(3);
    edtname = Edit(ts1, "edtname");
    httpport = new QSpinBox(ts1);
    httpport->setObjectName("httpport");
    httpport->setRange(0, 65535);
    httpport->setFixedHeight(22);
    cbbnettype = new QComboBox(ts1);
    cbbnettype->setObjectName("cbbnettype");
    edtip = Edit(ts1, "edtip");
    edtnetmask = Edit(ts1, "edtnetmask");
    edtgateway = Edit(ts1, "edtgateway");
    rbfix = new QRadioButton(ts1);
    rbfix->setObjectName("rbfix");
    rbauto = new QRadioButton(ts1);
    rbauto->setObjectName("rbauto");
    rbfix->setChecked(true);
    edtmaindnsserver = Edit(ts1, "edtmaindnsserver");
    edtseconddnsserver = Edit(ts1, "edtseconddnsserver");
    edtnetin = Edit(ts1, "edtnetin");
    edtnetout = Edit(ts1, "edtnetout");
    btnopenin = Button(ts1, "btnopenin");
    btnopenout = Button(ts1, "btnopenout");
    btncheckout = Button(ts1, "btncheckout");
    Label4 = PlainLabel(ts1, "Label4");
    Label5 = PlainLabel(ts1, "Label5");
    Label6 = PlainLabel(ts1, "Label6");
    Label8 = PlainLabel(ts1, "Label8");
    Label11 = PlainLabel(ts1, "Label11");
    Label13 = PlainLabel(ts1, "Label13");
    // Labels use r as it stands and the last item of a row advances it with r++, so a row can be
    // inserted without renumbering those below. Keep the r++ on the last item, or the rest of the
    // row slips down.
    int r = 0;
    g->addWidget(PlainLabel(ts1, "Label2"), r, 0);
    g->addWidget(edtname, r++, 1, 1, 3);
    g->addWidget(PlainLabel(ts1, "Label3"), r, 0);
    g->addWidget(httpport, r++, 1, 1, 3);
    g->addWidget(Label4, r, 0);
    g->addWidget(cbbnettype, r++, 1, 1, 3);
    g->addWidget(Label5, r, 0);
    g->addWidget(edtip, r++, 1, 1, 3);
    g->addWidget(Label6, r, 0);
    g->addWidget(edtnetmask, r++, 1, 1, 3);
    g->addWidget(Label8, r, 0);
    g->addWidget(edtgateway, r++, 1, 1, 3);
    auto* radios = new QHBoxLayout;
    radios->addWidget(rbfix);
    radios->addWidget(rbauto);
    radios->addStretch();
    g->addLayout(radios, r++, 1, 1, 3);
    g->addWidget(Label11, r, 0);
    g->addWidget(edtmaindnsserver, r++, 1, 1, 3);
    g->addWidget(Label13, r, 0);
    g->addWidget(edtseconddnsserver, r++, 1, 1, 3);
    g->addWidget(PlainLabel(ts1, "Label14"), r, 0);
    g->addWidget(edtnetin, r, 1, 1, 2);
    g->addWidget(btnopenin, r++, 3);
    g->addWidget(PlainLabel(ts1, "Label15"), r, 0);
    g->addWidget(edtnetout, r, 1);
    g->addWidget(btncheckout, r, 2);
    g->addWidget(btnopenout, r++, 3);
    g->setColumnStretch(1, 1);
    for (QPushButton* b : {btnopenin, btnopenout, btncheckout}) b->setFixedWidth(52);

    auto* o = new QGridLayout(ts2);
    o->setContentsMargins(6, 4, 6, 4);
    edVersion = Edit(ts2, "edVersion", true);
    lblMac = Edit(ts2, "lblMac", true);
    edDDnsPwd = Edit(ts2, "edDDnsPwd", true);
    edDDnsPwd->setEchoMode(QLineEdit::Password);
    edtwebversion = Edit(ts2, "edtwebversion", true);
    lbl1 = PlainLabel(ts2, "lbl1");
    o->addWidget(PlainLabel(ts2, "Label17"), 0, 0);
    o->addWidget(edVersion, 0, 1);
    o->addWidget(PlainLabel(ts2, "lblPreMac"), 1, 0);
    o->addWidget(lblMac, 1, 1);
    o->addWidget(PlainLabel(ts2, "Label16"), 2, 0);
    auto* pwdRow = new QHBoxLayout;
    pwdRow->addWidget(edDDnsPwd);
    // The DDNS password stays masked unless the user asks to see it.
    auto* reveal = new QToolButton(ts2);
    reveal->setObjectName("btnshowpwd");
    reveal->setCheckable(true);
    connect(reveal, &QToolButton::toggled, this,
            [this](bool on) { edDDnsPwd->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    pwdRow->addWidget(reveal);
    o->addLayout(pwdRow, 2, 1);
    o->addWidget(lbl1, 3, 0);
    o->addWidget(edtwebversion, 3, 1);
    btnsetwifi = Button(ts2, "btnsetwifi");
    o->addWidget(btnsetwifi, 4, 1, Qt::AlignLeft);
    QLabel* version = PlainLabel(ts2, "lbl2");
    QPalette red = version->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    version->setPalette(red);
    o->addWidget(version, 5, 0, 1, 2);
    o->setRowStretch(6, 1);
    o->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    btnFill = Button(this, "btnFill");
    btnsearch = Button(this, "btnsearch");
    btnapply = Button(this, "btnapply");
    buttons->addStretch();
    for (QPushButton* b : {btnFill, btnsearch, btnapply}) {
        b->setMinimumWidth(90);
        buttons->addWidget(b);
    }
    root->addLayout(buttons, 2, 0, 1, 2);
    root->setColumnStretch(0, 0);
    root->setColumnStretch(1, 1);
    root->setRowStretch(1, 1);
    gb1->setFixedWidth(250);
    gb2->setFixedWidth(250);

    // FormCreate
    SetLanguage(env.lang);
    m_Cards = ReadAdapters(env);
    for (const TAdapterInfo& a : m_Cards) cmbCards->addItem(Q(a.description));
    if (!m_Cards.empty()) cmbCards->setCurrentIndex(0);
    // Called by hand because activated reports user choices only, and it is not connected until
    // further down. Without adapters the index is -1 and the fields come out empty.
    cmbCardsChange();
    m_set = std::make_unique<CDiscoverySet>(m_list, env.settings);
    m_set->SetSearching(true);
    connect(m_set.get(), &CDiscoverySet::Ticked, this, &TfrmDevFinder::UpdateCount);
    // The pane follows the selected device to a new address as soon as the list shows it, and to a
    // new port (which the list does not show) at the next tick.
    connect(m_list, &QAbstractItemModel::dataChanged, this, &TfrmDevFinder::FollowSelectedAddress);
    connect(m_set.get(), &CDiscoverySet::Ticked, this, &TfrmDevFinder::FollowSelectedAddress);
    // Both G2 outcomes lead to one method with a flag, because either one ends the pending state
    // that btnapplyClick leaves behind.
    WireDiscoverySet(m_set.get(), this,
                     {.devInfoUpdated = [this](const TDevInfo& rec) { WMDevInfoUpdate(rec); },
                      .j7SetResult = [this](bool accepted) { WMJ7SetIPResult(accepted); },
                      .g2SetSent = [this] { G2SetDone(true); },
                      .g2SetRefused = [this] { G2SetDone(false); }});

    connect(cmbCards, &QComboBox::activated, this, [this] { cmbCardsChange(); });
    // The selection model exists only once the view has its model, so this must come after
    // setModel. Giving the view another model would create a new selection model without this
    // connection.
    connect(ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ListViewSelectItem(); });
    connect(ListView->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TfrmDevFinder::ListViewColumnClick);
    // The press that starts a double click has already selected the row, so edtnetin shows that
    // device's address by now.
    connect(ListView, &QTableView::doubleClicked, this,
            [this] { m_env.OpenAddress(this, S(edtnetin->text())); });
    connect(btnsearch, &QPushButton::clicked, this, &TfrmDevFinder::btnsearchClick);
    connect(btnapply, &QPushButton::clicked, this, &TfrmDevFinder::btnapplyClick);
    connect(btnFill, &QPushButton::clicked, this, &TfrmDevFinder::btnFillClick);
    connect(btnsetwifi, &QPushButton::clicked, this, &TfrmDevFinder::btnsetwifiClick);
    connect(btncheckout, &QPushButton::clicked, this, &TfrmDevFinder::btncheckoutClick);
    connect(spbExport, &QToolButton::clicked, this, &TfrmDevFinder::spbExportClick);
    connect(btnopenin, &QPushButton::clicked, this, [this] { m_env.OpenAddress(this, S(edtnetin->text())); });
    connect(btnopenout, &QPushButton::clicked, this,
            [this] { m_env.OpenAddress(this, S(edtnetout->text())); });
    // Uses activated, which setCurrentIndex does not emit, so ShowPane cannot set this off again.
    // The typed values are copied into the state before the rule runs, because ShowPane rewrites
    // the fields from m_pane and would otherwise put back the old text.
    connect(cbbnettype, &QComboBox::activated, this, [this](int index) {
        m_pane = [&] {
            TPaneState s = m_pane;
            TPageValues page = ReadPage();
            s.name = page.name, s.ip = page.ip, s.mask = page.mask, s.gateway = page.gateway;
            s.dns1 = page.dns1, s.dns2 = page.dns2, s.port = page.port;
            s.netType = index;
            NetTypeRule(s);
            return s;
        }();
        ShowPane();
    });
    // One connection serves both radio buttons, since they share a parent and exclude each other:
    // choosing rbauto unchecks rbfix.
    connect(rbfix, &QRadioButton::toggled, this, [this](bool checked) {
        // toggled also fires when ShowPane sets the buttons, and at that moment the DNS fields
        // still hold the previous device's values. Without this guard ReadPage would pick those
        // up, and m_pane would carry them into the newly selected device.
        if (m_showing) return;
        TPageValues page = ReadPage();
        m_pane.name = page.name, m_pane.ip = page.ip, m_pane.mask = page.mask, m_pane.gateway = page.gateway;
        m_pane.dns1 = page.dns1, m_pane.dns2 = page.dns2, m_pane.port = page.port;
        m_pane.rbfixChecked = checked;
        DnsRule(m_pane);
        ShowPane();
    });

    // FormShow
    m_set->FindAll();
    UpdateCount();
}

// The tasks go first so that no result handler runs on a form being taken down. The handlers that
// are dropped would have called Release, so the loop gives back their wait cursors instead: with
// two tools running, m_busy is 2 and two cursors are restored. Deleting the child by hand also
// removes it from its parent, so Qt does not delete it twice.
TfrmDevFinder::~TfrmDevFinder() {
    delete m_tasks;  // a running tool is let go: asked to stop, its result dropped
    for (; m_busy > 0; --m_busy) QGuiApplication::restoreOverrideCursor();
    Close();
}

// Can be called repeatedly: an empty m_set means the form is closed already. The set was built on
// m_list, so it is stopped and destroyed before the list is cleared; in the other order it could
// still add rows. Handlers that can run later test m_set for this reason.
void TfrmDevFinder::Close() {
    if (!m_set) return;
    m_set->SetSearching(false);
    m_set.reset();
    m_list->Clear();
    m_Cards.clear();
}

std::string TfrmDevFinder::Msg(const char* name) const {
    return kFinderMessages.Get(name, m_env.lang);
}

int TfrmDevFinder::Box(const std::string& text, const std::string& caption, unsigned flags) {
    // Without a message hook a question counts as cancelled, so btnFillClick, which wants IDYES,
    // goes no further.
    return m_env.msgBox ? m_env.msgBox(this, text, caption, flags) : IDCANCEL;
}

void TfrmDevFinder::SetLanguage(TFinderLang lang) {
    cbbnettype->clear();
    for (const TLangText& t : kNetTypeItems) cbbnettype->addItem(QString::fromUtf8(t.In(lang)));
    // Adding the first item to an empty combo box makes it current, so the choice has to be taken
    // back. ShowPane sets the index that belongs to the device.
    cbbnettype->setCurrentIndex(-1);
    ApplyCaptions(this, kFinderCaptions, lang);
    QStringList headers;
    for (const TLangText& t : kFinderColumns) headers << QString::fromUtf8(t.In(lang));
    m_list->SetHeaders(headers);
}

void TfrmDevFinder::UpdateCount() {
    lblDevNum->setText(Q(Msg("strcount")) + QString::number(m_list->RowCount()));
}

void TfrmDevFinder::cmbCardsChange() {
    int i = cmbCards->currentIndex();
    // The index can be -1 when there are no adapters, or lie past the end because Close empties
    // m_Cards but not the combo box. Both give a null pointer and five blank fields. A blank
    // address also turns btnFill off, as filling a device's page starts from these values.
    const TAdapterInfo* a = i >= 0 && i < static_cast<int>(m_Cards.size()) ? &m_Cards[i] : nullptr;
    edCurIP->setText(a ? Q(a->ip) : QString());
    edCurSubmask->setText(a ? Q(a->mask) : QString());
    edCurGate->setText(a ? Q(a->gateway) : QString());
    edCurDNS->setText(a ? Q(a->dns1) : QString());
    edCurDNS2->setText(a ? Q(a->dns2) : QString());
    btnFill->setEnabled(!edCurIP->text().isEmpty());
}

bool TfrmDevFinder::SelectedRecord(TDevInfo* rec) const {
    return SelectedRowRecord(ListView, m_list, rec);
}

// Empties the list before asking again, so that devices which no longer answer do not linger.
// After Close it just leaves the list empty. G2SetDone also uses it once settings have been sent.
void TfrmDevFinder::btnsearchClick() {
    m_list->Clear();
    if (m_set) m_set->FindAll();
    UpdateCount();
}

// A new column starts ascending and a second click on it reverses the order. After column 1, a
// click on column 3 sorts by 3 ascending, and the next click on 3 sorts it descending.
void TfrmDevFinder::ListViewColumnClick(int column) {
    if (column == m_nSort) {
        m_bSortAsc = !m_bSortAsc;
    } else {
        m_nSort = column;
        m_bSortAsc = true;
    }
    m_list->SortBy(column, m_bSortAsc);
}

// Lets go of the selection or current row when it lies in the range about to disappear. With row 4
// selected, removing rows 2 to 5 clears it, while removing rows 0 to 1 returns early and the
// selection moves up with its device. The current row is checked as well, because a view can have
// a current row that is not selected, and the view would otherwise move on from it to a neighbour.
void TfrmDevFinder::RowsGoing(int first, int last) {
    QItemSelectionModel* sel = ListView->selectionModel();
    if (!sel) return;
    auto going = [&](const QModelIndex& i) { return i.isValid() && i.row() >= first && i.row() <= last; };
    const QModelIndexList rows = sel->selectedRows();
    const bool selectedGoes = std::any_of(rows.begin(), rows.end(), going);
    if (!selectedGoes && !going(sel->currentIndex())) return;
    m_rowGoing = true;
    // clear() drops the current index together with the selection and emits selectionChanged,
    // which m_rowGoing keeps from reaching the pane. When just the current row goes, NoUpdate
    // leaves the selection elsewhere untouched.
    if (selectedGoes)
        sel->clear();
    else
        sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    m_rowGoing = false;
    if (!selectedGoes) return;
    // No device to act on until the user selects a row; the pane stays as it is.
    m_pane.applyEnabled = m_pane.fillEnabled = false;
    // ShowPane does not run here, so the buttons are set directly. The flags changed above matter
    // later: a ShowPane set off by the network type or the radio buttons would otherwise turn them
    // on again.
    btnapply->setEnabled(false);
    btnFill->setEnabled(false);
}

void TfrmDevFinder::ListViewSelectItem() {
    if (m_rowGoing) return;  // not the user's choice: the pane keeps what it shows
    TDevInfo rec;
    bool selected = SelectedRecord(&rec);
    // The new state is worked out from the record, the previous state and whether the chosen
    // adapter has an address; a null record stands for no selection. The J6 requests follow after
    // ShowPane, so an answer meets a pane that already shows this device.
    m_pane = ShowSelectedDevice(selected ? &rec : nullptr, m_pane, !edCurIP->text().isEmpty(),
                                m_env.settings.ddnsDomain);
    ShowPane();
    if (m_pane.askJ6 && m_set) {
        m_set->J6()->GetOtherParams(rec);
        m_set->J6()->GetSoftVersion(rec);
        m_set->J6()->GetWebUIVersion(rec);
    }
}

// Writes the whole of m_pane to the controls, including fields the user may have edited. Callers
// that want to keep typed text must copy it into m_pane first, as the network type and radio
// handlers do. m_showing marks the changes made here as not the user's.
void TfrmDevFinder::ShowPane() {
    const TPaneState& s = m_pane;
    m_showing = true;
    btnapply->setEnabled(s.applyEnabled);
    // Comes before the settings for single fields, because it gives all controls on both pages the
    // same state and would wipe out those exceptions.
    SetChildrenEnabled(PageControl1, s.pagesEnabled);
    btnFill->setEnabled(s.fillEnabled);
    edtname->setText(Q(s.name));
    edtname->setEnabled(s.pagesEnabled && s.nameEnabled);
    edtname->setReadOnly(s.nameReadOnly);
    QPalette p = edtname->palette();
    p.setColor(QPalette::Base, s.nameReadOnly ? p.color(QPalette::Button) : QColor(Qt::white));
    edtname->setPalette(p);
    httpport->setValue(Q(s.port).toInt());
    // The line above turned an empty port into 0. Clearing the text shows no port at all, and
    // ReadPage, which reads the text, then returns an empty string and not "0".
    if (s.port.empty()) httpport->clear();
    cbbnettype->setCurrentIndex(s.netType);
    cbbnettype->setVisible(s.netTypeVisible);
    Label4->setVisible(s.netTypeVisible);
    edtip->setText(Q(s.ip));
    edtnetmask->setText(Q(s.mask));
    edtgateway->setText(Q(s.gateway));
    // The flags of single fields count only while the pages are on: with pagesEnabled false and
    // addrEnabled true, the address fields stay disabled.
    if (s.pagesEnabled)
        for (QWidget* w :
             std::initializer_list<QWidget*>{Label5, edtip, Label6, edtnetmask, Label8, edtgateway})
            w->setEnabled(s.addrEnabled);
    rbfix->setVisible(s.radiosVisible);
    rbauto->setVisible(s.radiosVisible);
    rbfix->setChecked(s.rbfixChecked);
    // Both calls are needed. Qt ignores setChecked(false) on the checked button of an exclusive
    // pair, so when rbfixChecked is false it is checking rbauto that unchecks rbfix.
    rbauto->setChecked(!s.rbfixChecked);
    if (s.pagesEnabled) {
        rbfix->setEnabled(s.rbfixEnabled);
        rbauto->setEnabled(s.rbautoEnabled);
        Label11->setEnabled(s.dnsEnabled);
        edtmaindnsserver->setEnabled(s.dnsEnabled);
        Label13->setEnabled(s.dns2Enabled);
        edtseconddnsserver->setEnabled(s.dns2Enabled);
        btnopenout->setEnabled(s.outButtonsEnabled);
        btncheckout->setEnabled(s.outButtonsEnabled);
    }
    edtmaindnsserver->setText(Q(s.dns1));
    edtseconddnsserver->setText(Q(s.dns2));
    edtnetin->setText(Q(s.netin));
    edtnetout->setText(Q(s.netout));
    lblMac->setText(Q(s.mac));
    edDDnsPwd->setText(Q(s.ddnsPwd));
    edVersion->setText(Q(s.version));
    edtwebversion->setText(Q(s.webVersion));
    lbl1->setVisible(s.webVersionVisible);
    edtwebversion->setVisible(s.webVersionVisible);
    btnsetwifi->setVisible(s.wifiVisible);
    m_showing = false;
}

// Runs on list changes and on each tick, so it must be cheap and must not disturb typing. It
// passes on what is on screen now, lets FollowDeviceAddress decide whether the device has moved,
// and returns when there is nothing to follow. ShowPane would not do here, as it rewrites all the
// fields.
void TfrmDevFinder::FollowSelectedAddress() {
    TDevInfo rec;
    if (!SelectedRecord(&rec)) return;
    const TShownAddress was{S(edtip->text()), S(httpport->text()), S(edtnetin->text())};
    TShownAddress shown = was;
    if (!FollowDeviceAddress(m_pane, shown, rec)) return;
    // Only the fields that change are set: one the user is typing in is left alone.
    if (shown.ip != was.ip) edtip->setText(Q(shown.ip));
    if (shown.port != was.port) httpport->setValue(Q(shown.port).toInt());
    if (shown.netin != was.netin) edtnetin->setText(Q(shown.netin));
}

// The port is taken as text, not as the spin box's value, so that a blank field stays blank and
// btnapplyClick can ask for a port. netType is -1 when nothing is chosen.
TPageValues TfrmDevFinder::ReadPage() const {
    TPageValues p;
    p.name = S(edtname->text());
    p.port = S(httpport->text());
    p.netType = cbbnettype->currentIndex();
    p.ip = S(edtip->text());
    p.mask = S(edtnetmask->text());
    p.gateway = S(edtgateway->text());
    p.rbauto = rbauto->isChecked();
    p.dns1 = S(edtmaindnsserver->text());
    p.dns2 = S(edtseconddnsserver->text());
    return p;
}

// Updates m_pane along with the fields; otherwise the next ShowPane could bring back the values
// from before the fill. Name, port and network type are not written.
void TfrmDevFinder::WritePage(const TPageValues& p) {
    edtip->setText(Q(p.ip));
    edtnetmask->setText(Q(p.mask));
    edtgateway->setText(Q(p.gateway));
    edtmaindnsserver->setText(Q(p.dns1));
    edtseconddnsserver->setText(Q(p.dns2));
    m_pane.ip = p.ip, m_pane.mask = p.mask, m_pane.gateway = p.gateway, m_pane.dns1 = p.dns1,
    m_pane.dns2 = p.dns2;
}

// Collects the page into a copy of the selected record, validates it, asks for an account where
// the family needs one, and then sends. Each failed check ends the method before anything goes to
// the device. ApplyDeviceSettings gets both records, so the old one must stay unchanged.
void TfrmDevFinder::btnapplyClick() {
    TDevInfo oldRec;
    if (!SelectedRecord(&oldRec) || !m_set) return;  // copies: the row may go behind a prompt
    TDevInfo newRec = oldRec;
    TPageValues page = ReadPage();
    if (CollectDeviceParams(page, &newRec) == TCollect::NoPort) {
        Box(Msg("strinputport"), Msg("strwarning"), MB_OK | MB_ICONWARNING);
        httpport->setFocus();
        return;
    }
    // page.dns2 was read from this same field, so the write matters only when CollectDeviceParams
    // has altered it; the user then sees the value as collected.
    edtseconddnsserver->setText(Q(page.dns2));
    TSetField bad = ValidateSetValues(newRec);
    // Indexed by the numeric value of TSetField, so the order must match that enum and a new
    // enumerator needs an entry at its position. Value 3, for example, gives Label5, the label
    // beside edtip.
    static const char* fieldLabels[] = {"",       "Label2",  "Label3",  "Label5", "Label6",
                                        "Label8", "Label11", "Label13", "",       ""};
    if (bad != TSetField::None) {
        QString field =
            QString::fromUtf8(kFinderCaptions.Get(fieldLabels[static_cast<int>(bad)], m_env.lang).c_str());
        // The caption doubles as the on-screen label, so its colon is removed before the name goes
        // into the message.
        field.remove(':');
        Box(S(Q(kWizardMessages.Get("strbadvalue", m_env.lang)).arg(field)), Msg("strwarning"),
            MB_OK | MB_ICONWARNING);
        return;
    }
    const int f = oldRec.nDevType;
    TAccount account;
    // J6 is applied without a prompt, with the user and password left empty. For J3 the prompt
    // starts with the default password from the settings, for the other families with none. A
    // missing prompt hook ends the method just as a cancelled prompt does.
    if (f != kFamilyJ6) {
        std::string pwd = f == kFamilyJ3 ? m_env.settings.defaultDevicePassword : std::string();
        if (!m_env.askAccount || !m_env.askAccount(this, "admin", pwd, &account)) return;
        if (ValidateAccount(f, account.user, account.password) != TSetField::None) {
            QString field = QString::fromUtf8(kAuthInputCaptions.Get("Label1", m_env.lang).c_str());
            Box(S(Q(kWizardMessages.Get("strbadvalue", m_env.lang)).arg(field)), Msg("strwarning"),
                MB_OK | MB_ICONWARNING);
            return;
        }
    }
    if (!m_set) return;  // the form closed behind the prompt
    TApplyResult r = ApplyDeviceSettings(*m_set, oldRec, newRec, account.user, account.password);
    if (r == TApplyResult::Failed) {
        Box(kWizardMessages.Get("strsetfailed", m_env.lang), Msg("strwarning"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The G2 outcome arrives after this method has returned, so the device is remembered for
    // G2SetDone. The key comes from the old record, under which the row is listed. There is room
    // for one pending device: a further apply replaces it.
    if (r == TApplyResult::AwaitAnswer && f == kFamilyG2) {
        m_g2Family = f;
        m_g2Key = oldRec.szMac;
    }
}

void TfrmDevFinder::G2SetDone(bool sent) {
    // Zero means that this form has no G2 device waiting, so the outcome is ignored. The pending
    // state is copied and cleared before the message box, because another outcome could arrive
    // while the box is open and must not be handled as the same one.
    if (!m_g2Family) return;
    int family = m_g2Family;
    std::string key = m_g2Key;
    m_g2Family = 0;
    m_g2Key.clear();
    if (!sent) {
        Box(kWizardMessages.Get("strg2refused", m_env.lang), Msg("strwarning"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The applied device's row goes (not whichever row is selected now), then a fresh search.
    int row = m_list->FindRow(family, key);
    if (row >= 0) m_list->RemoveRow(row);
    btnsearchClick();
}

// Fills the device's page from the chosen network adapter and applies it at once. The changes are
// made on a local copy, so a refusal, a "no" or a bad address leaves the form as it was. WritePage
// must come before btnapplyClick, which reads the fields again and knows nothing of the copy.
void TfrmDevFinder::btnFillClick() {
    TDevInfo rec;
    if (!SelectedRecord(&rec)) return;
    TPageValues page = ReadPage();
    if (CheckAutoConfig(rec.nDevType, page) == TAutoConfig::NotFixedIP) {
        Box(Msg("strnotfixedip"), Msg("strinformation"), MB_OK | MB_ICONWARNING);
        return;
    }
    if (Box(Msg("strautoconfig"), Msg("strinformation"), MB_YESNO) != IDYES) return;
    TPcValues pc{S(edCurIP->text()), S(edCurSubmask->text()), S(edCurGate->text()), S(edCurDNS->text()),
                 S(edCurDNS2->text())};
    if (AutoConfigPage(page, pc) == TAutoConfig::BadAddress) {
        Box(Msg("strbadaddress"), Msg("strinformation"), MB_OK | MB_ICONWARNING);
        return;
    }
    WritePage(page);
    btnapplyClick();
}

// Takes details that arrive after the row was selected. The device is matched by family and MAC,
// so news about other devices is dropped. Just the fields concerned are written, because a full
// ShowPane would also rewrite the address fields the user may be typing in. m_pane is updated too,
// so a later ShowPane keeps the details.
void TfrmDevFinder::WMDevInfoUpdate(const TDevInfo& rec) {
    TDevInfo sel;
    if (!SelectedRecord(&sel) || sel.nDevType != rec.nDevType || sel.szMac != rec.szMac) return;
    ShowDevInfoUpdate(m_pane, rec, m_env.settings.ddnsDomain);
    edVersion->setText(Q(m_pane.version));
    edDDnsPwd->setText(Q(m_pane.ddnsPwd));
    edtwebversion->setText(Q(m_pane.webVersion));
    edtnetout->setText(Q(m_pane.netout));
    btnopenout->setEnabled(m_pane.outButtonsEnabled);
    btncheckout->setEnabled(m_pane.outButtonsEnabled);
}

void TfrmDevFinder::WMJ7SetIPResult(bool accepted) {
    Box(accepted ? "设置成功!" : "设置失败，用户名或密码错误!", "提示", MB_OK);
}

// ---- device tools

namespace {
// The two WiFi stages share a key because they run one after the other: the second starts from the
// result handler of the first.
enum ToolKey { kWifiTool = 1, kDdnsTool = 2, kExportTool = 3 };
}

// Marks a tool as running; a false result means the caller must not start it. Qt stacks override
// cursors, so each Hold adds one that has to be restored once, and m_busy counts them for the
// destructor.
bool TfrmDevFinder::Hold(QWidget* button) {
    // Disabling the button is not enough to stop a second start: selecting another device runs
    // ShowPane, which can enable the buttons on the pages while the task is still running.
    if (std::find(m_held.begin(), m_held.end(), button) != m_held.end()) return false;  // still running
    m_held.push_back(button);
    ++m_busy;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    button->setEnabled(false);
    return true;
}

// Must follow a Hold that returned true, since erasing a button that is not in m_held is undefined
// behaviour. The export button lies outside the pages and is always enabled again. btncheckout
// needs both flags: with the pages on but outButtonsEnabled false, it stays off.
void TfrmDevFinder::Release(QWidget* button) {
    m_held.erase(std::find(m_held.begin(), m_held.end(), button));
    --m_busy;
    QGuiApplication::restoreOverrideCursor();
    // As the selected device's page has it now (the selection may have changed meanwhile).
    if (button == spbExport)
        button->setEnabled(true);
    else
        button->setEnabled(m_pane.pagesEnabled && (button != btncheckout || m_pane.outButtonsEnabled));
}

// First stage of the WiFi tool: tries to open a connection without an account, so that the user is
// asked for a password only if the device can be reached. The name field is read now because
// another device may be selected by the time the result arrives. The task works on copies and does
// not touch the controls.
void TfrmDevFinder::btnsetwifiClick() {
    TDevInfo rec;  // a copy: the row may age out behind the prompt
    if (!SelectedRecord(&rec)) return;
    const std::string nameField = S(edtname->text());
    TCamTarget target = WifiTarget(rec, "", "");
    TCamLimits limits;
    limits.connectMs = m_env.settings.reachTimeoutMs;
    if (!Hold(btnsetwifi)) return;
    m_tasks->Run<bool>(
        kWifiTool, [target, limits] { return CRawExchange(target, limits).Open(); },
        [this, rec, nameField](bool reachable) {
            // Has to come first: ProbeWifi holds the same button again, and Hold would refuse
            // while it is still listed. It also gives the normal cursor back before a message or
            // prompt opens.
            Release(btnsetwifi);
            if (!reachable) {
                UnreachableBox(rec);
                return;
            }
            ProbeWifi(rec, nameField);
        });
}

void TfrmDevFinder::UnreachableBox(const TDevInfo& rec) {
    // A plain message: the program's title over it.
    Box(Msg("Fconurl") + " http://" + rec.szIP + ":" + std::to_string(rec.Port), "", MB_OK);
}

// Second stage: asks for the account and tries it on the device before a dialog opens. The
// families let through are the same four that OpenWifiDialog has a dialog for, so a new family has
// to be added in both places. A cancelled prompt ends it with the button already released.
void TfrmDevFinder::ProbeWifi(const TDevInfo& rec, const std::string& nameField) {
    const int f = rec.nDevType;
    if (f != kFamilyG && f != kFamilyJ6 && f != kFamilyJ3 && f != kFamilyG2) return;
    std::string pwd = f == kFamilyJ3 ? m_env.settings.defaultDevicePassword : std::string();
    TAccount account;
    if (!m_env.askAuthority || !m_env.askAuthority(this, "admin", pwd, &account)) return;
    TCamTarget target = WifiTarget(rec, account.user, account.password);
    target.defaultPassword = m_env.settings.defaultDevicePassword;
    const std::string codePage = m_env.settings.codePage;
    if (!Hold(btnsetwifi)) return;
    m_tasks->Run<TWifiProbe>(
        kWifiTool,
        [rec, target, nameField, codePage] { return RunWifiProbe(rec, target, nameField, CWireText(codePage)); },
        [this, rec, target](TWifiProbe probe) {
            Release(btnsetwifi);
            switch (probe) {
                case TWifiProbe::OpenDialog:
                    // Passes on the account that was just tried, captured with the target, so the
                    // user does not have to enter it a second time.
                    OpenWifiDialog(rec, target.user, target.password);
                    break;
                case TWifiProbe::WrongAccount:
                    Box(Msg("Ferrorinfo"), Msg("strinformation"), MB_OK | MB_ICONERROR);
                    break;
                case TWifiProbe::Unreachable:
                    UnreachableBox(rec);
                    break;
                case TWifiProbe::Nothing:
                    break;
            }
        });
}

// Families G and J6 share one dialog class and are told apart by Fdevtype; J3 and G2 have their
// own. An unknown family leaves dlg null and opens nothing.
void TfrmDevFinder::OpenWifiDialog(const TDevInfo& rec, const std::string& user, const std::string& password) {
    CWifiDialog* dlg = nullptr;
    if (rec.nDevType == kFamilyG || rec.nDevType == kFamilyJ6) {
        auto* d = new TfrmSetWifi(m_env, this);
        d->FRemoteurl = rec.szIP, d->FPort = rec.Port, d->fuser = user, d->fpwd = password;
        d->Fdevtype = rec.nDevType;
        dlg = d;
    } else if (rec.nDevType == kFamilyJ3) {
        auto* d = new Tfrmj3setwifi(m_env, this);
        d->FRemoteurl = rec.szIP, d->FPort = rec.Port, d->FUser = user, d->FPwd = password;
        dlg = d;
    } else if (rec.nDevType == kFamilyG2) {
        auto* d = new TfrmG2SetWIFI(m_env, this);
        d->FRemoteurl = rec.szIP, d->FPort = rec.Port, d->FUser = user, d->FPwd = password;
        dlg = d;
    }
    if (!dlg) return;
    // The dialog deletes itself when closed, and open() returns at once without waiting for it.
    // Its fields must therefore be filled before open(), and dlg must not be kept for later use.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->open();  // modal for the form; the timer keeps ticking behind it
}

// Checks the outer address as shown in the field, but with the DDNS user and password from the
// selected record. Settings and the HTTP hook are copied so that the task does not reach into the
// form. A NoDomain result ends without a message.
void TfrmDevFinder::btncheckoutClick() {
    TDevInfo rec;
    if (!SelectedRecord(&rec)) return;
    const std::string outer = S(edtnetout->text());
    if (DdnsQueryHost(outer).size() <= 5) return;  // no domain part
    TFinderSettings settings = m_env.settings;
    auto get = m_env.httpGet;
    if (!Hold(btncheckout)) return;
    m_tasks->Run<TDdnsState>(
        kDdnsTool,
        [settings, outer, rec, get] { return CheckDdnsState(settings, outer, rec.szDDnsUser, rec.szDDnsPwd, get); },
        [this](TDdnsState state) {
            Release(btncheckout);
            if (state != TDdnsState::NoDomain)
                Box(Msg(DdnsStateMessage(state)), Msg("strinformation"), MB_OK | MB_ICONINFORMATION);
        });
}

// Exports the rows in their present list order. Records are copied and the text is built before
// the task starts, so later list changes cannot affect it and just the writing runs in the task.
// An empty path, as from a cancelled dialog, ends it.
void TfrmDevFinder::spbExportClick() {
    if (!m_env.askSaveFile) return;
    const std::string path = m_env.askSaveFile(this, "vistrel.txt");
    if (path.empty()) return;
    std::vector<TDevInfo> rows;
    for (int r = 0; r < m_list->RowCount(); ++r)
        if (const TDevInfo* rec = m_list->Record(r)) rows.push_back(*rec);
    const std::string text = BuildExportText(rows, CWireText(m_env.settings.codePage));
    if (!Hold(spbExport)) return;
    m_tasks->Run<bool>(
        kExportTool,
        [path, text] {
            // QSaveFile writes to a temporary file, and commit() puts it in place of the target.
            // If opening fails or fewer bytes are written than the text holds, the && chain stops
            // before commit() and an existing file keeps its old contents.
            QSaveFile file(QString::fromStdString(path));
            bool ok = file.open(QIODevice::WriteOnly) &&
                      file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                      file.commit();
            if (!ok) fprintf(stderr, "Lanscout: the device list could not be written to %s\n", path.c_str());
            return ok;
        },
        [this](bool) { Release(spbExport); });
}
