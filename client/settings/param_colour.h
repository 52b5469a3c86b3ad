#pragma once
// The camera picture settings as the colour page shows them.
#include <string>
#include <string_view>

#include "sdk/devproto/config_blocks.h"

// Slider maxima (every minimum is 0) for a camera model; hue keeps 0..255 and is shown by the camera's
// own capability flag.
struct ColourRanges {
    int brightness = 255;
    int contrast = 255;
    int saturation = 255;
};
// The page's own table, first mark found in the description text wins: "S6", then "S5"/"S8", then
// "S7"/"S9". It is not the live view's colour panel table: for "S7"/"S9" that panel gives brightness
// 0..7, this page 0..255 (both give contrast 0..7). The two windows were specified apart and disagree
// there; each keeps its own table.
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
