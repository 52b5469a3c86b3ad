/*
 * Computes the pop-up's size in integers: 4:3 gives 370 x 300, large 674 x 528.
 */
#include "popup_size.h"

namespace liveview {

WindowSize popupSize(int aw, int ah, bool large) {
    if (aw <= 0 || ah <= 0) {
        aw = 4;
        ah = 3;
    }
    const int picture = large ? 500 : 272;
    return {picture * aw / ah + 8, picture + 28};
}

}  // namespace liveview
