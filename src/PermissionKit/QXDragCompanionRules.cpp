/*
 * Maps a permission's settings link to the pane it is shown on, tests that pane against a fixed
 * set, and turns a program's path into a short "folder > name" text. No state changes between
 * calls.
 */
#include "PermissionKit/QXDragCompanionRules.hpp"

#include <filesystem>

#include "PermissionKit/QXPermissionProbes.hpp"

namespace qx {

using Pane = QXPermissionProbes::Pane;

const std::set<std::string, std::less<>>& QXDragCompanionRules::dragCapablePanes() {
    static const std::set<std::string, std::less<>> panes{std::string(Pane::accessibility),
                                                          std::string(Pane::screenRecording),
                                                          std::string(Pane::inputMonitoring), std::string(Pane::fullDisk)};
    return panes;
}

std::string QXDragCompanionRules::effectivePane(std::string_view settingsURL, bool listenDenied,
                                                bool accessibilityTrusted) {
    return QXPermissionProbes::paneFor(settingsURL, listenDenied, accessibilityTrusted);
}

bool QXDragCompanionRules::isDragCapable(std::string_view settingsURL, bool listenDenied, bool accessibilityTrusted) {
    // The lookup uses the mapped pane, so the two flags can change the answer for the same link.
    return dragCapablePanes().count(effectivePane(settingsURL, listenDenied, accessibilityTrusted)) > 0;
}

std::optional<std::string> QXDragCompanionRules::plusLine(bool dragCapable) {
    if (!dragCapable) return std::nullopt;
    return std::string(plusLineText);
}

std::string QXDragCompanionRules::pickerPath(std::string_view bundlePath, std::string_view home) {
    namespace fs = std::filesystem;
    const fs::path bundle(bundlePath);
    const std::string name = bundle.stem().string();
    // Folding can leave a trailing slash, which would spoil the comparisons below:
    // "/Applications/./A.app" has the parent "/Applications/.", which folds to "/Applications/"
    // and is then cut to "/Applications". The size test keeps a bare "/" whole.
    fs::path parent = bundle.parent_path().lexically_normal();
    std::string folder = parent.string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder == "/Applications") return "Applications > " + name;
    std::string homeApps = (fs::path(home) / "Applications").lexically_normal().string();
    while (homeApps.size() > 1 && homeApps.back() == '/') homeApps.pop_back();
    // With an empty home, homeApps is the relative "Applications", which a relative bundle path
    // could match, hence the first test.
    if (!home.empty() && folder == homeApps) return "Applications in your home folder > " + name;
    return fs::path(folder).filename().string() + " > " + name;
}

}  // namespace qx
