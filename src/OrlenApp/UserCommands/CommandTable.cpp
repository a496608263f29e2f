/*
 * Builds the command list once and answers every lookup from that single copy. Lookups scan it by
 * name, and an entry without a shortcut action counts as fixed. The pointers handed out lead into
 * the static list, so callers may keep them while the program runs but never free them.
 */
#include "UserCommands/CommandTable.hpp"

#include <algorithm>

#include "ComingSoon/ComingSoonLayout.hpp"

namespace orlen {

namespace {
std::vector<UserCommand> build() {
    std::vector<UserCommand> list;
    for (ShortcutAction a : ShortcutActions::all()) {
        // The values are positional and must follow the field order of UserCommand.
        UserCommand c{ShortcutActions::rawValue(a), ShortcutActions::title(a), {ShortcutActions::defaultPrimary(a)}, a,
                      ShortcutGroups::rawValue(ShortcutActions::group(a))};
        // Appended after the primary chord, because the first chord is the one shown.
        if (auto alternate = ShortcutActions::defaultAlternate(a)) c.chords.push_back(*alternate);
        list.push_back(std::move(c));
    }
    const std::string windows = CommandTable::windowsGroup;
    list.push_back({"settings", "Open Settings", {KeyCombo{",", true}}, std::nullopt, windows});
    list.push_back({CommandTable::keyboardShortcuts, "Keyboard Shortcuts", {}, std::nullopt, windows});
    list.push_back({"settingsSearch", "Search Settings (in Settings)", {KeyCombo{"f", true}}, std::nullopt, windows});
    list.push_back({"closeWindow", "Close the window (all but the main one)", {KeyCombo{"w", true}}, std::nullopt,
                    windows});
    // Escape also belongs to "cardCancel" below: a chord may serve several commands, so it does
    // not identify one by itself.
    list.push_back({"closeSettings", "Close Settings (clears a search first)", {KeyCombo{"Escape"}}, std::nullopt,
                    windows});
    list.push_back({"cardDefault", "Press an alert's default button", {KeyCombo{"Return"}}, std::nullopt, windows});
    list.push_back({"cardCancel", "Cancel an alert", {KeyCombo{"Escape"}}, std::nullopt, windows});
    // Index 0 gives the name "comingSoonLayout1" and the key "1"; the key text stays a single
    // digit for the first nine layouts.
    for (std::size_t i = 0; i < ComingSoonLayout::allCases.size(); ++i) {
        const std::string title(ComingSoonLayout(ComingSoonLayout::allCases[i]).title());
        list.push_back({CommandTable::comingSoonLayout(i), "Coming Soon: " + title,
                        {KeyCombo{std::to_string(i + 1), true, true}}, std::nullopt, CommandTable::comingSoonGroup});
    }
    return list;
}
}  // namespace

const std::vector<UserCommand>& CommandTable::all() {
    // Initialised on the first call, which C++ guarantees to happen once even with several
    // threads.
    static const std::vector<UserCommand> table = build();
    return table;
}

const UserCommand* CommandTable::find(std::string_view name) {
    for (const UserCommand& c : all())
        if (c.name == name) return &c;
    return nullptr;
}

std::vector<const UserCommand*> CommandTable::fixed() {
    std::vector<const UserCommand*> out;
    for (const UserCommand& c : all())
        if (!c.action) out.push_back(&c);
    return out;
}

// An unknown name gives false, as does a command without chords. Chords the user has rebound are
// not consulted.
bool CommandTable::is(std::string_view name, const KeyCombo& chord) {
    const UserCommand* c = find(name);
    return c && std::find(c->chords.begin(), c->chords.end(), chord) != c->chords.end();
}

std::string CommandTable::comingSoonLayout(std::size_t index) { return "comingSoonLayout" + std::to_string(index + 1); }

// An unknown name gives an empty string, without the ellipsis.
std::string CommandTable::windowItem(std::string_view name) {
    const UserCommand* c = find(name);
    return c ? c->title + "\u2026" : std::string();
}

}  // namespace orlen
