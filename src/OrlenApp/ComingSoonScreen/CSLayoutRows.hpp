#pragma once
// The page rows of every layout but the agenda, as the program shows them:
// the month grid, the show board, the poster timeline and the shelves (the
// section's `Views::layout`). Main thread only.
#include "ComingSoonScreen/ComingSoonSection.hpp"

namespace orlen {

struct CSLayoutRows {
    using Maker = decltype(ComingSoonSection::Views::layout);
    // A maker for one screen: the timeline's week lives as long as the screen
    // shows the timeline, kept across rebuilds of the feed and none again
    // after another layout.
    static Maker make();
};

}  // namespace orlen
