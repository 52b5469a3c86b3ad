/*
 * Runs the page for a camera's picture: four sliders with read-only numbers, flip and mirror
 * boxes, and scene and infrared lists with their own Apply buttons. A load clears the page, reads
 * the camera's records and passes them through ShowColour, whose view decides ranges, positions
 * and which controls can be used. The image and flip records are each held twice, once as last
 * confirmed by the camera and once as last sent, so that a quick second change builds on the
 * first. A successful write moves the confirmed copy forward, and a failed one sets the sent copy
 * back to it.
 */
#include <QCheckBox>
#include <QLabel>
#include <algorithm>
#include <iterator>

#include "client/settings/param_colour.h"
#include "client/settings/param_pages.h"
#include "client/settings/param_reads.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_edit.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/skin_slider.h"

namespace {
// The index is shared by these tables, m_sliders and m_fields: 0 is brightness and 3 is hue.
// ApplyRanges and ImageWithSlider take the same index, so a new order here must be followed there.
const int kSliderIds[4] = {1102, 1103, 1104, 1105};
const int kFieldIds[4] = {1356, 1357, 1358, 1359};
const char* const kSliderLabels[4] = {"Brightness:", "Saturation:", "Contrast:", "Hue:"};
}  // namespace

CColorParamDlg::CColorParamDlg(CDeviceParamDlg& dlg) : CParamPage(dlg, 108) {
    for (int i = 0; i < 4; ++i) {
        // Rows are 30 pixels apart; row 2, for example, has its label at y 64 and its slider at y
        // 70.
        QLabel* label = Label(kSliderLabels[i], 10, 4 + 30 * i, 85);
        // Only the hue label is kept, because ApplyRanges hides it together with its slider and
        // field.
        if (i == 3) {
            label->setObjectName("1324");
            m_hueLabel = label;
        }
        auto* s = new CSkinSlider(this);
        s->setObjectName(QString::number(kSliderIds[i]));
        s->setGeometry(95, 10 + 30 * i, 130, 10);
        s->SetRange(0, 255);
        s->SetChannelBitmaps(g_SkinBitmaps[23]);
        s->SetThumbBitmaps(g_SkinBitmaps[25], QImage(), true, CSkinSlider::kColorFromImage);
        s->SetDrawFocusRect(false);
        m_sliders[i] = s;
        m_fields[i] = Edit(kFieldIds[i], 235, 4 + 30 * i, 50);
        m_fields[i]->setReadOnly(true);
        m_fields[i]->setText("0");
        // During a drag only the number follows; the camera is written once, when WM_SLIDER_MOVED
        // arrives.
        connect(s, &CSkinSlider::WM_SLIDER_MOVING, this,
                [this, i](int, int pos) { m_fields[i]->setText(QString::number(pos)); });
        connect(s, &CSkinSlider::WM_SLIDER_MOVED, this, [this](int id, int pos) { OnSliderMoved(id, pos); });
    }
    connect(Button(1327, "Default", 10, 125), &QAbstractButton::clicked, this, [this] { OnDefault(); });
    m_flip = Check(1368, "Flip", 10, 165, 100);
    m_mirror = Check(1373, "Mirror", 120, 165, 100);
    connect(m_flip, &QAbstractButton::clicked, this, [this] { OnFlip(); });
    connect(m_mirror, &QAbstractButton::clicked, this, [this] { OnMirror(); });
    Label("Scene:", 10, 200, 80);
    m_scene = List(1370, 95, 200, 110);
    Fill(m_scene, {"Auto", "Indoor", "Outdoor"});
    m_sceneApply = Button(1374, "Apply", 215, 199, 70);
    connect(m_sceneApply, &QAbstractButton::clicked, this, [this] { OnSceneApply(); });
    Label("Infrared:", 10, 235, 80);
    m_infrared = List(1372, 95, 235, 110);
    Fill(m_infrared, {"Auto", "ON", "OFF"});
    m_infraredApply = Button(1375, "Apply", 215, 234, 70);
    connect(m_infraredApply, &QAbstractButton::clicked, this, [this] { OnInfraredApply(); });
    UseVisibleCheckBoxes(this);
    // Must come after all the controls are made, since it sets the boxes, the lists and, through
    // ApplyRanges, the sliders.
    ShowZeroState();
}

