/*
 * Builds and drives three dialogs that read, scan for and set a camera's WiFi settings, all on the
 * base CWifiDialog. The first show calls LoadSettings; loading, scanning and applying pass through
 * Request and Run to CNetTasks, and the TWifiAnswer comes back to a callback that fills controls
 * or shows a box. Between widgets and wire functions stands a struct of control values: Read or
 * ReadInto fills it, the wire functions change it or build a request path from it, and Write puts
 * it back. While a request is open the widgets in held are disabled and the wait cursor is up;
 * m_was and m_busy record what has to be undone.
 */
#include "finder/ui/wifi_dialogs.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "finder/msg_box.h"
#include "finder/ui/net_tasks.h"
#include "finder/ui/widget_text.h"
#include "finder/wire_text.h"

namespace {

QLineEdit* Edit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QPushButton* Button(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit
    // would then press one of them, for example start a search while an SSID is being typed.
    b->setAutoDefault(false);
    b->setMinimumWidth(80);
    return b;
}

QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items = {}) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    // With no items the index is -1, which the structs of control values carry as "nothing
    // chosen".
    c->setCurrentIndex(items.isEmpty() ? -1 : 0);
    return c;
}

QListWidget* List(QWidget* parent, const char* name) {
    auto* l = new QListWidget(parent);
    l->setObjectName(name);
    return l;
}

// Replaces a list's items and keeps its index (none when the new list is shorter).
void SetItems(QComboBox* c, const QStringList& items) {
    // The index is taken first because clear() resets it to -1. Filling an empty combo box selects
    // its first item, so the index is set in both cases: index 3 with a new list of two items ends
    // at -1, not at 0.
    int i = c->currentIndex();
    c->clear();
    c->addItems(items);
    c->setCurrentIndex(i < items.size() ? i : -1);
}

// Picks the texts once, while the dialog is built. Only the wording depends on the language; the
// position of an item is the same in each, and the position is what the control structs store.
QStringList Items(std::initializer_list<TLangText> texts, TFinderLang lang) {
    QStringList out;
    for (const TLangText& t : texts) out << QString::fromUtf8(t.In(lang));
    return out;
}

// Both ends are included: Numbers(1, 4) gives "1" to "4", so index 0 stands for number 1. An upper
// end below the lower one gives an empty list.
QStringList Numbers(int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i) out << QString::number(i);
    return out;
}

// Reads the strings as UTF-8, without the wire code page that U applies, so it suits the program's
// own texts and not texts from a camera.
QStringList FromStd(const std::vector<std::string>& items) {
    QStringList out;
    for (const std::string& s : items) out << QString::fromStdString(s);
    return out;
}

// Labels of a form and of a panel inside it, one width, so their fields line up.
void AlignLabels(QWidget* root) {
    // Must run after Finish, because sizeHint depends on the caption and the font. findChildren
    // also descends into panels, which is how the labels inside pnl1 or pnl3 get the width of the
    // form's labels. lbl1 is left out: it heads the network list and would widen the column for
    // nothing.
    int w = 0;
    QList<QLabel*> labels;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->objectName() != "lbl1") labels << l, w = std::max(w, l->sizeHint().width());
    for (QLabel* l : labels) l->setMinimumWidth(w);
}

// One form row per entry: a caption label (its object name) with its field, or, without a label, the
// field across the form.
struct TFormRow {
    const char* label;
    QWidget* field;
};
void AddRows(QFormLayout* form, QWidget* parent, std::initializer_list<TFormRow> rows) {
    for (const TFormRow& r : rows) {
        if (r.label)
            form->addRow(PlainLabel(parent, r.label), r.field);
        else
            form->addRow(r.field);
    }
}

// The buttons' row at the bottom right.
QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QWidget* b : buttons) row->addWidget(b);
    return row;
}

// The list with its label above and the search button below.
QVBoxLayout* ListColumn(QLabel* label, QListWidget* list, QPushButton* search) {
    auto* col = new QVBoxLayout;
    col->addWidget(label);
    // The stretch factor gives spare height to the list, so the label and the search button keep
    // their own height.
    col->addWidget(list, 1);
    col->addWidget(search, 0, Qt::AlignLeft);
    list->setMinimumWidth(190);
    return col;
}

}  // namespace

// ---- CWifiDialog

CWifiDialog::CWifiDialog(const TFinderEnv& env, const TCaptionTable& captions, QWidget* owner)
    : QDialog(owner), m_env(env), m_captions(captions), m_tasks(new CNetTasks(this)) {}

// Covers a dialog that is destroyed without passing through done(). The override cursor belongs to
// the whole application and would otherwise stay a wait cursor. The widgets in held still exist
// here, since child widgets are deleted later, in QWidget's destructor.
CWifiDialog::~CWifiDialog() {
    LetGo();
}

// accept() and reject() both end here, so one override covers every button that closes the dialog.
// When a result callback calls accept(), Run has already taken its own request off m_busy, and
// with no other request open LetGo returns at once.
void CWifiDialog::done(int result) {
    LetGo();
    QDialog::done(result);
}

void CWifiDialog::LetGo() {
    // Makes a second call harmless, as when done() is followed by the destructor; without open
    // requests there is no cursor to restore and no control to enable.
    if (m_busy == 0) return;
    m_tasks->Cancel();
    // Each request held the controls as they were before it; the first one's state is the original.
    for (auto it = m_was.rbegin(); it != m_was.rend(); ++it)
        for (size_t i = 0; i < held.size() && i < it->size(); ++i) held[i]->setEnabled((*it)[i]);
    m_was.clear();
    // Override cursors form a stack, and Run pushes one per request, so each open request needs
    // its own restore. Two open requests mean two restores.
    for (; m_busy > 0; --m_busy) QGuiApplication::restoreOverrideCursor();
}

