/*
 * Shows one settings page and moves its values between the controls, the shared record settings
 * and the data store. LoadValues fills most controls from the shared settings. The general and
 * monitor handlers take a copy of that whole structure, change their own fields, put it back and
 * then store it, so the fields they don't touch survive. The remote playback option goes another
 * way, through WriteRecorderServerOption and g_RecorderServerOption. Export and import both need
 * an accepted login before they touch a file.
 */
#include "client/settings/other_settings_dlg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimeEdit>
#include <cerrno>
#include <cstdio>

#include "client/engine/channel_manager.h"
#include "client/engine/record_settings_guard.h"
#include "client/liveview/cruise_dlg.h"
#include "client/settings/folder_chooser.h"
#include "client/settings/other_settings.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/group_box.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_edit.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/login_dlg.h"
#include "client/shell/main_dlg.h"
#include "client/shell/recorder_option.h"
#include "client/store/data_store.h"
#include "platform/app_folder.h"
#include "platform/clock.h"
#include "platform/command_channel.h"
#include "server/host/host_control.h"

namespace {

// The page's controls are placed in dialog units of its template, turned into pixels.
QRect Du(int x, int y, int w, int h) {
    // Integer division cuts off each number by itself: Du(7, 7, 295, 206) gives x 11, y 12, width
    // 466, height 360. Multiplying first matters, since 158 / 100 alone would be 1.
    return QRect(x * 158 / 100, y * 7 / 4, w * 158 / 100, h * 7 / 4);
}

template <typename T>
T* Make(QWidget* parent, int id, QRect place) {
    auto* w = new T(parent);
    // The id becomes the object name in decimal; 0 leaves the name empty.
    if (id) w->setObjectName(QString::number(id));
    w->setGeometry(place);
    return w;
}

QLabel* Label(QWidget* parent, const char* english, QRect place) {
    auto* l = new QLabel(Tx(english), parent);
    l->setGeometry(place);
    return l;
}

QCheckBox* Check(QWidget* parent, int id, const char* english, QRect place) {
    auto* c = Make<QCheckBox>(parent, id, place);
    c->setText(Tx(english));
    return c;
}

CSkinButton* Button(QWidget* parent, int id, const char* english, QRect place, int bitmap = 4) {
    auto* b = new CSkinButton(Tx(english), parent);
    b->setObjectName(QString::number(id));
    b->SetBitmap(g_SkinBitmaps[bitmap], CSkinButton::kKeepPosition, CSkinButton::kKeepPosition, 0, 1);
    UseButtonFont(b);
    // The height given in `place` is not used. Callers pass 14 units, which Du turns into 24
    // pixels, and the button is 25 high all the same.
    b->setGeometry(place.x(), place.y(), place.width(), 25);
    return b;
}

// Copies the empty configuration template to `target`, created for the owner only (an export holds the
// cameras' accounts). False, with no target left, on any failure.
bool CopyTemplatePrivately(const std::string& from, const std::string& target) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    ::unlink(target.c_str());
    // O_EXCL lets the open succeed only if it creates the file itself. Were something put at that
    // name after the unlink, even a symbolic link, the copy fails instead of writing into it.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The process's umask can take bits away from the mode given to open; fchmod sets exactly
    // 0600.
    bool ok = out >= 0 && ::fchmod(out, 0600) == 0;
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            // An interrupted read keeps `ok` true and is tried again; another error makes it
            // false, and `continue` then ends the loop.
            ok = errno == EINTR;
            continue;
        }
        // A write may take fewer bytes than asked, so the rest goes out from `done`. A result of 0
        // counts as a failure, or the loop could spin without end.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buf + done, size_t(n - done));
            if (w > 0)
                done += w;
            else
                ok = w < 0 && errno == EINTR;
        }
    }
    // Some file systems report a failed write only at close, so its result decides too.
    if (out >= 0 && ::close(out) != 0) ok = false;
    ::close(in);
    if (!ok && out >= 0) ::unlink(target.c_str());
    return ok;
}

