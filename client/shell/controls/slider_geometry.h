#pragma once
// Geometry of a horizontal bitmap slider of client width L with a thumb tw wide, over minimum..maximum.
// An empty range or a thumb as wide as the slider puts the thumb at the left end on the minimum.
struct SliderGeometry {
    int length = 0;  // L
    int thumbWidth = 0;  // tw
    int minimum = 0, maximum = 100;

    int Clamp(int position) const;
    // x(p): the thumb centre of a position.
    int CentreOf(int position) const;
    // p(x): the position of a thumb centre (clamped to the range).
    int PositionOf(int centre) const;
    // A thumb centre kept inside the slider: [tw / 2, L - tw / 2].
    int ClampCentre(int centre) const;
};