TCamTarget CWifiDialog::Target(const std::string& host, int port, const std::string& user,
                               const std::string& password) const {
    TCamTarget t;
    t.host = host;
    // The cast keeps the low 16 bits, so the port must already lie within 0 to 65535; 65616 would
    // turn into 80.
    t.port = static_cast<uint16_t>(port);
    t.user = user;
    t.password = password;
    t.defaultPassword = m_env.settings.defaultDevicePassword;
    return t;
}

// Runs work through m_tasks and hands its answer to done. Must be called on the GUI thread, as it
// touches widgets and the cursor. What it changes here, the counter, the cursor and the enabled
// states, is undone either by the callback below or by LetGo, so a new side effect has to be added
// to both.
void CWifiDialog::Run(std::function<TWifiAnswer()> work, std::function<void(const TWifiAnswer&)> done) {
    ++m_busy;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The earlier state is saved per control instead of assuming "enabled", because a control may
    // already be off, as the search and set buttons of TfrmSetWifi are after a failed load.
    std::vector<bool> was;
    for (QWidget* w : held) {
        was.push_back(w->isEnabled());
        w->setEnabled(false);
    }
    m_was.push_back(was);
    // Shared by all dialogs of this base, so two tasks do not get the same number even when they
    // come from different dialogs. A plain int is enough as long as Run stays on the GUI thread.
    static int seq = 0;
    m_tasks->Run<TWifiAnswer>(++seq, std::move(work), [this, was, done](TWifiAnswer a) {
        // Controls and cursor are put back before done(a) runs. The handler may then disable
        // controls for good, start another request or open a message box without a wait cursor; in
        // the opposite order this restore would undo what the handler did. The bounds guard
        // against held changing size in between.
        for (size_t i = 0; i < held.size() && i < was.size(); ++i) held[i]->setEnabled(was[i]);
        if (!m_was.empty()) m_was.pop_back();
        --m_busy;
        QGuiApplication::restoreOverrideCursor();
        if (isVisible()) done(a);  // a dialog that closed meanwhile takes no more results
    });
}

void CWifiDialog::Request(std::function<TWifiAnswer(const TCamTarget&, const TCamLimits&)> work,
                          std::function<void(const TWifiAnswer&)> done) {
    // Target and limits are taken now and copied into the task, so work does not reach into the
    // dialog or its widgets while it runs.
    TCamTarget t = Cam();
    TCamLimits l = limits;
    Run([work = std::move(work), t, l] { return work(t, l); }, std::move(done));
}

void CWifiDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A window gets further show events, for instance when it is hidden and shown again, and a
    // second load would overwrite what the user typed. Loading from here and not from the
    // constructor also lets the derived class's LoadSettings run, on finished controls, and in a
    // visible dialog, which Run requires before it delivers an answer.
    if (m_shown) return;
    m_shown = true;
    LoadSettings();
}

std::string CWifiDialog::Text(const char* name) const {
    return m_captions.Get(name, m_env.lang);
}

// extra is appended to the text as it is, so a caption used with it must bring its own separator.
// Without a message box function nothing is shown and the result is IDCANCEL, which a caller that
// asks a question takes as a refusal.
int CWifiDialog::Box(const char* name, const char* captionName, unsigned flags, const std::string& extra) {
    return m_env.msgBox ? m_env.msgBox(this, Text(name) + extra, Text(captionName), flags) : IDCANCEL;
}

// Call it when all labels and controls exist, because FinishFixedDialog sets font and captions on
// the children it finds. The keys start hidden, which matches the unchecked state of a new reveal
// box.
void CWifiDialog::Finish(int w, int h, const std::vector<QLineEdit*>& keys, QCheckBox* reveal) {
    FinishFixedDialog(this, m_captions, m_env.lang, w, h);
    for (QLineEdit* k : keys) k->setEchoMode(QLineEdit::Password);
    // The vector is captured by value: callers pass a braced list, whose temporary vector is gone
    // once the constructor moves on, while this handler lives as long as the dialog.
    connect(reveal, &QCheckBox::toggled, this, [keys](bool on) {
        for (QLineEdit* k : keys) k->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
    });
}

void CWifiDialog::ListBesideForm(QListWidget* list, QPushButton* search, QFormLayout* form, QPushButton* set,
                                 QPushButton* cancel) {
    auto* top = new QHBoxLayout;
    top->addLayout(ListColumn(PlainLabel(this, "lbl1"), list, search));
    top->addLayout(form, 1);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top, 1);
    root->addLayout(ButtonRow({set, cancel}));
    // These are the widgets Run disables during a request, so held must be filled before the first
    // one. Cancel is left out, so that the user can close the dialog while the camera has not
    // answered.
    held = {search, set, list};
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

namespace {
// Texts between the controls and the camera (the wire code page).
std::string W(const TFinderEnv& env, const QString& s) {
    // toStdString gives UTF-8, which is converted to the wire code page here. The control structs
    // hold wire text throughout; putting a string into them without W, or into a widget without U,
    // would garble non-ASCII names.
    return CWireText(env.settings.codePage).Encode(s.toStdString());
}
// The inverse of W, for showing. Click handlers go back to the raw scan answer by row number and
// do not read the decoded list text.
QString U(const TFinderEnv& env, const std::string& s) {
    return QString::fromStdString(CWireText(env.settings.codePage).Decode(s));
}
}  // namespace