const char* const kLogMonths[4] = {"One Month", "Two Months", "Three Months", "Six Months"};
// The index is the page number kept in SCREEN, not a position in a combo, because a combo may
// offer only some of the pages.
const char* const kMonitorPages[4] = {"none", "Playback", "EMap", "Logs"};

}  // namespace

// Creates the controls, installs the default pickers and connects the handlers. Apart from the
// stream mode, the stored values come only with LoadValues. The controls are children of the page,
// so Qt deletes them with it and the raw pointers need no clean-up. Buttons that are used only for
// their click stay local.
COtherSettingsDlg::COtherSettingsDlg(const SettingsContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx) {
    setObjectName("328");
    m_general = Make<CXPGroupBox>(this, 1430, Du(7, 7, 295, 206));
    m_playbackBox = Make<CXPGroupBox>(this, 1431, Du(7, 288, 295, 71));
    for (CXPGroupBox* box : {m_general, m_playbackBox})
        box->SetBorderColor(g_SkinControlColor).SetCaptionTextColor(g_SkinTextColor).SetFontBold(true);

    const int monitorIds[3] = {1298, 1299, 1300};
    const char* const monitorTexts[3] = {"Split screen 1:", "Split screen 2:", "Split screen 3:"};
    const int monitorY[3] = {26, 46, 63};
    for (int i = 0; i < 3; ++i) {
        Label(this, monitorTexts[i], Du(318, monitorY[i] + 3, 73, 8));
        m_monitors[i] = Make<CSkinComboBox>(this, monitorIds[i],
                                            QRect(Du(396, monitorY[i], 56, 12).topLeft(), QSize(95, 22)));
        // `activated` comes only from a choice of the user. Refilling the combos in code therefore
        // doesn't call OnMonitorChanged again.
        connect(m_monitors[i], &QComboBox::activated, this, [this, i] { OnMonitorChanged(i); });
    }

    // The check box stands before the time it switches on (its template place, right of the time, is
    // where the longer texts of this font would not fit).
    m_enableTime = Check(this, 1332, "Check Time", QRect(17, 72, 130, 20));
    m_checkTime = Make<QTimeEdit>(this, 1230, QRect(155, 72, 100, 20));
    m_checkTime->setDisplayFormat("HH:mm:ss");
    Label(this, "Log retention time:", QRect(17, 112, 130, 20));
    m_logMonth = Make<CSkinComboBox>(this, 1333, QRect(155, 112, 100, 20));
    Label(this, "Capture format:", QRect(17, 152, 130, 20));
    m_photoType = Make<CSkinComboBox>(this, 1331, QRect(155, 152, 100, 20));
    Label(this, "Image capture path:", QRect(17, 192, 130, 20));
    m_photoPath = Make<CSkinEdit>(this, 1329, QRect(155, 192, 220, 20));
    auto* browse = Button(this, 1330, "...", QRect(385, 190, 80, 25));
    m_automatic =
        Check(this, 1394, "No need to login into the software automatically", QRect(30, 232, 440, 20));
    m_connect =
        Check(this, 1393, "Start the software automatically connect all devices", QRect(30, 257, 440, 20));
    m_osd = Check(this, 1401, "Enable OSD", QRect(30, 282, 440, 20));
    m_autorun =
        Check(this, 1352, "Booting the system automatically run the program", QRect(30, 307, 440, 20));
    auto* saveGeneral = Button(this, 1056, "Save", Du(257, 220, 45, 14));

    m_streamMode = Make<CSkinComboBox>(this, 1334, QRect(Du(7, 243, 244, 12).topLeft(), QSize(385, 22)));
    auto* saveStream = Button(this, 1097, "Save", Du(257, 243, 45, 14));
    auto* cruise = Button(this, 1101, "Cruise Set", Du(7, 265, 50, 14));
    auto* exportButton = Button(this, 1098, "Export parameters", Du(92, 265, 95, 14), 17);
    auto* importButton = Button(this, 1099, "Import parameters", Du(199, 265, 95, 14), 17);
    exportButton->SetTextColor(0xFFFFFF);
    importButton->SetTextColor(0xFFFFFF);

    m_playbackAuto = Check(this, 1404, "Remote playback start automatically", QRect(150, 522, 300, 20));
    Label(this, "Remote playback port:", Du(40, 317, 90, 10));
    m_port = Make<CSkinEdit>(this, 1405, QRect(Du(135, 315, 40, 12).topLeft(), QSize(63, 22)));
    auto* savePlayback = Button(this, 1100, "Save", Du(185, 315, 45, 14));
    auto* start = Button(this, 1406, "Start", Du(120, 337, 45, 14));
    auto* stop = Button(this, 1219, "Stop", Du(185, 337, 45, 14));

    // The order is part of the stored format: position 0 is saved as PHOTOTYPE 0 (JPG) and
    // position 1 as 1 (BMP).
    m_photoType->addItems({"JPG", "BMP"});
    for (const char* text : kLogMonths) m_logMonth->addItem(Tx(text));
    m_streamMode->addItem(Tx("Show only the connection of each video stream (Single stream)"));
    m_streamMode->addItem(Tx("Multi-picture display second stream, the main stream Zoom (Dual-stream)"));
    m_streamMode->setCurrentIndex(RecordSettingsCopy().SHOWMODE == 0 ? 0 : 1);

    chooseFolder = [this] { return ChooseFolder(this, QDir::homePath()); };
    chooseImportFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QDir::homePath(), Tx("Data Files (*.dat)"));
    };
    // Screen 0 is left out, so entry i - 1 stands for screen i. With three screens whose
    // rectangles can be read, the answer is true, true, false. While there is no main dialog the
    // screen count alone decides.
    monitorsPresent = [] {
        std::array<bool, 3> present{};
        const int count = GetMonitorCount();
        for (int i = 1; i < count && i <= 3; ++i) {
            QRect r;
            present[i - 1] = !g_MainDlg || g_MainDlg->GetMonitorRect(i, &r) == 0;
        }
        return present;
    };

    connect(browse, &QAbstractButton::clicked, this, [this] { OnBrowseCapturePath(); });
    connect(cruise, &QAbstractButton::clicked, this, [this] { OnCruiseSet(); });
    connect(saveGeneral, &QAbstractButton::clicked, this, [this] { OnSaveGeneral(); });
    connect(m_enableTime, &QAbstractButton::clicked, this, [this] { OnCheckTime(); });
    connect(m_autorun, &QAbstractButton::clicked, this, [this] { OnAutorun(); });
    connect(saveStream, &QAbstractButton::clicked, this, [this] { OnSaveStreamMode(); });
    connect(exportButton, &QAbstractButton::clicked, this, [this] { OnExport(); });
    connect(importButton, &QAbstractButton::clicked, this, [this] { OnImport(); });
    connect(savePlayback, &QAbstractButton::clicked, this, [this] { OnSavePlayback(); });
    connect(start, &QAbstractButton::clicked, this, [this] { OnStartServer(); });
    connect(stop, &QAbstractButton::clicked, this, [this] { OnStopServer(); });
}

