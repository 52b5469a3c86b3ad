/*
 * Turns page, picture and mouse coordinates into map positions, decides when an alarming icon
 * flips, and checks or picks picture file names. The functions keep no state of their own:
 * MakeMapGeometry builds the numbers, PanMap moves the scroll inside them, and hit testing,
 * dropping and clamping read the result. An icon's LEFT and TOP are page coordinates plus the
 * scroll, so a mouse point needs the scroll added before it is compared with them.
 */
#include "client/settings/emap_geometry.h"

#include <algorithm>
#include <filesystem>

#include "client/engine/record_settings_guard.h"
#include "client/settings/alarm_linkage.h"

MapGeometry MakeMapGeometry(int pageWidth, int pageHeight, int pictureWidth, int pictureHeight) {
    MapGeometry g;
    g.viewWidth = pageWidth - 236;
    g.viewHeight = pageHeight - 34;
    g.pictureWidth = pictureWidth;
    g.pictureHeight = pictureHeight;
    g.largerX = pictureWidth >= g.viewWidth;
    g.largerY = pictureHeight >= g.viewHeight;
    // A page of 1000 × 634 leaves a view of 764 × 600; a picture of 500 × 700 is then centred by
    // 132 across and gets offset 0 down, where it scrolls instead.
    g.offsetX = g.largerX ? 0 : (g.viewWidth - pictureWidth) / 2;
    g.offsetY = g.largerY ? 0 : (g.viewHeight - pictureHeight) / 2;
    return g;
}

bool CanPan(const MapGeometry& g) {
    return g.largerX || g.largerY;
}

bool PanMap(MapGeometry* g, int lastX, int lastY, int x, int y) {
    auto clamp = [](int scroll, int picture, int view) {
        // The cap comes first: a picture smaller than the view makes it negative, and the next
        // line turns that into 0, so such an axis never scrolls.
        scroll = std::min(scroll, picture - view);
        return scroll < 1 ? 0 : scroll;
    };
    g->scrollX = clamp(g->scrollX + lastX - x, g->pictureWidth, g->viewWidth);
    g->scrollY = clamp(g->scrollY + lastY - y, g->pictureHeight, g->viewHeight);
    return g->scrollX != 0 || g->scrollY != 0;
}

int HitMapIcon(const std::vector<MAP_CHANNEL>& icons, const MapGeometry& g, int x, int y) {
    const int px = x + g.scrollX, py = y + g.scrollY;
    for (size_t i = 0; i < icons.size(); ++i) {
        const MAP_CHANNEL& icon = icons[i];
        if (icon.device < 0 || icon.channel < 0) continue;
        if (icon.LEFT < px && px < icon.LEFT + kMapIconSize && icon.TOP < py && py < icon.TOP + kMapIconSize)
            return static_cast<int>(i);
    }
    return -1;
}

bool DropInsideMap(const MapGeometry& g, int clientWidth, int clientHeight, int x, int y) {
    return x >= g.offsetX + 214 && x <= clientWidth - g.offsetX + 16 && y >= g.offsetY + 14 &&
           y <= clientHeight - g.offsetY + 16;
}

// The limits hold the whole icon: with scroll and offset 0 and a view 764 wide, LEFT runs from 230
// to 962, and 962 + 32 is the view's right edge at 994.
void ClampMapIcon(const MapGeometry& g, int* left, int* top) {
    *left = std::max(*left, g.scrollX + g.offsetX + 230);
    *left = std::min(*left, g.scrollX + g.viewWidth - g.offsetX + 198);
    *top = std::max(*top, g.scrollY + g.offsetY + 30);
    *top = std::min(*top, g.scrollY + g.viewHeight - g.offsetY - 2);
}

void DroppedIconPosition(const MapGeometry& g, int x, int y, int* left, int* top) {
    *left = g.scrollX + x - 16;
    *top = g.scrollY + y - 16;
    ClampMapIcon(g, left, top);
}

bool InsideMapClickArea(int clientWidth, int clientHeight, int x, int y) {
    return x >= 246 && x <= clientWidth - 16 && y >= 46 && y <= clientHeight - 16;
}

namespace {

const CHANNEL_INFO* IconChannel(const MAP_CHANNEL& icon, const DEVICE_INFO* table, const DEVICE_INFO** device) {
    if (!IsValidIndex(icon.device) || !IsValidIndex(icon.channel)) return nullptr;
    *device = &table[icon.device];
    return &table[icon.device].channels[icon.channel];
}

}  // namespace

BlinkAction BlinkTick(MAP_CHANNEL* icon, const DEVICE_INFO* table) {
    const DEVICE_INFO* device = nullptr;
    const CHANNEL_INFO* ch = IconChannel(*icon, table, &device);
    if (!ch) return BlinkAction::None;
    const int mark = ch->alarmMark;
    const int setAlarm = LoadShared(device->SETALARM);
    const bool linked = ((AlarmWordOf(*ch, 1) | AlarmWordOf(*ch, 2)) & kAlarmEmap) != 0;
    if (mark > 0 && setAlarm != 0 && linked) {
        icon->blink = !icon->blink;
        return BlinkAction::Flip;
    }
    // As the flag stays set, this answer repeats on each tick while the mark is 0; MapIconHidden
    // still shows the icon because it also asks for a mark above 0.
    if (mark == 0 && icon->blink) return BlinkAction::Redraw;
    return BlinkAction::None;
}

bool MapIconHidden(const MAP_CHANNEL& icon, const DEVICE_INFO* table) {
    const DEVICE_INFO* device = nullptr;
    const CHANNEL_INFO* ch = IconChannel(icon, table, &device);
    return ch && icon.blink && ch->alarmMark > 0;
}

bool IsPlainMapFileName(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\") == std::wstring::npos &&
           name.find(L"..") == std::wstring::npos;
}

std::string FreeMapPictureName(const std::string& folder, const std::string& timeText) {
    namespace fs = std::filesystem;
    std::string name = timeText + ".bmp";
    // The name is tested but no file is created, so a second call before the picture is written
    // returns the same one.
    for (int n = 2; fs::exists(fs::path(folder) / name); ++n) name = timeText + "_" + std::to_string(n) + ".bmp";
    return name;
}
