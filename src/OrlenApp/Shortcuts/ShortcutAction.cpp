/*
 * Answers every question about a shortcut's built-in data from one static table, a row per action.
 * Most lookups take an action and index the table by its enum value, while the reverse lookup from
 * stored text scans it. Nothing here knows the user's own chords: ShortcutStore lays those over
 * the defaults returned here. The group functions stand apart from the table and use the heading
 * text both for display and as the group's identity.
 */
#include "Shortcuts/ShortcutAction.hpp"

namespace orlen {

namespace {
using Route = ShortcutActions::Route;

// The first flag stands for the Ctrl key and the last for Shift, so ctrl("h", true) is
// Ctrl+Shift+H. The two between, Alt and Super, stay off, and no built-in chord uses them.
KeyCombo ctrl(const char* key, bool shift = false) { return KeyCombo{key, true, false, false, shift}; }
KeyCombo bare(const char* key) { return KeyCombo{key}; }

const char* const kSidebarDetail =
    "Opens the sidebar wide; pressed again, closes it (hidden until the pointer reaches the left edge, or an icon "
    "strip: Settings \u25B8 Navigation \u25B8 Sidebar).";
const char* const kStepDetail = "Opens the channel above or below the current one in the sidebar order.";
const char* const kCursorDetail =
    "On the Channels grid, the arrow keys then move a cursor between tiles, Return opens the tile, Escape drops the "
    "cursor.";
const char* const kSkipDetail =
    "Hold Ctrl for the medium skip, Alt for the long one, Super for the longest; the seconds are below.";
const char* const kPlayDetail = "Space, or Return when nothing on the page is focused.";
const char* const kSpeedDetail =
    "A quarter step each press, between 0.5\u00D7 and 2\u00D7, on the video the tile is playing (a service's own "
    "player may ignore it).";
const char* const kSendDetail =
    "Opens the AirPlay picker for whatever the channel is playing: an Apple TV, or a speaker like a Sonos. The "
    "service keeps handling the video, so this works on protected streams the way Safari does.";

// The built-in data of one action. A null `detail` means there is no explanatory text, and an
// empty `alternate` means the action starts out with one chord only.
struct Row {
    ShortcutAction action;
    const char* raw;
    const char* title;
    ShortcutGroup group;
    KeyCombo primary;
    std::optional<KeyCombo> alternate;
    const char* detail;
    Route route;
};

const std::vector<Row>& table() {
    using A = ShortcutAction;
    using G = ShortcutGroup;
    // The rows must stand in the exact order of the ShortcutAction enum, because row() uses the
    // enum value as an index. A row inserted or moved on one side only would give every action
    // between the two places another's title, chords and route. The static is built on first use
    // and lives to the end of the process, so references to its rows stay valid.
    static const std::vector<Row> rows = {
        {A::toggleSidebar, "toggleSidebar", "Show or hide the sidebar", G::sidebar, ctrl("b"), bare("F4"), kSidebarDetail, Route::app},
        {A::pinSidebar, "pinSidebar", "Pin the sidebar open", G::sidebar, ctrl("\\"), std::nullopt, nullptr, Route::none},
        {A::channels, "channels", "Channels (Home)", G::sidebar, ctrl("2"), std::nullopt, nullptr, Route::app},
        {A::library, "library", "Library", G::sidebar, ctrl("1"), std::nullopt, nullptr, Route::app},
        {A::backToChannels, "backToChannels", "Back to all channels", G::sidebar, ctrl("h", true), std::nullopt, nullptr, Route::app},
        {A::reloadChannel, "reloadChannel", "Reload the channel", G::sidebar, ctrl("r", true), std::nullopt, nullptr, Route::app},
        {A::toggleFullScreen, "toggleFullScreen", "Full screen on or off", G::sidebar, ctrl("f"), std::nullopt, nullptr, Route::app},
        {A::previousChannel, "previousChannel", "Previous channel", G::sidebar, ctrl("Up", true), std::nullopt, kStepDetail, Route::app},
        {A::nextChannel, "nextChannel", "Next channel", G::sidebar, ctrl("Down", true), std::nullopt, kStepDetail, Route::app},
        {A::focusChannels, "focusChannels", "Cursor into the channels", G::sidebar, ctrl("Right", true), std::nullopt, kCursorDetail, Route::app},
        {A::focusSidebar, "focusSidebar", "Cursor back to the sidebar", G::sidebar, ctrl("Left", true), std::nullopt, nullptr, Route::app},
        {A::addFolder, "addFolder", "Add a folder to share\u2026", G::library, ctrl("o"), std::nullopt, nullptr, Route::app},
        {A::findFamily, "findFamily", "Look for family now", G::library, ctrl("r"), std::nullopt, nullptr, Route::app},
        {A::jump, "jump", "Jump to a channel or place", G::sidebar, ctrl("k"), std::nullopt, nullptr, Route::app},
        {A::bigScreen, "bigScreen", "Move Orlen to the big screen, or bring it back", G::sidebar, ctrl("b", true), std::nullopt, nullptr, Route::app},
        {A::seekBack, "seekBack", "Skip back", G::playback, bare("Left"), std::nullopt, kSkipDetail, Route::play},
        {A::seekForward, "seekForward", "Skip forward", G::playback, bare("Right"), std::nullopt, kSkipDetail, Route::play},
        {A::playPause, "playPause", "Play or pause", G::playback, bare("Space"), bare("Return"), kPlayDetail, Route::play},
        {A::fullscreen, "fullscreen", "Full screen (where the service has no F key)", G::playback, bare("f"), std::nullopt, nullptr, Route::play},
        {A::speedUp, "speedUp", "Play faster", G::playback, ctrl("Up"), bare("d"), kSpeedDetail, Route::play},
        {A::speedDown, "speedDown", "Play slower", G::playback, ctrl("Down"), bare("s"), kSpeedDetail, Route::play},
        {A::sendTo, "sendTo", "Send to a TV or speaker", G::sidebar, ctrl("a", true), std::nullopt, kSendDetail, Route::app},
    };
    return rows;
}

// A plain index without a bounds check: library is the fourth enumerator, value 3, and reads the
// fourth row. An enumerator added without a row would read past the end.
const Row& row(ShortcutAction a) { return table()[static_cast<size_t>(a)]; }
}  // namespace

// The groups in display order; fromRaw can only find groups listed here.
const std::vector<ShortcutGroup>& ShortcutGroups::all() {
    static const std::vector<ShortcutGroup> groups = {ShortcutGroup::sidebar, ShortcutGroup::library,
                                                      ShortcutGroup::playback};
    return groups;
}

// The switch has no default, so a compiler that checks enum switches can point out a new group
// left without a heading.
std::string ShortcutGroups::rawValue(ShortcutGroup g) {
    switch (g) {
    case ShortcutGroup::sidebar: return "Sidebar and rooms";
    case ShortcutGroup::library: return "Library and family";
    case ShortcutGroup::playback: return "Playback, inside every channel";
    }
    // Reached only for a value outside the enumerators.
    return {};
}

// Compares whole headings, case included, so rewording a heading also changes what this accepts.
std::optional<ShortcutGroup> ShortcutGroups::fromRaw(const std::string& raw) {
    for (auto g : all())
        if (rawValue(g) == raw) return g;
    return std::nullopt;
}

// Collected from the table once, on the first call, so the order is the table's and a new row
// shows up here by itself.
const std::vector<ShortcutAction>& ShortcutActions::all() {
    static const std::vector<ShortcutAction> actions = [] {
        std::vector<ShortcutAction> out;
        for (auto& r : table()) out.push_back(r.action);
        return out;
    }();
    return actions;
}

// ShortcutStore files the user's overrides under this text. Changing a row's `raw` would leave
// chords saved under the old name unused.
std::string ShortcutActions::rawValue(ShortcutAction a) { return row(a).raw; }

// Unknown text gives none, so the caller has to handle a name that matches no row.
std::optional<ShortcutAction> ShortcutActions::fromRaw(const std::string& raw) {
    for (auto& r : table())
        if (raw == r.raw) return r.action;
    return std::nullopt;
}

std::string ShortcutActions::title(ShortcutAction a) { return row(a).title; }

// The null test comes first because a std::string must not be built from a null pointer.
std::optional<std::string> ShortcutActions::detail(ShortcutAction a) {
    if (!row(a).detail) return std::nullopt;
    return std::string(row(a).detail);
}

ShortcutGroup ShortcutActions::group(ShortcutAction a) { return row(a).group; }
// The chord before any user override; ShortcutStore::primary gives the one in effect.
KeyCombo ShortcutActions::defaultPrimary(ShortcutAction a) { return row(a).primary; }
std::optional<KeyCombo> ShortcutActions::defaultAlternate(ShortcutAction a) { return row(a).alternate; }
ShortcutActions::Route ShortcutActions::route(ShortcutAction a) { return row(a).route; }

}  // namespace orlen