std::string COtherSettingsDlg::ConfigPath() const {
    return m_ctx.configPath.empty() ? AppFile("Config.ini") : m_ctx.configPath;
}

// Rebuilds the three combos from one MonitorOptions call, which sees the pages of all three
// monitors together. It works on a copy of the settings, and the copy is put back at the end so
// that the shared settings agree with what the combos show.
void COtherSettingsDlg::FillMonitorCombos() {
    SYSTEM_SETTINGS s = RecordSettingsCopy();
    const auto options =
        MonitorOptions(s.SCREEN, monitorsPresent ? monitorsPresent() : std::array<bool, 3>{});
    for (int i = 0; i < 3; ++i) {
        CSkinComboBox* combo = m_monitors[i];
        // clear and addItem move the current index; the blocker keeps the signals of these
        // in-between states from getting out.
        const QSignalBlocker block(combo);
        combo->clear();
        combo->setEnabled(options[i].enabled);
        if (!options[i].enabled) continue;
        // The page number travels as the item's data. If the pages are 0 and 2, the second item is
        // "EMap" at position 1, yet OnMonitorChanged stores 2.
        for (int page : options[i].pages) combo->addItem(Tx(kMonitorPages[page]), page);
        combo->setCurrentIndex(options[i].selected);
    }
    SetRecordSettings(s);
}

