/*
 * Tests each control vocabulary with decoys it must refuse and, for targets and surfaces, with
 * good words it must accept. Every wrong answer adds a line and the loops carry on, so one run
 * shows all of them.
 */
#include "MediaControlSelftest/ControlVocabularySelftest.hpp"

namespace orlen {

std::vector<std::string> ControlDeviceSelftest::selftest() {
    using D = ControlDevice;
    std::vector<std::string> failures;
    for (const char* control : {"sonos-9f2c41d0", "spotify-1", "appleTV-00ff"})
        if (!D::isWellFormedTarget(control)) failures.push_back(std::string("control: ") + control + " was refused as a target");
    // Near misses of a good target, among them a bare prefix, an IP address, capitals, an unlisted
    // kind and trailing text. The long one has 17 hex digits after the dash.
    const char* decoys[] = {
        "",
        "sonos",
        "sonos-",
        "sonos-192.168.1.40",
        "http://192.168.1.40:1400/xml/device_description.xml",
        "roku-12ab",
        "Sonos-12ab",
        "sonos-12AB",
        "sonos-12ab/../x",
        "sonos-0123456789abcdef0",
        "spotify-12ab; rm",
    };
    for (const char* decoy : decoys)
        if (D::isWellFormedTarget(decoy))
            failures.push_back(std::string("decoy: \"") + decoy + "\" was accepted as a target");
    for (const char* word : {"", "PlayPause", "seek", "setVolume", "launch", "open"})
        if (D::actions().contains(std::string_view(word)))
            failures.push_back(std::string("decoy: \"") + word + "\" was accepted as a device action");
    return failures;
}

std::vector<std::string> ControlSurfaceSelftest::selftest() {
    std::vector<std::string> failures;
    for (const char* control : {"home", "comingSoon", "recentlyWatched"})
        if (!ControlSurface::names().contains(std::string_view(control)))
            failures.push_back(std::string("control: ") + control + " is not in the surface vocabulary");
    // "Home" and "coming soon" differ from real names only in case or a space, so the lookup has
    // to be exact.
    for (const char* decoy : {"", "Home", "coming soon", "../../etc/passwd", "comingSoon; rm", "channel", "settings"})
        if (ControlSurface::names().contains(std::string_view(decoy)))
            failures.push_back(std::string("decoy: \"") + decoy + "\" was accepted as a surface name");
    return failures;
}

}  // namespace orlen
