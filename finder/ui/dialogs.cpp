/*
 * Builds four dialogs in code: one edits a device's addresses, one runs a DDNS update, and two ask
 * for an account. Controls get object names as they are created, and the caption tables supply
 * their texts by those names. The address dialog and the prompts only collect input, which the
 * caller reads from newdata() or from the public edits after OK. The DDNS dialog does its own
 * work: it starts a task, locks its buttons while that runs, and reports through Updated. Every
 * way of closing it passes through StopUpdate, which undoes the locked state.
 */
#include "finder/ui/dialogs.h"

#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "finder/ddns_requests.h"
#include "finder/msg_box.h"
#include "finder/ui/device_apply.h"
#include "finder/ui/net_tasks.h"
#include "finder/ui/pictures.h"
#include "finder/ui/widget_text.h"
#include "platform/text_convert.h"

namespace {

// The name is the key of the caption lookup, so renaming a control here means renaming its table
// row too.
QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text = {}) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Qt makes push buttons in a dialog auto-default, which would let Return press whichever has
    // the focus or comes first. With that off, only a button given setDefault answers Return.
    b->setAutoDefault(false);
    return b;
}

// The user and password form of the two account dialogs: two labels and edits (the password masked,
// each limited to 13 bytes of the wire code page) and an OK/Cancel row.
struct AccountFormNames {
    // Both callers fill this by position, so the order of the members matters.
    const char *label1, *label2, *user, *pwd, *ok, *cancel;
};
// Borrowed pointers: the dialog is the parent of all four and deletes them.
struct AccountForm {
    QLineEdit *user, *pwd;
    QPushButton *ok, *cancel;
};
AccountForm BuildAccountForm(QDialog* d, const AccountFormNames& n, const std::string& codePage) {
    auto* grid = new QGridLayout(d);
    auto* l1 = new QLabel(d);
    l1->setObjectName(n.label1);
    auto* l2 = new QLabel(d);
    l2->setObjectName(n.label2);
    // Braces evaluate left to right, so the user edit is created before the password edit, and
    // Qt's default Tab order follows creation.
    AccountForm f{Edit(d, n.user), Edit(d, n.pwd), nullptr, nullptr};
    f.pwd->setEchoMode(QLineEdit::Password);
    LimitWireBytes(f.user, codePage, 13);
    LimitWireBytes(f.pwd, codePage, 13);
    grid->addWidget(l1, 0, 0);
    grid->addWidget(f.user, 0, 1);
    grid->addWidget(l2, 1, 0);
    grid->addWidget(f.pwd, 1, 1);
    f.ok = Button(d, n.ok);
    f.cancel = Button(d, n.cancel);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(f.ok);
    row->addWidget(f.cancel);
    grid->addLayout(row, 2, 0, 1, 2);
    // Accepting checks nothing and stores nothing; the typed texts simply stay in the edits for
    // the caller.
    QObject::connect(f.ok, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(f.cancel, &QPushButton::clicked, d, &QDialog::reject);
    return f;
}

}  // namespace

// Counts encoded bytes, not characters: in a double-byte code page seven two-byte characters make
// 14 bytes, so with a limit of 13 one is cut and 12 bytes remain. The signal is textEdited, which
// Qt sends for user input only, so the setText inside does not call the handler again, and text
// set by the program is not shortened. The code page is captured by value because the handler
// outlives this call.
void LimitWireBytes(QLineEdit* edit, const std::string& codePage, size_t bytes) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, codePage, bytes](const QString& text) {
        CCodePage cp(codePage);
        QString t = text;
        while (!t.isEmpty() && cp.FromUtf8(t.toStdString()).size() > bytes) t.chop(1);
        if (t != text) edit->setText(t);
    });
}

// ---- TfrmManualSetIP

