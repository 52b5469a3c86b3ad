/*
 * Shows four motion detection areas, each with a box, a sensitivity slider and a read-only number,
 * and hands their rectangles to the SDK to draw. A load reads the areas and, if the page is still
 * shown, registers the draw callback and draws them. m_areas is filled by the read and by accepted
 * writes, while m_copies also takes the rectangles that the callback reports. Apply combines
 * m_copies with the boxes and sliders and writes the result; LeavePage switches the drawn areas
 * off.
 */
#include <QCheckBox>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>

#include "client/settings/param_motion.h"
#include "client/settings/param_pages.h"
#include "client/settings/param_reads.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_edit.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/skin_slider.h"

namespace {
const int kCheckIds[4] = {1377, 1379, 1380, 1381};
const int kSliderIds[4] = {1355, 1356, 1357, 1358};
const int kFieldIds[4] = {1387, 1388, 1389, 1390};
const char* const kAreaTexts[4] = {"Area 1:", "Area 2:", "Area 3:", "Area 4:"};
}  // namespace

CMotionParamDlg::CMotionParamDlg(CDeviceParamDlg& dlg) : CParamPage(dlg, 110) {
    Label("Sensitivity", 90, 50, 140)->setObjectName("1378");
    for (int n = 0; n < 4; ++n) {
        m_checks[n] = Check(kCheckIds[n], kAreaTexts[n], 10, 77 + 35 * n, 75);
        connect(m_checks[n], &QAbstractButton::clicked, this, [this, n] { OnCheck(n); });
        auto* s = new CSkinSlider(this);
        s->setObjectName(QString::number(kSliderIds[n]));
        s->setGeometry(90, 83 + 35 * n, 140, 10);
        // The slider has its own scale of 0 to 75; Show converts the camera's sensitivity with
        // MotionSliderFromSensitivity.
        s->SetRange(0, 75);
        s->SetChannelBitmaps(g_SkinBitmaps[23]);
        s->SetThumbBitmaps(g_SkinBitmaps[25], QImage(), true, CSkinSlider::kColorFromImage);
        s->SetDrawFocusRect(false);
        m_sliders[n] = s;
        m_fields[n] = Edit(kFieldIds[n], 240, 77 + 35 * n, 45);
        m_fields[n]->setReadOnly(true);
        m_fields[n]->setText("0");
        // Moving a slider changes only its number. No write is attached to the release, so the
        // value waits for Apply.
        connect(s, &CSkinSlider::WM_SLIDER_MOVING, this,
                [this, n](int, int pos) { m_fields[n]->setText(QString::number(pos)); });
    }
    connect(Button(1386, "Apply", 205, 230), &QAbstractButton::clicked, this, [this] { OnApply(); });
    // The channel is set before Reset, so that the copies are made from areas that already have
    // it.
    for (auto& a : m_areas) a.channel = 1;
    m_copies.Reset(m_areas);
    UseVisibleCheckBoxes(this);
}

void CMotionParamDlg::LoadSettings() {
    for (CSkinEdit* f : m_fields) f->setText("0");
    for (auto& a : m_areas) a = {};
    if (Handle() == 0) return;
    Run<MotionRead>(
        "Loading, please wait...", [](IQvSdk& sdk, QV_HANDLE h) { return ReadMotion(sdk, h); },
        [this](MotionRead r) {
            for (int n = 0; n < 4; ++n) m_areas[n] = r.areas[n];
            // The handle and the page are checked again because the user may have logged out or
            // left while the read ran; callback and drawing are then not started.
            const QV_HANDLE h = Handle();
            if (!r.ok || h == 0 || !m_dlg.MotionPageShown()) return;
            m_copies.Reset(m_areas);
            m_dlg.Sdk().SetPenPixel(h, 5);
            // The last argument comes back as the callback's user pointer, which is how the static
            // function finds this page.
            m_dlg.Sdk().SetDrawCallBack(h, h, &CMotionParamDlg::MotionDrawCallback, this);
            Show();
        });
}

