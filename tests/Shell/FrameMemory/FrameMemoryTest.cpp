// Frames drawn with GSK's cairo renderer on a private Xvfb display: each one
// arrives through a new SysV segment (when the display offers MIT-SHM) and
// fresh heap pages; while a FrameMemory serves the display, frames reuse one
// segment and fault in almost nothing.
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "Platform/MainQueue.hpp"
#include "Shell/FrameMemory.hpp"

// Xlib last: its macros (None...) clash with the headers above.
#include <gdk/x11/gdkx.h>

using namespace orlen;

namespace {

constexpr int width = 1180, height = 760;
constexpr long framePages = width * height * 4 / 4096;

// The SysV segments this process made that still exist.
std::set<long> ownSegments() {
    std::set<long> ids;
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key = 0, id = 0, size = 0, creator = 0;
        std::string perms;
        if (fields >> key >> id >> perms >> size >> creator && creator == getpid()) ids.insert(id);
    }
    return ids;
}

long mainThreadFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

struct Frames {
    std::set<long> segments;  // every segment seen after a frame
    long faults = 0;          // minor page faults of the frames' thread
};

class FrameMemoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()); }

    void SetUp() override {
        display = gdk_display_get_default();
        ASSERT_STREQ(G_OBJECT_TYPE_NAME(display), "GdkX11Display");
        surface = gdk_surface_new_toplevel(display);
        g_signal_connect(surface, "compute-size",
                         G_CALLBACK(+[](GdkToplevel*, GdkToplevelSize* size, gpointer) {
                             gdk_toplevel_size_set_size(size, width, height);
                         }),
                         nullptr);
        GdkToplevelLayout* layout = gdk_toplevel_layout_new();
        gdk_toplevel_present(GDK_TOPLEVEL(surface), layout);
        gdk_toplevel_layout_unref(layout);
        ASSERT_TRUE(MainQueue::runUntil(
            [&] { return gdk_surface_get_mapped(surface) && gdk_surface_get_width(surface) == width; }, 30));
        renderer = gsk_cairo_renderer_new();
        ASSERT_TRUE(gsk_renderer_realize(renderer, surface, nullptr));
    }
    void TearDown() override {
        if (renderer) {
            gsk_renderer_unrealize(renderer);
            g_object_unref(renderer);
        }
        if (surface) {
            gdk_surface_destroy(surface);
            g_object_unref(surface);
        }
    }

    // `count` full-window frames of alternating colours, each one seen by the
    // server before the next.
    Frames draw(int count) {
        Frames frames;
        const long before = mainThreadFaults();
        for (int i = 0; i < count; ++i) {
            const GdkRGBA colour{i % 2 ? 0.2f : 0.8f, 0.4f, 0.6f, 1};
            graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
            // Half opacity: the renderer paints the colour into a group of
            // its own, a second window-sized image, as real screens do.
            GskRenderNode* fill = gsk_color_node_new(&colour, &bounds);
            GskRenderNode* node = gsk_opacity_node_new(fill, 0.5f);
            gsk_renderer_render(renderer, node, nullptr);
            gsk_render_node_unref(node);
            gsk_render_node_unref(fill);
            gdk_display_sync(display);
            for (long id : ownSegments()) frames.segments.insert(id);
        }
        frames.faults = mainThreadFaults() - before;
        return frames;
    }

    // The window's pixel in the middle, as the server has it.
    unsigned long middlePixel() {
        Display* x = gdk_x11_display_get_xdisplay(display);
        XImage* image = XGetImage(x, gdk_x11_surface_get_xid(surface), width / 2, height / 2, 1, 1, AllPlanes, ZPixmap);
        if (!image) return ~0ul;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    GdkDisplay* display = nullptr;
    GdkSurface* surface = nullptr;
    GskRenderer* renderer = nullptr;
};

TEST_F(FrameMemoryTest, FramesReuseOneSegmentAndTheirPagesOnlyWhileServed) {
    const int count = 8;
    draw(2);
    // The fault being mended: no segment outlives its frame (cairo makes a new
    // one for the next), and every frame faults in fresh pages, a whole
    // frame's worth at least.
    const Frames plain = draw(count);
    EXPECT_TRUE(plain.segments.empty());
    EXPECT_GE(plain.faults, count * framePages);
    const unsigned long shown = middlePixel();
    EXPECT_NE(shown, ~0ul);

    auto memory = std::make_unique<FrameMemory>();
    memory->serve(display);
    EXPECT_GE(memory->servedFrameBytes(), static_cast<size_t>(width * height * 4));
    draw(2);
    const std::set<long> held = ownSegments();
    const Frames served = draw(count);
    const bool tuned = memory->tunedAllocator();
    // Reused memory shows the same last frame.
    EXPECT_EQ(middlePixel(), shown);
    int opcode = 0, event = 0, error = 0;
    const bool shm = XQueryExtension(gdk_x11_display_get_xdisplay(display), "MIT-SHM", &opcode, &event, &error);
    if (shm) {
        EXPECT_EQ(held.size(), 1u);
        EXPECT_EQ(served.segments, held);
    }

    // Released, the pool goes with its last image.
    memory.reset();
    draw(2);
    EXPECT_TRUE(ownSegments().empty());
    // The heap's share of the reuse is the C library allocator's, kept by the
    // thresholds FrameMemory gives it; an allocator put in its place (the
    // sanitizer build's) refuses them and faults in its own pages.
    if (!tuned) GTEST_SKIP() << "the allocator in use refused the thresholds; the frames' page faults are not its figure";
    EXPECT_LT(served.faults, count * framePages / 4);
    if (!shm) GTEST_SKIP() << "the display offers no MIT-SHM";
}

TEST(FrameMemoryLimits, OneFrameStaysBelowTheMappingThresholdUpToTheLibrarysCeiling) {
    struct Case {
        size_t frameBytes;
        FrameMemory::Limits limits;
    };
    const Case cases[] = {
        {0, {}},
        {640 * 480 * 4, {1294336, 4 * 1294336}},            // 1228800 + 64 KiB, page-aligned
        {1920 * 1080 * 4, {8359936, 4 * 8359936}},          // 8294400 + 64 KiB
        {2560 * 1440 * 4 + 1, {14815232, 4 * 14815232}},    // rounded up to the next page
        {3840 * 2160 * 4, {33243136, 4 * 33243136}},        // 4K: just under the 32 MiB ceiling
        {4096 * 2160 * 4, {}},                              // past it: the library's default stays
    };
    for (const auto& c : cases) EXPECT_EQ(FrameMemory::limitsFor(c.frameBytes), c.limits) << c.frameBytes;
}

}  // namespace