TfrmManualSetIP::TfrmManualSetIP(const TFinderEnv& env, const TDevInfo& device,
                                 const std::vector<TAdapterInfo>& adapters, QWidget* owner)
    : QDialog(owner), m_pdata(device), m_newdata(device) {
    setObjectName("frmManualSetIP");
    auto* grid = new QGridLayout(this);
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        return l;
    };
    grid->addWidget(label("lbl1"), 0, 0, 1, 2);
    edtip = Edit(this, "edtip");
    seport = new QSpinBox(this);
    seport->setObjectName("seport");
    // Zero is allowed so that a record with port 0 shows as it is; ValidateSetValues refuses it
    // later.
    seport->setRange(0, 65535);
    edtsubmask = Edit(this, "edtsubmask");
    edtgateway = Edit(this, "edtgateway");
    edtdnsserver = Edit(this, "edtdnsserver");
    edt2 = Edit(this, "edt2", true);
    edt4 = Edit(this, "edt4", true);
    edt6 = Edit(this, "edt6", true);
    edt8 = Edit(this, "edt8", true);
    btn1 = Button(this, "btn1", "<");
    btn2 = Button(this, "btn2", "<");
    btn3 = Button(this, "btn3", "<");
    btn4 = Button(this, "btn4", "<");
    btn5 = Button(this, "btn5", "<<");
    for (QPushButton* b : {btn1, btn2, btn3, btn4, btn5}) b->setFixedWidth(36);
    // Five parallel arrays, one entry per grid row: label, edit, copy button, value label and
    // suggestion. A new field needs an entry in each. The port row has nullptr in the last three
    // because the PC has no port to suggest.
    const char* names[] = {"lbl2", "lbl4", "lbl5", "lbl6", "lbl7"};
    QWidget* edits[] = {edtip, seport, edtsubmask, edtgateway, edtdnsserver};
    QWidget* sugg[] = {edt2, nullptr, edt4, edt6, edt8};
    QPushButton* copy[] = {btn1, nullptr, btn2, btn3, btn4};
    const char* values[] = {"lbl3", nullptr, "lbl8", "lbl9", "lbl10"};
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(label(names[i]), i + 1, 0);
        grid->addWidget(edits[i], i + 1, 1);
        if (copy[i]) grid->addWidget(copy[i], i + 1, 2);
        if (values[i]) grid->addWidget(label(values[i]), i + 1, 3);
        if (sugg[i]) grid->addWidget(sugg[i], i + 1, 4);
    }
    grid->addWidget(btn5, 6, 2);
    btnok = Button(this, "btnok");
    btncancel = Button(this, "btncancel");
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnok);
    row->addWidget(btncancel);
    grid->addLayout(row, 7, 0, 1, 5);
    for (int i = 0; i < 5; ++i) grid->setColumnStretch(i, i == 1 || i == 4 ? 1 : 0);
    // The labels have no text until here, so this must follow the creation of every captioned
    // control.
    FinishFixedDialog(this, kManualSetIPCaptions, env.lang, 461, 241);

    // Without an adapter the suggestion column and m_pcMask stay empty.
    if (!adapters.empty()) {
        edt2->setText(Q(adapters[0].ip));
        edt4->setText(Q(adapters[0].mask));
        edt6->setText(Q(adapters[0].gateway));
        edt8->setText(Q(adapters[0].dns1));
        m_pcMask = adapters[0].mask;
    }
    edtip->setText(Q(device.szIP));
    edtsubmask->setText(Q(device.szSubMask));
    edtgateway->setText(Q(device.szGateway));
    edtdnsserver->setText(Q(device.szDnsServer));
    seport->setValue(device.Port);

    connect(btn1, &QPushButton::clicked, this, &TfrmManualSetIP::btn1Click);
    connect(btn2, &QPushButton::clicked, this, [this] { edtsubmask->setText(edt4->text()); });
    connect(btn3, &QPushButton::clicked, this, [this] { edtgateway->setText(edt6->text()); });
    connect(btn4, &QPushButton::clicked, this, [this] { edtdnsserver->setText(edt8->text()); });
    // The address comes from btn1Click, then the PC's mask and gateway overwrite whatever
    // btn1Click kept of the device's. If it declines, the address stays but the other three are
    // still copied.
    connect(btn5, &QPushButton::clicked, this, [this] {
        btn1Click();
        edtsubmask->setText(edt4->text());
        edtgateway->setText(edt6->text());
        edtdnsserver->setText(edt8->text());
    });
    connect(btnok, &QPushButton::clicked, this, &TfrmManualSetIP::btnokClick);
    connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Works from the edits as they stand now, not from the device's record, so earlier typing counts.