// ---- TfrmSetWifi (G and J6)

TfrmSetWifi::TfrmSetWifi(const TFinderEnv& env, QWidget* owner)
    : CWifiDialog(env, kSetWifiCaptions, owner) {
    setObjectName("frmSetWifi");
    lstWifi = List(this, "lstWifi");
    btnsearch = Button(this, "btnsearch");
    chkusewifi = new QCheckBox(this);
    chkusewifi->setObjectName("chkusewifi");
    edtSSID = Edit(this, "edtSSID");
    cbbnettype = Combo(this, "cbbnettype", {"infra", "adhoc"});
    // The index goes unchanged into secMode and into GWifiRowsFor: choosing "WEP" passes 1.
    // Reordering or inserting items here changes what is sent, and the same holds for the other
    // lists that Read takes by index.
    cbbsmode = Combo(this, "cbbsmode",
                     {"None", "WEP", "WPA-PSA Personal(AES)", "WPA-PSA Personal(TKIP)", "WPA2-PSA Personal(AES)",
                      "WPA2-PSA Personal(TKIP)"});
    edtSPWD = Edit(this, "edtSPWD");
    // Holds the controls that apply to WEP, so ShowRows can hide them as one unit.
    pnl1 = new QWidget(this);
    pnl1->setObjectName("pnl1");
    cbbmode = Combo(pnl1, "cbbmode", {"Open System", "Share PassWord"});
    cbb4 = Combo(pnl1, "cbb4", {"HEX", "ASCII"});
    cbb5 = Combo(pnl1, "cbb5", Numbers(1, 4));
    edtpwd1 = Edit(pnl1, "edtpwd1");
    edtpwd2 = Edit(pnl1, "edtpwd2");
    edtpwd3 = Edit(pnl1, "edtpwd3");
    edtpwd4 = Edit(pnl1, "edtpwd4");
    cbb6 = Combo(pnl1, "cbb6", {"64 bits", "128 bits"});
    cbb7 = Combo(pnl1, "cbb7", {"64 bits", "128 bits"});
    cbb8 = Combo(pnl1, "cbb8", {"64 bits", "128 bits"});
    cbb9 = Combo(pnl1, "cbb9", {"64 bits", "128 bits"});
    chkshowkeys = new QCheckBox(this);
    chkshowkeys->setObjectName("chkshowkeys");
    btnset = Button(this, "btnset");
    btncancel = Button(this, "btncancel");

    auto* wep = new QGridLayout(pnl1);
    wep->setContentsMargins(0, 0, 0, 0);
    const char* wepLabels[] = {"lbl6", "lbl7", "lbl8"};
    QComboBox* wepLists[] = {cbbmode, cbb4, cbb5};
    for (int i = 0; i < 3; ++i) {
        wep->addWidget(PlainLabel(pnl1, wepLabels[i]), i, 0);
        wep->addWidget(wepLists[i], i, 1, 1, 2);
    }
    // Labels, edits and bit lists are parallel arrays, one row per key. Rows 0 to 2 are taken by
    // the lists above, so key i sits in row 3 + i: the second key is in row 4.
    const char* keyLabels[] = {"lbl9", "lbl11", "lbl10", "lbl12"};
    QLineEdit* keys[] = {edtpwd1, edtpwd2, edtpwd3, edtpwd4};
    QComboBox* bits[] = {cbb6, cbb7, cbb8, cbb9};
    for (int i = 0; i < 4; ++i) {
        wep->addWidget(PlainLabel(pnl1, keyLabels[i]), 3 + i, 0);
        wep->addWidget(keys[i], 3 + i, 1);
        wep->addWidget(bits[i], 3 + i, 2);
    }
    wep->setColumnStretch(1, 1);

    m_form = new QFormLayout;
    AddRows(m_form, this,
            {{nullptr, chkusewifi},
             {"lbl2", edtSSID},
             {"lbl3", cbbnettype},
             {"lbl4", cbbsmode},
             {"lbl5", edtSPWD},
             {nullptr, pnl1},
             {nullptr, chkshowkeys}});
    // The order matters: this call creates lbl1 and places the form, Finish then captions the
    // labels, and AlignLabels measures the captioned texts.
    ListBesideForm(lstWifi, btnsearch, m_form, btnset, btncancel);
    Finish(620, 440, {edtSPWD, edtpwd1, edtpwd2, edtpwd3, edtpwd4}, chkshowkeys);
    AlignLabels(this);

    connect(btnsearch, &QPushButton::clicked, this, &TfrmSetWifi::btnsearchClick);
    connect(btnset, &QPushButton::clicked, this, &TfrmSetWifi::btnsetClick);
    // activated is raised by the user's choice and not by setCurrentIndex. Write therefore does
    // not trigger it, and code that calls Write must call ShowRows itself.
    connect(cbbsmode, &QComboBox::activated, this, [this](int index) { ShowRows(GWifiRowsFor(index)); });
    connect(lstWifi, &QListWidget::itemClicked, this, [this] { lstWifiClick(lstWifi->currentRow()); });
}

void TfrmSetWifi::LoadSettings() {
    // J6() is read once here and copied into the task, so the task needs no access to the dialog.
    bool j6 = J6();
    Request([j6](const TCamTarget& t, const TCamLimits& l) { return LoadGWifi(t, j6, l); },
            [this](const TWifiAnswer& a) {
                if (a.outcome != TWifiOutcome::Done) {
                    Box("fusertishi", "fstrtishi", MB_OK | MB_ICONERROR);
                    // Run has already restored both buttons when this callback starts, so
                    // disabling them here lasts. Only Cancel is left as a button.
                    btnsearch->setEnabled(false);
                    btnset->setEnabled(false);
                    return;
                }
                // c starts from what the widgets show, so a value that LoadGWifiSettings leaves
                // alone is written back as it was.
                TGWifiControls c = Read();
                ShowRows(LoadGWifiSettings(CVarList(a.text), &c));
                Write(c);
            });
}

