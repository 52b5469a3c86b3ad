/*
 * Converts between slider positions and thumb-centre pixels by linear scaling over the free width,
 * which is the length less the thumb.
 */
#include "client/shell/controls/slider_geometry.h"

#include <algorithm>

int SliderGeometry::Clamp(int position) const {
    return std::max(minimum, std::min(position, maximum));
}

int SliderGeometry::CentreOf(int position) const {
    const int free = length - thumbWidth;
    if (maximum <= minimum || free <= 0) return thumbWidth / 2;
    // Doubles keep a wide range from overflowing. Length 110, thumb 10 and range 0 to 100 put
    // position 50 at 5 + 50 = 55.
    return thumbWidth / 2 + int(double(free) * (double(position) - minimum) / (double(maximum) - minimum));
}

int SliderGeometry::PositionOf(int centre) const {
    const int free = length - thumbWidth;
    if (maximum <= minimum || free <= 0) return minimum;
    return Clamp(int((centre - 0.5 * thumbWidth) / free * (double(maximum) - minimum) + minimum));
}

int SliderGeometry::ClampCentre(int centre) const {
    const int low = thumbWidth / 2, high = length - thumbWidth / 2;
    if (high < low) return low;
    return std::max(low, std::min(centre, high));
}