void COtherSettingsDlg::LoadValues() {
    // Must come before the copy below, because it may change SCREEN in the shared settings; a copy
    // taken earlier would store the old pages.
    FillMonitorCombos();
    const SYSTEM_SETTINGS s = RecordSettingsCopy();
    // The monitors' pages are stored as shown (a monitor that went away gives 0); no log row.
    if (m_ctx.store) m_ctx.store->SaveSystemSettings(&s, 0);
    m_photoType->setCurrentIndex(s.PHOTOTYPE != 0 ? 1 : 0);
    m_logMonth->setCurrentIndex(LogMonthItem(s.LOGMONTH));
    // The length is searched within 128 characters, so a path stored without a terminator is not
    // read beyond them.
    m_photoPath->setText(QString::fromWCharArray(s.PHOTOPATH, int(wcsnlen(s.PHOTOPATH, 128))));
    m_enableTime->setChecked(s.ENABLETIME != 0);
    m_checkTime->setEnabled(s.ENABLETIME != 0);
    m_connect->setChecked(s.CONNECT != 0);
    m_osd->setChecked(s.ENABLEOSD != 0);
    m_automatic->setChecked(s.AUTOMATIC != 0);
    // CHECKTIME counts seconds from midnight: 30600 shows as 08:30:00. A value outside 0 to 86399
    // shows as 00:00:00 instead of wrapping round to some other time.
    m_checkTime->setTime(QTime(0, 0).addSecs(s.CHECKTIME >= 0 && s.CHECKTIME < 86400 ? s.CHECKTIME : 0));
    const std::string entry = AutostartEntryPath();
    // Whether the entry file exists is the only record of the start-up option; it isn't part of
    // the system settings. OnAutorun relies on the flag set here.
    m_registered = !entry.empty() && ::access(entry.c_str(), F_OK) == 0;
    m_autorun->setChecked(m_registered);
    m_port->setText(QString::number(g_RecorderServerOption.port));
    m_playbackAuto->setChecked(g_RecorderServerOption.autostart == 1);
}

void COtherSettingsDlg::OnMonitorChanged(int monitor) {
    if (monitor < 0 || monitor >= 3) return;
    SYSTEM_SETTINGS s = RecordSettingsCopy();
    s.SCREEN[monitor] = m_monitors[monitor]->currentData().toInt();
    SetRecordSettings(s);
    // Refilling can change the settings again, so they are read anew and `shown` is stored, not
    // `s`.
    FillMonitorCombos();
    const SYSTEM_SETTINGS shown = RecordSettingsCopy();
    if (!m_ctx.store || m_ctx.store->SaveSystemSettings(&shown, 0) != 0)
        Message(m_ctx, "Saving the settings failed: they apply only until the program ends!");
}

void COtherSettingsDlg::OnBrowseCapturePath() {
    const QString folder = chooseFolder ? chooseFolder() : QString();
    if (!folder.isEmpty()) m_photoPath->setText(folder);
}

