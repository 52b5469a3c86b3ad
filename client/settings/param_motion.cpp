/*
 * Converts the four motion areas between the camera's records, the items drawn over the preview
 * and the page's sliders. An area's own number picks its draw item, while the edit copies stay in
 * the order the records came in. Reset loads those copies, ApplyRect moves them, and Build joins
 * them with the page's states into the records to write.
 */
#include "client/settings/param_motion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Sensitivity 10 shows as 0 and would be written back as 15, so only 15..90 survives the round
// trip.
int MotionSliderFromSensitivity(int sensitivity) {
    // The slider's own range, 0..75, also for values a camera should not send.
    return std::clamp(sensitivity - 15, 0, 75);
}

int MotionSensitivityFromSlider(int position) {
    return position + 15;
}

void BuildMotionDrawItems(const QV_MOTION_AREA_CFG (&areas)[4], QV_DRAW_ITEM (&items)[4],
                          QV_DRAW_PEN (&pens)[4]) {
    std::memset(items, 0, sizeof items);
    for (int i = 0; i < 4; ++i) {
        const QV_MOTION_AREA_CFG& a = areas[i];
        // Filled before the skip below: an item points at the pen of its area number, which may
        // belong to another pass of this loop.
        pens[i] = QV_DRAW_PEN{0x0000FF00, 0, 1, 0};
        if (a.area < 1 || a.area > 4 || a.width == 0 || a.height == 0) continue;
        QV_DRAW_ITEM& item = items[a.area - 1];
        std::snprintf(item.name, sizeof item.name, "%d", a.area);
        item.left = a.x;
        item.top = a.y;
        item.right = a.x + a.width;
        item.bottom = a.y + a.height;
        item.enabled = a.enabled ? 1 : 0;
        item.kind = 2;
        item.pen = &pens[a.area - 1];
    }
}

void MotionEditCopies::Reset(const QV_MOTION_AREA_CFG (&areas)[4]) {
    std::lock_guard<std::mutex> g(m_lock);
    std::memcpy(m_areas, areas, sizeof m_areas);
}

bool MotionEditCopies::ApplyRect(const std::string& name, int left, int top, int right, int bottom) {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& a : m_areas) {
        // Until Reset fills them the copies hold area 0, so "1" to "4" find nothing.
        if (name != std::to_string(a.area)) continue;
        a.x = left;
        a.y = top;
        a.width = right - left;
        a.height = bottom - top;
        return true;
    }
    return false;
}

void MotionEditCopies::Build(const bool (&enabled)[4], const int (&sliders)[4],
                             QV_MOTION_AREA_CFG (&out)[4]) const {
    std::lock_guard<std::mutex> g(m_lock);
    for (int i = 0; i < 4; ++i) {
        // Starting from the copy keeps the rectangle and the area number.
        out[i] = m_areas[i];
        out[i].channel = 1;
        out[i].enabled = enabled[i] ? 1 : 0;
        out[i].sensitivity = MotionSensitivityFromSlider(sliders[i]);
    }
}

void MotionEditCopies::Store(int index, const QV_MOTION_AREA_CFG& area) {
    std::lock_guard<std::mutex> g(m_lock);
    if (index >= 0 && index < 4) m_areas[index] = area;
}

std::string MotionLogAbout(const bool (&enabled)[4], const TranslateFn& tr) {
    static const char* const kAreas[4] = {"Area 1", "Area 2", "Area 3", "Area 4"};
    std::string about;
    for (int i = 0; i < 4; ++i) {
        if (i) about += ' ';
        about += tr(kAreas[i]) + tr(enabled[i] ? "Enable" : "Disable");
    }
    return about;
}

int WriteMotionAreas(IQvSdk& sdk, QV_HANDLE h, const QV_MOTION_AREA_CFG (&areas)[4]) {
    // The index of the refused area equals the count already written: a refusal of the third
    // returns 2, and the first two stay changed on the camera.
    for (int i = 0; i < 4; ++i)
        if (sdk.SetConfig(h, QV_CFG_MOTION_AREA, &areas[i], sizeof areas[i]) != 0) return i;
    return 4;
}
