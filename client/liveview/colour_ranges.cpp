/*
 * Stateless helpers: one picks slider limits from a description, one clamps a block to them, one
 * replaces a single field.
 */
#include "colour_ranges.h"

#include <algorithm>

namespace liveview {

ColourRanges colourRanges(std::string_view d) {
    const auto has = [d](std::string_view mark) { return d.find(mark) != std::string_view::npos; };
    // The first match wins: a text holding both S6 and S5 gets S6's limits. No match leaves 0..255
    // with hue enabled.
    if (has("S6")) return {4, 2, 4, false};
    if (has("S5") || has("S8")) return {6, 6, 8, false};
    if (has("S7") || has("S9")) return {7, 255, 7, false};
    return {};
}

ImageValues ClampToRanges(const ImageValues& v, const ColourRanges& r) {
    // Hue is held to 0..255 even where its slider is disabled.
    return {std::clamp(v.brightness, 0, r.brightnessMax), std::clamp(v.saturation, 0, r.saturationMax),
            std::clamp(v.contrast, 0, r.contrastMax), std::clamp(v.hue, 0, 255)};
}

ImageValues WithSlider(ImageValues v, int sliderId, int position) {
    switch (sliderId) {
    case 1308: v.brightness = position; break;
    case 1309: v.saturation = position; break;
    case 1310: v.contrast = position; break;
    case 1311: v.hue = position; break;
    default: break;
    }
    return v;
}

}  // namespace liveview
