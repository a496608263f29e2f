#pragma once
// What a run asks of every home grid the main window makes: a selection style
// that beats the stored one (never saved) and a channel whose tile the grid
// scrolls to each time it comes on screen. The root fills it; none of it is
// read from the environment here.
#include <optional>
#include <string>

namespace orlen {

struct HomeRun {
    std::optional<std::string> homeStyle;
    std::optional<std::string> scrollTo;
};

}  // namespace orlen
