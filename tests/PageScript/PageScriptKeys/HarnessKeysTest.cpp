#include "webharness/PageTest.hpp"
#include "support/ProgramDisplay.hpp"

#include <X11/keysym.h>

ORLEN_TEST_FILE_DRAWS();

using namespace pagetest;

// ctest runs each suite by its name: the page tests of real keys are a suite of their own.
using PageKeysTest = PageTest;

// Keys go through XTEST to the focused window: this program has a display of
// its own, so no other test's window takes the focus between two presses.

// Trusted key presses through the harness, with the modifiers the page's key
// map reads.
// The harness itself, as later page tests rely on it: trusted key presses with
// the modifiers the page's key map reads, and snapshots of what is on screen.
TEST_F(PageKeysTest, KeyPressesArriveTrustedWithTheirModifiers) {
    WebHarness& p = open("/empty.html");
    p.eval("window.keys = []; window.addEventListener('keydown', e => keys.push([e.key, e.isTrusted, e.ctrlKey,"
           " e.altKey, e.metaKey, e.shiftKey]), true)");
    struct Case {
        unsigned long keysym;
        orlen::webharness::KeyModifiers mods;
        json expected;  // key, trusted, ctrl, alt, meta, shift
    };
    const Case cases[] = {
        {XK_space, {}, json::array({" ", true, false, false, false, false})},
        {XK_Right, {.ctrl = true}, json::array({"ArrowRight", true, true, false, false, false})},
        {XK_Left, {.alt = true, .shift = true}, json::array({"ArrowLeft", true, false, true, false, true})},
        {XK_Return, {}, json::array({"Enter", true, false, false, false, false})},
        {XK_Escape, {}, json::array({"Escape", true, false, false, false, false})},
        {'d', {.shift = true}, json::array({"D", true, false, false, false, true})},
    };
    for (const auto& c : cases) {
        p.eval("window.keys = []");
        p.pressKey(c.keysym, c.mods);
        ASSERT_TRUE(p.waitFor("keys.some(k => !['Control', 'Alt', 'Meta', 'Super', 'Shift', 'OS'].includes(k[0]))"))
            << c.expected.dump();
        EXPECT_EQ(p.eval("keys.filter(k => !['Control', 'Alt', 'Meta', 'Super', 'Shift', 'OS'].includes(k[0]))"),
                  json::array({c.expected}));
    }
}

// Super is Mod4 on the X server, yet the engine never reports it as metaKey on
// a typed key; the page sees the Super key itself go down first. The page
// script's modifier map is built on this.
TEST_F(PageKeysTest, SuperArrivesAsItsOwnKeyNotAsMetaKey) {
    WebHarness& p = open("/empty.html");
    p.eval("window.keys = []; window.addEventListener('keydown', e => keys.push([e.key, e.metaKey]), true)");
    p.pressKey(XK_Left, {.super = true});
    ASSERT_TRUE(p.waitFor("keys.length === 2")) << p.eval("keys").dump();
    EXPECT_EQ(p.eval("keys"), json::array({json::array({"Super", false}), json::array({"ArrowLeft", false})}));
}