void COtherSettingsDlg::OnSaveGeneral() {
    const std::wstring path = ToWide(m_photoPath->text());
    // Tested before anything is changed, so a path that is too long leaves both the shared and the
    // stored settings as they were.
    if (!FitsPhotoPath(path)) {
        Message(m_ctx, "The image capture path is too long (at most 127 characters)!");
        return;
    }
    SYSTEM_SETTINGS s = RecordSettingsCopy();
    CopyWide(s.PHOTOPATH, path.c_str());
    s.PHOTOTYPE = m_photoType->currentIndex() == 1 ? 1 : 0;
    s.LOGMONTH = LogMonthOfItem(m_logMonth->currentIndex(), s.LOGMONTH);
    s.ENABLETIME = m_enableTime->isChecked() ? 1 : 0;
    s.ENABLEOSD = m_osd->isChecked() ? 1 : 0;
    const QTime t = m_checkTime->time();
    // The time is saved even with the check switched off, so the chosen hour is still there when
    // it is switched on again.
    s.CHECKTIME = CheckTimeOf(t.hour(), t.minute(), t.second());
    s.CONNECT = m_connect->isChecked() ? 1 : 0;
    s.AUTOMATIC = m_automatic->isChecked() ? 1 : 0;
    // The shared settings change before the store is written. If the write fails the new values
    // stay in force for this run, which is what the message tells the user.
    SetRecordSettings(s);
    if (!m_ctx.store || m_ctx.store->SaveSystemSettings(&s, 2) != 0)
        Message(m_ctx, "Saving the settings failed: they apply only until the program ends!");
}

void COtherSettingsDlg::OnCheckTime() {
    m_checkTime->setEnabled(m_enableTime->isChecked());
}

// The click has already flipped the box, so the handler goes by m_registered to choose between
// adding and removing the entry. At the end the box is set from the flag: after a failure it jumps
// back to the true state. setChecked doesn't emit `clicked`, so this can't start the handler
// again.
void COtherSettingsDlg::OnAutorun() {
    const std::string entry = AutostartEntryPath();
    // Without a path for the entry nothing can be written or removed; only the flip of the box is
    // undone.
    if (entry.empty()) {
        m_autorun->setChecked(m_registered);
        return;
    }
    if (m_registered) {
        if (RemoveAutostartEntry(entry))
            m_registered = false;
        else
            MessageText(m_ctx, "UnRegistration failed!");
    } else {
        if (WriteAutostartEntry(entry, AppFile("Vistrel")))
            m_registered = true;
        else
            MessageText(m_ctx, "Registration failed!");
    }
    m_autorun->setChecked(m_registered);
}

void COtherSettingsDlg::OnCruiseSet() {
    liveview::PanelContext panel;
    // The cast gives null when the store is not a channel manager.
    panel.engine = dynamic_cast<CChannelManager*>(m_ctx.store);
    panel.messages = m_ctx.messages;
    liveview::CCruiseSetDlg dialog(panel, this);
    m_ctx.dialogs->RunModal(dialog);
}

void COtherSettingsDlg::OnSaveStreamMode() {
    // Anything but the second item, also no selection (-1), is saved as 0, the single stream.
    const int mode = m_streamMode->currentIndex() == 1 ? 1 : 0;
    if (m_ctx.store && m_ctx.store->SaveShowMode(mode) == 0)
        Message(m_ctx, "Setting success, need to restart the software to take effect!");
    else
        Message(m_ctx, "Saving the stream mode failed!");
}

// Runs the login dialog and waits for its end, through the context's dialog runner if there is
// one. Only Accepted counts, so closing the dialog refuses the export or import.
bool COtherSettingsDlg::VerifyAdministrator() {
    CLoginDlg login(this, m_ctx.store, m_ctx.messages, false);
    const int result = m_ctx.dialogs ? m_ctx.dialogs->RunModal(login) : login.exec();
    return result == QDialog::Accepted;
}

