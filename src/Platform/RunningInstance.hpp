#pragma once
// The copy of the program already running in this session, as a second launch
// meets it: its application id (the name it owns on the session bus) and the
// hand-over of files and links to it through its standard
// org.freedesktop.Application interface, the call a second GApplication
// launch makes. The program's entry uses it before it loads its graphical
// library, so a film handed to a running copy costs no second start-up.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

class RunningInstance {
public:
    // The application id: the bundle identifier, or for a test instance one of
    // its own derived from its support folder (or, without one, from the
    // process), so test copies never meet the user's copy or each other.
    static std::string applicationID(bool testInstance, const std::optional<std::string>& supportFolder, int pid);

    // The object path GApplication exports for `applicationID`
    // ("com.marivone.orlen" -> "/com/marivone/orlen"; '-' becomes '_').
    static std::string objectPath(const std::string& applicationID);

    // The URI of a command-line argument as GApplication reads it: an address
    // with a scheme as it stands, anything else a path from the current folder.
    static std::string uriOf(const std::string& argument);

    // Hands `uris` to the copy owning `applicationID` on the session bus, with
    // the launch's startup token from `environment` ("DESKTOP_STARTUP_ID",
    // "XDG_ACTIVATION_TOKEN") so the copy may raise its window. True when that
    // copy took them; false, with nothing opened, when there is no session bus,
    // no such copy (none is started for it) or the call failed: the caller then
    // starts as the first copy.
    static bool open(const std::string& applicationID, const std::vector<std::string>& uris,
                     const std::map<std::string, std::string>& environment, std::string* why = nullptr);
};

}  // namespace orlen
