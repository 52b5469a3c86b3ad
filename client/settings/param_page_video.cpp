/*
 * Shows a camera's video settings and sends changes to them: resolution and encoding for each
 * stream, and one power frequency for both. LoadSettings fills the member records from a read job,
 * and ShowStream copies them into the controls for the selected stream. The handlers build a
 * record from the controls, send it, and store it in the members only after the camera has
 * accepted it. A refused write therefore leaves the members at the last known camera state, which
 * later comparisons and redraws rely on.
 */
#include <QLabel>

#include "client/settings/param_pages.h"
#include "client/settings/param_reads.h"
#include "client/settings/param_video.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_edit.h"

CVideoParamDlg::CVideoParamDlg(CDeviceParamDlg& dlg) : CParamPage(dlg, 116) {
    Label("Stream Type:", 10, 10);
    m_stream = List(1329, 120, 10);
    Fill(m_stream, {"Main Stream", "Sub Stream"});
    // activated fires only on a user's choice, so the setCurrentIndex call in LoadSettings does
    // not run ShowStream early, before the records are refilled.
    connect(m_stream, &QComboBox::activated, this, [this] { ShowStream(); });
    Label("Resolution:", 10, 40);
    m_resolution = List(1333, 120, 40, 90);
    connect(Button(1440, "Apply", 215, 39, 70), &QAbstractButton::clicked, this,
            [this] { OnResolutionApply(); });
    Label("Frequency:", 10, 70);
    m_frequency = List(1442, 120, 70, 90);
    m_frequency->addItems({"50Hz", "60Hz"});
    m_frequencyApply = Button(1443, "Apply", 215, 69, 70);
    connect(m_frequencyApply, &QAbstractButton::clicked, this, [this] { OnFrequencyApply(); });
    Label("Bit Rate:", 10, 110);
    m_bitRate = Edit(1335, 120, 110, 90);
    Label("kbps", 215, 110, 60);
    Label("Frame Rate:", 10, 140);
    m_frameRate = List(1337, 120, 140, 90);
    // Item i - 1 holds rate i: with the initial maximum of 25 the list runs from 1 to 25, and
    // index 24 selects 25 fps. ShowStream relies on the same offset.
    for (int i = 1; i <= m_maxFrameRate; ++i) m_frameRate->addItem(QString::number(i));
    m_frameRate->setCurrentIndex(m_maxFrameRate - 1);
    Label("fps", 215, 140, 60);
    Label("I Frame Spaced:", 10, 170);
    m_iFrame = Edit(1340, 120, 170, 90);
    Label("(1-150)", 215, 170, 70);
    Label("Rate Control:", 10, 200);
    m_rateControl = List(1342, 120, 200, 90);
    Fill(m_rateControl, {"VBR", "CBR"});
    Label("Rate Quality:", 10, 230);
    m_quality = List(1344, 120, 230, 90);
    for (int i = 1; i <= 6; ++i) m_quality->addItem(QString::number(i));
    m_quality->setCurrentIndex(0);
    connect(Button(1345, "Config", 120, 270, 90), &QAbstractButton::clicked, this, [this] { OnConfig(); });
    m_default = Button(1327, "Default", 215, 270, 70);
    m_default->hide();
    connect(m_default, &QAbstractButton::clicked, this, [this] { OnDefault(); });
    auto* mobile = Label("Mobile view use Second Stream", 10, 305, 280);
    mobile->setObjectName("1348");
    mobile->hide();
    // Array index and stream number run opposite ways: entry 0 carries stream 1 for the main
    // stream, while entry 1 keeps the 0 it was initialised with.
    m_encode[0].stream = 1;
    m_res[0].stream = 1;
}

// An empty selection (index -1) counts as the main stream.
bool CVideoParamDlg::Sub() const {
    return m_stream->currentIndex() == 1;
}

// Goes back to the main stream and drops the old records before asking the camera. Without a login
// the zeros are shown as they stand: bit rate 0, VBR, and no selection for frame rate and quality.
void CVideoParamDlg::LoadSettings() {
    m_stream->setCurrentIndex(0);
    for (auto& e : m_encode) e = {};
    for (auto& r : m_res) r = {};
    m_encode[0].stream = 1;
    m_res[0].stream = 1;
    if (Handle() == 0) {
        ShowStream();
        return;
    }
    // The read job captures nothing of the page and returns plain values; members and controls
    // change only in the completion lambda.
    Run<VideoRead>(
        "Loading, please wait...", [](IQvSdk& sdk, QV_HANDLE h) { return ReadVideo(sdk, h); },
        [this](VideoRead r) {
            m_attr = r.attr;
            for (int i = 0; i < 2; ++i) {
                m_encode[i] = r.encode[i];
                m_res[i] = r.resolution[i];
            }
            m_frequencyValue = r.frequency;
            ShowStream();
        });
}