// Mirror of Write: a new control has to be added to both, or a round trip such as the one in
// lstWifiClick loses it. Texts are converted to the wire code page, and a list without a selection
// gives -1.
TGWifiControls TfrmSetWifi::Read() const {
    TGWifiControls c;
    c.useWifi = chkusewifi->isChecked();
    c.ssid = W(m_env, edtSSID->text());
    c.netType = cbbnettype->currentIndex();
    c.secMode = cbbsmode->currentIndex();
    c.sharedKey = W(m_env, edtSPWD->text());
    c.authType = cbbmode->currentIndex();
    c.keyFormat = cbb4->currentIndex();
    c.defKey = cbb5->currentIndex();
    const QLineEdit* keys[] = {edtpwd1, edtpwd2, edtpwd3, edtpwd4};
    const QComboBox* bits[] = {cbb6, cbb7, cbb8, cbb9};
    for (int i = 0; i < 4; ++i) {
        c.keys[i] = W(m_env, keys[i]->text());
        c.keyBits[i] = bits[i]->currentIndex();
    }
    return c;
}

void TfrmSetWifi::Write(const TGWifiControls& c) {
    chkusewifi->setChecked(c.useWifi);
    edtSSID->setText(U(m_env, c.ssid));
    cbbnettype->setCurrentIndex(c.netType);
    cbbsmode->setCurrentIndex(c.secMode);
    edtSPWD->setText(U(m_env, c.sharedKey));
    cbbmode->setCurrentIndex(c.authType);
    cbb4->setCurrentIndex(c.keyFormat);
    cbb5->setCurrentIndex(c.defKey);
    QLineEdit* keys[] = {edtpwd1, edtpwd2, edtpwd3, edtpwd4};
    QComboBox* bits[] = {cbb6, cbb7, cbb8, cbb9};
    for (int i = 0; i < 4; ++i) {
        keys[i]->setText(U(m_env, c.keys[i]));
        bits[i]->setCurrentIndex(c.keyBits[i]);
    }
}

// setRowVisible hides a field together with its label. pnl1 has no label of its own in the form,
// so setting its own visibility is enough.
void TfrmSetWifi::ShowRows(const TGWifiRows& r) {
    pnl1->setVisible(r.wepPanel);
    m_form->setRowVisible(edtSPWD, r.sharedKey);
}

void TfrmSetWifi::btnsearchClick() {
    // The list and m_scan are emptied together, because a row number in the list is used to look
    // into m_scan. A failed search leaves both empty.
    lstWifi->clear();
    m_scan.clear();
    bool j6 = J6();
    Request([j6](const TCamTarget& t, const TCamLimits& l) { return ScanGWifi(t, j6, l); },
            [this, j6](const TWifiAnswer& a) {
                if (a.outcome == TWifiOutcome::WrongAccount) {
                    Box("fusertishi", "fstrtishi", MB_OK | MB_ICONERROR);
                    return;
                }
                if (a.outcome != TWifiOutcome::Done) {
                    Box("strscanfailed", "fstrtishi", MB_OK | MB_ICONWARNING, a.error);
                    return;
                }
                // The raw answer is kept because lstWifiClick parses it again to find the details
                // of the clicked row. The items must therefore stay in the order GApList returns;
                // sorting the widget would select the wrong network.
                m_scan = a.text;
                for (const std::string& ssid : GApList(CVarList(m_scan), j6))
                    lstWifi->addItem(U(m_env, ssid));
            });
}

void TfrmSetWifi::lstWifiClick(int row) {
    if (row < 0) return;
    // Reads the dialog first so that GApClick changes a full set of values and the user's other
    // entries survive the Write below.
    TGWifiControls c = Read();
    GApClick(CVarList(m_scan), row, J6(), &c);
    Write(c);
    ShowRows(GWifiRowsFor(c.secMode));
}

void TfrmSetWifi::btnsetClick() {
    // An empty result means that a value was refused, and the method returns before any request is
    // made.
    auto path = GWifiSetPath(Read(), J6(), Cam());
    if (!path) {
        Box("strrefused", "fstrtishi", MB_OK | MB_ICONWARNING);
        return;
    }
    bool j6 = J6();
    Request([j6, p = *path](const TCamTarget& t, const TCamLimits& l) { return ApplyGWifi(t, j6, p, l); },
            [this](const TWifiAnswer& a) {
                // Three endings are told apart. Failed with any error text but "not accepted"
                // keeps the dialog open. Failed with exactly that text, like a wrong account,
                // shows fwifif and closes. The comparison is by text, so the string here and the
                // one ApplyGWifi reports must stay identical.
                if (a.outcome == TWifiOutcome::Done) {
                    Box("fwifis", "fstrtishi", MB_OK);
                } else if (a.outcome == TWifiOutcome::Failed && a.error != "not accepted") {
                    // No answer at all: the settings stay in the dialog for another try.
                    Box("strnoanswer", "fstrtishi", MB_OK | MB_ICONWARNING, a.error);
                    return;
                } else {
                    Box("fwifif", "fstrtishi", MB_OK | MB_ICONWARNING);
                }
                // Reached after success and after a refusal alike, so the result Accepted does not
                // tell a caller that the camera took the settings.
                accept();
            });
}

