/*
 * Numbers HUD messages from one atomic counter shared by the process.
 */
#include "OrlenApp/QuickPlayer/QuickPlayerModel.hpp"

#include <atomic>

namespace orlen {

std::uint64_t QuickHUD::nextId() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

}  // namespace orlen
