#pragma once
// The wizard window's and root view's rules without their widgets: which
// screen a step shows, the footer (when it shows, its divider, whether Back
// is live and where it leads), the minimum content sizes, the first
// outstanding permission, the step after a permission screen, the window's
// size for the checklist and the stepper, and the summary screen's texts.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PermissionKit/QXPermission.hpp"
#include "PermissionKit/QXWizardProduct.hpp"
#include "PermissionKit/QXWizardStyle.hpp"

namespace qx {

enum class QXWizardScreen { checklist, summary, permission, done };

struct QXWizardSize {
    int width = 0;
    int height = 0;
    bool operator==(const QXWizardSize&) const = default;
};

struct QXWizardViewRules {
    static constexpr double contentHeight = 700;
    // What the window keeps free of the monitor's height.
    static constexpr double screenMargin = 24;
    static constexpr int checklistWidth = 580;
    static constexpr int stepperWidth = 660;
    static constexpr int stepperMinHeight = 560;

    static QXWizardScreen screen(QXWizardStyle style, int step, int count);
    static bool footerShown(QXWizardStyle style, int step, int count);
    static double dividerOpacity(QXWizardStyle style, int step);
    static bool showsBack(QXWizardStyle style, int step, int count);
    static int back(QXWizardStyle style, int step);
    static int firstOutstanding(const std::vector<QXPermission>& permissions, const std::map<std::string, bool>& granted);
    static int advance(QXWizardStyle style, int step, int count);
    // The minimum content size; `checklistHeight` serves the checklist itself.
    static QXWizardSize minimumSize(QXWizardStyle style, int step, double checklistHeight);
    // H: the monitor's height (none without one) less the margin.
    static double availableHeight(std::optional<double> monitorHeight);
    // The window's size: the checklist's 580 × min(H, its height), the
    // stepper's 660 × min(H, 700) but at least 560.
    static QXWizardSize windowSize(bool checklist, double available, double checklistHeight);

    // The summary's subtitle: the trimmed lead, " It " and the ask line, else
    // the name, a space and the ask line.
    static std::string summarySubtitle(const QXWizardProduct& product, const std::vector<QXPermission>& permissions);
    // The row's symbol: a filled check when granted, else an empty circle.
    static const char* summarySymbol(bool granted);
    static bool reads(const std::map<std::string, bool>& granted, const std::string& id);
    // A row whose pane holds only a switch (the start-at-login list, here the
    // desktop's autostart entry): no card can stand for it, so acting on it
    // opens the permission's own screen and its pane instead of a card.
    static constexpr std::string_view switchOnlyPaneID = "com.apple.LoginItems-Settings.extension";
    static bool opensSwitchPane(bool requiresManualDrag, bool dragCapable, std::string_view target);
};

}  // namespace qx
