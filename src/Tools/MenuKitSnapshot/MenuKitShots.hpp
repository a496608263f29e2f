#pragma once
// The menu kit's screenshot run ("--shot-menu-kit <folder>"): the kit's
// scenes in the application's style, light then dark, written as pictures for
// review. No window is made.
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "MenuKit/MenuKitBridge.hpp"
#include "QXMenuKit/QXMenuKitPreview.hpp"

namespace orlen {

struct MenuKitShots : MenuKitBridge {
    // What the install says of itself, for the up-to-date card of the shots.
    struct Identity {
        int build = 0;
        std::string version = "0.0.0";
        // From a bundle.json text: the build as a whole decimal number with an
        // optional sign (else 0), the version when present (else "0.0.0").
        static Identity parse(const std::string& json);
        // The running install's share/orlen-player/bundle.json.
        static Identity installed();
    };

    // One scene of the screenshot run: its file name stem and its render.
    struct ShotItem {
        std::string name;
        qx::QXPreviewStyled view;
    };
    // The eleven scenes, in writing order.
    static std::vector<ShotItem> shotItems(const Identity& identity);
    // Each scene in light then dark, on the theme's `bg`, at its own size and
    // 1 pixel per point, written as <folder>/<name>-light.png and -dark.png
    // (the folder made with its parents). Answers the paths written; a
    // picture that cannot be drawn or written is skipped. No window is made.
    static std::vector<std::string> writeShots(const std::filesystem::path& folder, const Identity& identity);
    // The same for scenes of the caller's own.
    static std::vector<std::string> writeShotItems(const std::filesystem::path& folder,
                                                   const std::vector<ShotItem>& items);

    // "--shot-menu-kit <folder>": runs it, prints its lines on `out` and
    // answers the exit status; nothing when it does not apply.
    static std::optional<int> runCLI(const std::vector<std::string>& args, std::ostream& out);
};

}  // namespace orlen
