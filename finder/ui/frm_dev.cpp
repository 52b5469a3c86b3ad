/*
 * Runs the wizard window: a stack of pages for choosing a mode, connecting, searching, setting an
 * address, checking DDNS and checking the port. m_steps holds the current step and the device
 * being worked on, while ShowStep and the Fill functions put a step on the widgets. A discovery
 * set fills m_list, the model behind the search table, and its answers come back through the
 * handlers wired in CreateSet. Network checks run through m_tasks under one key per kind, so a
 * result that arrives after its page was left is dropped. Advanced mode replaces the first page's
 * content with a TfrmDevFinder that has its own discovery set, so the wizard's set is freed first.
 */
#include "finder/ui/frm_dev.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "finder/ddns_requests.h"
#include "finder/device_list_model.h"
#include "finder/discovery_defaults.h"
#include "finder/discovery_set.h"
#include "finder/g2_search.h"
#include "finder/msg_box.h"
#include "finder/my_search_j6.h"
#include "finder/search_j7.h"
#include "finder/ui/device_apply.h"
#include "finder/ui/discovery_wiring.h"
#include "finder/ui/finder_pane.h"
#include "finder/ui/frm_dev_finder.h"
#include "finder/ui/net_tasks.h"
#include "finder/ui/pictures.h"
#include "finder/ui/qt_translations.h"
#include "finder/ui/widget_text.h"

using namespace finder_wire;

