/*
 * Holds the dialogs that add or edit a device, add or edit an area, and ask for a device's
 * account. The first two get their target from SetParams, which must come before OnInitDialog
 * fills the controls. Their OnOK checks the input, writes through the store and accepts only on
 * success, after which GetResult tells the caller which row or area was written. A saved device
 * also has its live channels opened, retried or reconnected. The account dialog stores nothing and
 * just keeps the two texts.
 */
#include "client/settings/device_dialogs.h"

#include <QGroupBox>
#include <QLabel>
#include <memory>

#include "client/shell/area_tree.h"
#include "client/settings/dialog_checks.h"
#include "client/settings/lan_apply.h"
#include "client/settings/lan_settings.h"
#include "client/settings/live_channels.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_edit.h"
#include "client/shell/controls/skin_resources.h"
#include "client/store/data_store.h"

namespace {

QLabel* Label(QWidget* parent, const char* english, int x, int y, int w = 120) {
    auto* l = new QLabel(Tx(english), parent);
    l->setGeometry(x, y, w, 20);
    return l;
}

template <typename T>
T* Make(QWidget* parent, int id, int x, int y, int w, int h) {
    auto* c = new T(parent);
    // The id becomes the object name, so the control can be looked up by number afterwards.
    c->setObjectName(QString::number(id));
    c->setGeometry(x, y, w, h);
    return c;
}

CSkinButton* Button(QWidget* parent, int id, const char* english, int x, int y) {
    auto* b = new CSkinButton(Tx(english), parent);
    b->setObjectName(QString::number(id));
    b->SetBitmap(g_SkinBitmaps[4], x, y);
    // Without a skin bitmap there is no picture to take a size from, so the button gets a plain 80
    // by 25.
    if (g_SkinBitmaps[4].isNull()) b->setGeometry(x, y, 80, 25);
    return b;
}

QLabel* Title(QWidget* parent, int width) {
    auto* t = new QLabel(parent);
    t->setObjectName("1286");
    t->setGeometry(12, 4, width - 60, 18);
    QFont f = t->font();
    f.setBold(true);
    t->setFont(f);
    return t;
}

// The "%s:%s %s" message of a refused add or edit: busy, or another device with this HOST and PORT.
void ReportRefused(const SettingsContext& ctx, const QString& host, const QString& port) {
    // The store answers -2 for both kinds of refusal, so it is asked here which one it was.
    if (ctx.store && ctx.store->IsDatabaseBusy()) {
        Message(ctx, "The database is busy, please try again later!");
        return;
    }
    MessageText(ctx, host + ":" + port + " " + Tx("Equipment already exists!"));
}

}  // namespace

// --- device dialog ---

