#pragma once
// Protected (DRM) video in channel pages. This engine may carry no Widevine or
// FairPlay module: a page that asks for one of those key systems, or whose
// media turns out encrypted, cannot play it here. The reading says which
// channels hit that, so the channel screen can offer the desktop browser.
// Main thread.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Published.hpp"

namespace orlen {

class ProtectedVideo : public Observable {
public:

    // Whether the engine answered for "com.widevine.alpha" or "com.apple.fps";
    // unset until a page was asked.
    Published<std::optional<bool>> keySystemsAvailable{this};
    // Channels whose page needed a key system this engine lacks.
    Published<std::set<std::string>> unavailable{this};

    static const std::vector<std::string>& keySystems();

    // Page world, document start, every frame: posts {"action": "protected",
    // "keySystem"} when the page asks for one of the key systems or a media
    // element reports encrypted data.
    static const std::string& detectorScript();
    // An async function body run in a world of its own (the page's wrappers
    // are not seen there): answers a JSON text {"<key system>": true|false}.
    static const std::string& availabilityBody();
    static constexpr const char* availabilityWorld = "orlen-keys";

    // Reads the availability answer; true when any key system is available.
    static std::optional<bool> anyAvailable(const std::optional<std::string>& answer);
};

}  // namespace orlen
