/*
 * Turns a wizard's permissions, extra steps and granted readings into the rows, row states, texts
 * and window height of the checklist, and into the sentences of the done screen. Nothing is cached
 * between calls: the state builds its rows afresh from its fields, and the next row, the
 * completion checks and each row's state are worked out from those rows and the readings. An id
 * without a reading counts as not granted throughout. The one object that remembers anything is
 * the refit, which notes whether it has seen its first step.
 */
#include "PermissionKit/QXChecklistRules.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <utility>

namespace qx {

namespace {

// Strips ASCII whitespace from both ends, so a text of blanks alone comes back empty and callers
// can treat it like a missing one. The set is spelled out, so the result does not depend on the
// locale.
std::string trimmed(const std::string& s) {
    auto space = [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    std::size_t b = 0, e = s.size();
    while (b < e && space(s[b])) ++b;
    while (e > b && space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

constexpr const char* twoLines = "Xg\nXg";
constexpr double rowWidth = 304, subtitleWidth = 508;

// Height of `text` beyond that of the sample `against` at the same size and width. Measuring a
// sample avoids assuming a line height: 45.2 against 30 gives 16, and a shorter text gives 0
// rather than shrinking the row. No measurer, or a result that is not finite, also gives 0.
double extra(const QXTextHeight& measure, const std::string& text, const char* against, double size, double width) {
    if (!measure) return 0;
    const double d = std::ceil(measure(text, size, width) - measure(against, size, width));
    return std::isfinite(d) ? std::max(d, 0.0) : 0.0;
}

// H of the footnotes: the reopen hint, else the name and " Settings".
std::string reopen(const QXWizardProduct& product) {
    // A hint of blanks alone counts as none, but a real hint is returned as given, with its outer
    // spaces.
    if (product.reopenHint && !trimmed(*product.reopenHint).empty()) return *product.reopenHint;
    return product.name + " Settings";
}

}  // namespace

std::string QXChecklistRules::symbol(const QXPermission& permission) {
    using Pane = QXPermissionProbes::Pane;
    static constexpr std::array<std::pair<std::string_view, const char*>, 8> panes{{
        {Pane::accessibility, "accessibility"},
        {Pane::screenRecording, "camera.viewfinder"},
        {Pane::inputMonitoring, "keyboard"},
        {Pane::fullDisk, "internaldrive"},
        {Pane::microphone, "mic"},
        {Pane::camera, "video"},
        {Pane::automation, "gearshape.2"},
        {Pane::loginItems, "power"},
    }};
    // The pane decides before any keyword, so a permission that opens the microphone pane gets
    // "mic" whatever its id contains.
    for (const auto& [pane, name] : panes)
        if (permission.settingsURL() == pane) return name;
    // The order matters when an id holds several words: "photo-location" gets "location", because
    // that word is tried before "photo".
    static constexpr std::array<std::pair<const char*, const char*>, 8> words{{
        {"notif", "bell.badge"},
        {"location", "location"},
        {"bluetooth", "dot.radiowaves.left.and.right"},
        {"calendar", "calendar"},
        {"contact", "person.crop.circle"},
        {"photo", "photo"},
        {"extension", "puzzlepiece.extension"},
        {"finder", "folder"},
    }};
    std::string id = permission.id();
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 can be where char is signed.
    std::ranges::transform(id, id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [word, name] : words)
        if (id.find(word) != std::string::npos) return name;
    return "lock.shield";
}

// Words for 0 to 9 and digits for the rest, negative numbers included: 9 gives "nine", 10 gives
// "10".
std::string QXChecklistRules::spelled(int n) {
    static constexpr std::array<const char*, 10> names{"zero", "one", "two",   "three", "four",
                                                       "five", "six", "seven", "eight", "nine"};
    return n >= 0 && n <= 9 ? names[static_cast<std::size_t>(n)] : std::to_string(n);
}

// Builds a predicate without its subject, which subtitleText puts in front. Two required and one
// optional give "needs two permissions on this computer, and one more is optional. Here is what
// each one is for."
std::string QXChecklistRules::askLine(int required, int optional) {
    const std::string where = " on this computer";
    if (required == 0 && optional == 1)
        return "works better with one optional permission" + where + ". Here is what it adds.";
    if (required == 0 && optional >= 2)
        return "works better with " + spelled(optional) + " optional permissions" + where +
               ". Here is what each one adds.";
    const std::string base =
        required == 1 ? "needs one permission" + where : "needs " + spelled(required) + " permissions" + where;
    if (optional <= 0) return base + (required == 1 ? ". Here is what it is for." : ". Here is what each one is for.");
    return base + ", and " + spelled(optional) + " more " + (optional == 1 ? "is" : "are") +
           " optional. Here is what each one is for.";
}

std::string QXChecklistRules::subtitleText(const QXWizardProduct& product, int permissionCount, int optional,
                                           bool hasSteps) {
    const std::string lead = trimmed(product.summaryLead.value_or(""));
    // With steps the counts are left out altogether, since they cover permissions only.
    if (hasSteps) return lead.empty() ? stepsSentence : lead + " " + stepsSentence;
    const std::string line = askLine(std::max(permissionCount - optional, 0), optional);
    // A lead is a sentence of its own, so the ask line follows it with "It"; without one the
    // product's name is the subject.
    return lead.empty() ? product.name + " " + line : lead + " It " + line;
}

std::string QXChecklistRules::footnote(const QXWizardProduct& product) {
    return "You can change any of these later from " + reopen(product) + ".";
}

std::string QXChecklistRules::spokenPlaceholder(const std::string& name) {
    return "Finish " + name + " in the password prompt";
}

// The sample is two lines high, so a purpose line of one or two lines adds nothing.
double QXChecklistRules::benefitExtra(const std::string& benefit, const QXChecklistFit& fit,
                                      const QXTextHeight& measure) {
    return fit.growRows ? extra(measure, benefit, twoLines, 12, rowWidth) : 0;
}

double QXChecklistRules::checklistHeight(int rows, const std::optional<std::string>& subtitle,
                                         const std::vector<std::string>& benefits, const QXChecklistFit& fit,
                                         const QXTextHeight& measure) {
    // A checklist without rows is as high as one with a single row. Three rows give 3 * 84 + 262 =
    // 514 before the extras.
    double height = std::max(rows, 1) * 84.0 + 262;
    // The subtitle is compared with one line, not two as the purpose lines are, so its second line
    // already adds height.
    if (subtitle) height += extra(measure, *subtitle, "Xg", 13, subtitleWidth);
    for (const auto& b : benefits) height += benefitExtra(b, fit, measure);
    return height;
}

// Outside the stepper a negative step stands for the checklist: -1 gives true, 0 gives false.
std::optional<bool> QXChecklistRules::refitChecklist(QXWizardStyle style, int newStep) {
    if (style == QXWizardStyle::stepper) return std::nullopt;
    return newStep < 0;
}

void QXChecklistRefit::stepChanged(int step) {
    // std::exchange marks the first value as seen and returns the old flag, so that call ends here
    // without touching the window.
    if (!std::exchange(seen_, true)) return;
    if (auto checklist = QXChecklistRules::refitChecklist(style_, step)) fit_.fitWindow(*checklist);
}

// Uses find because operator[] would insert the missing id, which a const map does not allow.
bool QXChecklistState::reads(const std::string& id) const {
    auto it = granted.find(id);
    return it != granted.end() && it->second;
}

// Permissions come first, then steps, each in the order given; nextID relies on this order. The
// initialisers are positional and must follow the field order of QXChecklistItem. The title goes
// in twice, the second time as the accessibility name.
std::vector<QXChecklistItem> QXChecklistState::items() const {
    std::vector<QXChecklistItem> out;
    for (const auto& p : permissions)
        out.push_back({p.id(), p.title(), p.benefit(), QXChecklistRules::symbol(p), p.isOptional(),
                       QXChecklistRules::allowLabel, QXChecklistRules::outline, p.title()});
    for (const auto& s : steps)
        out.push_back({s.id, s.title, s.benefit, s.symbol, s.isOptional, s.buttonLabel, s.outline, s.title});
    return out;
}

// The first open required row wins even when an optional one stands above it; an optional row is
// returned only when no required row is left to offer. The row being handled in settings is
// skipped, so the next one can be offered meanwhile. Empty when no row qualifies.
std::optional<std::string> QXChecklistState::nextID() const {
    std::optional<std::string> firstOptional;
    for (const auto& item : items()) {
        if (reads(item.id) || item.id == inSettingsID) continue;
        if (!item.isOptional) return item.id;
        if (!firstOptional) firstOptional = item.id;
    }
    return firstOptional;
}

// Also true for a checklist without rows, as is allDone, because all_of holds for an empty range.
bool QXChecklistState::requiredDone() const {
    return std::ranges::all_of(items(), [&](const auto& i) { return i.isOptional || reads(i.id); });
}

bool QXChecklistState::allDone() const {
    return std::ranges::all_of(items(), [&](const auto& i) { return reads(i.id); });
}

// The order of the tests is the precedence. A granted row is done even while its settings are open
// or it is marked as ticked dead. nextID does not look at tickedDead, so a row that is both shows
// repair, and no other row becomes next in its place.
QXRowState QXChecklistState::state(const QXChecklistItem& item) const {
    if (reads(item.id)) return QXRowState::done;
    if (item.id == inSettingsID) return QXRowState::inSettings;
    if (auto it = tickedDead.find(item.id); it != tickedDead.end() && it->second) return QXRowState::repair;
    if (item.id == nextID()) return QXRowState::next;
    return QXRowState::waiting;
}

std::string QXChecklistState::subtitle() const {
    const int optional =
        static_cast<int>(std::ranges::count_if(permissions, [](const auto& p) { return p.isOptional(); }));
    return QXChecklistRules::subtitleText(product, static_cast<int>(permissions.size()), optional, !steps.empty());
}

// Three or more names get a comma before "and": A, B, C gives "A, B, and C", while two give "A and
// B".
std::string QXDoneRules::englishList(const std::vector<std::string>& names) {
    switch (names.size()) {
        case 0:
            return "";
        case 1:
            return names[0];
        case 2:
            return names[0] + " and " + names[1];
        default:
            break;
    }
    std::string out;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) out += (i ? ", " : "") + names[i];
    return out + ", and " + names.back();
}

// While a required permission is off, only the required ones are named and the optional ones go
// unmentioned. Expects a list that is not empty; lead answers the empty case itself.
std::string QXDoneRules::stillOffLine(const std::vector<QXPermission>& outstanding, const std::string& product) {
    std::vector<std::string> required, all;
    for (const auto& p : outstanding) {
        all.push_back(p.title());
        if (!p.isOptional()) required.push_back(p.title());
    }
    if (!required.empty()) {
        const std::string it = required.size() == 1 ? "it" : "them";
        return product + " needs " + englishList(required) + " to work. Go back to turn " + it + " on, or turn " + it +
               " on any time later.";
    }
    // The cost of skipping is told only when exactly one optional permission is off; a missing or
    // blank cost falls through to the general sentence.
    if (outstanding.size() == 1) {
        const std::string cost = trimmed(outstanding[0].costOfSkipping().value_or(""));
        if (!cost.empty()) return product + " works now. " + outstanding[0].title() + " is still off. " + cost;
    }
    const bool one = outstanding.size() == 1;
    return product + " works now. " + englishList(all) + (one ? " is" : " are") + " still off. You can turn " +
           (one ? "it" : "them") + " on any time.";
}

std::vector<QXPermission> QXDoneRules::outstanding(const std::vector<QXPermission>& permissions,
                                                   const std::map<std::string, bool>& granted) {
    std::vector<QXPermission> out;
    // Keeps the order of `permissions`, which is the order the done screen lists them in.
    for (const auto& p : permissions)
        if (auto it = granted.find(p.id()); it == granted.end() || !it->second) out.push_back(p);
    return out;
}

std::string QXDoneRules::title(bool nothingOutstanding) {
    return nothingOutstanding ? "All set." : "Ready when you are.";
}

std::string QXDoneRules::lead(const std::vector<QXPermission>& outstanding, const std::string& product) {
    return outstanding.empty() ? product + " has everything it needs." : stillOffLine(outstanding, product);
}

std::string QXDoneRules::footnote(const QXWizardProduct& product) {
    std::string hint = reopen(product), held;
    // The no-break space takes two bytes in UTF-8, so each piece is a string, not a char. Going
    // byte by byte leaves other characters whole, since no byte of a longer UTF-8 sequence equals
    // a space.
    for (char c : hint) held += c == ' ' ? std::string("\u00A0") : std::string(1, c);
    return "You can change any of these later from " + held + ".";
}

}  // namespace qx
