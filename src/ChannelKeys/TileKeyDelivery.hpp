#pragma once
// Whether a key press goes into the channel page on screen: only a playback or
// navigation key, only with a page on screen, and never while the page itself
// has the focus (it hears the real key then). Pure.
#include <string>
#include <vector>

namespace orlen {

struct TileKeyDelivery {
    static bool shouldDeliver(bool isPlaybackOrNav, bool hasTile, bool webViewHasFocus) {
        return isPlaybackOrNav && hasTile && !webViewHasFocus;
    }
};

}  // namespace orlen