// Refills the setting controls from the members, so anything typed but not sent is replaced.
void CVideoParamDlg::ShowStream() {
    // addItem appends, so the entries of the stream shown before have to go first.
    m_resolution->clear();
    // The list is rebuilt only for a different maximum. A maximum of 0 means that no attributes
    // have arrived, and the present list stays.
    if (m_attr.maxFrameRate > 0 && m_attr.maxFrameRate != m_maxFrameRate) {
        m_maxFrameRate = m_attr.maxFrameRate;
        m_frameRate->clear();
        for (int i = 1; i <= m_maxFrameRate; ++i) m_frameRate->addItem(QString::number(i));
    }
    const int s = Sub() ? 1 : 0;
    const QV_VIDEO_ENCODE_CFG& e = m_encode[s];
    m_bitRate->setText(QString::number(e.bitRate));
    m_iFrame->setText(QString::number(e.iFrameInterval));
    // A rate outside the list selects nothing instead of a wrong entry: 25 gives index 24, while
    // 0, or 30 in a list of 25, gives -1.
    m_frameRate->setCurrentIndex(e.frameRate >= 1 && e.frameRate <= m_frameRate->count() ? e.frameRate - 1
                                                                                         : -1);
    m_rateControl->setCurrentIndex(e.rateControl == 1 ? 1 : e.rateControl == 0 ? 0 : -1);
    m_quality->setCurrentIndex(e.quality >= 1 && e.quality <= 6 ? e.quality - 1 : -1);
    const auto list = ResolutionList(s ? m_attr.subResolutions : m_attr.mainResolutions);
    // The resolution number travels as item data because the list position need not equal it;
    // OnResolutionApply reads it back from there.
    for (const auto& entry : list) m_resolution->addItem(QString::fromStdString(entry.name), entry.index);
    m_resolution->setCurrentIndex(ResolutionSelection(list, m_res[s].resolution));
    m_frequency->setCurrentIndex(m_frequencyValue == 60 ? 1 : 0);
    const bool frequency = (m_attr.features & QV_FEATURE_POWER_FREQUENCY) != 0;
    m_frequency->setEnabled(frequency);
    m_frequencyApply->setEnabled(frequency);
}

// CheckVideoValues vets the texts first, so the toInt calls below work on accepted input;
// BuildVideoRecord may still return no record for the selections. The resolution is checked here
// but is not part of this write: OnResolutionApply sends it.
void CVideoParamDlg::OnConfig() {
    if (!RequireLogin()) return;
    const VideoMessages m{Tx("Bit Rate out of range").toStdString(),
                          Tx("I Frame Spaced out of range").toStdString(), Tx("Please Reset!").toStdString()};
    const std::string refused =
        CheckVideoValues(m_resolution->currentText().toStdString(), m_bitRate->text().toStdString(),
                         m_iFrame->text().toStdString(), m);
    if (!refused.empty()) {
        Say(refused);
        return;
    }
    const auto record = BuildVideoRecord(Sub(), m_bitRate->text().toInt(), m_frameRate->currentIndex(),
                                         m_iFrame->text().toInt(), m_rateControl->currentIndex() == 1,
                                         m_quality->currentIndex());
    if (!record) {
        Say("Please select frame rate and quality!");
        return;
    }
    const int s = Sub() ? 1 : 0;
    // Stream index and record are captured by value, because the controls may show something else
    // when the answer comes, and the reply must update the entry that was written.
    Write(true, QV_CFG_VIDEO_ENCODE, *record, [this, s, r = *record](bool ok) {
        if (!ok) {
            Say("Setting Video Failure!");
            return;
        }
        m_encode[s] = r;
        Say("Setting Video Succeed!");
        m_dlg.LogParamChange("Modify Video", VideoLogAbout(r, Words()));
    });
}

void CVideoParamDlg::OnResolutionApply() {
    if (!RequireLogin()) return;
    if (m_resolution->currentIndex() < 0) {
        Say("Please select a resolution!");
        return;
    }
    const int s = Sub() ? 1 : 0;
    const QV_RESOLUTION_CFG record{1, s ? 0 : 1, m_resolution->currentData().toInt()};
    // Choosing the value already stored sends nothing and shows no message.
    if (record.resolution == m_res[s].resolution) return;
    Write(true, QV_CFG_RESOLUTION, record, [this, s, record](bool ok) {
        if (!ok) {
            Say("Setting Resolution Failure!");
            return;
        }
        m_res[s] = record;
        Say("Setting Resolution Success!");
        m_dlg.LogParamChange("Modify Resolution", ResolutionName(record.resolution));
    });
}

// The write and the attribute read share one job, in this order: attributes read before the write
// would still carry the old frame-rate limit.
void CVideoParamDlg::OnFrequencyApply() {
    if (!RequireLogin()) return;
    const int value = m_frequency->currentIndex() == 1 ? 60 : 50;
    if (value == m_frequencyValue) return;
    struct Result {
        bool ok = false;
        QV_SUPPORT_ATTR attr{};
    };
    const QV_POWER_FREQUENCY_CFG record{value};
    Act<Result>(
        "Setting, Please wait...",
        [record](IQvSdk& sdk, QV_HANDLE h) {
            Result r;
            r.ok = sdk.SetConfig(h, QV_CFG_POWER_FREQUENCY, &record, sizeof record) == 0;
            if (r.ok) sdk.GetSupportAttr(h, &r.attr);  // the frame-rate maximum follows the frequency
            return r;
        },
        [this, value](Result r) {
            if (!r.ok) {
                Say("Setting Frequency Failure!");
                return;
            }
            m_frequencyValue = value;
            Say("Setting Frequency Success!");
            // m_attr has to be replaced before ShowStream, which rebuilds the frame-rate list from
            // it: a maximum going from 25 to 30 adds five entries.
            m_attr = r.attr;
            ShowStream();
            m_dlg.LogParamChange("Modify Frequency", value == 50 ? "PAL" : "NTSC");
        });
}

void CVideoParamDlg::OnDefault() {
    if (!RequireLogin()) return;
    const bool sub = Sub();
    const QV_VIDEO_ENCODE_CFG record = DefaultVideoRecord(sub);
    // ShowStream runs after a refusal too, which puts the controls back to the stored record. It
    // draws the stream selected at that moment, which may differ from the captured one.
    Write(true, QV_CFG_VIDEO_ENCODE, record, [this, sub, record](bool ok) {
        if (ok) m_encode[sub ? 1 : 0] = record;
        Say(ok ? "Default Video Settings Succeed!" : "Default Video Settings Failure!");
        ShowStream();
    });
}