CDeviceEditDlg::CDeviceEditDlg(const SettingsContext& ctx, QWidget* parent) : CSkinDialog(parent), m_ctx(ctx) {
    resize(540, 240);
    m_title = Title(this, width());
    Label(this, "IP or Domain name:", 20, 47);
    m_host = Make<CSkinEdit>(this, 1047, 157, 47, 120, 20);
    Label(this, "Port:", 300, 47);
    m_port = Make<CSkinEdit>(this, 1048, 426, 47, 80, 20);
    Label(this, "User Name:", 20, 80);
    m_user = Make<CSkinEdit>(this, 1050, 157, 80, 120, 20);
    Label(this, "Password:", 300, 80);
    m_pass = Make<CSkinEdit>(this, 1051, 426, 80, 80, 20);
    m_pass->setEchoMode(QLineEdit::Password);
    Label(this, "Name:", 20, 115);
    m_name = Make<CSkinEdit>(this, 1052, 157, 115, 120, 20);
    Label(this, "Channel:", 300, 115);
    m_channels = Make<CSkinEdit>(this, 1053, 426, 115, 80, 20);
    Label(this, "Area:", 20, 150);
    m_areaList = Make<CSkinComboBox>(this, 1244, 157, 150, 120, 20);
    m_typeList = Make<CSkinComboBox>(this, 1040, 426, 150, 80, 20);
    // Hidden, but it still carries the device's TYPE from OnInitDialog to OnOK.
    m_typeList->hide();
    // activated fires when the user picks an entry, even the one already shown, and not for
    // setCurrentIndex. The preselection in OnInitDialog therefore does not count as a choice.
    connect(m_areaList, &QComboBox::activated, this, [this] { m_areaUnlisted = false; });
    Button(this, 1, "OK", 330, 195);
    Button(this, 1021, "Cancel", 426, 195);
    connect(Control<CSkinButton>(this, 1), &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(Control<CSkinButton>(this, 1021), &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

// A slot outside 0..kMaxDevices-1 means that a device is added; the area is the one to preselect.
void CDeviceEditDlg::SetParams(int area, int slot) {
    m_area = area;
    m_slot = slot;
}

// The results are set just before the dialog accepts, so they are meaningful only after OK. Either
// pointer may be null.
void CDeviceEditDlg::GetResult(int* area, int* slot) const {
    if (area) *area = m_resultArea;
    if (slot) *slot = m_resultSlot;
}

void CDeviceEditDlg::OnInitDialog() {
    m_areaList->clear();
    int selected = -1;
    for (const AREA_INFO* a = g_AreaList; a && m_areaList->count() < 128; a = a->next) {
        // Skipped areas make list positions differ from IDs, so the ID travels as item data. With
        // IDs 0, 4 and 7 and m_area 7, the list holds 4 and 7 and selected is 1.
        if (a->ID == 0) continue;
        if (a->ID == m_area) selected = m_areaList->count();
        m_areaList->addItem(FromWide(a->NAME), a->ID);
    }
    m_areaUnlisted = selected < 0;
    // An area that is not listed still shows the first entry, and m_areaUnlisted remembers that
    // nobody chose it. An empty list gets index -1.
    m_areaList->setCurrentIndex(m_areaList->count() ? std::max(selected, 0) : -1);
    m_typeList->clear();
    m_typeList->addItems({"0", "1"});
    m_typeList->setCurrentIndex(0);
    const bool edit = m_slot >= 0 && m_slot < kMaxDevices;
    if (!edit) {
        m_host->clear();
        m_port->setText("80");
        const CameraAccount account = ReadDefaultCameraAccount(SettingsConfigPath(m_ctx.configPath));
        m_user->setText(QString::fromStdString(account.user));
        m_pass->setText(QString::fromStdString(account.password));
        m_name->clear();
        m_channels->setText("1");
        m_title->setText(Tx("Add Device"));
    } else {
        const DEVICE_INFO& d = g_DeviceTable[m_slot];
        // A slot that is no longer used leaves the edits unfilled; OnOK tests the slot again and
        // refuses to save.
        if (IsSlotUsed(d)) {
            m_host->setText(FromWide(d.HOST));
            // Kept as text so that OnOK can tell an untouched port from an edited one.
            m_shownPort = QString::number(d.PORT);
            m_port->setText(m_shownPort);
            m_user->setText(FromWide(d.USER));
            m_pass->setText(FromWide(d.PASS));
            m_name->setText(FromWide(d.NAME));
            m_channels->setText(QString::number(d.CHNM));
            // An existing device keeps its host: OnOK takes HOST from the edit only when adding.
            m_host->setEnabled(false);
            m_typeList->setCurrentIndex(d.TYPE == 1 ? 1 : 0);
        }
        m_title->setText(Tx("Edit Device"));
    }
    InitSkin(kSkinDefaultColor, true);
}

// Fills a separate record and leaves the table to the store. Each early return keeps the dialog
// open with the user's input still in place.
void CDeviceEditDlg::OnOK() {
    const DeviceDialogInput in{m_host->text().toStdString(), m_port->text().toStdString(),
                               m_user->text().toStdString(),  m_pass->text().toStdString(),
                               m_name->text().toStdString(),  m_channels->text().toStdString(),
                               m_areaList->currentIndex()};
    if (const char* message = CheckDeviceDialog(in)) {
        Message(m_ctx, message);
        return;
    }
    const bool add = m_slot < 0 || m_slot >= kMaxDevices;
    auto device = std::make_unique<DEVICE_INFO>();
    if (add) {
        ZeroDevice(device.get());
        CopyWide(device->HOST, ToWide(m_host->text()).c_str());
    } else {
        // The device may have been removed while the dialog was open.
        if (!IsSlotUsed(g_DeviceTable[m_slot])) {
            Message(m_ctx, "IP or domain name can not be empty!");
            return;
        }
        *device = g_DeviceTable[m_slot];
    }
    // The row may have followed its camera to a new port while the dialog was open (a network write's
    // answer); a port left as shown keeps the row's current one instead of writing the old one back.
    const bool portAsShown = !add && m_port->text() == m_shownPort;
    // If 80 was shown and the row has since moved to 8080, an untouched edit keeps the 8080 copied
    // above, while typing 81 writes 81.
    if (!portAsShown) device->PORT = PortNumber(in.port);
    CopyWide(device->USER, ToWide(m_user->text()).c_str());
    CopyWide(device->PASS, ToWide(m_pass->text()).c_str());
    CopyWide(device->NAME, ToWide(m_name->text()).c_str());
    device->CHNM = LeadingNumber(in.channels);
    // A device kept outside every area (AREA -1) stays there unless another area is picked.
    const bool keepArea = !add && m_areaUnlisted;
    device->AREA = keepArea ? g_DeviceTable[m_slot].AREA : m_areaList->currentData().toInt();
    device->TYPE = m_typeList->currentIndex();
    if (!m_ctx.store) {
        Message(m_ctx, "Failed to save the device!");
        return;
    }
    if (add) {
        // A full table would still take the rows; refuse before writing anything.
        if (DeviceTableFull()) {
            Message(m_ctx, "The device table is full!");
            return;
        }
        int slot = -1;
        const int result = m_ctx.store->AddDevice(device.get(), &slot);
        // Tested before the general failure below, because -2 has its own message.
        if (result == -2) {
            ReportRefused(m_ctx, m_host->text(), m_port->text());
            return;
        }
        // The slot is checked even on success, since it is passed on as a table index.
        if (result != 0 || slot < 0 || slot >= kMaxDevices) {
            Message(m_ctx, "Failed to save the device!");
            return;
        }
        m_resultArea = device->AREA;
        m_resultSlot = slot;
        OpenDeviceAsAtStart(m_ctx.liveView, slot);
    } else {
        // Compared with the row as it is now, before anything is written.
        if (const char* message = CheckChannelCountChange(g_DeviceTable[m_slot], device->CHNM)) {
            Message(m_ctx, message);
            return;
        }
        // Copied before ModifyDevice, because the row holds the new values afterwards and the
        // comparison below needs the old ones.
        const std::wstring oldHost = g_DeviceTable[m_slot].HOST, oldUser = g_DeviceTable[m_slot].USER,
                           oldPass = g_DeviceTable[m_slot].PASS;
        const int oldPort = g_DeviceTable[m_slot].PORT;
        const int result = m_ctx.store->ModifyDevice(m_slot, static_cast<const DEVICE_INFO*>(device.get()));
        if (result == -2) {
            ReportRefused(m_ctx, FromWide(device->HOST),
                          portAsShown ? QString::number(device->PORT) : m_port->text());
            return;
        }
        if (result != 0) {
            Message(m_ctx, "Failed to save the device!");
            return;
        }
        m_resultArea = device->AREA;
        m_resultSlot = m_slot;
        // Read back from the table rather than from the record passed in, so the comparison uses
        // what was really stored.
        const DEVICE_INFO& now = g_DeviceTable[m_slot];
        // Compared as typed: a password is case-sensitive, and so is the camera's user name.
        const bool moved = now.PORT != oldPort || oldHost != now.HOST;
        const bool newAccount = oldUser != now.USER || oldPass != now.PASS;
        // The user's edit is tried at once: a camera that could not be reached may be reachable now.
        if (moved || newAccount) {
            // A new address or account makes the open connections out of date. A change of name or
            // area alone goes to the other branch, which does not close the channels.
            ReconnectChannels();
        } else {
            if (m_ctx.liveView) m_ctx.liveView->RetryChannels(m_slot);
            // With "connect all devices" the device is left as the start leaves it, with every channel
            // open or tried until it connects: also one the user closed to change the channel count, and
            // the channels the edit added.
            OpenDeviceAsAtStart(m_ctx.liveView, m_slot);
        }
    }
    accept();
}

void CDeviceEditDlg::ReconnectChannels() {
    // The inner call runs first: it closes the slot's live channels, and its result tells the
    // outer call what to open again.
    ReopenLiveChannels(m_ctx.liveView, CloseLiveChannels(m_ctx.liveView, m_slot));
    // What the start-up opens of the device but could not reach with the old row (a camera that moved
    // and was not found, or refused the old account) opens too, so that it is shown and records again
    // without a double click.
    if (m_ctx.liveView) m_ctx.liveView->OpenStartupChannels(m_slot);
}

// --- area dialog ---

CAreaEditDlg::CAreaEditDlg(const SettingsContext& ctx, QWidget* parent) : CSkinDialog(parent), m_ctx(ctx) {
    resize(320, 160);
    m_title = Title(this, width());
    Label(this, "Area Name:", 20, 47);
    m_name = Make<CSkinEdit>(this, 1243, 150, 47, 120, 20);
    Label(this, "Parent Area:", 20, 80);
    m_parentName = Make<CSkinEdit>(this, 1288, 150, 80, 120, 20);
    m_parentName->setReadOnly(true);
    Button(this, 1, "OK", 110, 120);
    Button(this, 1021, "Cancel", 200, 120);
    connect(Control<CSkinButton>(this, 1), &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(Control<CSkinButton>(this, 1021), &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

// A negative id means a new area under the given parent. For an existing area OnInitDialog
// replaces the parent with the area's own.
void CAreaEditDlg::SetParams(int id, int parent) {
    m_id = id;
    m_parent = parent;
}

void CAreaEditDlg::GetResult(std::wstring* name, int* id) const {
    if (name) *name = m_resultName;
    if (id) *id = m_resultId;
}

void CAreaEditDlg::OnInitDialog() {
    if (m_id < 0) {
        m_title->setText(Tx("Add Area"));
    } else {
        m_title->setText(Tx("Edit Area"));
        if (const AREA_INFO* a = FindArea(m_id)) {
            m_name->setText(FromWide(a->NAME));
            m_parent = a->parentID;
        }
    }
    // A parent of 0 or below has no name to look up, so the read-only field stays empty.
    if (m_parent > 0) {
        if (const AREA_INFO* p = FindArea(m_parent)) m_parentName->setText(FromWide(p->NAME));
    }
    InitSkin(kSkinDefaultColor, true);
}

void CAreaEditDlg::OnOK() {
    const std::wstring name = ToWide(m_name->text());
    if (const char* message = CheckAreaName(name, g_AreaList)) {
        Message(m_ctx, message);
        // Comparing through std::string compares the characters; two plain char pointers would
        // compare addresses. The text must match the one CheckAreaName returns, or the focus does
        // not go back to the name.
        if (name.size() && message == std::string("The Area already exists!")) m_name->setFocus();
        return;
    }
    // AddArea overwrites this with the new area's ID. An edit leaves it as m_id, so m_resultId is
    // right in both cases.
    int id = m_id;
    // Stays -1 without a store, which ends in the failure message.
    int result = -1;
    if (m_ctx.store) {
        result = m_id < 0 ? m_ctx.store->AddArea(m_parent, name, &id) : m_ctx.store->ModifyArea(m_id, m_parent, name);
    }
    if (result != 0) {
        Message(m_ctx, "Add Area failed!");
        return;
    }
    m_resultName = name;
    m_resultId = id;
    accept();
}

// --- account dialog ---

CCheckInfoDlg::CCheckInfoDlg(QWidget* parent) : CSkinDialog(parent) {
    resize(320, 190);
    auto* title = Title(this, width());
    title->setText(Tx("Check Information"));
    auto* box = new QGroupBox(this);
    box->setObjectName("1430");
    // The fields below are placed relative to this box: the account edit at 110, 42 lies at 122,
    // 74 in the dialog.
    box->setGeometry(12, 32, 296, 110);
    auto* hint = new QLabel(Tx("Please input the device's account and password."), box);
    hint->setGeometry(10, 10, 280, 20);
    Label(box, "Account:", 10, 42, 90);
    m_accountEdit = Make<CSkinEdit>(box, 1388, 110, 42, 160, 20);
    Label(box, "Password:", 10, 74, 90);
    m_passwordEdit = Make<CSkinEdit>(box, 1328, 110, 74, 160, 20);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    Button(this, 1, "OK", 110, 152);
    Button(this, 3, "Cancel", 200, 152);
    connect(Control<CSkinButton>(this, 1), &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(Control<CSkinButton>(this, 3), &QAbstractButton::clicked, this, [this] { OnCancel(); });
    // Called last, once all the child controls exist.
    InitSkin(kSkinDefaultColor, true);
}

// Takes both texts as typed, empty ones included, and converts them to UTF-8. Cancel does not come
// through here, so the members then keep their earlier values.
void CCheckInfoDlg::OnOK() {
    m_account = m_accountEdit->text().toStdString();
    m_password = m_passwordEdit->text().toStdString();
    accept();
}