// ---- Tfrmj3setwifi

Tfrmj3setwifi::Tfrmj3setwifi(const TFinderEnv& env, QWidget* owner)
    : CWifiDialog(env, kJ3SetWifiCaptions, owner) {
    setObjectName("frmj3setwifi");
    const TFinderLang lang = env.lang;
    auto* pnl1 = new QWidget(this);
    pnl1->setObjectName("pnl1");
    rbopen = new QRadioButton(pnl1);
    rbopen->setObjectName("rbopen");
    rbclose = new QRadioButton(pnl1);
    rbclose->setObjectName("rbclose");
    auto* onOff = new QHBoxLayout(pnl1);
    onOff->setContentsMargins(0, 0, 0, 0);
    onOff->addWidget(PlainLabel(pnl1, "lbl2"));
    onOff->addSpacing(12);
    onOff->addWidget(rbopen);
    onOff->addWidget(rbclose);
    onOff->addStretch();

    pnl3 = new QWidget(this);
    pnl3->setObjectName("pnl3");
    lstwifi = List(pnl3, "lstwifi");
    btnsearch = Button(pnl3, "btnsearch");
    edtssid = Edit(pnl3, "edtssid");
    cbblinkmode = Combo(pnl3, "cbblinkmode",
                        Items({{"Routing", "路由", "路由"}, {"Point to Point", "点对点", "點對點"}}, lang));
    // Replaces the first item, which Combo selects, by "Point to Point" as the start value until
    // the camera's settings arrive.
    cbblinkmode->setCurrentIndex(1);
    // Index 0, "NONE", is the value btn1Click tests for before it asks about the fallback network,
    // so it has to stay first.
    cbbsafemode = Combo(pnl3, "cbbsafemode",
                        Items({{"NONE", "无", "無"},
                               {"WEP64", "WEP64", "WEP64"},
                               {"WEB128", "WEB128", "WEB128"},
                               {"WPA-PSK", "WPA-PSK", "WPA-PSK"},
                               {"WPA2-PSK", "WPA2-PSK", "WPA2-PSK"}},
                              lang));
    cbbkeytype = Combo(pnl3, "cbbkeytype",
                       Items({{"16 hex", "16进制", "16進制"}, {"ASCII code", "ASCII码", "ASCII碼"}}, lang));
    cbbselect = Combo(pnl3, "cbbselect", Numbers(1, 4));
    cbbpwdformat = Combo(pnl3, "cbbpwdformat", {"TKIP", "AES"});
    edtpwd1 = Edit(pnl3, "edtpwd1");
    edtpwd2 = Edit(pnl3, "edtpwd2");
    chkshowkeys = new QCheckBox(pnl3);
    chkshowkeys->setObjectName("chkshowkeys");
    m_form = new QFormLayout;
    AddRows(m_form, pnl3,
            {{"lblssid", edtssid},
             {"lbl3", cbblinkmode},
             {"lbl4", cbbsafemode},
             {"lbl10", cbbkeytype},
             {"lbl8", cbbselect},
             {"lbl5", cbbpwdformat},
             {"lbl6", edtpwd1},
             {"lbl7", edtpwd2},
             {nullptr, chkshowkeys}});
    auto* settings = new QHBoxLayout(pnl3);
    settings->setContentsMargins(0, 0, 0, 0);
    settings->addLayout(ListColumn(PlainLabel(pnl3, "lbl1"), lstwifi, btnsearch));
    settings->addLayout(m_form, 1);

    auto* pnl2 = new QWidget(this);
    pnl2->setObjectName("pnl2");
    btn1 = Button(pnl2, "btn1");
    btncancel = Button(pnl2, "btncancel");
    auto* buttons = ButtonRow({btn1, btncancel});
    buttons->setContentsMargins(0, 0, 0, 0);
    pnl2->setLayout(buttons);

    auto* root = new QVBoxLayout(this);
    root->addWidget(pnl1);
    root->addWidget(pnl3, 1);
    root->addWidget(pnl2);
    // List and form live inside pnl3 here, so ListBesideForm is not used and held is filled
    // directly. Cancel again stays out of it.
    held = {btnsearch, btn1, lstwifi};
    Finish(600, 400, {edtpwd1, edtpwd2}, chkshowkeys);

    // pnl3 follows changes of rbopen, whether made by the user or by Write. The OK and Cancel
    // buttons sit in pnl2, outside the disabled part, so switching WiFi off can still be applied.
    connect(rbopen, &QRadioButton::toggled, this, [this](bool on) { pnl3->setEnabled(on); });
    connect(btnsearch, &QPushButton::clicked, this, &Tfrmj3setwifi::btnsearchClick);
    connect(btn1, &QPushButton::clicked, this, &Tfrmj3setwifi::btn1Click);
    connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbbsafemode, &QComboBox::activated, this, [this] { cbbsafemodeChange(); });
    connect(cbbselect, &QComboBox::activated, this, [this](int index) {
        // When activated fires the list already shows the new slot, so ReadInto stores the new
        // index beside the key text still typed for the previous slot. J3SelectSlot works on that
        // state, and Write shows its result.
        ReadInto(&m_c);
        J3SelectSlot(index, &m_c);
        Write(m_c);
    });
    connect(lstwifi, &QListWidget::itemClicked, this, [this] {
        int row = lstwifi->currentRow();
        if (row < 0) return;
        ReadInto(&m_c);
        J3ApClick(CVarList(m_scan), row, &m_c);
        Write(m_c);
        cbbsafemodeChange();
    });
}