// A refused suggestion leaves all three fields alone. Pressing again gives the same address, since
// the host part is already the device's.
void TfrmManualSetIP::btn1Click() {
    TSuggestion s = SuggestAddress(S(edtip->text()), S(edtsubmask->text()), S(edtgateway->text()),
                                   S(edt2->text()), m_pcMask, S(edt6->text()));
    if (!s.ok) return;
    edtip->setText(Q(s.ip));
    edtsubmask->setText(Q(s.mask));
    edtgateway->setText(Q(s.gateway));
}

void TfrmManualSetIP::btnokClick() {
    // Starting from the original record carries over what the dialog does not show, such as the
    // name and the second DNS server. Texts are trimmed but not validated here; the dialog closes
    // on any input.
    m_newdata = m_pdata;
    m_newdata.szIP = S(edtip->text().trimmed());
    m_newdata.Port = static_cast<uint16_t>(seport->value());
    m_newdata.szSubMask = S(edtsubmask->text().trimmed());
    m_newdata.szGateway = S(edtgateway->text().trimmed());
    m_newdata.szDnsServer = S(edtdnsserver->text().trimmed());
    accept();
}

// ---- TfrmDNSSet

TfrmDNSSet::TfrmDNSSet(const TFinderEnv& env, QWidget* owner)
    : QDialog(owner), m_env(env), m_tasks(new CNetTasks(this)) {
    // The environment is held by reference, so it must outlive the dialog.
    setObjectName("frmDNSSet");
    auto* v = new QVBoxLayout(this);
    img1 = new QLabel(this);
    img1->setObjectName("img1");
    img1->setAlignment(Qt::AlignCenter);
    img1->setPixmap(LoadFinderPicture("devicelabel"));
    v->addWidget(img1);
    auto* l1 = new QLabel(this);
    l1->setObjectName("lbl1");
    l1->setAlignment(Qt::AlignCenter);
    v->addWidget(l1);
    auto* grid = new QGridLayout;
    edtserver = Edit(this, "edtserver");
    edtmachine = Edit(this, "edtmachine");
    edtno = Edit(this, "edtno");
    edtno->setEchoMode(QLineEdit::Password);
    const char* names[] = {"lbl2", "lbl3", "lbl4"};
    QLineEdit* edits[] = {edtserver, edtmachine, edtno};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(names[i]);
        grid->addWidget(l, i, 0);
        grid->addWidget(edits[i], i, 1);
    }
    v->addLayout(grid);
    btnok = Button(this, "btnok");
    btncancel = Button(this, "btncancel");
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnok);
    row->addWidget(btncancel);
    v->addLayout(row);
    FinishFixedDialog(this, kDnsSetCaptions, env.lang, 245, 304);
    connect(btnok, &QPushButton::clicked, this, &TfrmDNSSet::btnokClick);
    connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Covers deletion without done(), which would otherwise leave the busy cursor on the whole
// application. The buttons still exist at this point, as Qt deletes child widgets later, in the
// base destructor.
TfrmDNSSet::~TfrmDNSSet() {
    StopUpdate();
}

// QDialog sends accept, reject, Esc and the window's close button through here, so an update can
// be abandoned although Cancel is disabled meanwhile.
void TfrmDNSSet::done(int result) {
    StopUpdate();
    QDialog::done(result);
}

void TfrmDNSSet::StopUpdate() {
    // Override cursors form a stack, so each restore must match one set. A second call would pop
    // somebody else's cursor, and before the first update it would also blank the OK button with
    // the empty m_okText.
    if (!m_updating) return;
    m_updating = false;
    m_tasks->Cancel();
    QGuiApplication::restoreOverrideCursor();
    btnok->setText(m_okText);
    btnok->setEnabled(true);
    btncancel->setEnabled(true);
}

