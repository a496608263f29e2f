/*
 * Keeps the user's chords and skip lengths, laid over the built-in ones. The constructor reads
 * both from the preferences; afterwards each change updates memory, writes the preferences and
 * emits a script that brings open pages up to date. Overrides are stored per action under its raw
 * name, and primary() and alternate() resolve them against the defaults, so the rest of the class
 * asks those two and not the map. Stored data that cannot be read never stops the store from
 * working: the built-in values apply.
 */
#include "Shortcuts/ShortcutStore.hpp"
#include "Shortcuts/ShortcutsSettings.hpp"

#include <climits>
#include <stdexcept>

#include "Core/Json.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"

namespace orlen {

// An absent chord is left out and means "use the built-in one". The flag is always written because
// fromJson refuses a binding without it.
nlohmann::json ShortcutStore::Binding::toJson() const {
    nlohmann::json v = {{"alternateCleared", alternateCleared}};
    if (primary) v["primary"] = primary->toJson();
    if (alternate) v["alternate"] = alternate->toJson();
    return v;
}

// Strict on purpose of the caller's all-or-nothing check: a missing flag or a malformed chord
// rejects the binding, while a missing or null chord just leaves that slot unset.
std::optional<ShortcutStore::Binding> ShortcutStore::Binding::fromJson(const nlohmann::json& v) {
    if (!v.is_object()) return std::nullopt;
    auto cleared = v.find("alternateCleared");
    if (cleared == v.end() || !cleared->is_boolean()) return std::nullopt;
    Binding b;
    b.alternateCleared = cleared->get<bool>();
    for (auto [name, slot] : {std::pair<const char*, std::optional<KeyCombo>*>{"primary", &b.primary},
                              {"alternate", &b.alternate}}) {
        auto it = v.find(name);
        if (it == v.end() || it->is_null()) continue;
        *slot = KeyCombo::fromJson(*it);
        if (!*slot) return std::nullopt;
    }
    return b;
}

// Short, medium, long and extra long, in seconds; seek() is indexed in this order.
const std::vector<int>& ShortcutStore::builtInSeek() {
    static const std::vector<int> lengths = {10, 30, 120, 900};
    return lengths;
}

// loadSeek goes through setSeek, which builds the page script from the chords, so the overrides
// have to be in place by then.
ShortcutStore::ShortcutStore(Defaults& defaults) : defaults_(defaults) {
    loadOverrides();
    loadSeek();
}

// Takes the stored overrides whole or not at all: one bad binding drops the entire set. With
// nothing stored the defaults stand and nothing is logged.
void ShortcutStore::loadOverrides() {
    auto stored = ShortcutsSettings::shortcuts.value(defaults_);
    if (!stored) return;
    // The object itself, or its JSON text.
    std::optional<nlohmann::json> object = *stored;
    if (stored->is_string()) object = json::parse(stored->get<std::string>());
    // Decoding goes into a separate map, so a failure halfway leaves overrides_ untouched.
    Overrides decoded;
    bool readable = object && object->is_object();
    if (readable) {
        for (auto& [key, value] : object->items()) {
            auto b = Binding::fromJson(value);
            if (!b) {
                readable = false;
                break;
            }
            decoded.emplace(key, *b);
        }
    }
    if (readable) {
        overrides_ = std::move(decoded);
        return;
    }
    // Every action falls back to its built-in chords. Keep the user's text where
    // the next save cannot write over it.
    std::string aside = ShortcutsSettings::refused.key();
    // Stops at the first name that is free or already holds this same value, so starting again
    // with the same unreadable text makes no further copy. If the first name holds something else,
    // the suffixes 2, 3 and so on are tried.
    for (int n = 2; defaults_.has(aside) && defaults_.value(aside) != stored; ++n)
        aside = ShortcutsSettings::refusedAgain.at(std::to_string(n)).key();
    defaults_.set(aside, *stored);
    Log::line(std::string("ShortcutStore: the stored shortcuts under ") + ShortcutsSettings::shortcuts.key() +
              " could not be read; built-in chords apply and the stored value is kept under " + aside);
}

void ShortcutStore::loadSeek() {
    auto stored = ShortcutsSettings::seekSeconds.value(defaults_);
    if (!stored) return;
    std::vector<int> lengths;
    if (stored->is_array()) {
        for (auto& item : *stored) {
            auto n = json::strictInt(item);
            // The upper bound is checked before the cast to int, which could not hold a larger
            // number.
            if (!n || *n <= 0 || *n > INT_MAX) break;
            lengths.push_back(static_cast<int>(*n));
        }
        // A list cut short by a bad item must not pass as complete: [10, 30, 120, 900, "x"] yields
        // four good lengths out of five items and is cleared, so setSeek refuses it.
        if (lengths.size() != stored->size()) lengths.clear();
    }
    if (!setSeek(lengths))
        Log::line(std::string("ShortcutStore: ") + ShortcutsSettings::seekSeconds.key() +
                  " is not four positive whole seconds; the built-in skip lengths apply");
}

// Accepts exactly four positive lengths, in any order of size. On false nothing has changed; on
// true they are in effect, written and sent to the pages.
bool ShortcutStore::setSeek(std::vector<int> lengths) {
    if (lengths.size() != 4) return false;
    for (int n : lengths)
        if (n <= 0) return false;
    seek_ = lengths;
    ShortcutsSettings::seekSeconds.write(defaults_, nlohmann::json(lengths));
    pushToLiveTiles();
    return true;
}

KeyCombo ShortcutStore::primary(ShortcutAction a) const {
    auto it = overrides().find(ShortcutActions::rawValue(a));
    if (it != overrides().end() && it->second.primary) return *it->second.primary;
    return ShortcutActions::defaultPrimary(a);
}

// The cleared flag is tested before the stored chord, which keeps "the user wants no alternate"
// apart from "the user never chose one"; only the latter falls back to the default.
std::optional<KeyCombo> ShortcutStore::alternate(ShortcutAction a) const {
    auto it = overrides().find(ShortcutActions::rawValue(a));
    if (it == overrides().end()) return ShortcutActions::defaultAlternate(a);
    if (it->second.alternateCleared) return std::nullopt;
    if (it->second.alternate) return it->second.alternate;
    return ShortcutActions::defaultAlternate(a);
}

// One or two chords, the primary first.
std::vector<KeyCombo> ShortcutStore::combos(ShortcutAction a) const {
    std::vector<KeyCombo> out{primary(a)};
    if (auto alt = alternate(a)) out.push_back(*alt);
    return out;
}

// Judged by whether an entry exists, not by comparing chords.
bool ShortcutStore::isDefault(ShortcutAction a) const { return !overrides().contains(ShortcutActions::rawValue(a)); }

// An empty `primary` leaves the current one alone. `alternate` has two layers: empty means no
// change, holding an empty chord means clear it, and holding a chord means use that one.
void ShortcutStore::set(ShortcutAction a, std::optional<KeyCombo> primary, AlternateChoice alternate) {
    auto all = overrides();
    auto& b = all[ShortcutActions::rawValue(a)];
    if (primary) b.primary = primary;
    if (alternate) {
        b.alternate = *alternate;
        b.alternateCleared = !alternate->has_value();
    }
    overrides_ = std::move(all);
    save();
}

void ShortcutStore::reset(ShortcutAction a) {
    auto all = overrides();
    all.erase(ShortcutActions::rawValue(a));
    overrides_ = std::move(all);
    save();
}

// The overrides are emptied before setSeek, because setSeek already sends the pages a script built
// from them.
void ShortcutStore::resetAll() {
    overrides_ = Overrides{};
    setSeek(builtInSeek());
    save();
}

// If writing throws, the failure is logged and the new chords still apply in memory and in the
// pages.
void ShortcutStore::save() {
    nlohmann::json object = nlohmann::json::object();
    for (auto& [key, binding] : overrides()) object[key] = binding.toJson();
    try {
        json::write(object);  // refuses what the preference file could not carry
        ShortcutsSettings::shortcuts.write(defaults_, std::move(object));
    } catch (const std::exception& e) {
        Log::line(std::string("ShortcutStore: the shortcuts were not saved: ") + e.what());
    }
    pushToLiveTiles();
}

namespace {
// Unlike jsKeyName, passes any other key through unchanged, so "F4" stays "F4".
std::string pageName(const std::string& key) {
    if (key == "Space") return " ";
    if (key == "Return") return "Enter";
    if (key == "Left" || key == "Right" || key == "Up" || key == "Down") return "Arrow" + key;
    return key;
}

bool onlyCommand(const KeyCombo& c) { return c.command && !c.option && !c.control && !c.shift; }
bool noModifier(const KeyCombo& c) { return !c.command && !c.option && !c.control && !c.shift; }

// Whole minutes read as minutes, the rest as seconds: 120 gives "2 min", 90 gives "90 s".
std::string lengthText(int n) {
    return n % 60 != 0 ? std::to_string(n) + " s" : std::to_string(n / 60) + " min";
}
}  // namespace

// The bindings as JSON for the page script. Only key names are listed, without modifiers, so the
// speed actions get extra filtered lists: by default speedUp is ["ArrowUp","d"], speedUpCmd
// ["ArrowUp"] and speedUpPlain ["d"].
std::string ShortcutStore::jsBindings() const {
    auto names = [&](ShortcutAction a, bool (*keep)(const KeyCombo&)) {
        nlohmann::json list = nlohmann::json::array();
        for (auto& c : combos(a))
            if (!keep || keep(c)) list.push_back(pageName(c.key));
        return list;
    };
    using A = ShortcutAction;
    const auto& s = seek();
    nlohmann::json b = {
        {"seekBack", names(A::seekBack, nullptr)},
        {"seekForward", names(A::seekForward, nullptr)},
        {"playPause", names(A::playPause, nullptr)},
        {"fullscreen", names(A::fullscreen, nullptr)},
        {"speedUp", names(A::speedUp, nullptr)},
        {"speedDown", names(A::speedDown, nullptr)},
        {"speedUpCmd", names(A::speedUp, onlyCommand)},
        {"speedDownCmd", names(A::speedDown, onlyCommand)},
        {"speedUpPlain", names(A::speedUp, noModifier)},
        {"speedDownPlain", names(A::speedDown, noModifier)},
        {"seek", {{"short", s.at(0)}, {"medium", s.at(1)}, {"long", s.at(2)}, {"xlong", s.at(3)}}},
    };
    try {
        return json::write(b);
    } catch (const std::exception&) {
        // An empty object keeps the script built around it valid.
        return "{}";
    }
}

std::string ShortcutStore::playbackHint() const {
    using A = ShortcutAction;
    // S shows the primary chord alone; J joins both with "or".
    auto S = [&](A a) { return primary(a).display(); };
    auto J = [&](A a) {
        std::string out;
        for (auto& c : combos(a)) out += (out.empty() ? "" : " or ") + c.display();
        return out;
    };
    const auto& s = seek();
    return "One keyboard everywhere: " + S(A::seekBack) + " " + S(A::seekForward) + " " + lengthText(s.at(0)) + ", " +
           KeyCombo::commandName + " " + lengthText(s.at(1)) + ", " + KeyCombo::optionName + " " +
           lengthText(s.at(2)) + ", " + KeyCombo::controlName + " " + lengthText(s.at(3)) + ". " + J(A::speedUp) +
           " faster, " + J(A::speedDown) + " slower. " + J(A::playPause) + " plays and pauses. " +
           S(A::previousChannel) + " " + S(A::nextChannel) + " change channel, " + S(A::focusChannels) +
           " then arrows and " + KeyCombo::keyText("Return") + " pick a tile, " + S(A::focusSidebar) +
           " back to the sidebar. Drag tiles to rearrange.";
}

// The test lets the script run harmlessly in a page that has not defined the function.
std::string ShortcutStore::bindingsUpdateScript() const {
    return "if (window.__orlenSetBindings) window.__orlenSetBindings(" + jsBindings() + ");";
}

// Each emission carries the full set of bindings, so a page needs only the latest one.
void ShortcutStore::pushToLiveTiles() {
    livePagesUpdate.emit(bindingsUpdateScript());
}

}  // namespace orlen