void CColorParamDlg::ShowZeroState() {
    // Everything ShowColour reads is cleared before ApplyRanges runs. That includes the two boxes,
    // whose checked state is one of its inputs.
    m_attr = {};
    std::fill(std::begin(m_model), std::end(m_model), '\0');
    m_image = m_imageSet = {};
    m_flipRecord = m_flipSet = {};
    m_infraredRecord = {};
    m_flip->setChecked(false);
    m_mirror->setChecked(false);
    m_scene->setCurrentIndex(0);
    m_infrared->setCurrentIndex(0);
    ApplyRanges();
}

void CColorParamDlg::LoadSettings() {
    ShowZeroState();
    // Without a login the page stays in the zero state just set.
    if (Handle() == 0) return;
    Run<ColourRead>(
        "Loading, please wait...", [](IQvSdk& sdk, QV_HANDLE h) { return ReadColour(sdk, h); },
        [this](ColourRead r) {
            // The whole of DeviceInfo() is copied, so m_model must be at least as long. It has to
            // be filled before ApplyRanges, which hands it to ShowColour.
            std::copy(std::begin(m_dlg.DeviceInfo()), std::end(m_dlg.DeviceInfo()), m_model);
            m_attr = r.attr;
            m_image = m_imageSet = r.image;
            m_flipRecord = m_flipSet = r.flip;
            m_infraredRecord = r.infrared;
            ApplyRanges();
        });
}

void CColorParamDlg::ApplyRanges() {
    const ColourView v = ShowColour(m_model, m_attr, m_image, m_flipRecord, m_infraredRecord,
                                    m_flip->isChecked(), m_mirror->isChecked());
    m_sliders[0]->SetRange(0, v.ranges.brightness, true);
    m_sliders[1]->SetRange(0, v.ranges.saturation, true);
    m_sliders[2]->SetRange(0, v.ranges.contrast, true);
    m_sliders[3]->SetRange(0, 255, true);
    m_sliders[3]->setVisible(v.hueShown);
    m_hueLabel->setVisible(v.hueShown);
    m_fields[3]->setVisible(v.hueShown);
    m_flip->setEnabled(v.flipEnabled);
    m_flip->setChecked(v.flipChecked);
    m_mirror->setEnabled(v.mirrorEnabled);
    m_mirror->setChecked(v.mirrorChecked);
    // The index is taken over only when the view enables the list; otherwise the list keeps the
    // entry it showed. Infrared below works the same way.
    if (v.sceneEnabled) m_scene->setCurrentIndex(v.sceneIndex);
    m_scene->setEnabled(v.sceneEnabled);
    m_sceneApply->setEnabled(v.sceneEnabled);
    if (v.infraredEnabled) m_infrared->setCurrentIndex(v.infraredIndex);
    m_infrared->setEnabled(v.infraredEnabled);
    m_infraredApply->setEnabled(v.infraredEnabled);
    // Positions follow the ranges because they belong to the new ones. The numbers come from the
    // view as text of their own, not from the slider positions.
    for (int i = 0; i < 4; ++i) {
        m_sliders[i]->SetPos(v.sliders[i]);
        m_fields[i]->setText(QString::fromStdString(v.fields[i]));
    }
}

void CColorParamDlg::OnSliderMoved(int id, int position) {
    int which = -1;
    for (int i = 0; i < 4; ++i)
        if (kSliderIds[i] == id) which = i;
    if (which < 0 || Handle() == 0) return;
    // Lets a running OnDefault see that it was overtaken: if it took count 5 and a slider is then
    // released, the count is 6 and its reply leaves the sliders alone.
    ++m_imageActions;
    // Starts from the record last sent, not the last confirmed. If contrast is released before the
    // brightness write is answered, the second record still carries the new brightness.
    const QV_IMAGE_CFG record = m_imageSet = ImageWithSlider(m_imageSet, which, position);
    Write(false, QV_CFG_IMAGE, record, [this, record](bool ok) {
        if (ok)
            m_image = record;
        else
            m_imageSet = m_image;  // the next write starts from what the camera took; the slider stays
    });
}