void TfrmDNSSet::SetValue(const TDevInfo& rec, const std::string& wizardServer,
                          const std::string& wizardUser) {
    bool j6 = rec.nDevType == 7;
    edtserver->setText(Q(j6 ? wizardServer : rec.szDDnsServer));
    edtmachine->setText(Q(j6 ? wizardUser : rec.szDDnsUser));
    // The password is never filled in from the record, and one typed for an earlier device does
    // not linger.
    edtno->clear();
}

void TfrmDNSSet::btnokClick() {
    if (m_updating) return;
    m_updating = true;
    // Saved before the progress text replaces it; StopUpdate puts it back.
    m_okText = btnok->text();
    btnok->setEnabled(false);
    btncancel->setEnabled(false);
    btnok->setText(QString::fromUtf8(kDnsSetCaptions.Get("strchecking", m_env.lang).c_str()));
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    TFinderSettings s = m_env.settings;
    // The task gets copies of the settings and texts, so it uses neither widgets nor members of
    // the dialog while it runs. The password is not trimmed, as spaces may belong to it.
    std::string server = S(edtserver->text().trimmed()), user = S(edtmachine->text().trimmed()),
                pwd = S(edtno->text());
    m_tasks->Run<bool>(
        0, [s, server, user, pwd] { return UpdateDdnsAddress(s, server, user, pwd, 902, 1); },
        [this](bool ok) {
            // Unlocking comes first, so the message box appears with the normal cursor and the
            // done() behind accept() finds nothing left to stop.
            StopUpdate();
            emit Updated(ok);
            // Success says so in every language; a failure says so too (it used to close silently).
            m_env.msgBox(this, kDnsSetCaptions.Get(ok ? "strupdated" : "strnotupdated", m_env.lang), "",
                         ok ? MB_OK : MB_OK | MB_ICONWARNING);
            // A failed update closes with Accepted too, so the dialog's result code does not tell
            // the outcome; Updated does.
            accept();
        });
}

// ---- TfrmAuthInput

TfrmAuthInput::TfrmAuthInput(const TFinderEnv& env, QWidget* owner) : QDialog(owner), m_env(env) {
    setObjectName("frmAuthInput");
    AccountForm f = BuildAccountForm(this, {"Label1", "Label2", "edUser", "edPwd", "btnOK", "btnCancel"},
                                     env.settings.codePage);
    edUser = f.user;
    edPwd = f.pwd;
    btnOK = f.ok;
    btnCancel = f.cancel;
    btnOK->setDefault(true);
    FinishFixedDialog(this, kAuthInputCaptions, env.lang, 274, 147);
}

void TfrmAuthInput::showEvent(QShowEvent* e) {
    // The language is read from the environment at each showing, so a prompt that is kept and
    // shown again follows a change of language.
    ApplyCaptions(this, kAuthInputCaptions, m_env.lang);
    QDialog::showEvent(e);
}

// ---- Tfrmauthority

Tfrmauthority::Tfrmauthority(const TFinderEnv& env, QWidget* owner) : QDialog(owner) {
    setObjectName("frmauthority");
    AccountForm f = BuildAccountForm(this, {"lbl1", "lbl2", "edtuser", "edtpwd", "btnok", "btncancel"},
                                     env.settings.codePage);
    edtuser = f.user;
    edtpwd = f.pwd;
    btnok = f.ok;
    btncancel = f.cancel;
    btnok->setDefault(true);
    FinishFixedDialog(this, kAuthorityCaptions, env.lang, 246, 143);
    // With the focus starting here, typing a password and pressing Return is enough when the user
    // name needs no entry.
    edtpwd->setFocus();
}

void Tfrmauthority::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // The password is the last thing typed: Return there confirms. On a button it presses that
        // button; anywhere else it moves on as Tab does.
        QWidget* at = focusWidget();
        // Without the button case, Return on Cancel would fall to QDialog, which presses the
        // default button, OK. When nothing has the focus, at is null, the cast gives null as well,
        // and the focus moves on.
        if (at == edtpwd)
            btnok->click();
        else if (auto* button = qobject_cast<QPushButton*>(at))
            button->click();
        else
            focusNextChild();
        // QDialog must not see the key, or Return in the user field would press OK instead of
        // moving on.
        return;
    }
    QDialog::keyPressEvent(e);
}
