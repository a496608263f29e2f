/*
 * Checks the store that lays the user's shortcut overrides and seek lengths over the built-in
 * ones, keeps them in Defaults and hands them to web pages as JSON. Most tests prepare a
 * preference domain, build a store on it, change something, then compare three views: the store's
 * own answers, the bindings for the pages and the file on disk. Pages are told of a change within
 * the call, while other observers hear of it later on the main loop.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "Shortcuts/ShortcutStore.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

using namespace orlen;
using json = nlohmann::json;
using A = ShortcutAction;

namespace {

// A preference domain in a real file; `reopen` starts over from what is on disk.
struct Prefs {
    std::filesystem::path folder = test::freshFolder("prefs");
    std::unique_ptr<Defaults> defaults;

    // With nothing to start from no file is written, so the store meets a domain that was never
    // saved. Otherwise the file must be there before reopen() makes the Defaults.
    explicit Prefs(const json& initial = json::object()) {
        if (!initial.empty()) AtomicFile::write(folder / "test.json", initial.dump());
        reopen();
    }
    void reopen() {
        // Flushed before the old object goes, so that the new one finds the latest changes in the
        // file.
        if (defaults) defaults->synchronize();
        defaults.reset();
        defaults = std::make_unique<Defaults>("test", folder, Defaults::Mode::File);
    }
    json onDisk() {
        // Without this the file could still lack a change that the store has just made.
        defaults->synchronize();
        return json::parse(*AtomicFile::read(folder / "test.json"));
    }
};

// Outside the tests because the log sink is a plain function that cannot capture; a test clears it
// before use.
std::vector<std::string> logged;
void collect(std::string_view line, void*) { logged.emplace_back(line); }

// The fourth flag here is shift, not control as in KeyCombo; control stays false.
json chordJson(const char* key, bool command = false, bool option = false, bool shift = false) {
    return KeyCombo{key, command, option, false, shift}.toJson();
}

json bindings(const ShortcutStore& store) { return json::parse(store.jsBindings()); }

// Keys carry the names a web page sees: Left is "ArrowLeft", Space is " " and Return is "Enter". A
// speed action appears in three lists: all its keys, those held with Ctrl alone ("Cmd") and those
// with no modifier ("Plain").
const json defaultBindings = json::parse(R"({
    "seekBack": ["ArrowLeft"], "seekForward": ["ArrowRight"], "playPause": [" ", "Enter"], "fullscreen": ["f"],
    "speedUp": ["ArrowUp", "d"], "speedDown": ["ArrowDown", "s"], "speedUpCmd": ["ArrowUp"],
    "speedDownCmd": ["ArrowDown"], "speedUpPlain": ["d"], "speedDownPlain": ["s"],
    "seek": {"short": 10, "medium": 30, "long": 120, "xlong": 900}})");

}  // namespace

TEST(ShortcutStore, BuiltInBindingsAndHint) {
    Prefs prefs;
    ShortcutStore store(*prefs.defaults);
    EXPECT_EQ(bindings(store), defaultBindings);
    auto text = store.jsBindings();
    text.erase(text.find("\" \""), 3);  // the Space key's page name
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << "not compact: " << text;
    // The hint is built from the current chords and lengths: of 10, 30, 120 and 900 seconds, the
    // last two read as 2 min and 15 min.
    EXPECT_EQ(store.playbackHint(),
              "One keyboard everywhere: Left Right 10 s, Ctrl 30 s, Alt 2 min, Super 15 min. Ctrl+Up or D faster, "
              "Ctrl+Down or S slower. Space or Return plays and pauses. Shift+Ctrl+Up Shift+Ctrl+Down change channel, "
              "Shift+Ctrl+Right then arrows and Return pick a tile, Shift+Ctrl+Left back to the sidebar. Drag tiles to "
              "rearrange.");
    for (auto a : ShortcutActions::all()) EXPECT_TRUE(store.isDefault(a));
    EXPECT_EQ(store.combos(A::playPause), (std::vector<KeyCombo>{{"Space"}, {"Return"}}));
    // Nothing stored, nothing written at start.
    EXPECT_FALSE(prefs.defaults->has("orlen.shortcuts"));
    EXPECT_FALSE(prefs.defaults->has("orlen.seekSeconds"));
}

// An alternate can be left as it is (argument not given), cleared (noAlternate()) or set to a
// chord. An empty primary likewise leaves the primary alone, so either half can change without
// touching the other.
TEST(ShortcutStore, ThreeStateAlternate) {
    Prefs prefs;
    {
        ShortcutStore store(*prefs.defaults);
        // Space only: the alternate given as none.
        store.set(A::playPause, std::nullopt, ShortcutStore::noAlternate());
        EXPECT_EQ(store.combos(A::playPause), (std::vector<KeyCombo>{{"Space"}}));
        EXPECT_EQ(bindings(store)["playPause"], json::array({" "}));
        // Not given: stays cleared while the primary moves.
        store.set(A::playPause, KeyCombo{"p"});
        EXPECT_EQ(store.combos(A::playPause), (std::vector<KeyCombo>{{"p"}}));
        // Only an alternate on jump: the primary stays Ctrl+K.
        store.set(A::jump, std::nullopt, KeyCombo{"j", true});
        EXPECT_EQ(store.primary(A::jump).display(), "Ctrl+K");
        EXPECT_EQ(store.alternate(A::jump), (KeyCombo{"j", true}));
        EXPECT_FALSE(store.isDefault(A::jump));
        // An override that repeats the built-in chord still counts.
        store.set(A::fullscreen, KeyCombo{"f"});
        EXPECT_FALSE(store.isDefault(A::fullscreen));
    }
    // The file must tell "cleared" from "not overridden", and both lack an "alternate" member:
    // alternateCleared is true for the first and false for the second. A missing "primary", as
    // under "jump", means the built-in one.
    EXPECT_EQ(prefs.onDisk()["orlen.shortcuts"],
              json({{"playPause", {{"alternateCleared", true}, {"primary", chordJson("p")}}},
                    {"jump", {{"alternateCleared", false}, {"alternate", chordJson("j", true)}}},
                    {"fullscreen", {{"alternateCleared", false}, {"primary", chordJson("f")}}}}));
    prefs.reopen();
    ShortcutStore again(*prefs.defaults);
    EXPECT_EQ(again.combos(A::playPause), (std::vector<KeyCombo>{{"p"}}));
    EXPECT_EQ(again.alternate(A::jump), (KeyCombo{"j", true}));
    // Giving a chord ends the cleared state that was read back from the file.
    again.set(A::playPause, std::nullopt, KeyCombo{"Return", false, true});
    EXPECT_EQ(again.alternate(A::playPause), (KeyCombo{"Return", false, true}));
}

TEST(ShortcutStore, SpeedListsFollowModifiers) {
    Prefs prefs;
    ShortcutStore store(*prefs.defaults);
    // Alt+Up is neither Ctrl alone nor free of modifiers, so it appears only in the full list; the
    // built-in D stays in the plain one.
    store.set(A::speedUp, KeyCombo{"Up", false, true});
    auto b = bindings(store);
    EXPECT_EQ(b["speedUp"], json::array({"ArrowUp", "d"}));
    EXPECT_EQ(b["speedUpCmd"], json::array());
    EXPECT_EQ(b["speedUpPlain"], json::array({"d"}));
    // Shift+Ctrl is not "only Ctrl"; skip lists drop every modifier.
    store.set(A::speedDown, KeyCombo{"Down", true, false, false, true}, KeyCombo{"F4"});
    // Ctrl+Alt+J reaches the page as just "j".
    store.set(A::seekBack, KeyCombo{"j", true, true});
    b = bindings(store);
    EXPECT_EQ(b["speedDownCmd"], json::array());
    EXPECT_EQ(b["speedDownPlain"], json::array({"F4"}));
    EXPECT_EQ(b["seekBack"], json::array({"j"}));
}

// One bad entry refuses the whole stored value: in the first case "jump" is well formed, yet it
// falls back to Ctrl+K because playPause cannot be read.
TEST(ShortcutStore, UnreadableStoredBindingIsSetAsideNotLost) {
    const json stored = {
        {"jump", {{"alternateCleared", false}, {"primary", chordJson("j", true)}}},
        {"playPause", {{"primary", chordJson("p")}}},  // lacks "alternateCleared"
    };
    struct Case {
        const char* name;
        json value;
    } cases[] = {
        {"a binding without alternateCleared", stored},
        {"a chord missing a member", {{"jump", {{"alternateCleared", false}, {"primary", {{"key", "j"}}}}}}},
        {"not JSON", "{not json"},
        {"not an object", json::array({1, 2})},
    };
    for (auto& c : cases) {
        Prefs prefs(json{{"orlen.shortcuts", c.value}});
        logged.clear();
        // The sink is in place only while the store is constructed, so the single line expected
        // below must come from reading the stored value.
        Log::setSink(collect, nullptr);
        ShortcutStore store(*prefs.defaults);
        Log::setSink(nullptr, nullptr);
        for (auto a : ShortcutActions::all()) EXPECT_TRUE(store.isDefault(a)) << c.name;
        EXPECT_EQ(store.primary(A::jump).display(), "Ctrl+K") << c.name;
        ASSERT_EQ(logged.size(), 1u) << c.name;
        EXPECT_NE(logged[0].find("orlen.shortcuts.refused"), std::string::npos) << logged[0];
        // The next change stores only the new override; the user's text stays aside.
        store.set(A::seekForward, KeyCombo{"l"});
        auto disk = prefs.onDisk();
        // Set aside exactly as it was, whether text, array or object, so nothing is lost when the
        // main key is overwritten.
        EXPECT_EQ(disk["orlen.shortcuts.refused"], c.value) << c.name;
        EXPECT_EQ(disk["orlen.shortcuts"],
                  json({{"seekForward", {{"alternateCleared", false}, {"primary", chordJson("l")}}}}))
            << c.name;
    }
}

TEST(ShortcutStore, ASecondRefusalDoesNotOverwriteTheFirst) {
    // The text "first" is not a readable set of bindings, and the usual place for refused values
    // is taken, so it must go to the next numbered key.
    Prefs prefs(json{{"orlen.shortcuts", "first"}, {"orlen.shortcuts.refused", "older"}});
    ShortcutStore store(*prefs.defaults);
    EXPECT_EQ(prefs.defaults->value("orlen.shortcuts.refused"), json("older"));
    EXPECT_EQ(prefs.defaults->value("orlen.shortcuts.refused.2"), json("first"));
    // The same unreadable value at the next start is not copied again.
    prefs.reopen();
    ShortcutStore again(*prefs.defaults);
    // The value still stored equals the copy under ".refused.2", so no third key may appear.
    EXPECT_FALSE(prefs.defaults->has("orlen.shortcuts.refused.3"));
}

TEST(ShortcutStore, StoredTextAndUnknownActionsAreCarried) {
    // An entry for an action this vocabulary does not have; it must survive a save that it takes
    // no part in.
    const json future = {{"alternateCleared", true}};
    const json object = {{"someFutureAction", future}, {"jump", {{"alternateCleared", false}, {"primary", chordJson("j", true)}}}};
    Prefs prefs(json{{"orlen.shortcuts", object.dump()}});  // stored as JSON text
    ShortcutStore store(*prefs.defaults);
    EXPECT_EQ(store.primary(A::jump), (KeyCombo{"j", true}));
    store.reset(A::jump);
    EXPECT_TRUE(store.isDefault(A::jump));
    // Resetting jump removes just that entry, and the value that was stored as text is written
    // back as an object.
    EXPECT_EQ(prefs.onDisk()["orlen.shortcuts"], json({{"someFutureAction", future}}));
}

// The four lengths are taken together or not at all: one bad element brings back all four built-in
// values. The type counts as well as the value, so 60.0 is refused although it is whole, and
// 4294967296, which is 2 to the power 32, does not fit a 32-bit int.
TEST(ShortcutStore, SeekLengthsAreFourPositiveWholeSeconds) {
    struct Case {
        const char* name;
        json stored;
        std::vector<int> want;
    } cases[] = {
        {"taken", {5, 60, 90, 3600}, {5, 60, 90, 3600}},
        {"three elements", {5, 60, 90}, {10, 30, 120, 900}},
        {"five elements", {5, 60, 90, 3600, 1}, {10, 30, 120, 900}},
        {"a fraction", {5, 60.5, 90, 3600}, {10, 30, 120, 900}},
        {"a float for an integer", {5, 60.0, 90, 3600}, {10, 30, 120, 900}},
        {"a text", {5, "60", 90, 3600}, {10, 30, 120, 900}},
        {"zero", {5, 0, 90, 3600}, {10, 30, 120, 900}},
        {"negative", {5, -60, 90, 3600}, {10, 30, 120, 900}},
        {"too large", {5, 4294967296LL, 90, 3600}, {10, 30, 120, 900}},
        {"not an array", {{"short", 5}}, {10, 30, 120, 900}},
    };
    for (auto& c : cases) {
        Prefs prefs(json{{"orlen.seekSeconds", c.stored}});
        ShortcutStore store(*prefs.defaults);
        EXPECT_EQ(store.seek(), c.want) << c.name;
        auto b = bindings(store)["seek"];
        EXPECT_EQ(b, json({{"short", c.want[0]}, {"medium", c.want[1]}, {"long", c.want[2]}, {"xlong", c.want[3]}}));
        // A refused array stays as the user left it.
        EXPECT_EQ(prefs.onDisk()["orlen.seekSeconds"], c.stored) << c.name;
    }
    Prefs prefs(json{{"orlen.seekSeconds", {5, 60, 90, 3600}}});
    ShortcutStore store(*prefs.defaults);
    // Minutes are used only when they come out even: 60 gives "1 min" and 3600 gives "60 min", but
    // 90 stays "90 s".
    EXPECT_NE(store.playbackHint().find("Left Right 5 s, Ctrl 1 min, Alt 90 s, Super 60 min. "), std::string::npos);
    // A refused list returns false and leaves the lengths in force, here those read from the file.
    EXPECT_FALSE(store.setSeek({1, 2, 3}));
    EXPECT_FALSE(store.setSeek({1, 2, 3, 0}));
    EXPECT_EQ(store.seek(), (std::vector<int>{5, 60, 90, 3600}));
    EXPECT_TRUE(store.setSeek({15, 30, 120, 900}));
    EXPECT_EQ(prefs.onDisk()["orlen.seekSeconds"], json({15, 30, 120, 900}));
    store.set(A::jump, KeyCombo{"j", true});
    // Covers the seek lengths as well as the chords. The stored overrides become an empty object;
    // the key itself stays.
    store.resetAll();
    EXPECT_EQ(store.seek(), ShortcutStore::builtInSeek());
    EXPECT_TRUE(store.isDefault(A::jump));
    EXPECT_EQ(prefs.onDisk()["orlen.shortcuts"], json::object());
}

TEST(ShortcutStore, EveryChangeReachesLivePagesAndObservers) {
    Prefs prefs;
    ShortcutStore store(*prefs.defaults);
    std::vector<std::string> scripts;
    store.pushToLiveTiles();  // no pages yet: nothing happens
    auto pages = store.livePagesUpdate.connect([&](const std::string& s) { scripts.push_back(s); });
    int changes = 0;
    auto conn = store.changed.connect([&] { ++changes; });

    store.set(A::playPause, std::nullopt, ShortcutStore::noAlternate());
    ASSERT_EQ(scripts.size(), 1u);
    // The script tests for the function first, so a page that has not defined it ignores the push.
    EXPECT_EQ(scripts[0], "if (window.__orlenSetBindings) window.__orlenSetBindings(" + store.jsBindings() + ");");
    EXPECT_NE(scripts[0].find(R"("playPause":[" "])"), std::string::npos);
    store.reset(A::jump);  // no override to remove: still saves and pushes
    store.setSeek({5, 60, 90, 3600});
    // Three changes have given three scripts although the main loop has not turned yet.
    EXPECT_EQ(scripts.size(), 3u);
    EXPECT_NE(scripts[2].find(R"("short":5)"), std::string::npos);
    EXPECT_TRUE(MainQueue::runUntil([&] { return changes > 0; }, test::waitCeiling));
    // Lets a second announcement arrive if one was posted; without this the count of 1 would prove
    // little.
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(changes, 1);  // three changes, one coalesced announcement
}

TEST(ShortcutStore, KeysThatCannotBeStoredAreNotWritten) {
    Prefs prefs;
    ShortcutStore store(*prefs.defaults);
    store.set(A::jump, KeyCombo{"j", true});
    std::vector<std::string> scripts;
    auto pages = store.livePagesUpdate.connect([&](const std::string& s) { scripts.push_back(s); });
    // The byte FF cannot occur in UTF-8, so the JSON text cannot be made. The save is given up as
    // a whole, and the file keeps the earlier override for jump.
    store.set(A::fullscreen, KeyCombo{"\xff"});  // not UTF-8: the file could not carry it
    EXPECT_EQ(prefs.onDisk()["orlen.shortcuts"],
              json({{"jump", {{"alternateCleared", false}, {"primary", chordJson("j", true)}}}}));
    ASSERT_EQ(scripts.size(), 1u);  // the pages are still told
    // One such key empties the bindings for all actions, but what the pages get is still valid
    // JSON.
    EXPECT_EQ(store.jsBindings(), "{}");
}
