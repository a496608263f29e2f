/*
 * Builds each word list as a function-local static, which C++ initialises once even under
 * concurrent first calls, and returns it by reference. The target check reuses the kinds list, so
 * a kind added there is accepted in device targets too.
 */
#include "MediaControl/ControlVocabulary.hpp"

#include "MediaControl/ControlText.hpp"

namespace orlen {

const ControlWordSet& ControlNav::directions() {
    static const ControlWordSet words{"up", "down", "left", "right", "select", "back", "menu", "home"};
    return words;
}

const ControlWordSet& ControlPointer::buttons() {
    static const ControlWordSet words{"left", "right", "double"};
    return words;
}

const ControlWordSet& ControlSiriRemote::actions() {
    static const ControlWordSet words{"pair", "giveBack", "cancel", "confirmMoved", "notMoving", "appleTVResponds"};
    return words;
}

const ControlWordSet& ControlDevice::kinds() {
    static const ControlWordSet words{"sonos", "spotify", "appleTV"};
    return words;
}

const ControlWordSet& ControlDevice::actions() {
    static const ControlWordSet words{"playPause", "next", "previous", "volume"};
    return words;
}

const ControlWordSet& ControlSurface::names() {
    static const ControlWordSet words{"home", "comingSoon", "recentlyWatched"};
    return words;
}

bool ControlDevice::isWellFormedTarget(std::string_view target) {
    if (ControlText::characterCount(target) > maxTargetCharacters) return false;
    // The first dash ends the kind, so a later one lands among the digits and is refused:
    // "sonos-9f-2c" fails at its second dash.
    size_t dash = target.find('-');
    if (dash == std::string_view::npos) return false;
    if (!kinds().contains(target.substr(0, dash))) return false;
    std::string_view digits = target.substr(dash + 1);
    // Rejects "sonos-", which has nothing after the dash, before the loop could pass it.
    if (digits.empty() || digits.size() > 16) return false;
    for (char c : digits) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!hex) return false;
    }
    return true;
}

}  // namespace orlen
