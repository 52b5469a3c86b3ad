/*
 * Converts between scroll positions and pixels along the bar. Everything is computed from the
 * fields on each call, so they can change at any time without a refresh. Track and thumb sizes
 * lead to the offset, PartSpan joins them into spans, and HitTest searches those spans.
 */
#include "client/shell/controls/scrollbar_geometry.h"

#include <algorithm>

int ScrollBarGeometry::Track() const {
    return std::max(length - 2 * cell, 0);
}

int ScrollBarGeometry::Arrow() const {
    // Without a track the arrows share the bar. An odd length leaves one middle pixel to the part
    // after the thumb: length 21 gives arrows 0 to 10 and 11 to 21.
    return Track() == 0 ? length / 2 : cell;
}

int ScrollBarGeometry::Thumb() const {
    const int t = Track();
    const long long range = (long long)maximum - minimum;
    const long long total = range + page;
    if (t < 6 || range <= 0 || total <= 0) return 0;
    // A track of 100 with range 300 and page 100 gives 100 * 100 / 400 = 25 pixels, kept between 6
    // and the track.
    return int(std::min<long long>(std::max<long long>(page * (long long)t / total, 6), t));
}

int ScrollBarGeometry::Offset(int position) const {
    const int t = Track(), s = Thumb();
    const long long range = (long long)maximum - minimum;
    if (range <= 0) return (t - s) / 2;
    const long long p = std::clamp<long long>((long long)position - minimum, 0, range);
    return int(p * (t - s) / range);
}

void ScrollBarGeometry::PartSpan(int part, int position, int* from, int* to) const {
    const int a = Arrow(), o = Offset(position), s = Thumb();
    switch (part) {
        case kScrollFirstArrow:
            *from = 0, *to = a;
            return;
        case kScrollTrackBefore:
            *from = a, *to = a + o;
            return;
        case kScrollThumb:
            *from = a + o, *to = a + o + s;
            return;
        case kScrollTrackAfter:
            *from = a + o + s, *to = std::max(length - a, a + o + s);
            return;
        case kScrollSecondArrow:
            *from = length - a, *to = length;
            return;
        default:
            *from = *to = 0;
    }
}

int ScrollBarGeometry::HitTest(int along, int position) const {
    if (along < 0) return kScrollNone;
    for (int part : {kScrollFirstArrow, kScrollTrackBefore, kScrollThumb, kScrollTrackAfter, kScrollSecondArrow}) {
        int from, to;
        PartSpan(part, position, &from, &to);
        // The spans are tried in order along the bar, so the first one ending past the point holds
        // it; an empty span ends where the previous one did and is passed over.
        if (to > along) return part;
    }
    return kScrollNone;
}

int ScrollBarGeometry::DragPosition(int startPosition, int moved) const {
    const int free = Track() - Thumb();
    const long long range = (long long)maximum - minimum;
    // The reverse of Offset: with 75 free pixels and range 300, a move of 30 pixels adds 120. A
    // thumb without room to move adds nothing.
    const long long step = free > 0 ? range * moved / free : 0;
    return int(std::clamp<long long>(startPosition + step, minimum, std::max<long long>(maximum, minimum)));
}