void CColorParamDlg::OnDefault() {
    if (!RequireLogin()) return;
    struct Result {
        bool written = false;
        bool read = false;
        QV_IMAGE_CFG image{};
    };
    // Only brightness differs from the confirmed record, and -1 lies below the sliders' range. The
    // values that result are not worked out here but read back from the camera in the same task.
    QV_IMAGE_CFG request = m_image;
    request.brightness = -1;
    const unsigned action = ++m_imageActions;
    Act<Result>(
        "",
        [request](IQvSdk& sdk, QV_HANDLE h) {
            Result r;
            r.written = sdk.SetConfig(h, QV_CFG_IMAGE, &request, sizeof request) == 0;
            if (r.written) r.read = sdk.GetConfig(h, QV_CFG_IMAGE, &r.image, sizeof r.image) == 0;
            return r;
        },
        [this, action](Result r) {
            // If either step fails, both image copies and the sliders stay as they were, and no
            // message is shown.
            if (!r.written || !r.read) return;
            // The confirmed copy takes the values read even when a slider was released meanwhile;
            // only the sent copy and the display are then left to the later action.
            m_image = r.image;
            if (action != m_imageActions) return;  // a slider released since wins
            m_imageSet = r.image;
            ApplyRanges();
        });
}

void CColorParamDlg::OnFlip() {
    OnFlipOrMirror(false);
}

void CColorParamDlg::OnMirror() {
    OnFlipOrMirror(true);
}

void CColorParamDlg::OnFlipOrMirror(bool mirror) {
    if (!RequireLogin()) return;
    // Flip, mirror and scene share one record, so each write of one also carries the last sent
    // values of the other two.
    QV_FLIP_CFG& record = m_flipSet;
    (mirror ? record.mirror : record.flip) = (mirror ? m_mirror : m_flip)->isChecked() ? 1 : 0;
    // Although record is a reference, the lambda captures a copy of the object, so m_flipRecord
    // later receives what this write sent even if m_flipSet has changed since.
    Write(false, QV_CFG_FLIP, record, [this, record, mirror](bool ok) {
        if (!ok) {
            m_flipSet = m_flipRecord;  // the box keeps the user's state, the next write the camera's
            Say(mirror ? "Setting Mirror Failure!" : "Setting Flip Failure!");
            return;
        }
        m_flipRecord = record;
        m_dlg.LogParamChange(mirror ? "Modify Mirror" : "Modify Flip",
                             Tx(mirror ? "Mirror" : "Flip").toStdString());
    });
}

void CColorParamDlg::OnSceneApply() {
    if (!RequireLogin()) return;
    QV_FLIP_CFG& record = m_flipSet;
    // currentIndex() is -1 when nothing is selected; that is written as 0, the first entry.
    record.scene = std::max(0, m_scene->currentIndex());
    // The text is taken now, so that the log names the entry that was sent even if the user picks
    // another before the answer.
    const std::string word = m_scene->currentText().toStdString();
    Write(false, QV_CFG_FLIP, record, [this, record, word](bool ok) {
        if (!ok) {
            m_flipSet = m_flipRecord;
            return;
        }
        m_flipRecord = record;
        m_dlg.LogParamChange("Modify Scene", word);
    });
}

void CColorParamDlg::OnInfraredApply() {
    if (!RequireLogin()) return;
    // The record is built from the list alone, so unlike flip and image it needs no second copy of
    // what was sent; m_infraredRecord changes only on success.
    const QV_INFRARED_CFG record{std::max(0, m_infrared->currentIndex())};
    const std::string word = m_infrared->currentText().toStdString();
    Write(false, QV_CFG_INFRARED, record, [this, record, word](bool ok) {
        if (!ok) return;
        m_infraredRecord = record;
        m_dlg.LogParamChange("Modify Infrared", word);
    });
}
