#pragma once
// The motion areas that libQVSDK draws over the preview: the areas handed in, their visibility, and
// the mouse editing that moves an area (press inside it) or redraws the current one (press outside).
// Coordinates are those of the preview pane.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/qvplayer/qvplayer.h"
#include "sdk/qvsdk/qvsdk.h"

class CMotionDrawing {
  public:
    struct Area {
        std::string name;
        QV_RECT rect;
        bool visible;
        int32_t colour;  // 0x00BBGGRR
    };

    void SetAreas(const QV_DRAW_ITEM* items, int count);
    bool Show(const std::string& name, bool show);
    void SetPenWidth(int width);
    void SetCallback(QV_DrawCallback callback, void* user, int handle);
    // Mouse editing; the callback reports the changed area while the button is down.
    void Press(int x, int y);
    void Move(bool buttonDown, int x, int y, const QV_RECT& pane);
    std::vector<Area> Areas() const;

    // Draws the visible areas on a picture shown in a pane of paneWidth x paneHeight with the picture
    // at (offsetX, offsetY), as libQVPlayer's draw callback describes it.
    void Draw(QVP_PICTURE* picture, int paneWidth, int paneHeight, int offsetX, int offsetY) const;

  private:
    mutable std::mutex m_lock;
    std::vector<Area> m_areas;
    int m_penWidth = 1;
    QV_DrawCallback m_callback = nullptr;
    void* m_user = nullptr;
    int m_handle = 0;
    int m_current = -1;  // the area being edited
    bool m_moving = false;
    int m_pressX = 0, m_pressY = 0;
    QV_RECT m_pressRect{};
};
