#pragma once
// The e-map page's geometry in page client coordinates: the view beside the tree, the picture centred
// or scrolled per axis, icons of 32 × 32 at (LEFT − scroll, TOP − scroll), the drop bounds and clamps,
// and the blink state of an icon.
#include <string>
#include <vector>

#include "client/store/store_types.h"

inline constexpr int kMapIconSize = 32;

struct MapGeometry {
    int viewWidth = 0, viewHeight = 0;        // page size less 236 × 34
    int pictureWidth = 0, pictureHeight = 0;
    bool largerX = false, largerY = false;    // the picture exceeds the view along that axis
    int offsetX = 0, offsetY = 0;             // centring offset of a smaller picture
    int scrollX = 0, scrollY = 0;
};
MapGeometry MakeMapGeometry(int pageWidth, int pageHeight, int pictureWidth, int pictureHeight);
bool CanPan(const MapGeometry& g);
// Panning from the last point to (x, y): each scroll moves against the mouse, at most to the picture's
// far edge and never below 0. Returns true when either scroll is not 0 (the map is redrawn).
bool PanMap(MapGeometry* g, int lastX, int lastY, int x, int y);

// The first icon (list order) strictly containing the point, skipping icons of deleted channels
// (device -1); -1 when none.
int HitMapIcon(const std::vector<MAP_CHANNEL>& icons, const MapGeometry& g, int x, int y);

// A drop counts inside these bounds (included); outside it stores nothing.
bool DropInsideMap(const MapGeometry& g, int clientWidth, int clientHeight, int x, int y);
// Keeps an icon's LEFT and TOP inside the map area.
void ClampMapIcon(const MapGeometry& g, int* left, int* top);
// Where a channel dropped at (x, y) is placed (centred under the cursor, then clamped).
void DroppedIconPosition(const MapGeometry& g, int x, int y, int* left, int* top);

// The double click and the right click only count inside x 246 .. width − 16, y 46 .. height − 16.
bool InsideMapClickArea(int clientWidth, int clientHeight, int x, int y);

// One blink tick for an icon. Flip: its channel alarms with the device's alarm switch on and the e-map
// bit in the motion or input word (the hidden flag flips). Redraw: the alarm cleared while it was hidden
// (the flag stays, so the next alarm starts hidden). The icon's rectangle is redrawn for both.
enum class BlinkAction { None, Flip, Redraw };
BlinkAction BlinkTick(MAP_CHANNEL* icon, const DEVICE_INFO* table);
// Whether the icon is left out when painting.
bool MapIconHidden(const MAP_CHANNEL& icon, const DEVICE_INFO* table);

// A map's PATH is used only as a plain file name inside the map folder.
bool IsPlainMapFileName(const std::wstring& name);
// A picture name made of the time text ("%Y%m%d%H%M%S") that no file in `folder` has yet: "<time>.bmp",
// else "<time>_2.bmp", "<time>_3.bmp", ...
std::string FreeMapPictureName(const std::string& folder, const std::string& timeText);
