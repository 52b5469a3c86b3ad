#pragma once
// The motion page's decisions: sensitivity on the slider, the areas handed to the SDK for drawing and
// the rectangles it reports back.
#include <mutex>
#include <string>

#include "client/settings/param_sdk.h"
#include "client/settings/param_text.h"

// The slider shows sensitivity - 15 within 0..75; the record takes slider + 15.
int MotionSliderFromSensitivity(int sensitivity);
int MotionSensitivityFromSlider(int position);

// The four draw items of the stored areas (an area with zero width or height, or an area number outside
// 1..4, stays a zero item). Each item points at its own pen in `pens`.
void BuildMotionDrawItems(const QV_MOTION_AREA_CFG (&areas)[4], QV_DRAW_ITEM (&items)[4],
                          QV_DRAW_PEN (&pens)[4]);

// The edit copies of the four areas. The SDK's draw callback may arrive on another thread, so the
// rectangles are stored and read under one lock.
class MotionEditCopies {
  public:
    void Reset(const QV_MOTION_AREA_CFG (&areas)[4]);
    // The area named `name` ("1".."4") takes the rectangle; false when no area has that name.
    bool ApplyRect(const std::string& name, int left, int top, int right, int bottom);
    // The records Apply writes: the edit rectangles with the page's enabled states and slider positions.
    void Build(const bool (&enabled)[4], const int (&sliders)[4], QV_MOTION_AREA_CFG (&out)[4]) const;
    void Store(int index, const QV_MOTION_AREA_CFG& area);

  private:
    mutable std::mutex m_lock;
    QV_MOTION_AREA_CFG m_areas[4] = {};
};

// Writes the four areas in order and stops at the first refusal; returns how many were written (the
// success text and the log line belong only to 4).
int WriteMotionAreas(IQvSdk& sdk, QV_HANDLE h, const QV_MOTION_AREA_CFG (&areas)[4]);

// "Area 1Enable Area 2Disable ..." after all four writes.
std::string MotionLogAbout(const bool (&enabled)[4], const TranslateFn& tr);
