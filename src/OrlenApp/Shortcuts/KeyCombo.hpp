#pragma once
// One key chord: a key name and four modifier flags. The flags keep their
// stored names; on this platform Command is Ctrl, Option is Alt, Control is
// Super and Shift is Shift.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orlen {

struct KeyCombo {
    // "Space", "Return", "Escape", "Left", "Right", "Up", "Down", "F1".."F12", or
    // one character (letters in lower case). Compared as exact text.
    std::string key;
    bool command = false;  // Ctrl
    bool option = false;   // Alt
    bool control = false;  // Super
    bool shift = false;

    bool operator==(const KeyCombo&) const = default;

    // The names shown for the modifiers, in the order chords show them.
    static constexpr const char* controlName = "Super";
    static constexpr const char* optionName = "Alt";
    static constexpr const char* shiftName = "Shift";
    static constexpr const char* commandName = "Ctrl";

    // The chord of a key press: a GDK key value and modifier state. None for
    // keys without a name here (Tab, Home, End, Page Up/Down, Delete, F13...).
    static std::optional<KeyCombo> fromEvent(unsigned keyval, unsigned modifierState);

    // The chord as shown to the user, e.g. "Shift+Ctrl+Up", "Space", "Ctrl+B".
    std::string display() const;
    // The key part of `display()`.
    static std::string keyText(const std::string& key);

    // A GTK accelerator ("<Shift><Control>Up"), or none when the key has no
    // key equivalent.
    std::optional<std::string> accelerator() const;

    // The stored form: all five members.
    nlohmann::json toJson() const;
    // Requires all five members with their types; none otherwise.
    static std::optional<KeyCombo> fromJson(const nlohmann::json& value);
};

}  // namespace orlen

template <>
struct std::hash<orlen::KeyCombo> {
    std::size_t operator()(const orlen::KeyCombo& c) const noexcept {
        std::size_t bits = (c.command ? 1u : 0u) | (c.option ? 2u : 0u) | (c.control ? 4u : 0u) | (c.shift ? 8u : 0u);
        return std::hash<std::string>{}(c.key) * 31u + bits;
    }
};
