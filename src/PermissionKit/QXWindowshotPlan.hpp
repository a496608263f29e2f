#pragma once
// What the permission wizard's window-shot tool draws and how it words each
// frame, without drawing: the stepper's and the checklist's shot lists, the
// window height it is asked for ("QX_WINDOWSHOT_HEIGHT", 100 to 10000 px;
// unset or not a number: the content height), the frame statuses and the
// summary lines. Pure.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "PermissionKit/QXPermission.hpp"

namespace qx {

struct QXWindowShot {
    std::string name;
    // -1 the first screen, 0 to n-1 a permission's screen, n the done screen.
    int step = -1;
    std::set<std::string> granted;
    bool asked = false;
    bool legacy = false;
    bool operator==(const QXWindowShot&) const = default;
};

struct QXWindowshotPlan {
    static constexpr const char* heightVariable = "QX_WINDOWSHOT_HEIGHT";
    static constexpr const char* rowGrowthVariable = "QX_WINDOWSHOT_ROW_GROWTH";
    static constexpr double minimumHeight = 560;
    static constexpr double stepperWidth = 660;
    static constexpr double checklistWidth = 580;
    static constexpr double wizardSettleSeconds = 0.35;
    static constexpr double cardSettleSeconds = 0.2;
    static constexpr double tolerance = 0.5;
    static constexpr double smallestHeight = 100;
    static constexpr double largestHeight = 10000;
    static constexpr int cardFrames = 6;
    static constexpr const char* refusedHeightLine =
        "windowshot: NOT MEASURED (QX_WINDOWSHOT_HEIGHT must be a number from 100 to 10000)";

    // "summary", three shots per permission (and its legacy-cleared shot
    // where `legacyCleared` says so), "done".
    static std::vector<QXWindowShot> stepperShots(const std::vector<QXPermission>& permissions,
                                                  const std::function<bool(const QXPermission&)>& legacyCleared);

    struct Checklist {
        std::vector<QXWindowShot> shots;
        // Shot name → the id shown as being handled in the settings.
        std::map<std::string, std::string> inSettings;
    };
    // `stepIDs`: the product's checklist steps; `ownScreen`: whether a
    // permission gets a screen of its own (a switch-only pane no drag serves).
    static Checklist checklistShots(const std::vector<QXPermission>& permissions,
                                    const std::vector<std::string>& stepIDs,
                                    const std::function<bool(const QXPermission&)>& ownScreen);

    // The height asked for: `fallback` when unset or not a number; none when
    // it is a number outside 100 to 10000 (not finite included).
    static std::optional<double> height(const std::optional<std::string>& raw, double fallback);

    // The start status, then the clip and overflow statuses.
    static std::string startStatus(bool checklistFirstScreen);
    // "CLIPPED by N pt…" when the window is below the minimum beyond the tolerance.
    static std::optional<std::string> clipped(double height);
    // "OVERFLOWS by N pt" or "fits", from the scrolled content's excess
    // (the adjustment's upper minus its page size).
    static std::string overflow(double excess);
    static std::string rowsCut(const std::set<std::string>& ids);

    // The summary lines for `written` of `expected` frames at `height`.
    static std::vector<std::string> summary(std::size_t written, std::size_t expected, double height,
                                            const std::vector<std::string>& problems);
};

}  // namespace qx
