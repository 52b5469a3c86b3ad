// Window size of the pop-up video: the picture 272 (or 500 when large) pixels high at the stream's
// aspect, plus the frame (8 across, 28 down).
#pragma once

namespace liveview {

struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};

// Aspect width and height of the main stream; a non-positive value gives 4:3.
WindowSize popupSize(int aspectWidth, int aspectHeight, bool large);

}  // namespace liveview
