#include "OrlenApp/Permissions/QXDragHelperModel.hpp"

#include <algorithm>
#include <cmath>

#include <gdkmm/paintable.h>

#include "PermissionKit/QXPermissionProbes.hpp"

namespace qx {

std::string_view QXDragPanes::rawValue(QXDragPane pane) {
    switch (pane) {
    case QXDragPane::accessibility: return "accessibility";
    case QXDragPane::screenRecording: return "screenRecording";
    case QXDragPane::inputMonitoring: return "inputMonitoring";
    case QXDragPane::fullDiskAccess: return "fullDiskAccess";
    }
    return {};
}

std::optional<QXDragPane> QXDragPanes::fromRawValue(std::string_view raw) {
    for (auto pane : allCases)
        if (rawValue(pane) == raw) return pane;
    return std::nullopt;
}

std::string_view QXDragPanes::settingsURL(QXDragPane pane) {
    using Links = QXPermissionProbes::Pane;
    switch (pane) {
    case QXDragPane::accessibility: return Links::accessibility;
    case QXDragPane::screenRecording: return Links::screenRecording;
    case QXDragPane::inputMonitoring: return Links::inputMonitoring;
    case QXDragPane::fullDiskAccess: return Links::fullDisk;
    }
    return {};
}

std::optional<QXDragPane> QXDragPanes::fromSettingsURL(std::string_view url) {
    for (auto pane : allCases)
        if (settingsURL(pane) == url) return pane;
    return std::nullopt;
}

std::string_view QXDragPanes::title(QXDragPane pane) {
    switch (pane) {
    case QXDragPane::accessibility: return "Pointer control";
    case QXDragPane::screenRecording: return "Screen Recording";
    case QXDragPane::inputMonitoring: return "Remote buttons";
    case QXDragPane::fullDiskAccess: return "Full Disk Access";
    }
    return {};
}

QXDragPanes::Family QXDragPanes::family(QXDragPane pane) {
    switch (pane) {
    case QXDragPane::accessibility: return Family::pointer;
    case QXDragPane::inputMonitoring: return Family::remote;
    default: return Family::none;
    }
}

std::string_view QXDragStyles::rawValue(QXDragStyle style) { return style == QXDragStyle::card ? "card" : "glass"; }

std::optional<QXDragStyle> QXDragStyles::fromRawValue(std::string_view raw) {
    if (raw == "card") return QXDragStyle::card;
    if (raw == "glass") return QXDragStyle::glass;
    return std::nullopt;
}

QXDragStyle QXDragStyles::resolvedStyle(std::optional<QXDragStyle> explicitStyle,
                                        const std::optional<std::string>& setting) {
    if (explicitStyle) return *explicitStyle;
    if (setting && *setting == "card") return QXDragStyle::card;
    return fleetStyle;
}

QXDragSkin QXDragSkin::forBundle(const std::optional<std::string>& bundleID, std::string_view skinnedBundle) {
    if (bundleID && (*bundleID == corvelDesktop || (!skinnedBundle.empty() && *bundleID == skinnedBundle)))
        return corvel();
    return standardSkin();
}

QXDragHelperModel::QXDragHelperModel(Fields fields) : f_(std::move(fields)) {}
QXDragHelperModel::~QXDragHelperModel() = default;

QXColor QXDragHelperModel::accent(bool dark) const {
    QXColor c = f_.accent ? f_.accent(dark) : QXColor{0.21, 0.52, 0.89, 1};
    auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return {unit(c.r), unit(c.g), unit(c.b), std::isfinite(c.a) ? std::clamp(c.a, 0.0, 1.0) : 1.0};
}

bool QXDragHelperModel::isFailure(RouteState state) {
    switch (state) {
    case RouteState::idle:
    case RouteState::awaitingPassword:
    case RouteState::checking:
    case RouteState::granted:
    case RouteState::removed: return false;
    default: return true;
    }
}

std::string QXDragHelperModel::headline() const {
    if (granted.get()) return f_.appName + " can now use " + f_.paneTitle;
    if (f_.mode == QXDragMode::notInList)
        return "No prompt? Run the command to allow " + f_.paneTitle + " for " + f_.appName;
    return "Type your password to allow " + f_.paneTitle + " for " + f_.appName;
}

std::string QXDragHelperModel::glassLine() const {
    if (granted.get()) return "Can now use " + f_.paneTitle;
    if (f_.mode == QXDragMode::notInList) return "No prompt? Run the command to allow " + f_.paneTitle;
    return "Type your password to allow " + f_.paneTitle;
}

std::string QXDragHelperModel::accessibilityHeadline() const {
    if (granted.get()) return headline();
    // A run that ended without the grant is read as the card shows it: why it ended.
    if (routeFailed() && !routeSentence.get().empty())
        return "Allow " + f_.paneTitle + " for " + f_.appName + ". " + routeSentence.get();
    return "Allow " + f_.paneTitle + " for " + f_.appName +
           ". Type your password in the prompt, or copy the command and run it in a terminal.";
}

std::string QXDragHelperModel::secondLine() const {
    return routeFailed() && !routeSentence.get().empty() ? routeSentence.get() : glassLine();
}

std::string QXDragHelperModel::cardLine() const {
    return routeFailed() && !routeSentence.get().empty() ? routeSentence.get() : headline();
}

}  // namespace qx
