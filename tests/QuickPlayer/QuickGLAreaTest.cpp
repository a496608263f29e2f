// The GL area in a shown window under Xvfb (Mesa's llvmpipe) with the real
// libmpv playing the moving test picture.
#include <atomic>
#include <cstdlib>
#include <mutex>

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include "MediaEngine/EngineTestSupport.hpp"
#include "OrlenApp/QuickPlayer/QuickGLArea.hpp"
#include "Platform/MainQueue.hpp"
#include "QuickPlayerCore/QuickPlayerEngine.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

// An image of the area (RGBA): its framebuffer as just drawn, bottom row
// first as OpenGL shows it, or top row first where the area reads it back
// into an image (under the cairo renderer); or the window's rendering.
struct Shot {
    int width = 0, height = 0;
    bool topRowFirst = false;
    std::vector<std::uint8_t> rgba;
    // The pixel at (x, y), y counted from the picture's top.
    const std::uint8_t* at(int x, int y) const {
        int row = topRowFirst ? y : height - 1 - y;
        return &rgba[(static_cast<std::size_t>(row) * width + x) * 4];
    }
};

void savePng(const Shot& shot, const std::string& path) {
    // Top row first for the picture file.
    std::vector<std::uint8_t> upright(shot.rgba.size());
    std::size_t row = static_cast<std::size_t>(shot.width) * 4;
    for (int y = 0; y < shot.height; ++y)
        std::copy_n(shot.at(0, y), row, upright.begin() + static_cast<std::ptrdiff_t>(row * y));
    GBytes* bytes = g_bytes_new(upright.data(), upright.size());
    GdkTexture* texture = gdk_memory_texture_new(shot.width, shot.height, GDK_MEMORY_R8G8B8A8, bytes, row);
    gdk_texture_save_to_png(texture, path.c_str());
    g_object_unref(texture);
    g_bytes_unref(bytes);
}

bool underCairo() {
    const char* renderer = std::getenv("GSK_RENDERER");
    return renderer && std::string(renderer) == "cairo";
}

// What the window's renderer makes of the area (RGBA, top row first).
Shot windowShot(Gtk::Widget& widget) {
    Shot shot;
    shot.width = widget.get_width();
    shot.height = widget.get_height();
    shot.topRowFirst = true;
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, shot.width, shot.height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget.gobj()));
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(shot.width), static_cast<float>(shot.height));
    GdkTexture* texture = node ? gsk_renderer_render_texture(renderer, node, &bounds) : nullptr;
    if (texture) {
        // Cairo's words 0xAARRGGBB, as bytes B G R A.
        std::vector<std::uint8_t> bgra(static_cast<std::size_t>(shot.width) * shot.height * 4);
        gdk_texture_download(texture, bgra.data(), static_cast<std::size_t>(shot.width) * 4);
        shot.rgba.resize(bgra.size());
        for (std::size_t i = 0; i < bgra.size(); i += 4) {
            shot.rgba[i] = bgra[i + 2];
            shot.rgba[i + 1] = bgra[i + 1];
            shot.rgba[i + 2] = bgra[i];
            shot.rgba[i + 3] = bgra[i + 3];
        }
        g_object_unref(texture);
    }
    if (node) gsk_render_node_unref(node);
    g_object_unref(paintable);
    return shot;
}

int distinctColours(const std::vector<std::uint8_t>& bgra) {
    std::vector<std::uint32_t> seen;
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4 * 97) {
        std::uint32_t c = (bgra[i] >> 5) | ((bgra[i + 1] >> 5) << 3) | ((bgra[i + 2] >> 5) << 6);
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
    }
    return static_cast<int>(seen.size());
}

