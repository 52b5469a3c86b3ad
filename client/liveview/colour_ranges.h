// Slider ranges of the colour panel, chosen by the model marks in the device's description text.
#pragma once

#include <string_view>

namespace liveview {

struct ColourRanges {
    int brightnessMax = 255, saturationMax = 255, contrastMax = 255;
    bool hueEnabled = true;
    bool operator==(const ColourRanges&) const = default;
};

ColourRanges colourRanges(std::string_view description);

// The four values of a QV_CFG_IMAGE block, in block order.
struct ImageValues {
    int brightness = 0, saturation = 0, contrast = 0, hue = 0;
    bool operator==(const ImageValues&) const = default;
};

// Stored values clamped to the ranges, as the sliders show them.
ImageValues ClampToRanges(const ImageValues& stored, const ColourRanges& ranges);

// The block sent when slider 1308..1311 is released at position: the stored block with that field set.
ImageValues WithSlider(ImageValues stored, int sliderId, int position);

}  // namespace liveview
