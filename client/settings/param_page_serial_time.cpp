/*
 * Runs three separate settings pages: the alarm input, the PTZ serial line and the system page.
 * The first two read one record from the camera, show it in their controls and build a new record
 * from those controls on Apply. The system page reads nothing from the camera; it sends a time
 * taken from the computer or from its own fields, and sends reboot or restore after a question.
 * The pages share no state, and in each the lambda given last to Run, Write or Act handles the
 * result.
 */
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QTimeEdit>

#include "client/settings/param_pages.h"
#include "client/settings/param_reads.h"
#include "client/settings/param_serial_time.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_edit.h"

// --- alarm input ---

CAlarmInParamDlg::CAlarmInParamDlg(CDeviceParamDlg& dlg) : CParamPage(dlg, 344) {
    Label("External Alarm:", 10, 10, 200);
    m_enable = List(1363, 10, 35, 180);
    // The list index is the value written to the camera, here and for the mode below, so the order
    // of the entries must not change.
    Fill(m_enable, {"Disable", "Enable"});
    Label("External Alarm Mode:", 10, 70, 200);
    m_mode = List(1364, 10, 95, 180);
    Fill(m_mode, {"Normally close", "Normally open"});
    connect(Button(1365, "Apply", 110, 135), &QAbstractButton::clicked, this, [this] { OnApply(); });
}

void CAlarmInParamDlg::LoadSettings() {
    // Without a login, as after a failed read, the lists keep what they showed.
    if (Handle() == 0) return;
    Run<BlockRead<QV_ALARM_INPUT_CFG>>(
        "Loading, please wait...",
        [](IQvSdk& sdk, QV_HANDLE h) { return ReadBlock<QV_ALARM_INPUT_CFG>(sdk, h, QV_CFG_ALARM_INPUT); },
        [this](BlockRead<QV_ALARM_INPUT_CFG> r) {
            if (!r.ok) {
                Say("Read Alarm In settings failed!");
                return;
            }
            // Any value other than 1 shows as the first entry: a 2 from the camera appears as
            // Disable, and Apply would then write 0.
            m_enable->setCurrentIndex(r.record.enabled == 1 ? 1 : 0);
            m_mode->setCurrentIndex(r.record.contactMode == 1 ? 1 : 0);
        });
}

void CAlarmInParamDlg::OnApply() {
    if (Handle() == 0) return;
    // An index of -1, meaning no selection, is written as 0.
    const QV_ALARM_INPUT_CFG record{std::max(0, m_enable->currentIndex()),
                                    std::max(0, m_mode->currentIndex())};
    Write(false, QV_CFG_ALARM_INPUT, record,
          [this](bool ok) { Say(ok ? "Settings AlarmIn Success!" : "Setting AlarmIn Failure!"); });
}

// --- PTZ serial line ---

CPtzParamDlg::CPtzParamDlg(CDeviceParamDlg& dlg) : CParamPage(dlg, 113) {
    Label("Protocol:", 10, 10);
    m_protocol = List(1357, 120, 10);
    m_protocol->addItems({"PELCO-D", "PELCO-P"});
    Label("Address:", 10, 40);
    m_address = Edit(1359, 120, 40);
    // Limits the length and the characters, not the value: 256 can be typed, and the range is
    // judged only when OnApply builds the record.
    m_address->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), m_address));
    m_address->setText("1");
    Label("Baud Rate:", 10, 70);
    m_baud = List(1358, 120, 70);
    // No camera has been read yet, so the list is made with 0 in place of a camera's rate;
    // LoadSettings fills it again.
    FillBauds(0);
    Label("Data Bit:", 10, 100);
    m_dataBits = List(1360, 120, 100);
    m_dataBits->addItems({"5", "6", "7", "8"});
    Label("Stop Bit:", 10, 130);
    m_stopBits = List(1361, 120, 130);
    m_stopBits->addItems({"1", "2"});
    Label("Parity:", 10, 160);
    m_parity = List(1362, 120, 160);
    Fill(m_parity, {"none", "ODD", "EVEN"});
    connect(Button(1355, "Apply", 180, 200), &QAbstractButton::clicked, this, [this] { OnApply(); });
}

// Keeps m_bauds and the visible list in the same order, because OnApply sends the list's index
// together with m_bauds to find the rate. The list is cleared first, or a second load would append
// its entries to the old ones.
void CPtzParamDlg::FillBauds(int cameraBaud) {
    m_bauds = PtzBaudList(cameraBaud);
    m_baud->clear();
    for (int b : m_bauds) m_baud->addItem(QString::number(b));
}

void CPtzParamDlg::LoadSettings() {
    m_ptz = {};
    if (Handle() == 0) return;
    Run<BlockRead<QV_PTZ_SERIAL_CFG>>(
        "Loading, please wait...",
        [](IQvSdk& sdk, QV_HANDLE h) { return ReadBlock<QV_PTZ_SERIAL_CFG>(sdk, h, QV_CFG_PTZ_SERIAL); },
        [this](BlockRead<QV_PTZ_SERIAL_CFG> r) {
            if (!r.ok) {
                Say("Read PTZ settings failed!");
                return;
            }
            m_ptz = r.record;
            // The list must be refilled before the index is set: refilling clears the old entries,
            // and the selection belongs to the list made for this camera's rate.
            FillBauds(m_ptz.baudRate);
            const PtzSelection s = ShowPtz(m_ptz);
            m_protocol->setCurrentIndex(s.protocol);
            m_address->setText(QString::fromStdString(s.address));
            m_baud->setCurrentIndex(s.baudIndex);
            m_dataBits->setCurrentIndex(s.dataBitsIndex);
            m_stopBits->setCurrentIndex(s.stopBitsIndex);
            m_parity->setCurrentIndex(s.parityIndex);
        });
}

