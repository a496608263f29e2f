/*
 * Checks KeyCombo in each form it takes: read from a GDK key press, shown as text, written as a
 * GTK accelerator, and stored as JSON. The tests lean on each other's form, since accelerators are
 * parsed by GTK and fed back through fromEvent to prove that no modifier or key name is lost on
 * the way.
 */
#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include "Shortcuts/KeyCombo.hpp"

using namespace orlen;

namespace {
// The flag names do not match the keys on this platform: command stands for Ctrl, option for Alt
// and control for Super. Ctrl+Up is therefore chord("Up", true), and Super+F5 sets the third flag.
KeyCombo chord(const char* key, bool command = false, bool option = false, bool control = false, bool shift = false) {
    return KeyCombo{key, command, option, control, shift};
}
}  // namespace

// Different key values may give one chord: keypad keys become their main-key twins, letters are
// lowered with Shift kept as a flag, and Caps Lock is dropped. GDK_KEY_B with Shift gives "b" plus
// shift, not "B".
TEST(KeyCombo, ChordsFromKeyPresses) {
    const unsigned ctrl = GDK_CONTROL_MASK, alt = GDK_ALT_MASK, super = GDK_SUPER_MASK, shift = GDK_SHIFT_MASK;
    struct Case {
        const char* name;
        unsigned keyval, state;
        // Empty when the press cannot be a chord, as for Tab, Home, F13 or a modifier pressed
        // alone.
        std::optional<KeyCombo> want;
    } cases[] = {
        {"Return", GDK_KEY_Return, 0, chord("Return")},
        {"keypad Enter equals Return", GDK_KEY_KP_Enter, 0, chord("Return")},
        {"Escape", GDK_KEY_Escape, 0, chord("Escape")},
        {"Space", GDK_KEY_space, 0, chord("Space")},
        {"Shift+Ctrl+Up", GDK_KEY_Up, shift | ctrl, chord("Up", true, false, false, true)},
        {"keypad arrow", GDK_KEY_KP_Left, 0, chord("Left")},
        {"Down", GDK_KEY_Down, 0, chord("Down")},
        {"Right", GDK_KEY_KP_Right, alt, chord("Right", false, true)},
        {"F1", GDK_KEY_F1, 0, chord("F1")},
        {"F5", GDK_KEY_F5, super, chord("F5", false, false, true)},
        {"F12", GDK_KEY_F12, 0, chord("F12")},
        {"Shift+b is b with shift", GDK_KEY_B, shift, chord("b", false, false, false, true)},
        {"Caps Lock is ignored", GDK_KEY_K, GDK_LOCK_MASK | ctrl, chord("k", true)},
        {"backslash", GDK_KEY_backslash, ctrl, chord("\\", true)},
        {"digit on the keypad", GDK_KEY_KP_1, 0, chord("1")},
        {"non-ASCII letter", GDK_KEY_Odiaeresis, shift, chord("\xC3\xB6", false, false, false, true)},
        {"F13", GDK_KEY_F13, 0, std::nullopt},
        {"Tab", GDK_KEY_Tab, 0, std::nullopt},
        {"Shift+Tab", GDK_KEY_ISO_Left_Tab, shift, std::nullopt},
        {"Home", GDK_KEY_Home, 0, std::nullopt},
        {"End", GDK_KEY_End, 0, std::nullopt},
        {"Page Up", GDK_KEY_Page_Up, 0, std::nullopt},
        {"Page Down", GDK_KEY_Page_Down, 0, std::nullopt},
        {"forward Delete", GDK_KEY_Delete, 0, std::nullopt},
        {"Backspace", GDK_KEY_BackSpace, 0, std::nullopt},
        {"a bare modifier", GDK_KEY_Shift_L, shift, std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(KeyCombo::fromEvent(c.keyval, c.state), c.want) << c.name;
}

// Modifiers come out in the fixed order Super, Alt, Shift, Ctrl whatever the flag order, and a
// letter is shown in upper case, beyond ASCII too: the bytes C3 B6 become C3 96.
TEST(KeyCombo, DisplayTexts) {
    struct Case {
        KeyCombo combo;
        const char* text;
    } cases[] = {
        {chord("Up", true, false, false, true), "Shift+Ctrl+Up"},
        {chord("Up", true), "Ctrl+Up"},
        {chord("k", true, true, true, true), "Super+Alt+Shift+Ctrl+K"},
        {chord("F5"), "F5"},
        {chord("Space"), "Space"},
        {chord("Return"), "Return"},
        {chord("Escape"), "Escape"},
        {chord("\\", true), "Ctrl+\\"},
        {chord("B"), "B"},
        {chord("\xC3\xB6"), "\xC3\x96"},
    };
    for (auto& c : cases) EXPECT_EQ(c.combo.display(), c.text);
    // A stored "B" shows like the B key but is a different chord.
    EXPECT_NE(chord("B"), *KeyCombo::fromEvent(GDK_KEY_b, 0));
    // Unequal values may share a hash in general; this pair must not, so the command flag has to
    // take part in it.
    EXPECT_NE(std::hash<KeyCombo>{}(chord("b", true)), std::hash<KeyCombo>{}(chord("b")));
}

// GTK's names differ from the stored ones for some keys: "Space" is written "space" and a
// backslash is spelled out.
TEST(KeyCombo, AcceleratorsParseBackToTheSameChord) {
    struct Case {
        KeyCombo combo;
        const char* accel;
    } cases[] = {
        {chord("b", true), "<Control>b"},
        {chord("Up", true, false, false, true), "<Shift><Control>Up"},
        {chord("F5"), "F5"},
        {chord("Space"), "space"},
        {chord("Return"), "Return"},
        {chord("Escape", false, true), "<Alt>Escape"},
        {chord("\\", true), "<Control>backslash"},
        {chord("k", true, true, true, true), "<Super><Alt><Shift><Control>k"},
        {chord("2", true), "<Control>2"},
    };
    for (auto& c : cases) {
        ASSERT_EQ(c.combo.accelerator(), std::optional<std::string>(c.accel));
        guint keyval = 0;
        GdkModifierType mods{};
        ASSERT_TRUE(gtk_accelerator_parse(c.accel, &keyval, &mods)) << c.accel;
        // Closes the circle: "<Control>b" parses to the key b with the Ctrl mask, which fromEvent
        // must turn back into the chord it came from.
        EXPECT_EQ(KeyCombo::fromEvent(keyval, mods), c.combo) << c.accel;
    }
    // None of these has an accelerator. F0 and F13 lie just outside the function keys taken, and
    // F05 shows that a leading zero is refused too.
    for (const char* key : {"F13", "F0", "F05", "Home", ""}) EXPECT_FALSE(chord(key).accelerator()) << key;
}

// A chord is read back whole or not at all, so a missing flag is not taken as false.
TEST(KeyCombo, JsonNeedsAllFiveMembers) {
    auto c = chord("j", true, false, true, false);
    auto v = c.toJson();
    EXPECT_EQ(v, nlohmann::json::parse(R"({"key":"j","command":true,"option":false,"control":true,"shift":false})"));
    EXPECT_EQ(KeyCombo::fromJson(v), c);
    for (const char* member : {"key", "command", "option", "control", "shift"}) {
        auto missing = v;
        missing.erase(member);
        EXPECT_FALSE(KeyCombo::fromJson(missing)) << member;
        auto wrongType = v;
        // The number 1 is neither a text nor a boolean, so it is the wrong type for each of the
        // five members.
        wrongType[member] = 1;
        EXPECT_FALSE(KeyCombo::fromJson(wrongType)) << member;
    }
    EXPECT_FALSE(KeyCombo::fromJson(nlohmann::json::array()));
}
