#pragma once
// When the grant card steps aside: one on-screen window as the window list
// reports it, the owners whose windows are authorization prompts, and the
// rule that names the reason to step aside (or none). Pure: it reads no
// state and takes made-up windows.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QXMenuKit/QXPath.hpp"

namespace qx {

struct QXWindowInfo {
    int pid = 0;
    std::string owner;
    int layer = 0;
    QXRect frame;  // screen coordinates, origin top left, y downward
    bool operator==(const QXWindowInfo&) const = default;
};

struct QXDragYield {
    // The owners of authorization prompts: the seven of the other desktop
    // and the polkit agents' WM_CLASS names.
    static const std::set<std::string>& authOwnerNames();
    // The reason to step aside, front-to-back `windows`; none when nothing
    // the person must deal with first is on screen.
    static std::optional<std::string> yieldReason(const std::vector<QXWindowInfo>& windows,
                                                  std::optional<int> settingsPID, int ownPID,
                                                  std::optional<int> secureInputPID);
    // The settings window the card would follow: the largest normal window
    // of `settingsPID` over 300 × 300 (the earliest on equal areas).
    static std::optional<QXWindowInfo> settingsMainWindow(const std::vector<QXWindowInfo>& windows, int settingsPID);
};

}  // namespace qx
