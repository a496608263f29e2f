// The GL area in a shown window under Xvfb (Mesa's llvmpipe) with the real
// libmpv playing the moving test picture.
#include <cstdlib>

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "MediaEngine/EngineTestSupport.hpp"
#include "OrlenApp/QuickPlayer/QuickGLArea.hpp"
#include "Platform/MainQueue.hpp"
#include "QuickPlayerCore/QuickPlayerEngine.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

// The area's framebuffer as it was just drawn (RGBA, bottom row first).
struct Shot {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

void savePng(const Shot& shot, const std::string& path) {
    // Top row first for the picture file.
    std::vector<std::uint8_t> flipped(shot.rgba.size());
    std::size_t row = static_cast<std::size_t>(shot.width) * 4;
    for (int y = 0; y < shot.height; ++y)
        std::copy_n(shot.rgba.begin() + static_cast<std::ptrdiff_t>(row * y), row,
                    flipped.begin() + static_cast<std::ptrdiff_t>(row * (shot.height - 1 - y)));
    GBytes* bytes = g_bytes_new(flipped.data(), flipped.size());
    GdkTexture* texture = gdk_memory_texture_new(shot.width, shot.height, GDK_MEMORY_R8G8B8A8, bytes, row);
    gdk_texture_save_to_png(texture, path.c_str());
    g_object_unref(texture);
    g_bytes_unref(bytes);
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
    QuickGLSession::Options options;
    options.timingMark = [&](const std::string& line) { marks.push_back(line); };
    auto session = QuickGLArea::makeSession(gdk_display_get_default(), options);
    ASSERT_TRUE(session) << "no OpenGL on the test display";
    EXPECT_TRUE(QuickGLSession::lastWasSoftware());  // Xvfb's llvmpipe
    int firstFrames = 0;
    std::vector<std::pair<std::int32_t, bool>> errors;
    session->onFirstFrameDrawn = [&] { ++firstFrames; };
    session->onRenderError = [&](std::int32_t code, bool persistent) { errors.emplace_back(code, persistent); };

    auto* window = new Gtk::Window();
    window->set_default_size(320, 180);
    auto* area = Gtk::make_managed<QuickGLArea>(session);
    window->set_child(*area);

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

    Shot shot;
    area->onDrawn = [&](int width, int height) {
        // libmpv leaves framebuffer 0 bound; the session bound the area's again.
        shot.width = width;
        shot.height = height;
        shot.rgba.resize(static_cast<std::size_t>(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, shot.rgba.data());
    };
    ASSERT_TRUE(MainQueue::runUntil([&] { return !shot.rgba.empty(); }, 30));
    area->onDrawn = nullptr;
    auto png = (test::root() / "quick-gl-area.png").string();
    savePng(shot, png);
    if (const char* keep = std::getenv("ORLEN_KEEP_SHOTS")) savePng(shot, std::string(keep) + "/quick-gl-area.png");
    EXPECT_EQ(shot.width, area->get_width() * area->get_scale_factor());
    EXPECT_GE(distinctColours(shot.rgba), 6) << "the test pattern's colours should show; see " << png;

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
    MainQueue::runUntil([] { return false; }, 0.1);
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
