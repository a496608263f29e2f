/*
 * Converts between a GDK key press, a chord of one key name and four flags, the text shown to the
 * user, a GTK accelerator string and a JSON object. A press is reduced to one spelling per key, so
 * chords made from presses can be compared as plain text. The conversions share no state and
 * report a key or value they can't express as an empty optional. The flag called command stands
 * for Ctrl and the one called control for Super, in both directions.
 */
#include "Shortcuts/KeyCombo.hpp"

#include <gdk/gdk.h>

#include "I18n/Utf8.hpp"

namespace orlen {

namespace {
// The function-key number of "F1".."F12", else 0.
int functionKeyNumber(const std::string& key) {
    // Two or three characters keep the number at 99 or less, so the sum below can't overflow.
    if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return 0;
    int n = 0;
    for (size_t i = 1; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9') return 0;
        n = n * 10 + (key[i] - '0');
    }
    // A leading zero is refused, so "F05" is no function key, while "F10" passes and gives 10.
    if (key[1] == '0') return 0;
    return n >= 1 && n <= 12 ? n : 0;
}

// The named keys: their event values, their chord names and their GTK names.
struct Named {
    const char* key;
    const char* gtkName;
};
constexpr Named namedKeys[] = {
    {"Space", "space"}, {"Return", "Return"}, {"Escape", "Escape"}, {"Left", "Left"},
    {"Right", "Right"}, {"Up", "Up"},         {"Down", "Down"},
};

// Text that isn't valid UTF-8 is counted in bytes, so a single stray byte also has length 1;
// accelerator() therefore checks validity again before decoding.
size_t utf8Length(const std::string& s) {
    return unicode::isValidUTF8Text(s) ? unicode::codePointCount(s) : s.size();
}
}  // namespace

std::optional<KeyCombo> KeyCombo::fromEvent(unsigned keyval, unsigned modifierState) {
    KeyCombo c;
    // Only these four bits are read, so Caps Lock or a held mouse button doesn't change the chord.
    c.command = modifierState & GDK_CONTROL_MASK;
    c.option = modifierState & GDK_ALT_MASK;
    c.control = modifierState & GDK_SUPER_MASK;
    c.shift = modifierState & GDK_SHIFT_MASK;
    switch (keyval) {
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter: c.key = "Return"; return c;
    case GDK_KEY_Escape: c.key = "Escape"; return c;
    case GDK_KEY_space: case GDK_KEY_KP_Space: c.key = "Space"; return c;
    case GDK_KEY_Up: case GDK_KEY_KP_Up: c.key = "Up"; return c;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: c.key = "Down"; return c;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: c.key = "Left"; return c;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: c.key = "Right"; return c;
    default: break;
    }
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) {
        c.key = "F" + std::to_string(keyval - GDK_KEY_F1 + 1);
        return c;
    }
    // Keys without a character (Home, Page Up, F13...), control characters (Tab,
    // Backspace) and Delete give no chord.
    gunichar ch = gdk_keyval_to_unicode(keyval);
    // Zero means the key has no character; 32, the space, was already handled by name above.
    if (ch < 33 || ch == 0x7f || (ch >= 0x80 && ch < 0xa0)) return std::nullopt;
    char buf[8] = {};
    // With Shift held the key value is that of "B"; lowering it gives "b" plus the shift flag. The
    // call writes no terminator, so the returned length sets the end.
    int n = g_unichar_to_utf8(g_unichar_tolower(ch), buf);
    c.key.assign(buf, n);
    return c;
}

std::string KeyCombo::keyText(const std::string& key) {
    if (utf8Length(key) != 1) return key;  // named keys and "F4" stay as they are
    // Upper-casing may lengthen the text: "ß" becomes "SS".
    gchar* upper = g_utf8_strup(key.data(), static_cast<gssize>(key.size()));
    std::string out = upper ? upper : key;
    g_free(upper);
    return out;
}

std::string KeyCombo::display() const {
    std::string out;
    if (control) out += std::string(controlName) + "+";
    if (option) out += std::string(optionName) + "+";
    if (shift) out += std::string(shiftName) + "+";
    if (command) out += std::string(commandName) + "+";
    return out + keyText(key);
}

std::optional<std::string> KeyCombo::accelerator() const {
    std::string name;
    for (auto& n : namedKeys)
        if (key == n.key) name = n.gtkName;
    if (name.empty()) {
        if (int f = functionKeyNumber(key)) {
            name = "F" + std::to_string(f);
        } else if (utf8Length(key) == 1 && unicode::isValidUTF8Text(key)) {
            // Accelerators spell punctuation by key name, so "," becomes "comma". The name belongs
            // to GDK and must not be freed.
            guint keyval = gdk_unicode_to_keyval(g_utf8_get_char(key.c_str()));
            const char* n = gdk_keyval_name(keyval);
            if (!n) return std::nullopt;
            name = n;
        } else {
            return std::nullopt;
        }
    }
    std::string out;
    if (control) out += "<Super>";
    if (option) out += "<Alt>";
    if (shift) out += "<Shift>";
    if (command) out += "<Control>";
    return out + name;
}

nlohmann::json KeyCombo::toJson() const {
    return {{"key", key}, {"command", command}, {"option", option}, {"control", control}, {"shift", shift}};
}

std::optional<KeyCombo> KeyCombo::fromJson(const nlohmann::json& v) {
    if (!v.is_object()) return std::nullopt;
    auto k = v.find("key");
    if (k == v.end() || !k->is_string()) return std::nullopt;
    KeyCombo c;
    c.key = k->get<std::string>();
    // One missing or non-boolean flag rejects the whole chord. The key text itself isn't checked
    // here: "Home" loads, but accelerator() then gives none.
    for (auto [name, flag] : {std::pair<const char*, bool*>{"command", &c.command}, {"option", &c.option},
                              {"control", &c.control}, {"shift", &c.shift}}) {
        auto it = v.find(name);
        if (it == v.end() || !it->is_boolean()) return std::nullopt;
        *flag = it->get<bool>();
    }
    return c;
}

}  // namespace orlen
