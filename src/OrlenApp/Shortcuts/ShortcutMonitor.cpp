// The shortcut store's key monitor: who gets a key press.
#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>

#include "Shortcuts/ShortcutStore.hpp"

namespace orlen {


// Rounding to hundredths keeps repeated steps from piling up floating-point error, and the clamp
// comes last so the result stays in range: 1.9 with a step of 0.25 gives 2.15, then 2.0.
double ShortcutStore::nextSpeed(double speed, double delta) {
    double v = std::round((speed + delta) * 100) / 100;  // std::round takes halves away from zero
    return std::clamp(v, 0.5, 2.0);
}

// The order of the tests decides which meaning wins: skips, then speed and play or pause, then the
// keys that need a video. A default LibraryKey is returned when nothing matches.
ShortcutStore::LibraryKey ShortcutStore::libraryKey(const KeyCombo& chord, bool video) const {
    using A = ShortcutAction;
    using K = LibraryKey::Kind;
    auto has = [&](A a, const KeyCombo& c) {
        auto list = combos(a);
        return std::find(list.begin(), list.end(), c) != list.end();
    };
    // Looks at the key alone and ignores the modifiers of the press, but only counts bindings that
    // have none themselves. This lets Ctrl+Left still match a plain Left binding, with Ctrl left
    // over to choose the length.
    auto bareKey = [&](A a) {
        for (const auto& c : combos(a))
            if (c.key == chord.key && !c.command && !c.option && !c.control && !c.shift) return true;
        return false;
    };
    // z and x skip whatever the user has bound.
    bool back = bareKey(A::seekBack) || chord.key == "z";
    bool forward = bareKey(A::seekForward) || chord.key == "x";
    if ((back || forward) && !chord.shift) {
        int held = chord.command + chord.option + chord.control;
        // Two modifiers name no single length, so Ctrl+Alt+Left does nothing here.
        if (held > 1) return {};
        // With the built-in lengths Ctrl+Left picks index 1, 30 seconds, and returns -30; Left
        // alone returns -10.
        size_t index = chord.command ? 1 : chord.option ? 2 : chord.control ? 3 : 0;
        double length = seek().at(index);
        return {K::seek, forward ? length : -length};
    }
    // These compare the whole chord, modifiers included, and stand before the volume test, so an
    // Up key bound to speed changes speed.
    if (has(A::speedUp, chord)) return {K::speed, 0.25};
    if (has(A::speedDown, chord)) return {K::speed, -0.25};
    if (has(A::playPause, chord)) return {K::playPause, 0};
    if (!video || chord.command || chord.option || chord.control || chord.shift) return {};
    if (chord.key == "Up" || chord.key == "Down") return {K::volume, chord.key == "Up" ? 5.0 : -5.0};
    if (has(A::fullscreen, chord)) return {K::fullscreen, 0};
    return {};
}

// Gives the name a browser uses in KeyboardEvent.key. Length is counted in characters, not bytes,
// so "é" passes, while a longer name such as "F4" gives none. Validation precedes the count
// because g_utf8_strlen expects valid UTF-8.
std::optional<std::string> ShortcutStore::jsKeyName(const std::string& key) {
    if (key == "Space") return " ";
    if (key == "Left" || key == "Right" || key == "Up" || key == "Down") return "Arrow" + key;
    if (key == "Return") return "Enter";
    if (key == "Escape") return "Escape";
    if (g_utf8_validate(key.c_str(), static_cast<gssize>(key.size()), nullptr) &&
        g_utf8_strlen(key.c_str(), static_cast<gssize>(key.size())) == 1)
        return key;
    return std::nullopt;
}

// Builds the script call that replays a press inside the page, or none if the page has no use for
// it. Ctrl+Up becomes window.__orlenKey("ArrowUp", {ctrlKey:true}).
std::optional<std::string> ShortcutStore::tileCall(const KeyCombo& chord) const {
    using A = ShortcutAction;
    const std::string& k = chord.key;
    bool bare = !chord.command && !chord.option && !chord.control && !chord.shift;
    // Unmodified navigation keys go to the page even when no action is bound to them.
    bool nav = bare && (k == "Left" || k == "Right" || k == "Up" || k == "Down" || k == "Space" || k == "Return" ||
                        k == "Escape");
    bool playback = false;
    for (A a : {A::seekBack, A::seekForward, A::playPause, A::fullscreen, A::speedUp, A::speedDown}) {
        auto alt = alternate(a);
        if (primary(a) == chord || (alt && *alt == chord)) {
            playback = true;
            break;
        }
    }
    if (!nav && !playback) return std::nullopt;
    auto name = jsKeyName(k);
    if (!name) return std::nullopt;
    std::string quoted;
    try {
        // Dumping as JSON adds the quotes and escapes, so a quote or backslash key cannot end the
        // script's string early.
        quoted = nlohmann::json(*name).dump();
    } catch (const std::exception&) {
        quoted = "\"\"";
    }
    // The page script's map: Ctrl arrives as ctrlKey, Alt as altKey, Super as
    // metaKey.
    std::string mods;
    auto add = [&](bool on, const char* property) {
        if (on) mods += (mods.empty() ? "" : ",") + std::string(property);
    };
    add(chord.command, "ctrlKey:true");
    add(chord.option, "altKey:true");
    add(chord.control, "metaKey:true");
    add(chord.shift, "shiftKey:true");
    return "window.__orlenKey(" + quoted + ", {" + mods + "})";
}

// The actions whose table route is `app`, in declaration order. The list is kept by hand, so a new
// action with that route needs an entry here too.
const std::vector<ShortcutAction>& ShortcutStore::matchedActions() {
    using A = ShortcutAction;
    static const std::vector<A> list = {A::toggleSidebar, A::channels,        A::library,        A::backToChannels,
                                        A::reloadChannel, A::toggleFullScreen, A::previousChannel, A::nextChannel,
                                        A::focusChannels, A::focusSidebar,    A::addFolder,      A::findFamily,
                                        A::jump,          A::bigScreen,       A::sendTo};
    return list;
}

}  // namespace orlen