TEST(QuickGLArea, AShownWindowPlaysThePicture) {
    ASSERT_TRUE(gtk_init_check());
    Gtk::init_gtkmm_internals();
    std::vector<std::string> marks;
    // Under the cairo renderer the area draws on a thread of its own: the
    // shots are taken once `shooting` is set and fill what the test reads
    // under its own lock.
    std::mutex shotLock;
    Shot shot;
    std::atomic<int> draws{0};
    std::atomic<bool> drawnOnMain{false};
    std::atomic<bool> shooting{false};
    QuickGLSession::Options options;
    options.clock = std::make_shared<ManualClock>();
    options.viewDrawn = [&](int width, int height) {
        if (!shooting) return;
        // libmpv leaves framebuffer 0 bound; the session bound the area's again.
        Shot taken;
        taken.width = width;
        taken.height = height;
        taken.topRowFirst = underCairo();
        taken.rgba.resize(static_cast<std::size_t>(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, taken.rgba.data());
        if (MainQueue::isMainThread()) drawnOnMain = true;
        std::lock_guard guard(shotLock);
        shot = std::move(taken);
        ++draws;
    };
    options.timingMark = [&](const std::string& line) { marks.push_back(line); };
    int firstFrames = 0;
    std::vector<std::pair<std::int32_t, bool>> errors;
    options.firstFrameDrawn = [&] { ++firstFrames; };
    options.renderError = [&](std::int32_t code, bool persistent) { errors.emplace_back(code, persistent); };
    auto session = QuickGLArea::makeSession(gdk_display_get_default(), options);
    ASSERT_TRUE(session) << "no OpenGL on the test display";
    EXPECT_TRUE(session->software());  // Xvfb's llvmpipe

    auto* window = new Gtk::Window();
    window->set_default_size(320, 180);
    auto* area = Gtk::make_managed<QuickGLArea>(session);
    auto* stack = Gtk::make_managed<Gtk::Overlay>();
    auto* label = Gtk::make_managed<Gtk::Label>("label");
    label->set_valign(Gtk::Align::START);
    stack->set_child(*area);
    stack->add_overlay(*label);
    window->set_child(*stack);

    auto engineOptions = QuickPlayerEngine::baseOptions(100);
    engineOptions.insert(engineOptions.end(), {{"ao", "null"}, {"hwdec", "no"}});
    auto engine = QuickPlayerEngine::make(engineOptions);
    session->attach([&] { return frameSourceOf(engine->makeOpenGLRenderContext(quickGLProcAddress)); });
    QuickPlayerEngine::prepare(*engine, false);
    QuickPlayerEngine::load(*engine, {{MediaURL::file(test::engineMedia("long.mp4")), 5.0}});
    window->present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return firstFrames == 1; }, 30));
    GError* glError = gtk_gl_area_get_error(GTK_GL_AREA(area->gobj()));
    EXPECT_FALSE(glError) << (glError ? glError->message : "");
    ASSERT_TRUE(MainQueue::runUntil([&] { return engine->timePosition().value_or(0) > 6; }, 30));

    shooting = true;
    ASSERT_TRUE(MainQueue::runUntil([&] { return draws > 0; }, 30));
    std::unique_lock shotGuard(shotLock);
    auto png = (test::root() / "quick-gl-area.png").string();
    savePng(shot, png);
    if (const char* keep = std::getenv("ORLEN_KEEP_SHOTS")) savePng(shot, std::string(keep) + "/quick-gl-area.png");
    EXPECT_EQ(shot.width, area->get_width() * area->get_scale_factor());
    EXPECT_GE(distinctColours(shot.rgba), 6) << "the test pattern's colours should show; see " << png;
    shotGuard.unlock();

    if (underCairo()) {
        EXPECT_FALSE(drawnOnMain) << "the film is drawn and read back outside the window's frames";
        // Paused, every picture is the same frame: the window shows what was
        // drawn, upright and in its colours, and a frame that changes only
        // the label above the film draws no film.
        engine->pause(true);
        ASSERT_TRUE(MainQueue::runUntil([&] { return engine->flagProperty("pause").value_or(false); }, 30));
        for (int i = 0; i < 2; ++i) {
            int before = draws;
            session->requestRedraw();
            ASSERT_TRUE(MainQueue::runUntil([&] { return draws > before; }, 30));
        }
        int paints = 0;
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj()));
        auto painted = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer count) {
                                            ++*static_cast<int*>(count);
                                        }),
                                        &paints);
        // Two frames painted after the ask: with the film paused nothing else
        // asks for a frame, so the area asks again until both have come.
        auto repaint = [&] {
            int target = paints + 2;
            return MainQueue::runUntil(
                [&] {
                    if (paints < target) area->queue_draw();
                    return paints >= target;
                },
                30);
        };
        ASSERT_TRUE(repaint());
        Shot shown = windowShot(*area);
        shotGuard.lock();
        ASSERT_EQ(shown.width, shot.width);
        ASSERT_EQ(shown.height, shot.height);
        int same = 0, probes = 0;
        for (int y = 0; y < shot.height; y += 7) {
            for (int x = 0; x < shot.width; x += 11) {
                const auto* gl = shot.at(x, y);
                const auto* on = shown.at(x, y);
                bool match = true;
                for (int c = 0; c < 3; ++c) match = match && std::abs(gl[c] - on[c]) <= 2;
                same += match;
                ++probes;
            }
        }
        shotGuard.unlock();
        savePng(shown, (test::root() / "quick-gl-area-window.png").string());
        if (const char* keep = std::getenv("ORLEN_KEEP_SHOTS"))
            savePng(shown, std::string(keep) + "/quick-gl-area-window.png");
        EXPECT_GE(same, probes * 98 / 100) << same << " of " << probes << " probes match";
        EXPECT_GE(distinctColours(shown.rgba), 6);

        // libmpv may still announce a picture of its own after the pause has
        // taken (on a loaded machine, late): each such announcement may draw
        // the film once; the label's frames never do. One announced before
        // is drawn before the count starts.
        ASSERT_TRUE(MainQueue::runUntil([&] { return !session->counters().owed; }, 30)) << "an announced picture never drew";
        int drawsBefore = draws;
        int announcedBefore = session->counters().announcements;
        for (int i = 0; i < 5; ++i) {
            int now = paints;
            label->set_text("label " + std::to_string(i));
            ASSERT_TRUE(MainQueue::runUntil([&] { return paints >= now + 1; }, 30));
        }
        const int announced = session->counters().announcements - announcedBefore;
        EXPECT_LE(draws - drawsBefore, announced)
            << "frames that change only the label draw no film (" << announced << " pictures announced meanwhile)";
        g_signal_handler_disconnect(clock, painted);
        engine->pause(false);
    }

    // A resize redraws the newest picture without a second first frame.
    window->set_default_size(480, 270);
    ASSERT_TRUE(MainQueue::runUntil([&] { return window->get_width() == 480; }, 30));
    ASSERT_TRUE(MainQueue::runUntil([&] { return engine->timePosition().value_or(0) > 7; }, 30));
    EXPECT_EQ(firstFrames, 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(marks.empty() || marks.size() == 1);

    // Hidden: frames go to the hidden target at once.
    window->set_visible(false);
    int hidden = session->counters().hiddenDraws;
    ASSERT_TRUE(MainQueue::runUntil([&] { return session->counters().hiddenDraws > hidden + 5; }, 30));
    double position = engine->timePosition().value_or(0);
    ASSERT_TRUE(MainQueue::runUntil([&] { return engine->timePosition().value_or(0) > position + 1; }, 30));

    engine->pause(true);
    session->detach();
    engine.reset();
    window->destroy();
    MainQueue::runFor(0.1);
    delete window;
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {

// The same under the toolkit's cairo renderer (as the program chooses on
// software OpenGL), in a child run: the area draws into its own framebuffer
// and hands the window a cairo image.
TEST(QuickGLArea, UnderTheCairoRendererThePictureIsReadBack) {
    auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto result = test::run({self, "--gtest_filter=QuickGLArea.AShownWindowPlaysThePicture"},
                            {{"GSK_RENDERER", "cairo"}}, 120);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

// A display without OpenGL (GDK told to use none, in a child run of this
// test): no session, so the host shows no picture.
TEST(QuickGLArea, NoOpenGLGivesNoSession) {
    if (!std::getenv("ORLEN_QUICKGL_CHILD")) {
        auto self = std::filesystem::read_symlink("/proc/self/exe").string();
        auto result = test::run({self, "--gtest_filter=QuickGLArea.NoOpenGLGivesNoSession"},
                                {{"GDK_DEBUG", "gl-disable"}, {"ORLEN_QUICKGL_CHILD", "1"}}, 60);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
        return;
    }
    ASSERT_TRUE(gtk_init_check());
    EXPECT_FALSE(QuickGLArea::makeSession(gdk_display_get_default(), {}));
}

}  // namespace
}  // namespace orlen
