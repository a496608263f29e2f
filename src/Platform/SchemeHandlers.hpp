#pragma once
// Which program the desktop hands links of a URL scheme to, as GIO reads the
// desktop entries and the "mimeapps.list" files of the session
// (x-scheme-handler/<scheme>): whether this program's installed desktop entry
// claims the scheme, and which program opens the scheme's links by default.
// DesktopSchemeHandlers asks GIO; tests give a table of their own.
#include <optional>
#include <string>

#include "Platform/AppIdentity.hpp"

namespace orlen {

class SchemeHandlers {
public:
    // The desktop entry this program is installed under.
    static constexpr const char* ownEntry = AppIdentity::desktopEntry;

    struct Handler {
        std::string id;    // the desktop entry's id ("orlen-player.desktop")
        std::string name;  // its display name
    };

    virtual ~SchemeHandlers() = default;
    // Whether this program's installed desktop entry lists
    // "x-scheme-handler/<scheme>" (letter case aside).
    virtual bool ownEntryClaims(const std::string& scheme) = 0;
    // The program that opens the scheme's links; none when no program does.
    virtual std::optional<Handler> defaultHandler(const std::string& scheme) = 0;
};

class DesktopSchemeHandlers final : public SchemeHandlers {
public:
    bool ownEntryClaims(const std::string& scheme) override;
    std::optional<Handler> defaultHandler(const std::string& scheme) override;
};

}  // namespace orlen
