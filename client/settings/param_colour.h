#pragma once
// The camera picture settings as the colour page shows them. The model ranges are one table shared with
// the live view's colour panel.
#include <string>
#include <string_view>

#include "sdk/devproto/config_blocks.h"

// Slider maxima (every minimum is 0) for a camera model. hueByModel is false for the marked models: the
// live view's panel, which has no capability record, disables hue for them; the parameter page decides
// hue by the camera's own capability flag.
struct ColourRanges {
    int brightness = 255;
    int contrast = 255;
    int saturation = 255;
    bool hueByModel = true;
};
// First mark found in the description text wins: "S6", then "S5"/"S8", then "S7"/"S9".
ColourRanges ColourRangesFor(std::string_view modelText);

// What the colour page's controls show for the records read.
struct ColourView {
    ColourRanges ranges;
    int sliders[4] = {};          // brightness, saturation, contrast, hue, clamped to their ranges
    std::string fields[4];        // the record's values as read, unclamped
    bool hueShown = false;
    bool flipEnabled = false, flipChecked = false;
    bool mirrorEnabled = false, mirrorChecked = false;
    bool sceneEnabled = false;
    int sceneIndex = 0;
    bool infraredEnabled = false;
    int infraredIndex = 0;
};
ColourView ShowColour(const char (&model)[64], const QV_SUPPORT_ATTR& attr, const QV_IMAGE_CFG& image,
                      const QV_FLIP_CFG& flip, const QV_INFRARED_CFG& infrared, bool keepFlip,
                      bool keepMirror);

// The image record to write when slider `which` (0 brightness, 1 saturation, 2 contrast, 3 hue) is
// released at `position`.
QV_IMAGE_CFG ImageWithSlider(const QV_IMAGE_CFG& stored, int which, int position);
