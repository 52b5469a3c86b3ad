/*
 * Shows and changes a camera's audio and on-screen text settings on two parameter pages. Reads and
 * writes run as worker jobs, and their callbacks update the stored records and show the messages.
 * The audio page takes a new value into its records only after the camera accepts the write. The
 * OSD page keeps two records: m_osd as the camera confirmed it, and m_osdSet, which also holds
 * changes still waiting in the queue and is the base of each new write.
 */
#include <QCheckBox>
#include <QLabel>

#include "client/engine/channel_manager.h"
#include "client/settings/param_audio_osd.h"
#include "client/settings/param_pages.h"
#include "client/settings/param_reads.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_edit.h"
#include "platform/text_convert.h"

// --- audio ---

CAudioParamDlg::CAudioParamDlg(CDeviceParamDlg& dlg) : CParamPage(dlg, 107) {
    Label("Stream Type:", 10, 10);
    m_stream = List(1329, 120, 10);
    Fill(m_stream, {"Main Stream", "Sub Stream"});
    // activated comes from the user's choice, not from setCurrentIndex, so LoadSettings has to
    // call ShowStream itself.
    connect(m_stream, &QComboBox::activated, this, [this] { ShowStream(); });
    Label("Audio Capture:", 10, 40);
    m_capture = List(1084, 120, 40);
    Fill(m_capture, {"OFF", "ON"});
    Label("Audio Type:", 10, 70);
    m_codec = List(1071, 120, 70);
    connect(Button(1141, "Apply", 190, 105), &QAbstractButton::clicked, this, [this] { OnEncodeApply(); });
    Label("Input Mode:", 10, 150);
    m_input = List(1140, 120, 150);
    Fill(m_input, {"MIC", "Line In"});
    connect(Button(1074, "Apply", 190, 185), &QAbstractButton::clicked, this, [this] { OnInputApply(); });
    Label("Mobile view use Second Stream", 10, 225, 280)->hide();
    ShowStream();
}

bool CAudioParamDlg::Sub() const {
    return m_stream->currentIndex() == 1;
}

void CAudioParamDlg::LoadSettings() {
    m_stream->setCurrentIndex(0);
    if (Handle() == 0) {
        ShowStream();
        return;
    }
    Run<AudioRead>(
        "Loading, please wait...", [](IQvSdk& sdk, QV_HANDLE h) { return ReadAudio(sdk, h); },
        [this](AudioRead r) {
            // One read brings both streams, so switching between them later needs no job.
            m_encode[0] = r.encode[0];
            m_encode[1] = r.encode[1];
            m_inputValue = r.input;
            for (const auto& text : r.messages) Say(text);
            ShowStream();
        });
}

// Redraws from the stored records, so switching the stream drops choices not applied yet, the
// input mode's included. The codec list depends on the stream and is refilled before its selection
// is set.
void CAudioParamDlg::ShowStream() {
    const bool sub = Sub();
    const QV_AUDIO_ENCODE_CFG& e = m_encode[sub ? 1 : 0];
    m_capture->setCurrentIndex(e.capture == 1 ? 1 : 0);
    m_codec->clear();
    for (const auto& name : AudioCodecList(sub)) m_codec->addItem(QString::fromStdString(name));
    m_codec->setCurrentIndex(AudioCodecSelection(e.codec, sub));
    m_input->setCurrentIndex(AudioInputIndex(m_inputValue));
}

void CAudioParamDlg::OnEncodeApply() {
    if (!RequireLogin()) return;
    // Taken once at the click: the user may pick the other stream while the write is queued, and
    // the answer must update the entry it was sent for.
    const bool sub = Sub();
    const auto record = BuildAudioRecord(sub, m_capture->currentIndex() == 1, m_codec->currentIndex());
    if (!record) {
        Say("Please select an audio type!");
        return;
    }
    Write(true, QV_CFG_AUDIO_ENCODE, *record, [this, sub, r = *record](bool ok) {
        if (!ok) {
            Say("Setting Audio Failure!");
            return;
        }
        m_encode[sub ? 1 : 0] = r;
        Say("Settings Success,Must reboot before enable it!");
        const std::string about = "[" + Tx(sub ? "Sub Stream" : "Main Stream").toStdString() + "][" +
                                  AudioCodecList(true)[r.codec] + "][" +
                                  Tx(r.capture ? "ON" : "OFF").toStdString() + "]";
        m_dlg.LogParamChange("Modify Audio", about);
    });
}

