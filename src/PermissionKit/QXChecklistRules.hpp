#pragma once
// The checklist's and the done screen's rules without their views: the rows
// from the permissions and steps, which row is next and each row's state, the
// subtitle and ask line, the row symbol for a permission, the checklist's
// height (text measured by the caller), the refit on a step change, and the
// done screen's English list, still-off sentence, title, lead and footnote.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PermissionKit/QXChecklistStep.hpp"
#include "PermissionKit/QXPermission.hpp"
#include "PermissionKit/QXWizardProduct.hpp"
#include "PermissionKit/QXWizardStyle.hpp"

namespace qx {

// The height of `text` in the system font of `size` points wrapped at `width`.
using QXTextHeight = std::function<double(const std::string& text, double size, double width)>;

struct QXChecklistRules {
    static constexpr const char* allowLabel = "Allow";
    static constexpr const char* outline = "FINISH IN THE PASSWORD PROMPT";
    static constexpr const char* fixLabel = "Fix";
    static constexpr const char* stepsSentence = "Take each step below in order; each one turns Done by itself.";

    // The symbol for a permission: its pane first, then the keywords of its
    // lower-cased id in order, else "lock.shield".
    static std::string symbol(const QXPermission& permission);
    static std::string spelled(int n);
    static std::string askLine(int required, int optional);
    static std::string subtitleText(const QXWizardProduct& product, int permissionCount, int optional, bool hasSteps);
    // "You can change any of these later from <hint, or name Settings>."
    static std::string footnote(const QXWizardProduct& product);
    static std::string spokenPlaceholder(const std::string& name);

    // Extra height a purpose line needs beyond two lines (0 when rows do not
    // grow).
    static double benefitExtra(const std::string& benefit, const QXChecklistFit& fit, const QXTextHeight& measure);
    // The content height of a checklist of `rows` rows.
    static double checklistHeight(int rows, const std::optional<std::string>& subtitle,
                                  const std::vector<std::string>& benefits, const QXChecklistFit& fit,
                                  const QXTextHeight& measure);
    // The window fit a step change asks for: none in the stepper, else
    // whether the new step shows the checklist.
    static std::optional<bool> refitChecklist(QXWizardStyle style, int newStep);
};

// The window fit the wizard's root view calls on step changes.
class QXWindowFit {
public:
    virtual ~QXWindowFit() = default;
    virtual void fitWindow(bool checklist) = 0;
};

// Follows the root view's step: the first value passes, every later one refits.
class QXChecklistRefit {
public:
    QXChecklistRefit(QXWizardStyle style, QXWindowFit& fit) : style_(style), fit_(fit) {}
    void stepChanged(int step);

private:
    QXWizardStyle style_;
    QXWindowFit& fit_;
    bool seen_ = false;
};

// One evaluation of the checklist's inputs.
struct QXChecklistState {
    QXWizardProduct product;
    std::vector<QXPermission> permissions;
    std::vector<QXChecklistStep> steps;
    std::map<std::string, bool> granted;
    std::map<std::string, bool> tickedDead;
    std::optional<std::string> inSettingsID;

    std::vector<QXChecklistItem> items() const;
    std::optional<std::string> nextID() const;
    bool requiredDone() const;
    bool allDone() const;
    QXRowState state(const QXChecklistItem& item) const;
    std::string subtitle() const;
    // Done is prominent once everything is done and nothing is in progress.
    bool doneProminent() const { return allDone() && !inSettingsID; }
    bool reads(const std::string& id) const;
};

struct QXDoneRules {
    static std::string englishList(const std::vector<std::string>& names);
    static std::string stillOffLine(const std::vector<QXPermission>& outstanding, const std::string& product);
    static std::vector<QXPermission> outstanding(const std::vector<QXPermission>& permissions,
                                                 const std::map<std::string, bool>& granted);
    static std::string title(bool nothingOutstanding);
    static std::string lead(const std::vector<QXPermission>& outstanding, const std::string& product);
    // "You can change any of these later from <H>.", the words of H held
    // together by no-break spaces.
    static std::string footnote(const QXWizardProduct& product);
};

}  // namespace qx