void CPtzParamDlg::OnApply() {
    if (!RequireLogin()) return;
    PtzSelection s;
    s.protocol = m_protocol->currentIndex();
    s.address = m_address->text().toStdString();
    s.baudIndex = m_baud->currentIndex();
    s.dataBitsIndex = m_dataBits->currentIndex();
    s.stopBitsIndex = m_stopBits->currentIndex();
    s.parityIndex = m_parity->currentIndex();
    const auto record = BuildPtzRecord(s, m_bauds);
    // An empty result means the record was refused; it is reported as an address out of range,
    // nothing is sent, and the controls keep what was typed.
    if (!record) {
        Say("Address range is 0 to 255!");
        return;
    }
    // The record is captured by value and becomes m_ptz only once the camera has accepted it, so a
    // failed write leaves the last known settings in place.
    Write(true, QV_CFG_PTZ_SERIAL, *record, [this, r = *record](bool ok) {
        if (!ok) {
            Say("Setting PTZ Failure!");
            return;
        }
        m_ptz = r;
        Say("Setting PTZ Succeed!");
        m_dlg.LogParamChange("Modify PTZ", PtzLogAbout(r, Words()));
    });
}

// --- system ---

CSystemParamDlg::CSystemParamDlg(CDeviceParamDlg& dlg) : CParamPage(dlg, 114) {
    connect(Button(1364, "Reboot", 10, 10, 90), &QAbstractButton::clicked, this, [this] { OnReboot(false); });
    connect(Button(1365, "Restore", 110, 10, 90), &QAbstractButton::clicked, this,
            [this] { OnReboot(true); });
    m_sync = Check(1154, "Sync with computer time ", 10, 60, 260);
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setObjectName("1230");
    m_date->setDisplayFormat("yyyy-MM-dd");
    m_date->setCalendarPopup(true);
    m_date->setGeometry(10, 95, 130, 22);
    m_time = new QTimeEdit(QTime::currentTime(), this);
    m_time->setObjectName("1158");
    m_time->setDisplayFormat("H:mm:ss");
    m_time->setGeometry(150, 95, 100, 22);
    connect(Button(1366, "Set Time", 10, 135, 90), &QAbstractButton::clicked, this, [this] { OnSetTime(); });
    // Uses toggled rather than clicked, so the fields also follow when LoadSettings changes the
    // box from code.
    connect(m_sync, &QAbstractButton::toggled, this, [this](bool on) {
        m_date->setEnabled(!on);
        m_time->setEnabled(!on);
    });
    UseVisibleCheckBoxes(this);
}

void CSystemParamDlg::LoadSettings() {
    // toggled is sent only when the state really changes, so the two fields are enabled explicitly
    // as well. Date and time keep their values, as nothing is read from the camera.
    m_sync->setChecked(false);
    m_date->setEnabled(true);
    m_time->setEnabled(true);
}

void CSystemParamDlg::OnSetTime() {
    if (!RequireLogin()) return;
    QDate d;
    QTime t;
    if (m_sync->isChecked()) {
        // The clock is read once for both parts. Two readings around midnight could join the old
        // date with 0:00:00 and set the camera a day back. It is read at the button press, not
        // when the box is ticked.
        const QDateTime now = QDateTime::currentDateTime();
        d = now.date();
        t = now.time();
    } else {
        d = m_date->date();
        t = m_time->time();
    }
    const QV_SYSTEM_TIME_CFG record =
        SystemTimeRecord(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    Write(false, QV_CFG_SYSTEM_TIME, record, [this, record](bool ok) {
        if (!ok) {
            Say("Setting Time Failure!");
            return;
        }
        // Holds only a time the camera has accepted; a failed write leaves the earlier one.
        m_written = record;
        Say("Setting Time Succeed!");
    });
}

void CSystemParamDlg::OnReboot(bool restore) {
    if (!RequireLogin()) return;
    // With true as its second argument Say asks a question, and a refusal ends here before
    // anything is sent.
    if (!Say(restore ? "Are you sure to reset the device?" : "Are you sure to reboot the device?", true))
        return;
    const int command = restore ? QV_CMD_RESTORE_DEFAULTS : QV_CMD_REBOOT;
    // Both commands go through SetConfig without data, hence the null pointer and size 0; a return
    // of 0 counts as success.
    Act<bool>(
        "", [command](IQvSdk& sdk, QV_HANDLE h) { return sdk.SetConfig(h, command, nullptr, 0) == 0; },
        [this, restore](bool ok) {
            // A failed command shows no message, writes no log entry and leaves preview and login
            // as they are.
            if (!ok) return;
            m_dlg.LogParamChange(restore ? "Reset" : "Reboot", "");
            // Comes before the message, so that stopping the preview and logging out do not wait
            // for the user to close it.
            m_dlg.StopPreviewAndLogout();
            Say(restore ? "Reset Succeed!" : "Reboot Succeed!");
        });
}
