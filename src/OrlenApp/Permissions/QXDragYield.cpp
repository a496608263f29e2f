#include "OrlenApp/Permissions/QXDragYield.hpp"

#include <cmath>

namespace qx {

namespace {

bool finitePositive(double v) { return std::isfinite(v) && v > 0; }

// A usable frame: finite, non-negative sizes (NaN or negative ones never count).
bool usable(const QXRect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && finitePositive(r.width) && finitePositive(r.height);
}

bool atLeast(const QXRect& r, double w, double h) { return usable(r) && r.width >= w && r.height >= h; }

bool intersects(const QXRect& a, const QXRect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

}  // namespace

const std::set<std::string>& QXDragYield::authOwnerNames() {
    static const std::set<std::string> names{
        "SecurityAgent",
        "coreautha",
        "LocalAuthenticationRemoteService",
        "LocalAuthenticationUIService",
        "universalAccessAuthWarn",
        "UserNotificationCenter",
        "Privacy & Security",
        "polkit-gnome-authentication-agent-1",
        "polkit-kde-authentication-agent-1",
        "lxpolkit",
        "mate-polkit",
        "xfce-polkit",
    };
    return names;
}

std::optional<QXWindowInfo> QXDragYield::settingsMainWindow(const std::vector<QXWindowInfo>& windows, int settingsPID) {
    std::optional<QXWindowInfo> best;
    for (const auto& w : windows) {
        if (w.pid != settingsPID || w.layer != 0 || !usable(w.frame)) continue;
        if (!(w.frame.width > 300 && w.frame.height > 300)) continue;
        if (!best || w.frame.width * w.frame.height > best->frame.width * best->frame.height) best = w;
    }
    return best;
}

std::optional<std::string> QXDragYield::yieldReason(const std::vector<QXWindowInfo>& windows,
                                                    std::optional<int> settingsPID, int ownPID,
                                                    std::optional<int> secureInputPID) {
    if (secureInputPID && *secureInputPID != ownPID) return "secure input held by pid " + std::to_string(*secureInputPID);
    const auto& auth = authOwnerNames();
    for (const auto& w : windows) {
        if (w.pid == ownPID) continue;
        if (auth.contains(w.owner) && atLeast(w.frame, 120, 80)) return "authorization window (" + w.owner + ")";
    }
    if (!settingsPID) return std::nullopt;
    const auto main = settingsMainWindow(windows, *settingsPID);
    if (!main) return std::nullopt;
    for (const auto& w : windows) {
        if (w == *main) break;
        if (w.pid == ownPID || w.layer != 0 || !atLeast(w.frame, 120, 80)) continue;
        if (!intersects(w.frame, main->frame)) continue;
        const std::string name = w.pid == *settingsPID ? "its own" : !w.owner.empty() ? w.owner : "pid " + std::to_string(w.pid);
        return "dialog over System Settings (" + name + ")";
    }
    return std::nullopt;
}

}  // namespace qx
