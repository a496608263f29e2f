#include "PageTest.hpp"

#include <X11/keysym.h>

#include <gtk/gtk.h>

#include "support/TestEnv.hpp"

using namespace pagetest;

// The harness itself, as later page tests rely on it: trusted key presses with
// the modifiers the page's key map reads, and snapshots of what is on screen.
TEST_F(PageTest, KeyPressesArriveTrustedWithTheirModifiers) {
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
        ASSERT_TRUE(p.waitFor("keys.some(k => !['Control', 'Alt', 'Meta', 'Super', 'Shift', 'OS'].includes(k[0]))", 3))
            << c.expected.dump();
        EXPECT_EQ(p.eval("keys.filter(k => !['Control', 'Alt', 'Meta', 'Super', 'Shift', 'OS'].includes(k[0]))"),
                  json::array({c.expected}));
    }
}

// Super is Mod4 on the X server, yet the engine never reports it as metaKey on
// a typed key; the page sees the Super key itself go down first. The page
// script's modifier map is built on this.
TEST_F(PageTest, SuperArrivesAsItsOwnKeyNotAsMetaKey) {
    WebHarness& p = open("/empty.html");
    p.eval("window.keys = []; window.addEventListener('keydown', e => keys.push([e.key, e.metaKey]), true)");
    p.pressKey(XK_Left, {.super = true});
    ASSERT_TRUE(p.waitFor("keys.length === 2", 3)) << p.eval("keys").dump();
    EXPECT_EQ(p.eval("keys"), json::array({json::array({"Super", false}), json::array({"ArrowLeft", false})}));
}

TEST_F(PageTest, SnapshotsShowThePageAsDrawn) {
    WebHarness& p = open("/empty.html");
    p.eval("document.body.innerHTML = ''; document.body.style.background = 'rgb(255, 0, 0)'");
    p.pump(0.3);
    const auto png = orlen::test::freshFolder("shots") / "red.png";
    ASSERT_TRUE(p.snapshot(png));
    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_filename(png.c_str(), &error);
    ASSERT_TRUE(texture) << (error ? error->message : "");
    const int w = gdk_texture_get_width(texture), h = gdk_texture_get_height(texture);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    std::vector<guchar> pixels(static_cast<std::size_t>(w) * h * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(w) * 4);
    g_object_unref(texture);
    // Memory order B, G, R, A.
    const guchar* middle = &pixels[(static_cast<std::size_t>(h / 2) * w + w / 2) * 4];
    EXPECT_EQ(middle[0], 0);
    EXPECT_EQ(middle[1], 0);
    EXPECT_EQ(middle[2], 255);
}