namespace {

// One key for each kind of check: starting a check under a key makes the earlier one under that
// key stale and leaves the other two alone.
enum TaskKey { kReach = 1, kDdns = 2, kOuter = 3 };

// The label is made without text, and SetLanguage brings the captions in later. The object name is
// also the caption key, as SendSettings shows by looking up "lbl15" in kMainCaptions, so renaming
// a label means renaming its caption too.
QLabel* Label(QWidget* parent, const char* name, bool wrap = false) {
    QLabel* l = PlainLabel(parent, name);
    l->setWordWrap(wrap);
    return l;
}

// These fields also store what they show: the link handlers and CheckOuter read the address back
// from them, so the user must not be able to edit it.
QLineEdit* ReadOnly(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

QPushButton* Button(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    return b;
}

// Pages are later selected by pointer, so the order in which they are added has no effect on the
// steps.
QWidget* Page(QStackedWidget* pages, const char* name) {
    auto* w = new QWidget(pages);
    w->setObjectName(name);
    pages->addWidget(w);
    return w;
}

}  // namespace

TfrmDev::TfrmDev(TFinderEnv& env, QWidget* parent)
    : QWidget(parent), m_env(env), m_steps(this), m_tasks(new CNetTasks(this)) {
    setObjectName("frmDev");
    // Comes before Label1 is built, because the title's bold font is derived from font().
    UseFinderFont(this);
    // The model has to exist before BuildSearchPage, which gives it to the table and connects to
    // its signals.
    m_list = new CDeviceListModel(TListLayout::Wizard, this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* panel3 = new QWidget(this);
    panel3->setObjectName("Panel3");
    panel3->setFixedHeight(47);
    // A plain child widget does not paint its palette's background by itself; without this the
    // white set below would not show.
    panel3->setAutoFillBackground(true);
    QPalette pal = panel3->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel3->setPalette(pal);
    auto* top = new QVBoxLayout(panel3);
    top->setContentsMargins(14, 8, 8, 0);
    Label1 = Label(panel3, "Label1");
    QFont big = font();
    big.setBold(true);
    big.setPixelSize(16);
    Label1->setFont(big);
    top->addWidget(Label1);
    root->addWidget(panel3);
    auto* panel1 = new QFrame(this);
    panel1->setObjectName("Panel1");
    panel1->setFrameShape(QFrame::HLine);
    panel1->setFrameShadow(QFrame::Sunken);
    panel1->setFixedHeight(2);
    root->addWidget(panel1);

    pages = new QStackedWidget(this);
    pages->setObjectName("pages");
    root->addWidget(pages, 1);
    Panel5 = Page(pages, "Panel5");
    pnlconnect = Page(pages, "pnlconnect");
    pnlsearch = Page(pages, "pnlsearch");
    pnlsetip = Page(pages, "pnlsetip");
    pnlcheckdns = Page(pages, "pnlcheckdns");
    pnlport = Page(pages, "pnlport");
    pnladvance = Page(pages, "pnladvance");
    // The build functions need the page widgets made above, and SetLanguage at the end needs what
    // they build, such as the labels and the language box.
    BuildModePage();
    BuildConnectPage();
    BuildSearchPage();
    BuildSetIPPage();
    BuildDdnsPage();
    BuildPortPage();

    auto* panel4 = new QFrame(this);
    panel4->setObjectName("Panel4");
    panel4->setFrameShape(QFrame::HLine);
    panel4->setFrameShadow(QFrame::Sunken);
    root->addWidget(panel4);
    auto* panel2 = new QWidget(this);
    panel2->setObjectName("Panel2");
    panel2->setFixedHeight(44);
    auto* bottom = new QHBoxLayout(panel2);
    bottom->setContentsMargins(10, 4, 10, 4);
    img4 = new QLabel(panel2);
    img4->setObjectName("img4");
    img4->setPixmap(LoadFinderPicture("logo"));
    bottom->addWidget(img4);
    bottom->addStretch();
    btnprev = Button(panel2, "btnprev");
    btnNext = Button(panel2, "btnNext");
    btnclose = Button(panel2, "btnclose");
    for (QPushButton* b : {btnprev, btnNext, btnclose}) {
        b->setMinimumWidth(80);
        bottom->addWidget(b);
    }
    root->addWidget(panel2);
    setFixedSize(695, 511);

    connect(btnprev, &QPushButton::clicked, this, &TfrmDev::btnprevClick);
    connect(btnNext, &QPushButton::clicked, this, &TfrmDev::btnNextClick);
    // close() runs closeEvent before it returns, so the busy cursor covers the whole shutdown of
    // the searches. Each override has to be matched by one restore, or the cursor stays busy.
    connect(btnclose, &QPushButton::clicked, this, [this] {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        close();
        QGuiApplication::restoreOverrideCursor();
    });

    // FormCreate
    btnprev->hide();
    btnNext->hide();
    int lang = ReadRegInteger("Language");
    // A number outside 0 to 2 leaves the box on its present item. Setting the index by code does
    // not emit activated, so restoring the language does not write it back to the settings.
    if (lang >= 0 && lang <= 2) cbblan->setCurrentIndex(lang);
    SetLanguage(LangFromNumber(lang));
    pages->setCurrentWidget(Panel5);
}

TfrmDev::~TfrmDev() = default;  // running checks are let go with the tasks

int TfrmDev::ChecksRunning() const {
    return m_tasks->Running();
}

std::string TfrmDev::Msg(const char* name) const {
    return kWizardMessages.Get(name, m_env.lang);
}

// Without a message box function the answer is IDCANCEL, which AskFinish takes as a no.
int TfrmDev::Box(const std::string& text, const std::string& caption, unsigned flags) {
    return m_env.msgBox ? m_env.msgBox(this, text, caption, flags) : IDCANCEL;
}

// ---- pages

void TfrmDev::BuildModePage() {
    // This inner stack holds modeChoice and, in advanced mode, the finder form. Both live inside
    // Panel5, so the outer stack stays on the same page when the mode changes.
    m_panel5Layout = new QStackedLayout(Panel5);
    modeChoice = new QWidget(Panel5);
    modeChoice->setObjectName("modeChoice");
    m_panel5Layout->addWidget(modeChoice);
    auto* g = new QGridLayout(modeChoice);
    g->setContentsMargins(40, 30, 40, 20);
    g->setVerticalSpacing(10);
    btnkestrixmode = Button(modeChoice, "btnkestrixmode");
    btnadvance = Button(modeChoice, "btnadvance");
    for (QPushButton* b : {btnkestrixmode, btnadvance}) b->setFixedSize(150, 48);
    g->addWidget(btnkestrixmode, 0, 0, 2, 1);
    g->addWidget(Label(modeChoice, "Label4", true), 0, 1);
    g->addWidget(Label(modeChoice, "Label5", true), 1, 1);
    g->addWidget(btnadvance, 2, 0, 2, 1);
    g->addWidget(Label(modeChoice, "Label6", true), 2, 1);
    g->addWidget(Label(modeChoice, "Label7", true), 3, 1);
    g->setRowMinimumHeight(4, 16);
    g->addWidget(Label(modeChoice, "Label3", true), 5, 0, 1, 2);
    auto* row = new QHBoxLayout;
    row->addWidget(Label(modeChoice, "Label2"));
    cbblan = new QComboBox(modeChoice);
    cbblan->setObjectName("cbblan");
    // The item's position is the number saved as "Language" and given to LangFromNumber, so the
    // list must keep the order of those numbers.
    for (const char* item : kLanguageItems) cbblan->addItem(QString::fromUtf8(item));
    row->addWidget(cbblan);
    row->addStretch();
    chkadvance = new QCheckBox(modeChoice);
    chkadvance->setObjectName("chkadvance");
    row->addWidget(chkadvance);
    g->addLayout(row, 6, 0, 1, 2);
    g->setRowStretch(7, 1);
    g->setColumnStretch(1, 1);
    connect(btnkestrixmode, &QPushButton::clicked, this, &TfrmDev::btnkestrixmodeClick);
    connect(btnadvance, &QPushButton::clicked, this, &TfrmDev::btnadvanceClick);
    // activated fires for a choice by the user and not for setCurrentIndex, so what is saved here
    // is a real choice.
    connect(cbblan, &QComboBox::activated, this, [this](int index) {
        WriteRegInteger("Language", index);
        SetLanguage(LangFromNumber(index));
    });
    // clicked, unlike toggled, is not emitted by setChecked, so ticking the box in showEvent does
    // not come through here.
    connect(chkadvance, &QCheckBox::clicked, this,
            [this](bool checked) { WriteRegInteger("Mode", checked ? 1 : 0); });
}

void TfrmDev::BuildConnectPage() {
    auto* g = new QGridLayout(pnlconnect);
    g->setContentsMargins(12, 6, 12, 6);
    g->addWidget(Label(pnlconnect, "lbl1"), 0, 0, 1, 2);
    pgc1 = new QTabWidget(pnlconnect);
    pgc1->setObjectName("pgc1");
    // The tab pages are made without a parent; addTab below hands them to the tab widget, which
    // then owns them.
    auto* ts1 = new QWidget;
    ts1->setObjectName("ts1");
    auto* ts2 = new QWidget;
    ts2->setObjectName("ts2");
    img1 = new QLabel(ts1);
    img1->setObjectName("img1");
    img2 = new QLabel(ts2);
    img2->setObjectName("img2");
    for (auto [tab, img] : {std::pair{ts1, img1}, std::pair{ts2, img2}}) {
        auto* l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
        // Scales the picture to the tab, so pictures of different sizes fit the fixed 420 by 270
        // tab widget.
        img->setScaledContents(true);
        l->addWidget(img);
        pgc1->addTab(tab, QString());
    }
    pgc1->setFixedSize(420, 270);
    // Spans rows 1 to 6, beside the lights picture, lbl2 and the four labels from the loop below;
    // row 7 is then free for lbl7 across both columns.
    g->addWidget(pgc1, 1, 0, 6, 1);
    auto* pnl1 = new QWidget(pnlconnect);
    pnl1->setObjectName("pnl1");
    auto* pl = new QVBoxLayout(pnl1);
    pl->setContentsMargins(0, 0, 0, 0);
    img3 = new QLabel(pnl1);
    img3->setObjectName("img3");
    img3->setPixmap(LoadFinderPicture("socketlights"));
    pl->addWidget(img3, 0, Qt::AlignCenter);
    g->addWidget(pnl1, 1, 1);
    g->addWidget(Label(pnlconnect, "lbl2", true), 2, 1);
    // Label number and grid row run together: i = 0 gives "lbl3" in row 3 and i = 3 gives "lbl6"
    // in row 6.
    for (int i = 0; i < 4; ++i) {
        std::string name = "lbl" + std::to_string(3 + i);
        g->addWidget(Label(pnlconnect, name.c_str(), true), 3 + i, 1);
    }
    g->addWidget(Label(pnlconnect, "lbl7", true), 7, 0, 1, 2);
    g->setColumnStretch(1, 1);
}

void TfrmDev::BuildSearchPage() {
    auto* v = new QVBoxLayout(pnlsearch);
    v->setContentsMargins(12, 6, 12, 6);
    auto* head = new QHBoxLayout;
    head->addWidget(Label(pnlsearch, "lbl8"));
    head->addStretch();
    btnsearch = Button(pnlsearch, "btnsearch");
    head->addWidget(btnsearch);
    v->addLayout(head);
    lvdata = new QTableView(pnlsearch);
    lvdata->setObjectName("lvdata");
    // Set before the column widths and the selection connection below: columns come from the
    // model, and setModel replaces the table's selection model.
    lvdata->setModel(m_list);
    lvdata->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvdata->setSelectionMode(QAbstractItemView::SingleSelection);
    lvdata->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvdata->setShowGrid(true);
    lvdata->verticalHeader()->hide();
    lvdata->verticalHeader()->setDefaultSectionSize(20);
    lvdata->horizontalHeader()->setSectionsClickable(true);
    lvdata->horizontalHeader()->setStretchLastSection(true);
    // Starting widths in the order of the model's columns, one for each of the ten. The last
    // column stretches, so its width follows the table rather than this number.
    const int widths[] = {42, 90, 90, 44, 74, 70, 90, 80, 80, 110};
    for (int c = 0; c < 10; ++c) lvdata->setColumnWidth(c, widths[c]);
    // A version shows whole (a G camera's has two dotted numbers): its column grows to the longest
    // version listed and to its caption, as rows come and change and the language changes.
    auto fitVersion = [this] {
        const int c = CDeviceListModel::colVersion;
        const QAbstractItemView* view = lvdata;  // the table's own measure, public through its base
        const int need = std::max(view->sizeHintForColumn(c), lvdata->horizontalHeader()->sectionSizeHint(c));
        // The column grows but does not shrink: at width 90 a need of 96 widens it to 96, and a
        // later need of 70 leaves it there, so it does not jump about while rows change.
        if (need > lvdata->columnWidth(c)) lvdata->setColumnWidth(c, need);
    };
    connect(m_list, &QAbstractItemModel::rowsInserted, this, fitVersion);
    connect(m_list, &QAbstractItemModel::dataChanged, this, fitVersion);
    connect(m_list, &QAbstractItemModel::headerDataChanged, this, fitVersion);
    v->addWidget(lvdata, 1);
    for (const char* name : {"lbl9", "lbl10", "lbl11", "lbl12", "lbl13"})
        v->addWidget(Label(pnlsearch, name, true));
    connect(btnsearch, &QPushButton::clicked, this, &TfrmDev::btnsearchClick);
    // currentRowChanged also fires when the current row goes away, as when the list is cleared, so
    // lvdataSelectItem has to cope with an invalid index.
    connect(lvdata->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { lvdataSelectItem(); });
    connect(lvdata->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfrmDev::lvdataColumnClick);
}

void TfrmDev::BuildSetIPPage() {
    auto* g = new QGridLayout(pnlsetip);
    g->setContentsMargins(40, 10, 40, 6);
    edtip = ReadOnly(pnlsetip, "edtip");
    edtport = ReadOnly(pnlsetip, "edtport");
    edtsubmask = ReadOnly(pnlsetip, "edtsubmask");
    edtgateway = ReadOnly(pnlsetip, "edtgateway");
    edtdnsserver = ReadOnly(pnlsetip, "edtdnsserver");
    QLineEdit* edits[] = {edtip, edtport, edtsubmask, edtgateway, edtdnsserver};
    // Pairs "lbl14" with edtip, "lbl15" with edtport and so on up to "lbl18" with edtdnsserver.
    // SendSettings names a bad field by these same labels, so the pairing must stay in step with
    // its table.
    for (int i = 0; i < 5; ++i) {
        std::string name = "lbl" + std::to_string(14 + i);
        g->addWidget(Label(pnlsetip, name.c_str()), i, 0);
        g->addWidget(edits[i], i, 1);
    }
    btnQset = Button(pnlsetip, "btnQset");
    btnManualSet = Button(pnlsetip, "btnManualSet");
    g->addWidget(btnQset, 0, 2);
    g->addWidget(btnManualSet, 1, 2);
    g->addWidget(Label(pnlsetip, "lbl19"), 5, 0);
    edturlin = ReadOnly(pnlsetip, "edturlin");
    g->addWidget(edturlin, 5, 1);
    lbl21 = new CLinkLabel(pnlsetip, "lbl21");
    g->addWidget(lbl21, 5, 2);
    lblhint = Label(pnlsetip, "lblhint", true);
    lbl22 = Label(pnlsetip, "lbl22", true);
    QPalette red = lblhint->palette();
    red.setColor(QPalette::WindowText, QColor(0, 0, 160));
    lblhint->setPalette(red);
    g->addWidget(lblhint, 6, 0, 1, 3);
    g->addWidget(lbl22, 7, 0, 1, 3);
    g->addWidget(Label(pnlsetip, "lbl20", true), 8, 0, 1, 3);
    g->setRowStretch(9, 1);
    g->setColumnStretch(1, 1);
    connect(btnQset, &QPushButton::clicked, this, &TfrmDev::btnQsetClick);
    connect(btnManualSet, &QPushButton::clicked, this, &TfrmDev::btnManualSetClick);
    // The address is read at the moment of the click, so the link follows whatever FillSetIPPage
    // last put in the field.
    connect(lbl21, &CLinkLabel::clicked, this, [this] { m_env.OpenAddress(this, S(edturlin->text())); });
}

void TfrmDev::BuildDdnsPage() {
    auto* g = new QGridLayout(pnlcheckdns);
    g->setContentsMargins(40, 10, 40, 6);
    g->addWidget(Label(pnlcheckdns, "lbl33"), 0, 0);
    // This field and edtserver can be edited, unlike the others on the page: CheckDdns tests what
    // they hold now, not what the device reported.
    edtmachineno = new QLineEdit(pnlcheckdns);
    edtmachineno->setObjectName("edtmachineno");
    g->addWidget(edtmachineno, 0, 1);
    g->addWidget(Label(pnlcheckdns, "lbl34"), 1, 0);
    edtserver = new QLineEdit(pnlcheckdns);
    edtserver->setObjectName("edtserver");
    g->addWidget(edtserver, 1, 1);
    btnmodify = Button(pnlcheckdns, "btnmodify");
    g->addWidget(btnmodify, 1, 2);
    g->addWidget(Label(pnlcheckdns, "lbl35"), 2, 0, Qt::AlignTop);
    mmo1 = new QPlainTextEdit(pnlcheckdns);
    mmo1->setObjectName("mmo1");
    mmo1->setReadOnly(true);
    mmo1->setFixedHeight(110);
    g->addWidget(mmo1, 2, 1);
    btn1 = Button(pnlcheckdns, "btn1");
    g->addWidget(btn1, 2, 2, Qt::AlignTop);
    g->addWidget(Label(pnlcheckdns, "lbl36"), 3, 0);
    edt3 = ReadOnly(pnlcheckdns, "edt3");
    g->addWidget(edt3, 3, 1);
    lbl38 = new CLinkLabel(pnlcheckdns, "lbl38");
    g->addWidget(lbl38, 3, 2);
    g->addWidget(Label(pnlcheckdns, "lbl37", true), 4, 0, 1, 3);
    g->setRowStretch(5, 1);
    g->setColumnStretch(1, 1);
    connect(btn1, &QPushButton::clicked, this, &TfrmDev::btn1Click);
    connect(btnmodify, &QPushButton::clicked, this, &TfrmDev::btnmodifyClick);
    connect(lbl38, &CLinkLabel::clicked, this, [this] { m_env.OpenAddress(this, S(edt3->text())); });
}

void TfrmDev::BuildPortPage() {
    auto* g = new QGridLayout(pnlport);
    g->setContentsMargins(40, 10, 40, 6);
    edt1 = ReadOnly(pnlport, "edt1");
    edt2 = ReadOnly(pnlport, "edt2");
    edtroute = ReadOnly(pnlport, "edtroute");
    edtouturl = ReadOnly(pnlport, "edtouturl");
    lbl30 = new CLinkLabel(pnlport, "lbl30");
    lbl31 = new CLinkLabel(pnlport, "lbl31");
    g->addWidget(Label(pnlport, "lbl23"), 0, 0);
    g->addWidget(edt1, 0, 1);
    g->addWidget(Label(pnlport, "lbl24"), 1, 0);
    g->addWidget(edt2, 1, 1);
    g->addWidget(Label(pnlport, "lbl25"), 2, 0);
    g->addWidget(edtroute, 2, 1);
    g->addWidget(lbl30, 2, 2);
    g->addWidget(Label(pnlport, "lbl26"), 3, 0);
    g->addWidget(edtouturl, 3, 1);
    g->addWidget(lbl31, 3, 2);
    g->addWidget(Label(pnlport, "lbl27"), 4, 0, Qt::AlignTop);
    mmoinfo = new QPlainTextEdit(pnlport);
    mmoinfo->setObjectName("mmoinfo");
    mmoinfo->setReadOnly(true);
    mmoinfo->setFixedHeight(80);
    g->addWidget(mmoinfo, 4, 1);
    btncheck = Button(pnlport, "btncheck");
    g->addWidget(btncheck, 4, 2, Qt::AlignTop);
    g->addWidget(Label(pnlport, "lbl28"), 5, 0);
    edturl = ReadOnly(pnlport, "edturl");
    g->addWidget(edturl, 5, 1);
    lbl32 = new CLinkLabel(pnlport, "lbl32");
    g->addWidget(lbl32, 5, 2);
    g->addWidget(Label(pnlport, "lbl29", true), 6, 0, 1, 3);
    g->setRowStretch(7, 1);
    g->setColumnStretch(1, 1);
    connect(btncheck, &QPushButton::clicked, this, &TfrmDev::btncheckClick);
    // edtroute holds a bare gateway address, so the scheme is added here; the fields behind the
    // other two links already hold a full address.
    connect(lbl30, &CLinkLabel::clicked, this,
            [this] { m_env.OpenAddress(this, "http://" + S(edtroute->text())); });
    connect(lbl31, &CLinkLabel::clicked, this, [this] { m_env.OpenAddress(this, S(edtouturl->text())); });
    connect(lbl32, &CLinkLabel::clicked, this, [this] { m_env.OpenAddress(this, S(edturl->text())); });
}

// ---- language and remembered choices

void TfrmDev::SetLanguage(TFinderLang lang) {
    // Set first, because Msg() reads the language from m_env and the page title below goes through
    // it.
    m_env.lang = lang;
    UseQtTranslations(lang);
    ApplyCaptions(this, kMainCaptions, lang);
    QGuiApplication::setApplicationDisplayName(QString());
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        app->setApplicationName(QString::fromUtf8(kMainCaptions.Get("apptitle", lang).c_str()));
    QStringList headers;
    for (const TLangText& t : kWizardColumns) headers << QString::fromUtf8(t.In(lang));
    m_list->SetHeaders(headers);
    // The page title of the current step follows the language too.
    static const char* titles[] = {"strselectmode", "strfirst", "strsec", "strthird", "strforth", "strfifth"};
    // Advanced mode has a title of its own whatever the step; otherwise the step number, 0 to 5,
    // picks the title.
    Label1->setText(Q(Msg(m_mode ? "stradvance" : titles[m_steps.Step()])));
    // The connection pictures depend on the language and belong to step 1, so other steps have no
    // need to reload them.
    if (m_steps.Step() == 1) LoadPictures();
}

int TfrmDev::ReadRegInteger(const char* name) const {
    // The leading :: reaches the free function; without it the name would find this member, which
    // takes a single argument.
    return ::ReadRegInteger(m_env, name);
}

void TfrmDev::WriteRegInteger(const char* name, int value) {
    // The settings object lives for this one write and saves to the file when it is destroyed, so
    // a later ReadRegInteger finds the new value.
    QSettings reg(m_env.registryPath, QSettings::IniFormat);
    reg.setValue(name, value);
}

void TfrmDev::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Show events also arrive when a minimised window is restored, and the remembered mode may be
    // entered on the first one alone.
    if (m_shown) return;
    m_shown = true;
    // A remembered "Mode" of 1 goes straight to the advanced form. This waits for the first show
    // instead of running in the constructor, where the window is not yet on screen.
    if (ReadRegInteger("Mode") == 1) {
        btnadvanceClick();
        chkadvance->setChecked(true);
        WriteRegInteger("Mode", 1);
    }
}

// ---- modes

void TfrmDev::btnkestrixmodeClick() {
    // Cleared before the wizard starts, since btnprevClick and btnNextClick use m_mode to decide
    // whether a click belongs to the steps.
    m_mode = false;
    m_steps.Enter();
}

void TfrmDev::btnadvanceClick() {
    m_mode = true;
    FreeSet();  // one discovery set at a time: the form's own
    // The form is made on the first entry and reused if it still exists; LeaveAdvancedMode and
    // closeEvent reset the pointer.
    if (!frmDevFinder) {
        frmDevFinder = new TfrmDevFinder(m_env, Panel5);
        m_panel5Layout->addWidget(frmDevFinder);
    }
    m_panel5Layout->setCurrentWidget(frmDevFinder);
    frmDevFinder->show();
    Label1->setText(Q(Msg("stradvance")));
    btnprev->show();
    btnNext->show();
    // Next is visible for the layout but has no meaning in advanced mode; btnNextClick ignores it
    // too, and LeaveAdvancedMode enables it again.
    btnNext->setEnabled(false);
}

void TfrmDev::LeaveAdvancedMode() {
    if (!frmDevFinder) return;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    btnprev->hide();
    btnNext->hide();
    btnNext->setEnabled(true);
    m_mode = false;
    TfrmDevFinder* f = frmDevFinder;
    // The member is cleared before Close(), so code that runs during the closing already finds no
    // finder form and does not close it a second time.
    frmDevFinder = nullptr;
    f->Close();
    m_panel5Layout->removeWidget(f);
    // Deletes at once rather than later, which works because the call comes from btnprev, a button
    // outside the form. It must not be reached from one of the form's own signals, or the form
    // would be destroyed while still running.
    delete f;
    m_panel5Layout->setCurrentWidget(modeChoice);
    Label1->setText(Q(Msg("strselectmode")));
    QGuiApplication::restoreOverrideCursor();
}

void TfrmDev::btnprevClick() {
    // In advanced mode Back leaves the form for the mode choice and the wizard's step is
    // untouched.
    if (m_mode) {
        LeaveAdvancedMode();
        return;
    }
    m_steps.Prev();
}

void TfrmDev::btnNextClick() {
    if (m_mode) return;
    m_steps.Next();
}

void TfrmDev::closeEvent(QCloseEvent* e) {
    if (frmDevFinder) {  // the finder form closes first
        // The form is closed here but not deleted; it remains a child of Panel5 and goes with it.
        TfrmDevFinder* f = frmDevFinder;
        frmDevFinder = nullptr;
        f->Close();
    }
    SetSearching(false);
    FreeSet();
    m_tasks->Cancel();  // running checks end on their own; their results are dropped
    e->accept();
}

// ---- the wizard's effects

void TfrmDev::ShowStep(const TStepView& v) {
    // Results of checks for the page being left are dropped.
    m_tasks->Begin(kReach), m_tasks->Begin(kDdns), m_tasks->Begin(kOuter);
    // v.page indexes this array, so it must be from 0 to 5, and the order has to match the page
    // numbers of the steps.
    QWidget* panels[] = {Panel5, pnlconnect, pnlsearch, pnlsetip, pnlcheckdns, pnlport};
    pages->setCurrentWidget(panels[v.page]);
    Label1->setText(Q(Msg(v.title.c_str())));
    // A step that frees the set also empties the list. Another step keeps the set and the rows
    // found so far, and just switches searching on or off.
    if (v.freeSet) {
        SetSearching(false);
        FreeSet();
    } else {
        SetSearching(v.searching);
    }
    btnprev->setVisible(v.prevVisible);
    btnNext->setVisible(v.nextVisible);
    // A negative value leaves the button as it is; 0 disables it and 1 enables it.
    if (v.nextEnabled >= 0) btnNext->setEnabled(v.nextEnabled == 1);
}

void TfrmDev::SetSearching(bool on) {
    // With no set there is nothing to switch, so closeEvent and ShowStep may call this in any
    // state.
    if (m_set) m_set->SetSearching(on);
}

void TfrmDev::CreateSet() {
    // The old set is destroyed before the new one is made, so two sets do not fill the same list,
    // and the list is cleared between them so that no old rows remain.
    m_set.reset();
    m_list->Clear();
    m_set = std::make_unique<CDiscoverySet>(m_list, m_env.settings);
    // A new set starts with searching off; ShowStep turns it on for a step that wants it.
    m_set->SetSearching(false);
    // The handlers capture this window and are delivered on its thread, so they can touch widgets
    // and open message boxes. A G2 set that was sent needs no reaction here, which leaves its
    // handler empty.
    WireDiscoverySet(
        m_set.get(), this,
        {.devInfoUpdated = [this](const TDevInfo& rec) { WMDevInfoUpdate(rec); },
         .j7SetResult = [this](bool accepted) { WMJ7SetIPResult(accepted); },
         .g2SetSent = {},
         .g2SetRefused = [this] { Box(Msg("strg2refused"), Msg("strtshi"), MB_OK | MB_ICONWARNING); }});
}

void TfrmDev::FreeSet() {
    // The set was given the list to fill, so it goes first and can add no row after the clearing.
    m_set.reset();
    m_list->Clear();
}

bool TfrmDev::SelectedRecord(TDevInfo* rec) {
    return SelectedRowRecord(lvdata, m_list, rec);
}

bool TfrmDev::AskFinish() {
    // IDYES alone ends the wizard; closing the box or having no box function counts as a no.
    return Box(Msg("strfinish"), Msg("strtshi"), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TfrmDev::LoadPictures() {
    QPixmap router, computer;
    // When the pictures can't be loaded, the labels keep the ones they have.
    if (LoadConnectionPictures(LangCode(m_env.lang), &router, &computer)) {
        img1->setPixmap(router);
        img2->setPixmap(computer);
    }
}

// Shows the device's values and then checks whether its inner address answers. The page is filled
// at once, and the outcome arrives later in the second lambda given to Run.
void TfrmDev::FillSetIPPage(const TDevInfo& rec) {
    edtip->setText(Q(rec.szIP));
    edtport->setText(QString::number(rec.Port));
    edtsubmask->setText(Q(rec.szSubMask));
    edtgateway->setText(Q(rec.szGateway));
    edtdnsserver->setText(Q(rec.szDnsServer));
    edturlin->setText(Q(WizardInnerAddress(rec.szIP, rec.Port)));
    lblhint->setText(Q(Msg("strchecking")));
    lbl22->clear();
    lbl21->hide();
    // Locked while the check runs, so the user can't go on or send settings before the outcome is
    // known.
    for (QPushButton* b : {btnNext, btnQset, btnManualSet}) b->setEnabled(false);
    // Everything the check needs is copied into locals, so its lambda doesn't capture the window:
    // a running check may outlast it.
    std::string url = S(edturlin->text());
    int timeout = m_env.settings.reachTimeoutMs;
    THttpGetFn get = m_env.httpGet;
    m_tasks->Run<TReachResult>(
        kReach, [url, timeout, get] { return IsUrlReachable(url, timeout, get); },
        [this](TReachResult r) {
            lblhint->setText(Q(Msg(r.reachable ? "strlblhints" : "strlblhintf")));
            lbl22->setText(Q(Msg(r.reachable ? "strlbl22s" : "strlbl22f")));
            lbl21->setVisible(r.reachable);
            // Next opens for a device that answered, while the two set buttons come back either
            // way, as an unreachable device is the one that needs another address.
            btnNext->setEnabled(r.reachable);
            btnQset->setEnabled(true);
            btnManualSet->setEnabled(true);
        });
}

void TfrmDev::FillDdnsPage(const TDevInfo& rec) {
    // A J6 record from the search is not the source here: its DDNS values come with the extended
    // answers and are held in m_steps.
    if (rec.nDevType != kFamilyJ6) {
        edtmachineno->setText(Q(rec.szDDnsUser));
        edtserver->setText(Q(rec.szDDnsServer));
    } else {
        edtmachineno->setText(Q(m_steps.DdnsUser()));
        edtserver->setText(Q(m_steps.DdnsServer()));
    }
    edt3->setText(Q(WizardInnerAddress(rec.szIP, rec.Port)));
    mmo1->appendPlainText(Q(Msg("strcheckdns1")));
    btn1->setEnabled(false);
    btnmodify->setEnabled(false);
    // The short delay lets the page appear before the check starts. Begin gives this wait its own
    // generation; if the user leaves the page first, ShowStep begins a newer one, Current()
    // returns false and the check is not started.
    QTimer::singleShot(1, this, [this, gen = m_tasks->Begin(kDdns)] {
        if (m_tasks->Current(kDdns, gen)) CheckDdns();
    });
}

void TfrmDev::CheckDdns() {
    mmo1->clear();
    mmo1->appendPlainText(Q(Msg("strchecking")));
    btn1->setEnabled(false);
    btnmodify->setEnabled(false);
    TFinderSettings s = m_env.settings;
    // Server and user come from the editable fields without surrounding blanks. The page has no
    // password field, so the password is the one in the device's record.
    std::string server = S(edtserver->text().trimmed()), user = S(edtmachineno->text().trimmed()),
                pwd = m_steps.OldData().szDDnsPwd;
    m_tasks->Run<TDdnsCheck>(
        kDdns, [s, server, user, pwd] { return CheckDdnsAccount(s, server, user, pwd); },
        [this](TDdnsCheck c) {
            // Removes the "checking" line, so the box holds the latest outcome and not a history
            // of attempts.
            mmo1->clear();
            if (c == TDdnsCheck::Passed) {
                mmo1->appendPlainText(Q(Msg("strcheckdns1") + Msg("strcg")));
                mmo1->appendPlainText(Q(Msg("strcheckdns2")));
            } else {
                m_strsbreason = DdnsCheckReason(c, m_env.lang);
                mmo1->appendPlainText(Q(Msg("strcheckdns1") + Msg("strsb")));
                mmo1->appendPlainText(Q(Msg("strcheckdns3") + ":" + m_strsbreason));
            }
            // Enabled again after a pass as after a failure, so that the user can change the
            // account and repeat the check.
            btn1->setEnabled(true);
            btnmodify->setEnabled(true);
        });
}

void TfrmDev::btn1Click() {
    CheckDdns();
}

void TfrmDev::btnmodifyClick() {
    // The dialog gets the server and user held by m_steps, not text the user may have typed into
    // the page's fields.
    if (m_env.showDnsSet) m_env.showDnsSet(this, m_steps.OldData(), m_steps.DdnsServer(), m_steps.DdnsUser());
}

void TfrmDev::FillPortPage(const TDevInfo& rec) {
    edt1->setText(Q(rec.szIP));
    edt2->setText(QString::number(rec.Port));
    edtroute->setText(Q(rec.szGateway));
    // For user "cam" and server "a.b.c" the wizard's outer address has the host "cam.b.c". J6
    // takes both parts from m_steps, as on the DDNS page, and the other families take them from
    // the record.
    edtouturl->setText(Q(m_steps.IsJ6() ? WizardOuterAddress(m_steps.DdnsUser(), m_steps.DdnsServer())
                                        : WizardOuterAddress(rec.szDDnsUser, rec.szDDnsServer)));
    edturl->setText(Q(WizardInnerAddress(rec.szIP, rec.Port)));
    CheckOuter(true);
}

// forPage doesn't change which address is tested; it selects the server name put after the failure
// text. Filling the page for a J6 device names the server from m_steps, and the other cases name
// the one in the record.
void TfrmDev::CheckOuter(bool forPage) {
    mmoinfo->setPlainText(Q(Msg("strmmoinfo")));
    btncheck->setEnabled(false);
    TFinderSettings s = m_env.settings;
    std::string url = S(edtouturl->text());
    THttpGetFn get = m_env.httpGet;
    std::string server = forPage && m_steps.IsJ6() ? m_steps.DdnsServer() : m_steps.OldData().szDDnsServer;
    m_tasks->Run<bool>(
        kOuter, [s, url, get] { return CheckOuterAddress(s, url, get); },
        [this, server](bool ok) {
            // The outcome is added to the introductory text instead of replacing it; that text was
            // reset when the check began, so outcomes don't pile up.
            mmoinfo->setPlainText(mmoinfo->toPlainText() +
                                  Q(ok ? Msg("strmmoinfosucced") : Msg("strmmoinfofailed") + server));
            btncheck->setEnabled(true);
        });
}

void TfrmDev::btncheckClick() {
    CheckOuter(false);
}

// ---- step 2

void TfrmDev::btnsearchClick() {
    // Clearing first means that the rows seen afterwards come from this search. Without a set the
    // list just stays empty.
    m_list->Clear();
    if (m_set) m_set->FindAll();
}

void TfrmDev::lvdataSelectItem() {
    QModelIndex cur = lvdata->selectionModel()->currentIndex();
    const TDevInfo* rec = cur.isValid() ? m_list->Record(cur.row()) : nullptr;
    // Other families are skipped, as their rows need no further requests. The null test on m_set
    // matters because a selection can change while no set exists.
    if (!rec || rec->nDevType != kFamilyJ6 || !m_set) return;
    // The record belongs to the model and may change when an answer arrives, so the three requests
    // work from a copy. Their answers come back through WMDevInfoUpdate.
    TDevInfo copy = *rec;
    m_set->J6()->GetOtherParams(copy);
    m_set->J6()->GetSoftVersion(copy);
    m_set->J6()->GetWebUIVersion(copy);
}

// A first click on column 2 sorts it ascending, a second click descending; a click on column 3
// then starts ascending again.
void TfrmDev::lvdataColumnClick(int column) {
    if (column != m_nSort) {
        m_nSort = column;
        m_bSortAsc = true;
    } else {
        m_bSortAsc = !m_bSortAsc;
    }
    m_list->SortBy(column, m_bSortAsc);
}

void TfrmDev::WMDevInfoUpdate(const TDevInfo& rec) {
    TDevInfo selected;
    // Without a selected row the MAC is empty. m_steps gets it with the record and decides whether
    // the answer is taken; the DDNS fields are left alone when it is not.
    std::string mac = SelectedRecord(&selected) ? selected.szMac : std::string();
    if (!m_steps.TakeDevInfo(rec, mac)) return;
    edtmachineno->setText(Q(rec.szDDnsUser));
    edtserver->setText(Q(rec.szDDnsServer));
}

// The device's answer comes after SendSettings has returned, so the wizard may already have moved
// on when this box appears.
void TfrmDev::WMJ7SetIPResult(bool accepted) {
    if (accepted)
        Box(Msg("strj7shint"), Msg("strtshi"), MB_OK);
    else
        Box(Msg("strj7fhint"), Msg("strtshi"), MB_OK | MB_ICONERROR);
}

// ---- step 3: setting the address

bool TfrmDev::SendSettings(const TDevInfo& newRec, bool j7DefaultPassword) {
    const TDevInfo& old = m_steps.OldData();
    // The new values are checked before the account prompt, so the user isn't asked for a password
    // in vain. A false from this function, at whichever stage, tells the caller to leave the step
    // as it is.
    TSetField bad = ValidateSetValues(newRec);
    // Indexed by the TSetField value, so the order must follow that enum. "lbl18" stands twice
    // because the page has one DNS label.
    static const char* fieldLabels[] = {"", "", "lbl15", "lbl14", "lbl16", "lbl17", "lbl18", "lbl18", "", ""};
    if (bad != TSetField::None) {
        std::string field = kMainCaptions.Get(fieldLabels[static_cast<int>(bad)], m_env.lang);
        // The caption's closing full-width colon is taken out, as the name now stands inside a
        // sentence.
        QString text = Q(Msg("strbadvalue")).arg(Q(field).remove(QStringLiteral("：")));
        Box(S(text), Msg("strtshi"), MB_OK | MB_ICONWARNING);
        return false;
    }
    // A J3 device gets the default password filled in on both paths, and a J7 device when the
    // address was entered by hand; for the rest the password starts empty.
    bool prefill = old.nDevType == kFamilyJ3 || (j7DefaultPassword && old.nDevType == kFamilyJ7);
    TAccount account;
    if (!m_env.askAccount ||
        !m_env.askAccount(this, "admin", prefill ? m_env.settings.defaultDevicePassword : "", &account))
        return false;
    // The rules for an account depend on the family, so the type of the device being changed is
    // passed along.
    if (ValidateAccount(old.nDevType, account.user, account.password) != TSetField::None) {
        QString text = Q(Msg("strbadvalue"))
                           .arg(QString::fromUtf8(kAuthInputCaptions.Get("Label1", m_env.lang).c_str()));
        Box(S(text), Msg("strtshi"), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (!m_set) return false;
    TApplyResult r = ApplyDeviceSettings(*m_set, old, newRec, account.user, account.password);
    // Another result means the settings went out, not that the device took them: a J7 answer or a
    // G2 refusal is reported later through the handlers from CreateSet.
    if (r == TApplyResult::Failed || r == TApplyResult::Unsupported) {
        Box(Msg("strsetfailed"), Msg("strtshi"), MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

void TfrmDev::btnQsetClick() {
    const TDevInfo& old = m_steps.OldData();
    std::vector<TAdapterInfo> pcs = ReadAdapters(m_env);
    // The first adapter stands for the PC. Without one the values are empty, and SuggestAddress
    // decides whether it can still propose something.
    TAdapterInfo pc = pcs.empty() ? TAdapterInfo{} : pcs.front();
    TSuggestion s =
        SuggestAddress(S(edtip->text()), old.szSubMask, old.szGateway, pc.ip, pc.mask, pc.gateway);
    // A proposal equal to the present address means there is nothing to change, so no settings are
    // sent and the user gets a hint.
    if (s.ok && s.ip == S(edtip->text())) {
        Box(Msg("strqhint"), Msg("strtshi"), MB_OK | MB_ICONWARNING);
        return;
    }
    if (!s.ok) {
        Box(Msg("strnosuggest"), Msg("strtshi"), MB_OK | MB_ICONWARNING);
        return;
    }
    // Starting from the old record keeps name, port and DNS servers as the device has them; the
    // address, mask and gateway are replaced.
    TDevInfo mydata = old;
    mydata.szIP = s.ip;
    mydata.szSubMask = s.mask;
    mydata.szGateway = s.gateway;
    if (!SendSettings(mydata, false)) return;
    // Reached after a successful send. The wizard moves first, and then a new search empties the
    // list and asks the devices again, so that the changed address can show up.
    m_steps.AfterApply();
    btnsearchClick();
}

void TfrmDev::btnManualSetClick() {
    TDevInfo mydata;
    if (!m_env.askManualAddress || !m_env.askManualAddress(this, m_steps.OldData(), &mydata)) return;
    // The values come from the user here, so SendSettings does the checking; true lets it fill in
    // the default password for a J7 device.
    if (!SendSettings(mydata, true)) return;
    m_steps.AfterApply();
    btnsearchClick();
}
