/*
 * Translates control ids, picture zones and preset rows into lists of PTZ steps, and slider
 * positions into a text frame. Nothing is sent or remembered here: the caller asks for press,
 * release or click steps as the event happens, and an unmapped control gives an empty list.
 */
#include "ptz_commands.h"

#include <cstdio>

namespace liveview {

namespace {

// The vertical step comes first; the second carries the `true` flag, as in the other two-step
// lists here.
PtzSteps Diagonal(int vertical, int horizontal, int speed) {
    return {{vertical, speed}, {horizontal, speed, true}};
}

}  // namespace

PtzSteps PressSteps(int control, int speed) {
    switch (control) {
    case kUpLeft: return Diagonal(PTZ_UP, PTZ_LEFT, speed);
    case kUpRight: return Diagonal(PTZ_UP, PTZ_RIGHT, speed);
    case kDownLeft: return Diagonal(PTZ_DOWN, PTZ_LEFT, speed);
    case kDownRight: return Diagonal(PTZ_DOWN, PTZ_RIGHT, speed);
    case kUp: return {{PTZ_UP, speed}};
    case kDown: return {{PTZ_DOWN, speed}};
    case kLeft: return {{PTZ_LEFT, speed}};
    case kRight: return {{PTZ_RIGHT, speed}};
    case kZoomIn: return {{PTZ_ZOOM_IN, speed}};
    case kZoomOut: return {{PTZ_ZOOM_OUT, speed}};
    case kFocusIn: return {{PTZ_FOCUS_IN, speed}};
    case kFocusOut: return {{PTZ_FOCUS_OUT, speed}};
    case kEnlarge: return {{PTZ_ENLARGE, speed}};
    case kShrink: return {{PTZ_SHRINK, speed}};
    default: return {};
    }
}

// Goes by id and not by what the press sent: ids from 1038 to 1054 give a stop, except the three
// below.
PtzSteps ReleaseSteps(int control) {
    if (control < 1038 || control > 1054) return {};
    if (control == kWiperOn || control == kLightOn || control == kCentre) return {};
    return {{PTZ_STOP, 0}};
}

PtzSteps ClickSteps(int control, int speed, int scanStart) {
    switch (control) {
    case kCentre: return {{PTZ_STOP, 0}};
    case kLightOn: return {{PTZ_LIGHT_ON, 0}};
    case kLightOff: return {{PTZ_LIGHT_OFF, 0}};
    case kWiperOn: return {{PTZ_WIPER_ON, 0}};
    case kWiperOff: return {{PTZ_WIPER_OFF, 0}};
    // The start step carries 0, so the speed has to go ahead in a step of its own.
    case kCruiseStart: return {{PTZ_SET_SPEED, speed}, {PTZ_AUTO_CRUISE_START, 0, true}};
    case kCruiseStop: return {{PTZ_AUTO_CRUISE_STOP, 0}};
    case kScanRange: return {{PTZ_SET_SPEED, speed}, {PTZ_PRESET_GOTO, scanStart, true}};
    default: return {};
    }
}

// Zones count row by row from the top left, so 5 is the middle right. `zoomIn` matters only in the
// centre, zone 4.
PtzSteps ZoneSteps(int zone, bool zoomIn) {
    const int s = kZoneSpeed;
    switch (zone) {
    case 0: return Diagonal(PTZ_UP, PTZ_LEFT, s);
    case 1: return {{PTZ_UP, s}};
    case 2: return Diagonal(PTZ_UP, PTZ_RIGHT, s);
    case 3: return {{PTZ_LEFT, s}};
    case 4: return {{zoomIn ? PTZ_ZOOM_IN : PTZ_ZOOM_OUT, s}};
    case 5: return {{PTZ_RIGHT, s}};
    case 6: return Diagonal(PTZ_DOWN, PTZ_LEFT, s);
    case 7: return {{PTZ_DOWN, s}};
    case 8: return Diagonal(PTZ_DOWN, PTZ_RIGHT, s);
    default: return {};
    }
}

std::optional<PtzStep> PresetStep(PresetAction action, int row) {
    if (row < 0 || row > 255) return std::nullopt;
    const int code = action == PresetAction::Goto  ? PTZ_PRESET_GOTO
                     : action == PresetAction::Set ? PTZ_PRESET_SET
                                                   : PTZ_PRESET_CLEAR;
    // The row goes out zero-based, while PresetNumber adds one: row 0 reads "001".
    return PtzStep{code, row};
}

std::wstring PresetNumber(int index) {
    wchar_t text[8];
    std::swprintf(text, 8, L"%03d", index + 1);
    return text;
}

std::string ScanSpeedFrame(int sliderPosition) {
    const int s = sliderPosition < 0 ? 0 : sliderPosition > 30 ? 30 : sliderPosition;
    char text[16];
    // The last byte is the sum of those between FF and itself: position 10 gives 0b and 1 + 43 +
    // 11 = 55, hex 37. The 14 characters and the terminator fit the buffer.
    std::snprintf(text, sizeof text, "FF01002B00%02x%02x", s + 1, s + 45);
    return text;
}

}  // namespace liveview