void COtherSettingsDlg::OnExport() {
    if (!VerifyAdministrator()) return;
    const QString folder = chooseFolder ? chooseFolder() : QString();
    if (folder.isEmpty()) return;
    // A g_CurrentTime of 0 means it holds no time yet, and the system clock names the file
    // instead.
    const time_t now = g_CurrentTime.Get() != 0 ? g_CurrentTime.Get() : Now();
    const std::string target = ConfigExportName(folder.toStdString(), LocalTime(now));
    if (!CopyTemplatePrivately(AppFile("Data_Copy.dat"), target)) {
        Message(m_ctx, "Export Parameters failed!");
        return;
    }
    // The store fills the copied template in place. On failure the target is deleted, since it may
    // already hold part of the accounts; without a store the empty copy goes too.
    if (!m_ctx.store || m_ctx.store->ExportConfig(target) != 0) {
        ::unlink(target.c_str());
        Message(m_ctx, "Export Parameters failed!");
        return;
    }
    MessageText(m_ctx, Tx("Export Parameters success!") + " " + QString::fromStdString(target) + "\n" +
                           Tx("The file holds the cameras' user names and passwords: keep it private."));
}

void COtherSettingsDlg::OnImport() {
    // Comes before the login and the question, so the user isn't asked for either when an open
    // channel rules the import out.
    if (AnyChannelOpen(g_DeviceTable)) {
        Message(m_ctx, "Other channel is in use, please stop all channels connected!", "Tips");
        return;
    }
    if (!VerifyAdministrator()) return;
    // The last argument adds a Cancel choice, and a false answer ends the import before a file is
    // picked.
    if (!Message(m_ctx, "If the import parameter, the existing parameters will be deleted, continue?",
                 "Check", true))
        return;
    const QString file = chooseImportFile ? chooseImportFile() : QString();
    if (file.isEmpty()) return;
    if (m_ctx.store && m_ctx.store->ImportConfig(file.toStdString()) == 0) {
        // Every channel was closed for the import: the live view opens them again as a start would, by
        // the imported "connect all devices".
        if (m_ctx.liveView) m_ctx.liveView->StartOver();
        Message(m_ctx, "Import Parameters success!");
        // Without this the controls would keep the old values, and the next Save would write them
        // over the imported ones.
        LoadValues();
    } else {
        // A failure after the old rows were deleted leaves other rows (or none): what the live view
        // waited to try of the old ones goes.
        if (m_ctx.liveView) m_ctx.liveView->ForgetRemovedChannels();
        Message(m_ctx, "Import Parameters failed!");
    }
}

void COtherSettingsDlg::OnSavePlayback() {
    int port = 0;
    if (!ParsePlaybackPort(m_port->text().toStdString(), &port)) {
        Message(m_ctx, "HTTP port error! Must be 80 or between 1024 and 49151.");
        return;
    }
    RECORDER_SERVER_OPTION option;
    option.autostart = m_playbackAuto->isChecked() ? 1 : 0;
    option.port = port;
    if (!WriteRecorderServerOption(ConfigPath(), option)) {
        Message(m_ctx, "Saving the remote playback option failed!");
        return;
    }
    // Set only after the file was written, so a failed save leaves the option in memory unchanged
    // and LoadValues goes on showing it.
    g_RecorderServerOption = option;
}

void COtherSettingsDlg::OnStartServer() {
    // A receiver found under this name means the host already runs; a second one is not started,
    // and no message appears.
    if (FindCommandReceiver("Harbeck")) return;
    if (!StartRecorderServerHost()) Message(m_ctx, "Starting the recording server failed!");
}

void COtherSettingsDlg::OnStopServer() {
    SendRecorderServerCommand("CLOSE", 0);
}

void COtherSettingsDlg::keyPressEvent(QKeyEvent* event) {
    // These keys stop here. QWidget would pass them on to the parent, where a dialog takes Escape
    // as closing and Enter as a press of its default button.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
