/*
 * Asks for a map name and a bitmap file and hands both back through MapName and PicturePath.
 * OnLoad runs the file picker and passes its result to TakePictureFile, which remembers the
 * picture. OnOK then checks name and picture against each other's absence, the length limit and
 * the names in g_MapList, and closes the dialog when they pass.
 */
#include "client/settings/emap_add_dlg.h"

#include <QFileDialog>
#include <QLabel>

#include "client/settings/settings_ui.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_edit.h"
#include "client/shell/controls/skin_resources.h"
#include "client/store/store_types.h"

namespace {

CSkinButton* DialogButton(QWidget* parent, int id, const char* english, QPoint at) {
    CSkinButton* b = PageButton(parent, id, english);
    b->setGeometry(at.x(), at.y(), 80, 25);
    return b;
}

}  // namespace

CAddMapDlg::CAddMapDlg(const SettingsContext& ctx, QWidget* parent) : CSkinDialog(parent), m_ctx(ctx) {
    resize(400, 160);
    auto* title = new QLabel(Tx("Add Map"), this);
    title->setGeometry(12, 4, 260, 18);
    auto* nameLabel = new QLabel(Tx("Map Name:"), this);
    nameLabel->setGeometry(20, 44, 90, 20);
    m_nameEdit = new CSkinEdit(this);
    m_nameEdit->setObjectName("1436");
    m_nameEdit->setGeometry(110, 44, 180, 20);
    auto* pathLabel = new QLabel(Tx("Map path:"), this);
    pathLabel->setGeometry(20, 78, 90, 20);
    m_pathEdit = new CSkinEdit(this);
    m_pathEdit->setObjectName("1437");
    m_pathEdit->setGeometry(110, 78, 180, 20);
    auto* load = DialogButton(this, 1438, "Load...", {300, 76});
    auto* ok = DialogButton(this, 1, "OK", {110, 118});
    auto* cancel = DialogButton(this, 3, "CANCEL", {210, 118});
    connect(load, &QAbstractButton::clicked, this, [this] { OnLoad(); });
    connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

void CAddMapDlg::OnInitDialog() {
    InitSkin(kSkinDefaultColor, true);
}

void CAddMapDlg::OnLoad() {
    // Qt's own dialog: the offscreen tests fill it like any other dialog.
    QFileDialog picker(this, QString(), QString(), Tx("Photo Files(*.bmp)"));
    picker.setOption(QFileDialog::DontUseNativeDialog);
    picker.setFileMode(QFileDialog::ExistingFile);
    // The context's dialog runner takes precedence over exec(). The picker lives on the stack, so
    // its selection must be read before this method returns.
    const int result = m_ctx.dialogs ? m_ctx.dialogs->RunModal(picker) : picker.exec();
    if (result != QDialog::Accepted || picker.selectedFiles().isEmpty()) return;
    TakePictureFile(picker.selectedFiles().front());
}

// A refused file leaves the earlier choice in place. The edit field just displays the path: OnOK
// looks at m_picture, so a path typed by hand doesn't count as a loaded picture.
void CAddMapDlg::TakePictureFile(const QString& path) {
    if (!path.endsWith(".bmp", Qt::CaseInsensitive)) return;
    m_picture = path;
    m_pathEdit->setText(path);
}

// The tests form one chain, so the list of maps is searched only for a name that isn't empty, with
// a picture chosen and a length that fits.
void CAddMapDlg::OnOK() {
    const QString name = m_nameEdit->text();
    const char* refusal = nullptr;
    if (name.isEmpty())
        refusal = "The map name can't for empty!";
    else if (m_picture.isEmpty())
        refusal = "You have not load any map file!";
    else if (ToWide(name).size() > size_t(kMapNameChars))
        refusal = "The map name is too long!";  // the stored name holds 31 characters; never cut it
    else
        for (const MAP_INFO& map : g_MapList)
            if (FromWide(map.NAME) == name) refusal = "The map name is already exist!";
    if (refusal) {
        // The dialog stays open after a refusal, with its fields as typed.
        Message(m_ctx, refusal);
        return;
    }
    // Set just before accept(), so MapName() stays empty until a name has passed the checks.
    m_name = name;
    accept();
}
