// The window-shape report over a manual time line into a control-log sink:
// the resizable line, the reads every quarter second for five seconds that
// write only changes, a watch that goes with its time line, and the number
// format with its self-test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include <gtkmm/box.h>

#include "SettingsFixture.hpp"
#include "support/ProgramDisplay.hpp"
#include "SettingsSelftest/WindowShapeReporterSelftest.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

struct ShapeScene {
    std::vector<std::string> lines;
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    std::unique_ptr<Gtk::Window> window = std::make_unique<Gtk::Window>();
    Gtk::Box* content = Gtk::make_managed<Gtk::Box>();

    explicit ShapeScene(bool resizable) {
        ControlLog::setSink([this](const std::string& line) { lines.push_back(line); });
        window->set_resizable(resizable);
        window->set_default_size(500, 400);
        content->set_size_request(300, 200);
        content->append(*Gtk::make_managed<WindowShapeReporter>(
            "test", [](const std::string& line) { ControlLog::note(line); }, time));
        window->set_child(*content);
        window->present();
        // The first read comes once the window has its size.
        EXPECT_TRUE(MainQueue::runUntil([&] { return lines.size() >= 2; }, test::waitCeiling));
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));
    }
    ~ShapeScene() {
        window->destroy();
        test::drainMainLoop();
        ControlLog::setSink({});
    }
};

const std::regex shapeLine(
    R"(test window: resizable true, frame (\d+)x(\d+), min 300x200, max unboundedxunbounded \[at (\d+\.\d\d)s\])");

TEST(WindowShapeReporter, AStillWindowGivesTwoLines) {
    for (bool resizable : {false, true}) {
        SCOPED_TRACE(resizable ? "resizable" : "fixed");
        ShapeScene scene(resizable);
        scene.time->advance(WindowShapeReporter::watchSeconds);
        ASSERT_EQ(scene.lines.size(), 2u) << scene.lines.back();
        EXPECT_EQ(scene.lines[0], std::string("test window: resizable was ") + (resizable ? "true" : "false") +
                                      ", now true");
        EXPECT_TRUE(scene.window->get_resizable());
        std::smatch m;
        ASSERT_TRUE(std::regex_match(scene.lines[1], m, shapeLine)) << scene.lines[1];
        EXPECT_EQ(m[1].str(), std::to_string(scene.window->get_width()));
        EXPECT_EQ(m[3].str(), "0.00");
        // The watch is over: nothing waits on the time line.
        EXPECT_EQ(scene.time->waiting(), 0u);
    }
}

TEST(WindowShapeReporter, AResizeAfterOneSecondIsWrittenAtItsQuarter) {
    ShapeScene scene(true);
    scene.time->advance(1.0);
    ASSERT_EQ(scene.lines.size(), 2u);
    const int wider = scene.window->get_width() + 120;
    scene.window->set_default_size(wider, scene.window->get_height());
    ASSERT_TRUE(MainQueue::runUntil([&] { return scene.window->get_width() == wider; }, test::waitCeiling));
    scene.time->advance(0.25);
    ASSERT_EQ(scene.lines.size(), 3u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(scene.lines[2], m, shapeLine)) << scene.lines[2];
    EXPECT_EQ(m[1].str(), std::to_string(wider));
    EXPECT_EQ(m[3].str(), "1.25");
    scene.time->advance(10);
    EXPECT_EQ(scene.lines.size(), 3u) << scene.lines.back();
}

void markFinalized(gpointer done, GObject*) { *static_cast<bool*>(done) = true; }

// A watch whose time line goes before its last read (a test's, let go) goes
// with it and lets go of the window it holds.
TEST(WindowShapeReporter, AWatchGoesWithItsTimeLineAndLetsGoOfTheWindow) {
    auto time = std::make_shared<ManualTimeline>();
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    bool finalized = false;
    g_object_weak_ref(G_OBJECT(window), markFinalized, &finalized);
    WindowShapeReporter::watch(window, "test", WindowShapeReporter::watchSeconds, {}, time);
    EXPECT_EQ(time->waiting(), 1u) << "the next read waits";
    const std::weak_ptr<ManualTimeline> line = time;
    time.reset();
    EXPECT_TRUE(line.expired()) << "the watch kept its time line";
    gtk_window_destroy(window);
    EXPECT_TRUE(finalized) << "the watch kept the window";
    if (!finalized) g_object_weak_unref(G_OBJECT(window), markFinalized, &finalized);
}

TEST(WindowShapeReporter, SizesPrintAsTheirIntegerPartOrUnbounded) {
    const struct {
        double value;
        const char* text;
    } table[] = {{780, "780"},
                 {0, "0"},
                 {780.9, "780"},
                 {999'999.9, "999999"},
                 {1'000'000, "unbounded"},
                 {1e12, "unbounded"},
                 {std::numeric_limits<double>::infinity(), "unbounded"},
                 {std::numeric_limits<double>::quiet_NaN(), "unbounded"}};
    for (const auto& row : table) EXPECT_EQ(WindowShapeReporter::pt(row.value), row.text) << row.value;
    EXPECT_EQ(WindowShapeReporterSelftest::selftest(), std::vector<std::string>{});
}

}  // namespace
}  // namespace orlen
