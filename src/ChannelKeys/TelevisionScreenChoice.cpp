#include "ChannelKeys/TelevisionScreenChoice.hpp"

namespace orlen {

std::optional<TelevisionScreenChoice::Display> TelevisionScreenChoice::choose(
    const std::vector<Display>& displays, const std::optional<std::string>& remembered) {
    const Display* first = nullptr;
    for (const auto& d : displays) {
        if (d.builtin) continue;
        if (remembered && d.name == *remembered) return d;
        if (!first) first = &d;
    }
    if (first) return *first;
    return std::nullopt;
}

bool TelevisionScreenChoice::shouldLeave(const std::string& currentName, const std::vector<Display>& available) {
    for (const auto& d : available)
        if (!d.builtin && d.name == currentName) return false;
    return true;
}

bool TelevisionScreenChoice::canStart(const std::vector<Display>& displays) {
    for (const auto& d : displays)
        if (!d.builtin) return true;
    return false;
}

bool TelevisionFullscreen::shouldFill(bool televisionOn, bool playing, double viewportShare, bool alreadyAsked) {
    return televisionOn && playing && !alreadyAsked && viewportShare > 0 && viewportShare < alreadyBigEnough;
}

}  // namespace orlen
