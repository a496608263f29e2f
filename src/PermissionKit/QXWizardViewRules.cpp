/*
 * Derives the wizard's screens, footer, sizes and summary texts from the style, a step number and
 * the permission count, holding no state. The step is the shared thread: below 0 is the opening
 * screen, 0 to count - 1 are the permissions, and count is the end. The methods that move between
 * steps return numbers that screen can read back, so the ranges must change together.
 */
#include "PermissionKit/QXWizardViewRules.hpp"

#include <algorithm>
#include <cmath>

#include "PermissionKit/QXChecklistRules.hpp"

namespace qx {

namespace {

std::string trimmed(const std::string& text) {
    // Text of nothing but white space comes back empty, which summarySubtitle relies on to treat a
    // blank lead as none.
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

}  // namespace

QXWizardScreen QXWizardViewRules::screen(QXWizardStyle style, int step, int count) {
    // With 3 permissions, -1 opens, 0 to 2 show a permission and 3 is done.
    if (step < 0) return style == QXWizardStyle::checklist ? QXWizardScreen::checklist : QXWizardScreen::summary;
    if (step >= count) return QXWizardScreen::done;
    return QXWizardScreen::permission;
}

bool QXWizardViewRules::footerShown(QXWizardStyle style, int step, int count) {
    if (style == QXWizardStyle::checklist) return step >= 0 && step < count;
    // With a single permission, step 0 has no footer but the done screen at step 1 does.
    return step >= 0 && (step > 0 || count > 1);
}

double QXWizardViewRules::dividerOpacity(QXWizardStyle style, int step) {
    if (style == QXWizardStyle::checklist) return 0.5;
    return step < 1 ? 0.0 : 0.5;
}

bool QXWizardViewRules::showsBack(QXWizardStyle style, int step, int count) {
    if (style == QXWizardStyle::checklist) return step >= 0 && step < count;
    // The done screen, step == count, keeps Back; the first permission has none, so the stepper
    // doesn't return to its summary.
    return step >= 1 && step <= count;
}

int QXWizardViewRules::back(QXWizardStyle style, int step) {
    // The checklist goes back to its list from any permission, while the stepper goes back one
    // step.
    return style == QXWizardStyle::checklist ? -1 : step - 1;
}

int QXWizardViewRules::firstOutstanding(const std::vector<QXPermission>& permissions,
                                        const std::map<std::string, bool>& granted) {
    for (std::size_t i = 0; i < permissions.size(); ++i)
        if (!reads(granted, permissions[i].id())) return static_cast<int>(i);
    // With nothing outstanding the result is the count, which screen shows as done.
    return static_cast<int>(permissions.size());
}

int QXWizardViewRules::advance(QXWizardStyle style, int step, int count) {
    if (style == QXWizardStyle::checklist) return -1;
    // Stops at count: with 3 permissions, 1 leads to 2, and 2 leads to 3, the done screen.
    return step + 1 < count ? step + 1 : count;
}

QXWizardSize QXWizardViewRules::minimumSize(QXWizardStyle style, int step, double checklistHeight) {
    if (style == QXWizardStyle::checklist && step < 0)
        return {checklistWidth, static_cast<int>(std::ceil(checklistHeight))};
    return {620, 560};
}

double QXWizardViewRules::availableHeight(std::optional<double> monitorHeight) {
    // The margin comes off the fallback too: 1080 gives 1056, and no monitor gives 676.
    return monitorHeight.value_or(contentHeight) - screenMargin;
}

QXWizardSize QXWizardViewRules::windowSize(bool checklist, double available, double checklistHeight) {
    if (checklist) return {checklistWidth, static_cast<int>(std::ceil(std::min(available, checklistHeight)))};
    // The minimum is applied last, so it wins over a low monitor: 500 available still gives 560,
    // while 1056 gives 700.
    const double h = std::max(std::min(available, contentHeight), static_cast<double>(stepperMinHeight));
    return {stepperWidth, static_cast<int>(std::ceil(h))};
}

std::string QXWizardViewRules::summarySubtitle(const QXWizardProduct& product,
                                               const std::vector<QXPermission>& permissions) {
    const int optional = static_cast<int>(std::ranges::count_if(permissions, [](auto& p) { return p.isOptional(); }));
    const std::string ask = QXChecklistRules::askLine(static_cast<int>(permissions.size()) - optional, optional);
    const std::string lead = product.summaryLead ? trimmed(*product.summaryLead) : std::string();
    return lead.empty() ? product.name + " " + ask : lead + " It " + ask;
}

const char* QXWizardViewRules::summarySymbol(bool granted) { return granted ? "checkmark.circle.fill" : "circle"; }

bool QXWizardViewRules::reads(const std::map<std::string, bool>& granted, const std::string& id) {
    // An id without a reading counts as not granted.
    const auto it = granted.find(id);
    return it != granted.end() && it->second;
}

bool QXWizardViewRules::opensSwitchPane(bool requiresManualDrag, bool dragCapable, std::string_view target) {
    return !requiresManualDrag && !dragCapable && target.find(switchOnlyPaneID) != std::string_view::npos;
}

}  // namespace qx