void CMotionParamDlg::Show() {
    for (int n = 0; n < 4; ++n) {
        m_checks[n]->setChecked(m_areas[n].enabled != 0);
        // Values 0 to 14 show as 0, and from 15 on they are converted. The comparison is unsigned,
        // so a negative value also takes the converting branch.
        const int shown = static_cast<unsigned>(m_areas[n].sensitivity) >= 15u
                              ? MotionSliderFromSensitivity(m_areas[n].sensitivity)
                              : 0;
        m_sliders[n]->SetPos(shown);
        m_fields[n]->setText(QString::number(shown));
    }
    Draw();
    // Tells LeavePage that there is something to switch off.
    m_drawn = true;
}

void CMotionParamDlg::Draw() {
    // Drawn from the stored records, not from the boxes and sliders, so unsaved changes on the
    // page do not count here.
    QV_DRAW_ITEM items[4];
    QV_DRAW_PEN pens[4];
    BuildMotionDrawItems(m_areas, items, pens);
    m_dlg.Sdk().InputDrawData(Handle(), items, 4, 1);
}

void CMotionParamDlg::LeavePage() {
    const QV_HANDLE h = Handle();
    if (!m_drawn || h == 0) return;
    // Each drawn item is addressed by its area number as text, the same name OnCheck uses.
    // Clearing m_drawn afterwards makes a second call do nothing until Show has run again.
    for (const auto& a : m_areas) m_dlg.Sdk().EnablePic(h, std::to_string(a.area).c_str(), 0, 1);
    m_drawn = false;
}

int CMotionParamDlg::MotionDrawCallback(int, int left, int top, int right, int bottom, const char* name,
                                        void* user) {
    auto* page = static_cast<CMotionParamDlg*>(user);
    if (!page || !name) return 0;
    // The SDK may call from its own thread: the rectangle reaches the page on the UI thread.
    QPointer<CMotionParamDlg> guard(page);
    // The lambda runs after this function has returned, when the SDK's name pointer may no longer
    // hold, so the text is copied.
    const std::string area(name);
    QMetaObject::invokeMethod(
        page,
        [guard, area, left, top, right, bottom] {
            if (guard) guard->m_copies.ApplyRect(area, left, top, right, bottom);
        },
        Qt::QueuedConnection);
    return 0;
}

// Collects what the page shows now and lets m_copies combine it with the rectangles it holds. The
// result goes only to out; m_areas changes after the camera has accepted it.
void CMotionParamDlg::EditCopies(QV_MOTION_AREA_CFG (&out)[4]) const {
    bool enabled[4];
    int sliders[4];
    for (int n = 0; n < 4; ++n) {
        enabled[n] = m_checks[n]->isChecked();
        sliders[n] = m_sliders[n]->GetPos();
    }
    m_copies.Build(enabled, sliders, out);
}

void CMotionParamDlg::OnCheck(int n) {
    const QV_HANDLE h = Handle();
    if (h == 0) return;
    // Switches the drawn area at once, while the camera's own enable setting waits for Apply.
    m_dlg.Sdk().EnablePic(h, std::to_string(m_areas[n].area).c_str(), m_checks[n]->isChecked() ? 1 : 0, 1);
}

void CMotionParamDlg::OnApply() {
    if (!RequireLogin()) return;
    QV_MOTION_AREA_CFG records[4];
    EditCopies(records);
    bool enabled[4];
    for (int n = 0; n < 4; ++n) enabled[n] = records[n].enabled != 0;
    struct Areas {
        QV_MOTION_AREA_CFG a[4];
    } areas;
    std::copy(std::begin(records), std::end(records), areas.a);
    Act<int>(
        "Setting, Please wait...",
        [areas](IQvSdk& sdk, QV_HANDLE h) { return WriteMotionAreas(sdk, h, areas.a); },
        [this, areas, e = std::to_array(enabled)](int written) {
            // written counts the accepted areas from the first one. With 2, areas 0 and 1 are
            // stored as new, areas 2 and 3 keep their old records, and the failure message
            // follows; nothing is taken back.
            for (int n = 0; n < written; ++n) {
                m_areas[n] = areas.a[n];
                m_copies.Store(n, areas.a[n]);
            }
            if (written < 4) {
                Say("Setting Motion Detection Failed!");
                return;
            }
            Say("Setting Motion Detection Succeed!");
            // The flags travelled as std::array because an init capture of a plain array would
            // keep only a pointer to OnApply's local; here they become a plain array again for
            // MotionLogAbout.
            bool on[4];
            std::copy(e.begin(), e.end(), on);
            m_dlg.LogParamChange("Modify Motion Detection", MotionLogAbout(on, Words()));
        });
}