void CAudioParamDlg::OnInputApply() {
    if (!RequireLogin()) return;
    const QV_AUDIO_INPUT_CFG record{AudioInputValue(m_input->currentIndex())};
    Write(true, QV_CFG_AUDIO_INPUT, record, [this, record](bool ok) {
        if (!ok) {
            Say("Setting Audio Input Failure!");
            return;
        }
        // Stored only now, because ShowStream sets the list from this value and would otherwise
        // show a mode the camera refused.
        m_inputValue = record.input;
        Say("Setting Audio Input Secceed!");
        m_dlg.LogParamChange("Modify Audio Input",
                             Tx(record.input == QV_AUDIO_INPUT_LINE ? "Line In" : "MIC").toStdString());
    });
}

// --- OSD ---

COsdParamDlg::COsdParamDlg(CDeviceParamDlg& dlg) : CParamPage(dlg, 333) {
    m_name = Check(1106, "Camera Name", 10, 10);
    m_time = Check(1107, "Time OSD", 10, 40);
    Label("OSD Name:", 10, 80, 80);
    m_text = Edit(1108, 95, 80, 180);
    connect(Button(1037, "Apply", 195, 115), &QAbstractButton::clicked, this, [this] { OnApply(); });
    // clicked, unlike toggled, is not emitted by setChecked, so filling the boxes after a read
    // sends no write.
    connect(m_name, &QAbstractButton::clicked, this, [this] { OnShowBox(true); });
    connect(m_time, &QAbstractButton::clicked, this, [this] { OnShowBox(false); });
    UseVisibleCheckBoxes(this);
}

void COsdParamDlg::LoadSettings() {
    m_osd = m_osdSet = {};
    if (Handle() == 0) return;
    Run<BlockRead<QV_OSD_CFG>>(
        "Loading, please wait...",
        [](IQvSdk& sdk, QV_HANDLE h) { return ReadBlock<QV_OSD_CFG>(sdk, h, QV_CFG_OSD); },
        [this](BlockRead<QV_OSD_CFG> r) {
            if (!r.ok) {
                Say("Read osd settings failed!");
                return;
            }
            m_osd = m_osdSet = r.record;
            m_text->setText(QString::fromStdString(FieldText(m_osd.name, sizeof m_osd.name)));
            m_name->setChecked(m_osd.nameShown != 0);
            m_time->setChecked(m_osd.timeShown != 0);
        });
}

void COsdParamDlg::OnApply() {
    if (Handle() == 0) return;
    const QString typed = m_text->text();
    // Built on m_osdSet, not m_osd: if Time OSD was just ticked and its write is still queued,
    // timeShown is 1 only in m_osdSet, and a record based on m_osd would send 0 and turn it off
    // again.
    const auto record = OsdWithName(m_osdSet, typed.toStdString());
    if (!record) {
        Say("The OSD name is too long!");
        return;
    }
    m_osdSet = *record;
    // Read before the write goes out, so that the new name reaches the channel this click was
    // meant for.
    const int key = m_dlg.GetChannelKey();
    Write(true, QV_CFG_OSD, *record, [this, r = *record, typed, key](bool ok) {
        if (!ok) {
            m_osdSet = m_osd;
            Say("Setting OSD Failure!");
            return;
        }
        m_osd = r;
        m_dlg.LogParamChange("Modify OSD", typed.toStdString());
        // The key packs two numbers as first * 128 + second: 261 gives 2 and 5. A negative key is
        // skipped.
        if (key >= 0) CChannelManager::SetOsdName(key / 128, key % 128, ToWide(typed));
    });
}

// Qt has toggled the box before this runs, so isChecked() is the new state and undoing the click
// means setting the opposite. The whole record is sent with the name from m_osdSet; text typed but
// not applied stays out of it.
void COsdParamDlg::OnShowBox(bool name) {
    QCheckBox* box = name ? m_name : m_time;
    const bool on = box->isChecked();
    if (Handle() == 0) {  // nothing changes without a camera, the box included
        box->setChecked(!on);
        return;
    }
    QV_OSD_CFG& record = m_osdSet;
    (name ? record.nameShown : record.timeShown) = on ? 1 : 0;
    // record is a reference, but capturing it copies the struct, so a later click that changes
    // m_osdSet does not alter what this callback stores as confirmed.
    Write(false, QV_CFG_OSD, record, [this, record, name, on](bool ok) {
        if (!ok) {
            m_osdSet = m_osd;
            Say("Setting OSD Failure!");
            return;
        }
        m_osd = record;
        m_dlg.LogParamChange(
            "Modify OSD",
            Tx(name ? (on ? "Show Name" : "Hide Name") : (on ? "Show Time" : "Hide Time")).toStdString());
    });
}
