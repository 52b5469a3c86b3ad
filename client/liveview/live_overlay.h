// The overlay of every live picture: record and talk marks, the channel's OSD name and the digital-zoom
// drag rectangle, drawn on the player's thread on the picture the player hands over. Marks and name are
// rendered with QPainter once per slot for what they show and blended onto each picture. The page's part
// of it (selected pane, digital zoom, the drag, ENABLEOSD) is published by the UI thread.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>

#include "client/engine/engine_apis.h"
#include "client/liveview/overlay_geometry.h"

class CChannelManager;

namespace liveview {

// What the overlay reads of the page. Published as a whole under a small lock.
struct OverlayPageState {
    int selectedPane = 0;
    bool digitalZoom = false;  // digital zoom by dragging is on
    bool dragging = false;     // a drag in the selected pane
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool osd = false;  // the setting ENABLEOSD is 1 (read by the page on its own thread)
    bool operator==(const OverlayPageState&) const = default;
};

// UI thread: after any change of the selection, the zoom flag, the drag or the OSD setting.
void PublishOverlayPageState(const OverlayPageState& state);
OverlayPageState CurrentOverlayPageState();

// The routine for CChannelManager::SetOverlayRoutine (user word: the slot).
int LiveOverlayRoutine(PlayerHandle player, void* dc, int pictureWidth, int pictureHeight, int paneWidth,
                       int paneHeight, int offsetX, int offsetY, intptr_t decodedWidth,
                       intptr_t decodedHeight, intptr_t slot);
void InstallLiveOverlay(CChannelManager* manager);

// What the routine draws on a picture (RGB32), once it has read the channel and the page (tests call it);
// `slot` picks the slot's rendered overlay (-1: one of its own).
void DrawOverlay(QImage* picture, const OverlayInput& input, const QString& osdName, int slot = -1);

// The artwork, made once: the 22 x 22 record and talk marks and the OSD font (height set per picture).
const QImage& RecordMarkImage();
const QImage& TalkMarkImage();
const QFont& OsdFont();

}  // namespace liveview