void Tfrmj3setwifi::LoadSettings() {
    Request(LoadJ3Wifi, [this](const TWifiAnswer& a) {
        ReadInto(&m_c);
        // The on/off state is taken on its own, even when the outcome is not Done, since wifiOn
        // may be known while the attributes are not. A negative value means unknown and leaves the
        // radio buttons' state as read.
        if (a.wifiOn >= 0) m_c.wifiOn = a.wifiOn;
        if (a.outcome == TWifiOutcome::Done) LoadJ3WifiAttributes(CVarList(a.text), &m_c);
        Write(m_c);
        if (a.outcome == TWifiOutcome::Done) cbbsafemodeChange();
    });
}

void Tfrmj3setwifi::ReadInto(TJ3WifiControls* c) const {
    // Gives 1 for on, 0 for off and -1 when neither button is checked, for example before the
    // camera's state is known.
    c->wifiOn = rbopen->isChecked() ? 1 : rbclose->isChecked() ? 0 : -1;
    c->ssid = W(m_env, edtssid->text());
    c->linkMode = cbblinkmode->currentIndex();
    c->safeMode = cbbsafemode->currentIndex();
    c->pwdFormat = cbbpwdformat->currentIndex();
    c->keyType = cbbkeytype->currentIndex();
    c->keySlot = cbbselect->currentIndex();
    c->key = W(m_env, edtpwd1->text());
    c->confirmKey = W(m_env, edtpwd2->text());
}

void Tfrmj3setwifi::Write(const TJ3WifiControls& c) {
    // With -1 neither button is touched. Otherwise the wanted button is checked and its sibling in
    // the same panel goes off by itself, because radio buttons with one parent exclude each other.
    if (c.wifiOn >= 0) (c.wifiOn ? rbopen : rbclose)->setChecked(true);
    edtssid->setText(U(m_env, c.ssid));
    cbblinkmode->setCurrentIndex(c.linkMode);
    cbbsafemode->setCurrentIndex(c.safeMode);
    cbbpwdformat->setCurrentIndex(c.pwdFormat);
    cbbkeytype->setCurrentIndex(c.keyType);
    cbbselect->setCurrentIndex(c.keySlot);
    edtpwd1->setText(U(m_env, c.key));
    edtpwd2->setText(U(m_env, c.confirmKey));
}

void Tfrmj3setwifi::cbbsafemodeChange() {
    // Works from the list's current index, so after a change through the struct Write has to come
    // first.
    TJ3Rows r = J3RowsFor(cbbsafemode->currentIndex());
    m_form->setRowVisible(cbbkeytype, r.keyType);
    m_form->setRowVisible(cbbselect, r.keySlot);
    m_form->setRowVisible(cbbpwdformat, r.pwdFormat);
    m_form->setRowVisible(edtpwd1, r.key);
    m_form->setRowVisible(edtpwd2, r.confirmKey);
}

void Tfrmj3setwifi::btnsearchClick() {
    Request(ScanJ3Wifi, [this](const TWifiAnswer& a) {
        // The old list stays in view while the search runs, with clicks held off by held, and is
        // replaced together with m_scan once the answer is here. The row numbers thus match the
        // stored answer.
        lstwifi->clear();
        m_scan = a.outcome == TWifiOutcome::Done ? a.text : std::string();
        for (const std::string& ssid : J3ApList(CVarList(m_scan))) lstwifi->addItem(U(m_env, ssid));
    });
}

