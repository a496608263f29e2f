// The settings row in its three states, drawn on the private display and
// saved as PNGs (build/tests/shots/pointer-section-*.png) to be looked at.
#include <gtest/gtest.h>

#include <gtkmm/window.h>

#include "MediaShell/Palette.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "RemoteHost/Pointer/PointerDisplay.hpp"
#include "RemoteHost/Pointer/PointerSupport.hpp"
#include "RemoteHost/PointerPermissionSection.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

using namespace orlen;
using State = PointerControl::State;

namespace {

bool savePng(Gtk::Widget& widget, const std::filesystem::path& png) {
    GtkWidget* w = widget.gobj();
    GdkPaintable* paintable = gtk_widget_paintable_new(w);
    const int width = gtk_widget_get_width(w), height = gtk_widget_get_height(w);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    bool saved = false;
    if (node) {
        GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(w));
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
        saved = gdk_texture_save_to_png(texture, png.c_str());
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return saved;
}

struct Row {
    std::filesystem::path dir = test::freshFolder("pointer-row");
    Defaults defaults{"pointer-row", dir, Defaults::Mode::Memory};
    PointerControl::Access access;
    int setUps = 0;
    std::unique_ptr<PointerControl> control;

    explicit Row(PointerControl::Access a, bool hooks) : access(a) {
        PointerControl::Environment env{[this] { return access; },
                                        [] { return PointerControl::Screens{{{0, 0, 1280, 800}}, 1}; },
                                        [](auto&, auto&) { return std::unique_ptr<PointerSink>(); }};
        PointerControl::Hooks h;
        if (hooks) h.setUp = [this] { ++setUps; };
        control = std::make_unique<PointerControl>(defaults, env, h);
    }
    ~Row() { std::filesystem::remove_all(dir); }
};

}  // namespace

TEST(PointerSection, ThreeStatesRendered) {
    if (test::pointerDisplay().empty()) GTEST_SKIP() << "NOT MEASURED: no private Xvfb display";
    const auto shots = test::binaryDir() / "tests" / "shots";
    std::filesystem::create_directories(shots);
    struct Case {
        const char* name;
        PointerControl::Access access;
        State state;
    } cases[] = {{"allowed", {true, false, false}, State::allowed},
                 {"needs-restart", {false, false, true}, State::needsRestart},
                 {"missing", {false, false, false}, State::missing}};
    GtkSettings* settings = gtk_settings_get_default();
    gboolean preferred = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &preferred, nullptr);
    for (bool dark : {false, true}) {
        g_object_set(settings, "gtk-application-prefer-dark-theme", gboolean(dark), nullptr);
        for (auto& c : cases) {
            Row row(c.access, true);
            Gtk::Window window;
            window.set_default_size(520, -1);
            PointerPermissionSection section(*row.control, Palette::forScheme(dark));
            window.set_child(section);
            window.present();
            ASSERT_TRUE(MainQueue::runUntil([&] { return window.get_mapped(); }, test::waitCeiling));
            ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj())));
            EXPECT_EQ(section.shownState(), c.state) << c.name;
            EXPECT_EQ(section.slider().get_mapped(), c.state == State::allowed) << c.name;
            EXPECT_EQ(section.setUpButton().get_mapped(), c.state == State::missing) << c.name;
            EXPECT_EQ(section.statusLabel().get_mapped(), c.state != State::missing) << c.name;
            auto png = shots / (std::string("pointer-section-") + c.name + (dark ? "-dark" : "-light") + ".png");
            EXPECT_TRUE(savePng(window, png)) << png;
            window.close();
        }
    }
    g_object_set(settings, "gtk-application-prefer-dark-theme", preferred, nullptr);
}

TEST(PointerSection, SliderStepsAndSaves) {
    if (test::pointerDisplay().empty()) GTEST_SKIP() << "NOT MEASURED: no private Xvfb display";
    Row row({true, false, false}, false);
    PointerPermissionSection section(*row.control, Palette::light());
    EXPECT_EQ(section.speedLabel().get_text(), "1.4\u00D7");
    section.slider().set_value(2.04);
    EXPECT_DOUBLE_EQ(section.slider().get_value(), 2.0);
    EXPECT_EQ(row.control->speed(), 2.0);
    EXPECT_EQ(row.defaults.number(PointerMotion::speedKey), 2.0);
    EXPECT_EQ(section.speedLabel().get_text(), "2.0\u00D7");
    EXPECT_EQ(PointerPermissionSection::stepped(0.1), 0.5);
    EXPECT_EQ(PointerPermissionSection::stepped(3.26), 3.0);
}

TEST(PointerSection, SetUpButtonFollowsTheHooks) {
    if (test::pointerDisplay().empty()) GTEST_SKIP() << "NOT MEASURED: no private Xvfb display";
    Row without({false, false, false}, false);
    PointerPermissionSection empty(*without.control, Palette::light());
    EXPECT_FALSE(empty.setUpButton().get_sensitive());

    Row with({false, false, false}, true);
    Gtk::Window window;
    PointerPermissionSection section(*with.control, Palette::light());
    window.set_child(section);
    window.present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return section.setUpButton().get_mapped(); }, test::waitCeiling));
    EXPECT_TRUE(section.setUpButton().get_sensitive());
    EXPECT_TRUE(section.setUpButton().activate());
    MainQueue::runUntil([&] { return with.setUps > 0; }, test::waitCeiling);
    EXPECT_EQ(with.setUps, 1);

    // The row turns green by itself once the access comes.
    with.access.uinputWritable = true;
    with.control->refresh();
    ASSERT_TRUE(MainQueue::runUntil([&] { return section.shownState() == State::allowed; }, test::waitCeiling));
    window.close();
}
