/*
 * Builds the login dialog and the new-password dialog from fixed coordinates and leaves the
 * decisions to a CLoginModel. The login dialog fills its list from the model, passes the chosen
 * row and the typed password to Submit, and closes, asks for a new password or stays open by the
 * result. The second dialog works on the same model by reference. CLoginPrompt wraps one run of
 * the login dialog into a yes or no.
 */
#include "client/shell/login_dlg.h"

#include <QLabel>

#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_edit.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/ui_text.h"

namespace {

// The English text itself is the key of the lookup, so changing a literal in this file also
// changes what is looked up.
QString Tr(const char* english) {
    return QString::fromStdString(TranslateText(english));
}

// A negative id leaves the label without an object name; otherwise the number becomes the name, by
// which the widget can be found.
QLabel* Label(QWidget* parent, const QString& text, QRect r, int id = -1) {
    auto* label = new QLabel(text, parent);
    if (id >= 0) label->setObjectName(QString::number(id));
    label->setGeometry(r);
    return label;
}

CSkinButton* PushButton(QWidget* parent, const QString& text, int id, QRect r) {
    auto* b = new CSkinButton(text, parent);
    b->setObjectName(QString::number(id));
    b->setGeometry(r);
    b->SetBitmap(g_SkinBitmaps[4], CSkinButton::kKeepPosition, CSkinButton::kKeepPosition);
    b->SetTextColor(g_SkinTextColor);
    return b;
}

}  // namespace

CLoginDlg::CLoginDlg(QWidget* parent, CDataStore* store, IMessages* messages, bool loginMode,
                     std::function<void()> onUserChanged)
    : CSkinDialog(parent), m_model(store, messages, loginMode, std::move(onUserChanged)) {
    setObjectName("327");
    setWindowTitle(Tr("Login"));
    resize(260, 165);
    Label(this, Tr("Login"), QRect(10, 4, 200, 18), 1286);
    Label(this, Tr("User Name:"), QRect(20, 55, 88, 20));
    Label(this, Tr("Password:"), QRect(20, 89, 88, 20));
    m_users = new CSkinComboBox(this);
    m_users->setObjectName("1327");
    m_users->setGeometry(110, 55, 100, 20);
    m_password = new CSkinEdit(this);
    m_password->setObjectName("1328");
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setGeometry(112, 90, 96, 18);
    m_ok = PushButton(this, Tr("OK"), 1, QRect(40, 125, 80, 25));
    m_cancel = PushButton(this, Tr("Cancel"), 1021, QRect(140, 125, 80, 25));
    connect(m_ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    // The prompt runs a nested modal dialog and yields true only if it was accepted. The temporary
    // dialog is gone when the call returns, so its reference to the model cannot outlive the
    // model.
    newPasswordPrompt = [this](CLoginModel& model) { return CNewPasswordDlg(this, model).exec() == Accepted; };
    InitSkin(kSkinDefaultColor, true);
    // Fill comes before Entries and Selection are read. Items are added in the order of the
    // entries, so a row number in the list is also the entry's index, which OnOK relies on;
    // sorting the list would break that.
    m_model.Fill();
    for (const LoginEntry& e : m_model.Entries()) m_users->addItem(QString::fromStdString(e.name), e.level);
    m_users->setCurrentIndex(m_model.Selection());
    // Changing window flags hides a visible window in Qt, so this is done before the dialog is
    // shown.
    setWindowFlag(Qt::WindowStaysOnTopHint);
}

void CLoginDlg::OnInitDialog() {
    // The model has already preselected a user, so typing can start with the password.
    m_password->setFocus();
}

void CLoginDlg::OnOK() {
    switch (m_model.Submit(m_users->currentIndex(), m_password->text().toStdString())) {
    case CLoginModel::Result::Accepted:
        accept();
        break;
    case CLoginModel::Result::NeedNewPassword:
        // Calling an empty std::function would throw, hence the first test. If the new password is
        // not set, the login dialog stays open.
        if (newPasswordPrompt && newPasswordPrompt(m_model)) accept();
        break;
    case CLoginModel::Result::Stay:
        // Selects the old entry so that the next keystroke replaces it.
        m_password->selectAll();
        break;
    }
}

// Keeps only a reference to the model, so the caller's model must outlive this dialog.
CNewPasswordDlg::CNewPasswordDlg(QWidget* parent, CLoginModel& model) : CSkinDialog(parent), m_model(model) {
    setWindowTitle(Tr("New Password"));
    resize(340, 205);
    Label(this, Tr("New Password"), QRect(10, 4, 260, 18), 1286);
    auto* note = Label(this,
                       Tr("The shipped password must be changed before the first use. Please enter a new "
                          "password twice."),
                       QRect(20, 32, 300, 44));
    // The sentence is too long for one line of the 300 pixel label.
    note->setWordWrap(true);
    Label(this, Tr("New password:"), QRect(20, 87, 120, 20));
    Label(this, Tr("Confirm Password:"), QRect(20, 119, 120, 20));
    m_password = new CSkinEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setGeometry(150, 87, 160, 20);
    m_confirmation = new CSkinEdit(this);
    m_confirmation->setEchoMode(QLineEdit::Password);
    m_confirmation->setGeometry(150, 119, 160, 20);
    auto* ok = PushButton(this, Tr("OK"), 1, QRect(80, 162, 80, 25));
    auto* cancel = PushButton(this, Tr("Cancel"), 1021, QRect(180, 162, 80, 25));
    connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    InitSkin(kSkinDefaultColor, true);
    setWindowFlag(Qt::WindowStaysOnTopHint);
}

void CNewPasswordDlg::OnOK() {
    // Both entries go to the model, which judges them; with a result other than Accepted the
    // dialog stays open and keeps what was typed.
    if (m_model.SetNewPassword(m_password->text().toStdString(), m_confirmation->text().toStdString()) ==
        CLoginModel::Result::Accepted)
        accept();
}

bool CLoginPrompt::RunLogin(bool loginMode) {
    // Each run builds a new dialog and with it a new model, so nothing typed carries over. exec()
    // blocks until the dialog closes, and cancelling gives false.
    CLoginDlg dlg(m_parent, m_store, m_messages, loginMode, m_onUserChanged);
    return dlg.exec() == QDialog::Accepted;
}
