#pragma once
// The drag companion's rules without the card: which panes a grant card can
// stand for (the four panes whose grants are device rules or sandbox
// readings here, kept as the records' opaque links), the pane a permission
// is shown on (the Input Monitoring pane for the Accessibility pane when
// listen access is denied while Accessibility is on), the one-line help for
// a prompt that did not come, and the file picker's path to a program
// folder (kept whole for the self-tests; no screen shows it here, since no
// list on this system takes a program by hand).
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "PermissionKit/QXPermission.hpp"

namespace qx {

struct QXDragCompanionRules {
    static constexpr const char* plusLineText =
        "No password prompt? Copy the command below and run it in a terminal.";

    // The four links, compared as exact text.
    static const std::set<std::string, std::less<>>& dragCapablePanes();
    // The pane a permission on `settingsURL` is shown on.
    static std::string effectivePane(std::string_view settingsURL, bool listenDenied, bool accessibilityTrusted);
    static bool isDragCapable(std::string_view settingsURL, bool listenDenied, bool accessibilityTrusted);
    // The help line for a drag-capable permission; none otherwise.
    static std::optional<std::string> plusLine(bool dragCapable);
    // "Applications > A", "Applications in your home folder > A", or the
    // parent folder's own name, " > " and A, where A is the last component
    // of `bundlePath` without its extension.
    static std::string pickerPath(std::string_view bundlePath, std::string_view home);
};

}  // namespace qx
