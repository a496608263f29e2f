/*
 * Builds the lists of wizard states to be photographed and the status text that goes with the
 * frames. `stepperShots` and `checklistShots` turn the permission list into named shots, each
 * carrying the screen and the grants to pretend. `height` settles the window height, which
 * `clipped` then compares with the minimum, and `summary` closes the run. Nothing is kept between
 * calls.
 */
#include "PermissionKit/QXWindowshotPlan.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qx {

namespace {

// Half away from zero; the values are bounded by the accepted heights.
long long rounded(double value) { return static_cast<long long>(std::round(value)); }

}  // namespace

// Permissions "a" and "b" give summary, a, a-waiting, a-granted, b, b-waiting, b-granted, done:
// eight shots, with "done" at step 2. An empty list still gives the first and last, with "done" at
// step 0.
std::vector<QXWindowShot> QXWindowshotPlan::stepperShots(const std::vector<QXPermission>& permissions,
                                                         const std::function<bool(const QXPermission&)>& legacyCleared) {
    std::vector<QXWindowShot> shots{{"summary", -1, {}, false, false}};
    for (std::size_t i = 0; i < permissions.size(); ++i) {
        const auto& p = permissions[i];
        const int step = static_cast<int>(i);
        shots.push_back({p.id(), step, {}, false, false});
        shots.push_back({p.id() + "-waiting", step, {}, true, false});
        // Just this permission is marked granted; the ones before it in the list are not carried
        // along.
        shots.push_back({p.id() + "-granted", step, {p.id()}, false, false});
        if (legacyCleared && legacyCleared(p)) shots.push_back({p.id() + "-legacy-cleared", step, {}, false, true});
    }
    shots.push_back({"done", static_cast<int>(permissions.size()), {}, false, false});
    return shots;
}

QXWindowshotPlan::Checklist QXWindowshotPlan::checklistShots(
    const std::vector<QXPermission>& permissions, const std::vector<std::string>& stepIDs,
    const std::function<bool(const QXPermission&)>& ownScreen) {
    Checklist out;
    std::set<std::string> partial, all;
    std::optional<std::string> inSettings;
    if (permissions.size() == 1) inSettings = permissions[0].id();
    // With two or more permissions the first is already granted and the second is the one being
    // handled, so the list shows a finished row beside an active one.
    if (permissions.size() >= 2) {
        inSettings = permissions[1].id();
        partial.insert(permissions[0].id());
    }
    for (const auto& p : permissions) all.insert(p.id());
    // The done screen needs the checklist steps finished as well as the permissions, so `all` is
    // kept apart for the step-out shot, where the steps are still open.
    std::set<std::string> everything = all;
    everything.insert(stepIDs.begin(), stepIDs.end());
    out.shots = {{"checklist-first", -1, {}, false, false},
                 {"checklist-in-settings", -1, partial, false, false},
                 {"checklist-next", -1, partial, false, false},
                 {"checklist-done", -1, everything, false, false}};
    if (inSettings) out.inSettings["checklist-in-settings"] = *inSettings;
    // With a single permission `partial` is empty, so "checklist-next" would repeat the state of
    // "checklist-first".
    if (permissions.size() == 1) out.shots.erase(out.shots.begin() + 2);
    if (!stepIDs.empty()) {
        out.shots.insert(out.shots.begin() + 3, {"checklist-step-out", -1, all, false, false});
        out.inSettings["checklist-step-out"] = stepIDs.front();
    }
    for (std::size_t i = 0; i < permissions.size(); ++i) {
        const auto& p = permissions[i];
        if (p.requiresManualDrag() || !ownScreen || !ownScreen(p)) continue;
        // A permission's own screen must show it as not yet granted. For "a" and "b", `partial` is
        // {a}: the screen of "a" gets no grants, that of "b" gets {a}.
        auto granted = partial;
        granted.erase(p.id());
        out.shots.push_back({"checklist-own-" + p.id(), static_cast<int>(i), granted, true, false});
    }
    return out;
}

std::optional<double> QXWindowshotPlan::height(const std::optional<std::string>& raw, double fallback) {
    if (!raw) return fallback;
    const char* begin = raw->c_str();
    char* end = nullptr;
    // `end` shows how far the number reached: "800px" stops at the "p" and empty text does not
    // move it, and both give the fallback.
    const double value = std::strtod(begin, &end);
    // Not a number at all: the content height.
    if (end == begin || *end != '\0') return fallback;
    // "50", "inf" and "nan" do parse as numbers, so they are refused here and do not fall back.
    if (!std::isfinite(value) || value < smallestHeight || value > largestHeight) return std::nullopt;
    return value;
}

std::string QXWindowshotPlan::startStatus(bool checklistFirstScreen) {
    return checklistFirstScreen ? "fits (plain stack chosen)" : "fit NOT MEASURED (no scroll view on this screen)";
}

std::optional<std::string> QXWindowshotPlan::clipped(double height) {
    const double short_ = minimumHeight - height;
    // A shortfall of exactly 0.5 still passes. Anything above it rounds to at least 1, so the text
    // cannot say "0pt": 559.4 gives "CLIPPED by 1pt".
    if (short_ <= tolerance) return std::nullopt;
    return "CLIPPED by " + std::to_string(rounded(short_)) + "pt (window below the " +
           std::to_string(rounded(minimumHeight)) + "pt minimum)";
}

std::string QXWindowshotPlan::overflow(double excess) {
    if (excess > tolerance) return "OVERFLOWS by " + std::to_string(rounded(excess)) + "pt";
    return "fits";
}

std::string QXWindowshotPlan::rowsCut(const std::set<std::string>& ids) {
    std::string out = "ROW TEXT CUT OFF (";
    bool first = true;
    // The set is sorted, so the same ids give the same text on each run.
    for (const auto& id : ids) {
        out += (first ? "" : ", ") + id;
        first = false;
    }
    return out + ")";
}

std::vector<std::string> QXWindowshotPlan::summary(std::size_t written, std::size_t expected, double height,
                                                   const std::vector<std::string>& problems) {
    std::vector<std::string> out;
    // More frames than expected also count as not measured. The height is cut, not rounded: 700.9
    // prints as 700.
    if (written == expected)
        out.push_back("windowshot: " + std::to_string(written) + " frames at 660x" +
                      std::to_string(static_cast<long long>(height)) + " (+6 drag-panel frames)");
    else
        out.push_back("windowshot: NOT MEASURED, " + std::to_string(written) + " of " + std::to_string(expected) +
                      " frames");
    if (!problems.empty()) {
        std::string line = "windowshot: content runs past the fold on ";
        for (std::size_t i = 0; i < problems.size(); ++i) line += (i ? ", " : "") + problems[i];
        out.push_back(line);
    }
    return out;
}

}  // namespace qx
