// What each PTZ button, preset row and zone sends, as ordered steps. A step with pauseBefore waits 10 ms
// after the previous one (the camera needs the gap between the halves of a diagonal); the sender that
// runs the steps owns that wait, never the UI thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/engine/ptz_codes.h"

namespace liveview {

struct PtzStep {
    int code;
    int parameter;
    bool pauseBefore = false;
    bool operator==(const PtzStep&) const = default;
};
using PtzSteps = std::vector<PtzStep>;

inline constexpr int kPtzSpeedMin = 5, kPtzSpeedMax = 63, kPtzSpeedDefault = 34;
inline constexpr int kZoneSpeed = 32;

// Control ids of the pad and lens buttons (press and release) and of the panel's click buttons.
enum PtzControl : int {
    kUpLeft = 1051, kUp = 1038, kUpRight = 1052, kLeft = 1039, kCentre = 1050, kRight = 1040,
    kDownLeft = 1053, kDown = 1041, kDownRight = 1054, kZoomIn = 1042, kZoomOut = 1043,
    kFocusIn = 1048, kFocusOut = 1049, kEnlarge = 1045, kShrink = 1044,
    kLightOn = 1047, kLightOff = 1055, kWiperOn = 1046, kWiperOff = 1056,
    kCruiseStart = 1057, kCruiseStop = 1058, kScanRange = 1059,
};

// Press of a pad or lens button; empty for other ids.
PtzSteps PressSteps(int control, int speed);
// Release: one PTZ_STOP for the fourteen press buttons, nothing for others (the centre included).
PtzSteps ReleaseSteps(int control);
// Click of the panel's buttons: centre stop, light, wiper, cruise and scan start (scanStart = SCANS).
PtzSteps ClickSteps(int control, int speed, int scanStart);
// The diagonal or single move of a zone 0..8 (4 is zoom in or out), speed 32.
PtzSteps ZoneSteps(int zone, bool zoomIn);

enum class PresetAction { Goto, Set, Clear };
// A preset list row (the row shown "001" is 0); nothing for rows outside 0..255.
std::optional<PtzStep> PresetStep(PresetAction action, int row);
// "001".."256" for preset index 0..255.
std::wstring PresetNumber(int index);

// The transparent frame setting the scan speed s (slider 0..30): "FF01002B00" + speed + checksum.
std::string ScanSpeedFrame(int sliderPosition);

// Scan presets saved from the three combo selections (row = preset index).
struct ScanPresets {
    int SCANS, SCANL, SCANR;
    bool operator==(const ScanPresets&) const = default;
};
inline ScanPresets ScanFromCombos(int startRow, int leftRow, int rightRow) { return {startRow, leftRow, rightRow}; }

// A PTZ action from a press that had to open the login first sends nothing: the release happened
// inside the login and its stop would be lost.
inline bool PtzMayAct(bool rightGranted, bool hadToPrompt) { return rightGranted && !hadToPrompt; }

}  // namespace liveview