void Tfrmj3setwifi::btn1Click() {
    ReadInto(&m_c);
    std::string path;
    TJ3FallbackNet fallback{m_env.settings.wifiFallbackSsid, m_env.settings.wifiFallbackKey};
    // The path is built before anything is asked or sent, so a refusal costs no request. The same
    // fallback is given to the path and named in the question below, so the user confirms the
    // network that the path was built with.
    switch (J3WifiSetPath(&m_c, fallback, &path)) {
        case TJ3SetRefusal::KeyMismatch:
            Box("strkeymismatch", "fts", MB_OK | MB_ICONWARNING);
            edtpwd2->setFocus();
            return;
        case TJ3SetRefusal::BadValue:
            Box("strrefused", "fts", MB_OK | MB_ICONWARNING);
            return;
        case TJ3SetRefusal::None:
            break;
    }
    if (m_c.safeMode == 0) {
        // "NONE" sends the camera to a fixed network: say which before anything goes out.
        std::string text = QString::fromStdString(Text("strfallback")).arg(Q(fallback.ssid)).toStdString();
        // Any reply but Yes stops here, and so does a missing message box function: the fallback
        // network is not set without consent. Box is bypassed because the text needs the SSID
        // filled in first.
        if (!m_env.msgBox || m_env.msgBox(this, text, Text("fts"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    }
    Send(path);
}

void Tfrmj3setwifi::Send(const std::string& path) {
    Request([path](const TCamTarget& t, const TCamLimits& l) { return ApplyJ3Wifi(t, path, l); },
            [this](const TWifiAnswer& a) {
                if (a.outcome == TWifiOutcome::Done)
                    Box("fsuccesssinfo", "fts", MB_OK);
                else if (a.outcome == TWifiOutcome::WrongAccount)
                    Box("ferrorinfo", "fts", MB_OK | MB_ICONERROR);
                else
                    Box("strnoanswer", "fts", MB_OK | MB_ICONERROR);
                // Closes after each outcome, unlike TfrmSetWifi, which stays open for another try
                // when no answer came.
                accept();
            });
}

// ---- TfrmG2SetWIFI

namespace {
const QStringList kOwnRates{"Auto", "1", "2", "5.5", "11", "6", "9", "12", "18", "24", "36", "48", "54"};
}

TfrmG2SetWIFI::TfrmG2SetWIFI(const TFinderEnv& env, QWidget* owner)
    : CWifiDialog(env, kG2SetWifiCaptions, owner) {
    setObjectName("frmG2SetWIFI");
    lstWifi = List(this, "lstWifi");
    btnsearch = Button(this, "btnsearch");
    cbbmode = Combo(this, "cbbmode", {"Infra", "Ad-hoc"});
    cbbWifitype = Combo(this, "cbbWifitype", {"802.11b/g/n mixed mode", "802.11b only"});
    cbboutput = Combo(this, "cbboutput", kOwnRates);
    cbbchannel = Combo(this, "cbbchannel", Numbers(1, 13));
    edtssid = Edit(this, "edtssid");
    cbbauthtype = Combo(this, "cbbauthtype", {"Open System", "Wep", "WPA-PSK", "WPA2-PSK"});
    // The items come from m_c and are not fixed, because the choice of encryptions can change with
    // the authentication type; Write refills the list from the same field.
    cbbenctype = Combo(this, "cbbenctype", FromStd(m_c.encItems));
    cbbkeynumber = Combo(this, "cbbkeynumber", Numbers(1, 4));
    edtkey = Edit(this, "edtkey");
    pnl3 = new QWidget(this);
    pnl3->setObjectName("pnl3");
    auto* keys = new QGridLayout(pnl3);
    keys->setContentsMargins(0, 0, 0, 0);
    edtpwd1 = Edit(pnl3, "edtpwd1");
    edtpwd2 = Edit(pnl3, "edtpwd2");
    edtpwd3 = Edit(pnl3, "edtpwd3");
    edtpwd4 = Edit(pnl3, "edtpwd4");
    QLineEdit* keyEdits[] = {edtpwd1, edtpwd2, edtpwd3, edtpwd4};
    const char* keyLabels[] = {"lblkey1", "lblkey2", "lblkey3", "lblkey4"};
    for (int i = 0; i < 4; ++i) {
        keys->addWidget(PlainLabel(pnl3, keyLabels[i]), i, 0);
        keys->addWidget(keyEdits[i], i, 1);
    }
    chkshowkeys = new QCheckBox(this);
    chkshowkeys->setObjectName("chkshowkeys");
    btnset = Button(this, "btnset");
    btncancel = Button(this, "btncancel");

    m_form = new QFormLayout;
    AddRows(m_form, this,
            {{"lbl2", cbbmode},
             {"lbl3", cbbWifitype},
             {"lbl4", cbboutput},
             {"lbl14", cbbchannel},
             {"lblssid", edtssid},
             {"lbl6", cbbauthtype},
             {"lbl7", cbbenctype},
             {"lbl9", cbbkeynumber},
             {"lbl8", edtkey},
             {nullptr, pnl3},
             {nullptr, chkshowkeys}});
    ListBesideForm(lstWifi, btnsearch, m_form, btnset, btncancel);
    Finish(620, 440, {edtkey, edtpwd1, edtpwd2, edtpwd3, edtpwd4}, chkshowkeys);
    AlignLabels(this);

    connect(btnsearch, &QPushButton::clicked, this, &TfrmG2SetWIFI::btnsearchClick);
    connect(btnset, &QPushButton::clicked, this, &TfrmG2SetWIFI::btnsetClick);
    connect(cbbauthtype, &QComboBox::activated, this, [this] { cbbauthtypeChange(); });
    connect(cbbWifitype, &QComboBox::activated, this, &TfrmG2SetWIFI::cbbWifitypeChange);
    connect(lstWifi, &QListWidget::itemClicked, this, [this] {
        int row = lstWifi->currentRow();
        // m_lines runs parallel to the list widget, one line per item, and the check keeps the row
        // inside it before the line is used.
        if (row < 0 || row >= static_cast<int>(m_lines.size())) return;
        ReadInto(&m_c);
        G2ApClick(m_lines[row], &m_c);
        Write(m_c);
        // G2AuthChange can alter the struct it is given. Only the row flags are wanted here, so it
        // gets a copy, and the values just taken from the network line stay in m_c and on screen.
        TG2WifiControls rows = m_c;
        ShowRows(G2AuthChange(&rows));
    });
}

void TfrmG2SetWIFI::LoadSettings() {
    // The parsed fields do not fit into TWifiAnswer, so task and callback share this map. Both
    // hold a reference, which keeps it alive until the later of the two is gone; the callback
    // reads it after the task has finished writing.
    auto fields = std::make_shared<std::map<std::string, std::string>>();
    Request([fields](const TCamTarget& t, const TCamLimits& l) { return LoadG2Wifi(t, fields.get(), l); },
            [this, fields](const TWifiAnswer& a) {
                if (a.outcome != TWifiOutcome::Done) {
                    if (a.error.rfind("line ", 0) == 0)
                        Box("strbadanswer", "fts", MB_OK | MB_ICONERROR, a.error);
                    return;
                }
                ReadInto(&m_c);
                LoadG2WifiSettings(*fields, &m_c);
                Write(m_c);
                TG2WifiControls rows = m_c;
                ShowRows(G2AuthChange(&rows));
            });
}

// Does not touch encItems. encType is thus an index into the encItems already in m_c, which is why
// changes go through the long-lived m_c and not through a fresh struct.
void TfrmG2SetWIFI::ReadInto(TG2WifiControls* c) const {
    c->network = cbbmode->currentIndex();
    c->wifiType = cbbWifitype->currentIndex();
    c->rate = cbboutput->currentIndex();
    c->channel = cbbchannel->currentIndex();
    c->ssid = W(m_env, edtssid->text());
    c->authType = cbbauthtype->currentIndex();
    c->encType = cbbenctype->currentIndex();
    c->keyNumber = cbbkeynumber->currentIndex();
    QLineEdit* keys[] = {edtpwd1, edtpwd2, edtpwd3, edtpwd4};
    for (int i = 0; i < 4; ++i) c->webKeys[i] = W(m_env, keys[i]->text());
    c->wpaKey = W(m_env, edtkey->text());
}

void TfrmG2SetWIFI::Write(const TG2WifiControls& c) {
    cbbmode->setCurrentIndex(c.network);
    cbbWifitype->setCurrentIndex(c.wifiType);
    // The rate list has 13 entries or, after a choice of "802.11b only", 5. Rate 12 then has no
    // item and shows as nothing chosen, while rate 4 fits both lists.
    cbboutput->setCurrentIndex(c.rate < cbboutput->count() ? c.rate : -1);
    cbbchannel->setCurrentIndex(c.channel);
    edtssid->setText(U(m_env, c.ssid));
    cbbauthtype->setCurrentIndex(c.authType);
    // The items must be replaced before the index is set, or encType would be applied to the
    // previous list and could select another encryption.
    SetItems(cbbenctype, FromStd(c.encItems));
    cbbenctype->setCurrentIndex(c.encType);
    cbbkeynumber->setCurrentIndex(c.keyNumber);
    QLineEdit* keys[] = {edtpwd1, edtpwd2, edtpwd3, edtpwd4};
    for (int i = 0; i < 4; ++i) keys[i]->setText(U(m_env, c.webKeys[i]));
    edtkey->setText(U(m_env, c.wpaKey));
}

void TfrmG2SetWIFI::ShowRows(const TG2AuthRows& r) {
    if (cbbauthtype->currentIndex() < 0) return;  // no authentication chosen: the rows stay
    // An encryption that matched nothing stays in sight, where Set asks for it.
    m_form->setRowVisible(cbbenctype, r.encRow || cbbenctype->currentIndex() < 0);
    // The key number and the four keys in pnl3 belong together and share one flag.
    m_form->setRowVisible(cbbkeynumber, r.keyNumberRow);
    m_form->setRowVisible(pnl3, r.keyNumberRow);
    m_form->setRowVisible(edtkey, r.wpaKeyRow);
}

void TfrmG2SetWIFI::cbbauthtypeChange() {
    ReadInto(&m_c);
    // Here m_c itself is passed, so what G2AuthChange alters is kept and shown. Write has to
    // precede ShowRows, which looks at the encryption list's current index.
    TG2AuthRows r = G2AuthChange(&m_c);
    Write(m_c);
    ShowRows(r);
}

void TfrmG2SetWIFI::cbbWifitypeChange(int index) {
    QStringList rates{"Auto", "1 Mbps", "2 Mbps", "5.5 Mbps", "11 Mbps"};
    if (index == 0) rates << "6 Mbps" << "9 Mbps" << "12 Mbps" << "18 Mbps" << "24 Mbps" << "36 Mbps" << "48 Mbps"
                          << "54 Mbps";
    else if (index != 1)
        return;
    cbboutput->clear();
    cbboutput->addItems(rates);
    // The indexes of the old list need not exist in the new one, so the choice goes back to
    // "Auto".
    cbboutput->setCurrentIndex(0);
}

void TfrmG2SetWIFI::btnsearchClick() {
    lstWifi->clear();
    m_lines.clear();
    Request(ScanG2Wifi, [this](const TWifiAnswer& a) {
        if (a.outcome != TWifiOutcome::Done) {
            if (a.error.rfind("line ", 0) == 0) Box("strbadanswer", "fts", MB_OK | MB_ICONERROR, a.error);
            return;
        }
        auto lines = G2ApLines(a.text);
        if (!lines) return;
        // The raw lines are kept for a later click, since the list shows only the name that
        // G2ApName takes from each of them.
        m_lines = *lines;
        for (const std::string& line : m_lines) lstWifi->addItem(U(m_env, G2ApName(line)));
    });
}

void TfrmG2SetWIFI::btnsetClick() {
    ReadInto(&m_c);
    auto path = G2WifiSetPath(m_c);
    if (!path) {
        // G2WifiSetPath does not say why it gave no path, so the cause is looked up here, from the
        // specific to the general: no channel, then no security choice, then a refused value. With
        // authType 2 and encType -1 the focus goes to the encryption list.
        if (m_c.channel < 0) {
            Box("strchoosechannel", "fts", MB_OK | MB_ICONWARNING);
            cbbchannel->setFocus();
        } else if (!G2WifiSecurityChosen(m_c)) {
            Box("strchoosesecurity", "fts", MB_OK | MB_ICONWARNING);
            (m_c.authType < 0 ? cbbauthtype : cbbenctype)->setFocus();
        } else {
            Box("strrefused", "fts", MB_OK | MB_ICONWARNING);
        }
        return;
    }
    Request([p = *path](const TCamTarget& t, const TCamLimits& l) { return ApplyG2Wifi(t, p, l); },
            [this](const TWifiAnswer& a) {
                if (a.outcome == TWifiOutcome::Done)
                    Box("fsuccesssinfo", "fts", MB_OK);
                else
                    Box("ferrorinfo", "fts", MB_OK | MB_ICONERROR);
                // The dialog closes after success and failure alike, once the box has been
                // answered.
                accept();
            });
}
