/*
 * Puts fixed cases to the checklist rules in `rules_` and gathers the labels of the failing ones
 * in `failures_`, from which run writes its one line and its result. The placement and height
 * groups add their own labels, while names, rows and ask just answer true or false and run adds
 * the label for them. Text sizes come from `measure_`, so the height and row cases depend on the
 * caller's font as well as on the rules.
 */
#include "PermissionKitSelftest/QXChecklistSelftest.hpp"

#include <cmath>
#include <ostream>

#include "PermissionKit/QXChecklistStep.hpp"
#include "PermissionKit/QXPermission.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"

namespace qx {

namespace {

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

}  // namespace

// `paneWord` gets its default here, where QXPermission.hpp is included; the other rules have
// theirs in the header.
QXChecklistSelftest::Rules::Rules() : paneWord(&QXPermission::paneWord) {}

bool QXChecklistSelftest::run(std::ostream& out) {
    // Cleared first, so a second run does not report the labels of an earlier one.
    failures_.clear();
    placement();
    // The capitalised word is the control: a rule that ignored case would pass the first half and
    // fail here.
    if (rules_.style("checklist") != QXWizardStyle::checklist || rules_.style("Checklist").has_value())
        failures_.push_back("style words");
    // A product step with all nine fields: it holds whenever it builds.
    const QXChecklistStep sample{"clean", "Clean up", "b", "minus.circle", "Clean up", "FINISH IN SYSTEM SETTINGS",
                                 false, [] { return false; }, [] {}};
    (void)sample;
    // The answer is dropped because height has already added its own label, which carries the
    // measured excess.
    height();
    if (!names()) failures_.push_back("list name");
    if (!rows()) failures_.push_back("row purpose height");
    if (!ask()) failures_.push_back("ask wording");

    if (failures_.empty()) {
        out << okLine << "\n";
    } else {
        out << failedPrefix;
        for (std::size_t i = 0; i < failures_.size(); ++i) out << (i ? "; " : "") << failures_[i];
        out << "\n";
    }
    out.flush();
    return failures_.empty();
}

void QXChecklistSelftest::placement() {
    const QXScreenFrame screen{0, 0, 1800, 1100};
    struct Case {
        const char* label;
        QXScreenFrame wizard, settings;
        // A control moves (to `to`, or only to x = `x` when given); a decoy stays.
        bool moves;
        std::optional<QXScreenFrame> to;
        std::optional<double> x;
    };
    // On the left, settings at x 700 leave room for the 580 wide wizard and a gap of 16: 700 - 580
    // - 16 = 104, and y is 200 + 700 - 460 = 440. On the right the same gap gives 700 + 16 = 716.
    // The third pair is already apart (580 against 1000). In the fourth, settings span 300 to 1600
    // of 1800, so neither side holds 580.
    const Case cases[] = {
        {"left placement", {600, 300, 580, 460}, {700, 200, 700, 700}, true, QXScreenFrame{104, 440, 580, 460}, {}},
        {"right placement", {100, 300, 580, 460}, {0, 200, 700, 700}, true, {}, 716},
        {"no-overlap decoy moved", {0, 0, 580, 460}, {1000, 0, 700, 700}, false, {}, {}},
        {"no-room decoy moved", {600, 300, 580, 460}, {300, 0, 1300, 900}, false, {}, {}},
    };
    for (const auto& c : cases) {
        const auto moved = rules_.stepAside(c.wizard, c.settings, screen);
        // A moving case needs an answer and then compares the whole frame or just x; a decoy needs
        // no answer at all. The comparisons are exact, so a rule that is off by a fraction fails.
        bool held = c.moves ? moved && (!c.to || *moved == *c.to) && (!c.x || moved->x == *c.x) : !moved;
        if (!held) failures_.push_back(c.label);
    }
}

bool QXChecklistSelftest::height() {
    const std::string subtitle =
        repeated("Tessavane finds the permissions that belong to apps you removed and clears them. ", 3);
    const double over = rules_.checklistHeight(7, subtitle, {}, fit_, measure_) - 850;
    // The label is built before the verdict so that a failure shows by how much the height passed
    // 850, cut to whole points; less than 25 fails.
    const std::string label = "summary height (" + std::to_string(static_cast<long long>(std::trunc(over))) + "pt)";
    bool held = over >= 25;
    // The control: a short line is no taller than one line.
    if (held) held = std::ceil(measure_("One short line.", 13, 508) - measure_("Xg", 13, 508)) <= 0;
    if (!held) failures_.push_back(label);
    return held;
}

bool QXChecklistSelftest::names() {
    const std::string_view access = QXPermissionProbes::Pane::accessibility;
    const std::string_view fullDisk = QXPermissionProbes::Pane::fullDisk;
    const std::string other = "Device Control and Data Access";
    struct Case {
        std::string text;
        std::string_view pane;
        std::string name, expected;
    };
    // The first two texts must be renamed. The other three must come back unchanged: the new name
    // equals the old one, the pane is a different one, or the word is in lower case.
    const Case cases[] = {
        {"Accessibility", access, other, other},
        {"Opens the Accessibility list.", access, other, "Opens the " + other + " list."},
        {"Accessibility", access, "Accessibility", "Accessibility"},
        {"Accessibility", fullDisk, other, "Accessibility"},
        {"uses accessibility features", access, other, "uses accessibility features"},
    };
    // The first mismatch ends the check, since the group has a single label.
    for (const auto& c : cases)
        if (rules_.paneWord(c.text, c.pane, c.name) != c.expected) return false;
    return true;
}

bool QXChecklistSelftest::rows() {
    // With row growth turned off in the record, the group fails before anything is measured.
    if (!fit_.growRows) return false;
    const std::string shortPurpose = "So I can read the two lists the system keeps about you.";
    const std::string longPurpose =
        repeated("So it can hear the meeting audio this computer plays, which the system keeps behind this switch. ", 2);
    // Rounding up makes the slightest extra height count: 0.2 becomes 1 and fails.
    if (std::ceil(rules_.benefitExtra(shortPurpose, fit_, measure_)) > 0) return false;
    if (rules_.benefitExtra(longPurpose, fit_, measure_) < 20) return false;
    // The extra height must also reach the total, not just the row: two rows with one long purpose
    // have to come out at least 20 above 430.
    return rules_.checklistHeight(2, std::nullopt, {"a", longPurpose}, fit_, measure_) - 430 >= 20;
}

bool QXChecklistSelftest::ask() {
    // With nothing required and one optional permission, the line must say "optional" and must not
    // claim that the application "needs" anything.
    const std::string optionalOnly = rules_.askLine(0, 1);
    if (optionalOnly.find("needs") != std::string::npos) return false;
    if (optionalOnly.find("optional") == std::string::npos) return false;
    if (rules_.askLine(2, 0) != "needs two permissions on this computer. Here is what each one is for.") return false;
    // The mixed case fixes the singular and the order: the required count first, then the optional
    // one.
    return rules_.askLine(1, 1) ==
           "needs one permission on this computer, and one more is optional. Here is what each one is for.";
}

}  // namespace qx
