#pragma once
// A pixel rectangle of the control models (plain C++; the widgets turn it into QRect).
struct CtlRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const CtlRect&) const = default;
    bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
