#pragma once
// Geometry of a skinned scroll bar of length L and cell size c, in the terms of a Qt scroll bar: the
// position runs from minimum to maximum, and one page shows `page` of the (maximum - minimum + page)
// units of content.
#include "client/shell/controls/geometry_types.h"

// Parts along the bar; the numbers are also the scroll request codes.
enum EScrollPart {
    kScrollNone = -1,
    kScrollFirstArrow = 0,   // line up / left
    kScrollSecondArrow = 1,  // line down / right
    kScrollTrackBefore = 2,  // page up / left
    kScrollTrackAfter = 3,   // page down / right
    kScrollThumb = 5,
};

struct ScrollBarGeometry {
    int length = 0;  // L
    int cell = 16;   // c
    int minimum = 0, maximum = 0, page = 0;

    int Track() const;   // t = L - 2c, at least 0
    int Arrow() const;   // a = c, or L / 2 when the track is 0
    int Thumb() const;   // s: 0 when the track is under 6 pixels or nothing can be scrolled
    int Offset(int position) const;  // o: the thumb's place in the track for a position
    // [from, to) of a part along the bar for a position.
    void PartSpan(int part, int position, int* from, int* to) const;
    // The part at a point along the bar (kScrollNone outside).
    int HitTest(int along, int position) const;
    // The position a thumb dragged by `moved` pixels from `startPosition` shows.
    int DragPosition(int startPosition, int moved) const;
};
