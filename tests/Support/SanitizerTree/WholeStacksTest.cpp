// In the sanitizer tree a program that records whole allocation stacks
// (fast_unwind_on_malloc=0) draws with the toolkit's OpenGL renderer on the
// software driver and ends. The driver's shader compiler hands the C++
// runtime's unwinder the unwinding tables of each shader it loads; GCC 12's
// unwinder sorts them at the next unwind while holding its own lock and
// allocates meanwhile, so the whole stack of that allocation waited on the
// same lock for good (cmake/sanitize/LibrarySetUp.c).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtk/gtk.h>

#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitizerTree = true;
#else
constexpr bool sanitizerTree = false;
#endif

TEST(WholeStacks, AProgramDrawingWithTheSoftwareGLDriverEnds) {
    if (!sanitizerTree) GTEST_SKIP() << "NOT MEASURED: only the sanitizer tree records allocation stacks";
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Shaders compiled afresh (none from the shared cache), drawn by the
    // OpenGL renderer.
    auto r = orlen::test::run({self, "--gtest_also_run_disabled_tests", "--gtest_filter=WholeStacksDrawing.DISABLED_Child"},
                              {{"ASAN_OPTIONS", std::string(options ? options : "") + ":fast_unwind_on_malloc=0"},
                               {"GSK_RENDERER", "gl"},
                               {"MESA_SHADER_CACHE_DISABLE", "true"}},
                              240);
    EXPECT_FALSE(r.timedOut) << "the drawing program still ran (waiting in the unwinder?)";
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out;
}

// The child: a window drawn by the OpenGL renderer for a few frames.
TEST(WholeStacksDrawing, DISABLED_Child) {
    ASSERT_TRUE(gtk_init_check());
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 200);
    gtk_window_set_child(GTK_WINDOW(window), gtk_label_new("Whole stacks"));
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(orlen::test::waitFrames(window, 4, 180));
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    ASSERT_NE(renderer, nullptr);
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(renderer), "GskGLRenderer") << "the window did not draw with OpenGL";
    gtk_window_destroy(GTK_WINDOW(window));
    EXPECT_TRUE(orlen::test::drainMainLoop(30));
}

}  // namespace
