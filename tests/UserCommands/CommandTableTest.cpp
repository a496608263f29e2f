// The one table of the user's commands: each command once, the shortcut
// actions with their built-in chords, the fixed keys, and every chord the
// README's key table names is one of the table's.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "ComingSoon/ComingSoonLayout.hpp"
#include "UserCommands/CommandTable.hpp"

namespace orlen {
namespace {

TEST(CommandTable, EachCommandOnceWithTheShortcutActionsFirst) {
    std::set<std::string> names;
    for (const UserCommand& c : CommandTable::all()) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name << " twice";
        // Every command has keys but Keyboard Shortcuts, which menus alone reach.
        EXPECT_EQ(c.chords.empty(), c.name == CommandTable::keyboardShortcuts) << c.name;
        EXPECT_FALSE(c.title.empty()) << c.name;
        EXPECT_EQ(CommandTable::find(c.name), &c);
    }
    const auto& actions = ShortcutActions::all();
    ASSERT_GT(CommandTable::all().size(), actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const UserCommand& c = CommandTable::all()[i];
        ASSERT_EQ(c.action, actions[i]) << c.name;
        EXPECT_EQ(c.name, ShortcutActions::rawValue(actions[i]));
        EXPECT_EQ(c.chords.front(), ShortcutActions::defaultPrimary(actions[i])) << c.name;
        EXPECT_EQ(c.chords.size(), ShortcutActions::defaultAlternate(actions[i]) ? 2u : 1u) << c.name;
    }
    EXPECT_EQ(CommandTable::fixed().size(), CommandTable::all().size() - actions.size());
    EXPECT_EQ(CommandTable::find("nothing"), nullptr);
}

TEST(CommandTable, TheFixedKeys) {
    struct Case {
        const char* name;
        KeyCombo chord;
        bool is;
    };
    const Case cases[] = {
        {"closeWindow", {"w", true}, true},
        {"closeWindow", {"w", true, false, false, true}, false},
        {"closeWindow", {"w"}, false},
        {"closeSettings", {"Escape"}, true},
        {"closeSettings", {"Escape", true}, false},
        {"cardDefault", {"Return"}, true},
        {"settings", {",", true}, true},
        {"comingSoonLayout1", {"1", true, true}, true},
        {"comingSoonLayout5", {"5", true, true}, true},
        {"comingSoonLayout5", {"5", true}, false},
        {"comingSoonLayout6", {"6", true, true}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandTable::is(c.name, c.chord), c.is) << c.name << " " << c.chord.display();
    // One layout key per Coming Soon layout, under its own heading.
    for (std::size_t i = 0; i < ComingSoonLayout::allCases.size(); ++i) {
        const UserCommand* c = CommandTable::find(CommandTable::comingSoonLayout(i));
        ASSERT_TRUE(c) << i;
        EXPECT_EQ(c->group, CommandTable::comingSoonGroup);
        EXPECT_EQ(c->title, "Coming Soon: " + std::string(ComingSoonLayout(ComingSoonLayout::allCases[i]).title()));
    }
}

// One chord as the README writes it ("Ctrl+Shift+H", "F4", "Ctrl+Comma"),
// over the modifiers of `shared` when given.
KeyCombo chordOfText(const std::string& text, std::optional<KeyCombo> shared) {
    KeyCombo c = shared.value_or(KeyCombo{});
    std::vector<std::string> tokens;
    std::stringstream parts(text);
    for (std::string part; std::getline(parts, part, '+');) tokens.push_back(part);
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i] == "Ctrl") c.command = true;
        else if (tokens[i] == "Alt") c.option = true;
        else if (tokens[i] == "Super") c.control = true;
        else if (tokens[i] == "Shift") c.shift = true;
        else ADD_FAILURE() << "unknown modifier " << tokens[i] << " in " << text;
    }
    std::string key = tokens.empty() ? text : tokens.back();
    if (key == "Comma") key = ",";
    if (key == "\\\\") key = "\\";  // the table writes the backslash escaped
    if (key.size() == 1) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    c.key = key;
    return c;
}

// The chords of one cell of the README's key table: "Ctrl+B or F4",
// "Ctrl+Shift+Up / Down" (the second with the first's modifiers), "Ctrl+Alt+1
// to Ctrl+Alt+5" (every digit between).
std::vector<KeyCombo> chordsOfCell(std::string rest) {
    std::vector<KeyCombo> out;
    std::string joint;  // the one before this piece
    while (!rest.empty()) {
        std::size_t at = std::string::npos;
        std::string next;
        for (const char* j : {" or ", " / ", " to "})
            if (auto found = rest.find(j); found < at) {
                at = found;
                next = j;
            }
        const std::string piece = rest.substr(0, at);
        rest = at == std::string::npos ? "" : rest.substr(at + next.size());
        const bool shares = joint == " / " && !out.empty() && piece.find('+') == std::string::npos;
        KeyCombo c = chordOfText(piece, shares ? std::optional(out.back()) : std::nullopt);
        if (joint == " to " && !out.empty())
            for (char d = static_cast<char>(out.back().key[0] + 1); d < c.key[0]; ++d) {
                KeyCombo between = c;
                between.key = std::string(1, d);
                out.push_back(between);
            }
        out.push_back(c);
        joint = next;
    }
    return out;
}

TEST(CommandTable, EveryChordOfTheReadmesKeyTableIsTheTables) {
    std::ifstream in(std::string(ORLEN_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(in) << "no README";
    std::set<std::string> known;
    for (const UserCommand& c : CommandTable::all())
        for (const KeyCombo& k : c.chords) known.insert(k.display());
    std::string line;
    bool inKeys = false, inTable = false;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.starts_with("## ")) inKeys = line == "## Keys";
        if (!inKeys) continue;
        if (line.starts_with("| key |")) {
            inTable = true;
            continue;
        }
        if (!inTable || line.starts_with("|---")) continue;
        if (!line.starts_with("| ")) break;
        const std::string cell = line.substr(2, line.find(" |", 2) - 2);
        for (const KeyCombo& k : chordsOfCell(cell)) EXPECT_TRUE(known.count(k.display())) << k.display() << " in " << line;
        ++rows;
    }
    EXPECT_GE(rows, 15) << "the README's key table was not found";
}

}  // namespace
}  // namespace orlen
