/*
 * Turns the camera's records into what the colour page shows, and a moved slider back into a
 * record. Nothing here talks to the camera or keeps state.
 */
#include "client/settings/param_colour.h"

#include <algorithm>

#include "platform/text_convert.h"

ColourRanges ColourRangesFor(std::string_view text) {
    const auto has = [text](std::string_view mark) { return text.find(mark) != std::string_view::npos; };
    if (has("S6")) return {4, 4, 2};
    // The braces follow the struct's order, brightness, contrast, saturation: here contrast goes
    // to 8, the others to 6.
    if (has("S5") || has("S8")) return {6, 8, 6};
    if (has("S7") || has("S9")) return {255, 7, 255};
    return {};
}

ColourView ShowColour(const char (&model)[64], const QV_SUPPORT_ATTR& attr, const QV_IMAGE_CFG& image,
                      const QV_FLIP_CFG& flip, const QV_INFRARED_CFG& infrared, bool keepFlip,
                      bool keepMirror) {
    ColourView v;
    v.ranges = ColourRangesFor(FieldText(model, sizeof model));
    const int f = attr.features;
    v.hueShown = (f & QV_FEATURE_HUE) != 0;
    v.flipEnabled = (f & QV_FEATURE_FLIP) != 0;
    // A camera without the feature has no value to show, so the box keeps the caller's state.
    v.flipChecked = v.flipEnabled ? flip.flip != 0 : keepFlip;
    v.mirrorEnabled = (f & QV_FEATURE_MIRROR) != 0;
    v.mirrorChecked = v.mirrorEnabled ? flip.mirror != 0 : keepMirror;
    v.sceneEnabled = (f & QV_FEATURE_SCENE) != 0;
    if (v.sceneEnabled) v.sceneIndex = flip.scene >= 0 && flip.scene <= 2 ? flip.scene : 0;
    v.infraredEnabled = (f & QV_FEATURE_INFRARED) != 0;
    if (v.infraredEnabled) v.infraredIndex = infrared.mode == 1 || infrared.mode == 2 ? infrared.mode : 0;
    const int values[4] = {image.brightness, image.saturation, image.contrast, image.hue};
    // Slider order puts saturation before contrast, unlike ColourRanges; both arrays must match
    // ImageWithSlider's numbering.
    const int maxima[4] = {v.ranges.brightness, v.ranges.saturation, v.ranges.contrast, 255};
    for (int i = 0; i < 4; ++i) {
        // A stored brightness of 200 on an "S6" model puts the slider at 4, while the field still
        // reads "200".
        v.sliders[i] = std::clamp(values[i], 0, maxima[i]);
        v.fields[i] = std::to_string(values[i]);
    }
    return v;
}

QV_IMAGE_CFG ImageWithSlider(const QV_IMAGE_CFG& stored, int which, int position) {
    QV_IMAGE_CFG r = stored;
    switch (which) {
        case 0: r.brightness = position; break;
        case 1: r.saturation = position; break;
        case 2: r.contrast = position; break;
        case 3: r.hue = position; break;
        // Another number returns the stored record unchanged.
        default: break;
    }
    return r;
}
