// Touch input in real windows under Xvfb: the touch log's serial writer, the
// install (once, on every toplevel, later ones too), the long press's menu
// action, and the notice a page under a finger gets, read back from a page
// served on loopback.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <gtkmm.h>
#include <webkit/webkit.h>

#include "OrlenApp/Television/TouchLog.hpp"
#include "OrlenApp/Television/TouchReady.hpp"
#include "Platform/MainQueue.hpp"
#include "support/FakeService.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "WideDisplay.hpp"

ORLEN_TEST_FILE_DRAWS(orlen::test::kWideScreen);

namespace orlen {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The names of the controllers on `widget`.
std::set<std::string> controllerNames(GtkWidget* widget) {
    std::set<std::string> names;
    GListModel* list = gtk_widget_observe_controllers(widget);
    for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
        auto* c = static_cast<GtkEventController*>(g_list_model_get_item(list, i));
        if (const char* name = gtk_event_controller_get_name(c)) names.insert(name);
        g_object_unref(c);
    }
    g_object_unref(list);
    return names;
}

TEST(TouchLog, ManyThreadsWriteWholeLines) {
    const fs::path folder = test::freshFolder("touch-log");
    auto clock = std::make_shared<ManualClock>(1769890507.25);  // 2026-01-31T20:15:07Z
    const fs::path file = TouchLog::fileFor(folder, "Orlen Player");
    EXPECT_EQ(file, folder / "OrlenPlayer" / "Logs" / "touch.log");
    {
        TouchLog log(file, clock);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < 500; ++i)
                    log.write("touch.tap view=T" + std::to_string(t) + "x" + std::to_string(i) + " " + std::string(40, 'a' + t));
            });
        for (auto& t : threads) t.join();
    }  // the writer finishes what it was given
    const auto lines = linesOf(file);
    ASSERT_EQ(lines.size(), 4000u);
    const std::regex shape(R"(2026-01-31T20:15:07Z touch\.tap view=T([0-7])x(\d+) ([a-h]){40})");
    std::set<std::string> seen;
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        EXPECT_EQ(line.back(), 'a' + std::stoi(m[1]));
        seen.insert(m[1].str() + "x" + m[2].str());
    }
    EXPECT_EQ(seen.size(), 4000u);  // every line once
    fs::remove_all(folder);
}

TEST(TouchLog, AboveTheLimitTheNextLineStartsANewFile) {
    const fs::path folder = test::freshFolder("touch-log-size");
    const fs::path file = folder / "Logs" / "touch.log";
    auto clock = std::make_shared<ManualClock>(0.0);
    TouchLog log(file, clock);
    fs::create_directories(file.parent_path());
    // At the limit exactly the file grows; above it a new one starts.
    std::ofstream(file) << std::string(TouchLog::startOverAbove, 'x');
    log.write("touch.drag view=a window=key");
    log.flush();
    EXPECT_EQ(fs::file_size(file), TouchLog::startOverAbove + 50);
    std::ofstream(file) << std::string(600 * 1024, 'x');
    log.write("touch.tap view=b window=key clicks=1");
    log.flush();
    EXPECT_EQ(linesOf(file), std::vector<std::string>{"1970-01-01T00:00:00Z touch.tap view=b window=key clicks=1"});
    // A folder that cannot be made is no error for the caller.
    std::ofstream(folder / "blocked") << "a file";
    TouchLog stuck(folder / "blocked" / "Logs" / "touch.log", clock);
    stuck.write("touch.tap view=c window=key clicks=1");
    stuck.flush();
    EXPECT_FALSE(fs::exists(folder / "blocked" / "Logs"));
    fs::remove_all(folder);
}

class TouchReadyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::WmDisplay::shared().up());
        folder = test::freshFolder("touch-ready");
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(TouchReadyTest, InstallsOnceOnEveryWindowAndLeavesNothingBehind) {
    Gtk::Window before;
    before.set_default_size(200, 100);
    before.present();
    const fs::path file = folder / "OrlenPlayer" / "Logs" / "touch.log";
    std::set<std::string> ours{"orlen-touch-events", "orlen-touch-sequence", "orlen-touch-scrolls"};
    {
        TouchReady touch(Clock::system(), {folder});
        EXPECT_FALSE(touch.installed());
        touch.install("Orlen Player", true, true);
        touch.install("Other", false, false);  // changes nothing, writes nothing
        ASSERT_TRUE(touch.log());
        EXPECT_EQ(touch.log()->file(), file);
        // A window made after the install is equipped too.
        Gtk::Window after;
        after.present();
        ASSERT_TRUE(MainQueue::runUntil([&] { return after.get_mapped(); }, test::waitCeiling));
        for (GtkWidget* w : {GTK_WIDGET(before.gobj()), GTK_WIDGET(after.gobj())}) {
            auto names = controllerNames(w);
            for (const auto& name : ours) EXPECT_TRUE(names.count(name)) << name;
        }
        touch.log()->flush();
        const auto lines = linesOf(file);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(std::regex_match(
            lines[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ touch\.install app=OrlenPlayer longPress=true dragScroll=true)")))
            << lines[0];
    }
    // Gone with the touch support: the window keeps none of its controllers.
    for (const auto& name : controllerNames(GTK_WIDGET(before.gobj()))) EXPECT_FALSE(ours.count(name)) << name;
}

TEST_F(TouchReadyTest, TheLongPressActionOpensTheNearestMenuAndNothingElse) {
    Gtk::Window window;
    Gtk::Box outer(Gtk::Orientation::VERTICAL), row(Gtk::Orientation::HORIZONTAL);
    Gtk::Label plain("A plain label"), inRow("A row's title");
    Gtk::Entry entry;
    row.append(inRow);
    outer.append(plain);
    outer.append(row);
    outer.append(entry);
    window.set_child(outer);
    int opened = 0;
    auto group = Gio::SimpleActionGroup::create();
    group->add_action("popup", [&] { ++opened; });
    row.insert_action_group("menu", group);
    window.present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return window.get_mapped(); }, test::waitCeiling));

    // A label with no menu above it: nothing happens.
    EXPECT_FALSE(TouchReady::popUpMenu(GTK_WIDGET(plain.gobj())));
    EXPECT_EQ(opened, 0);
    // A label inside a row with a menu: the row's menu.
    EXPECT_TRUE(TouchReady::popUpMenu(GTK_WIDGET(inRow.gobj())));
    EXPECT_EQ(opened, 1);
    // GTK's text widgets bring their own context menu.
    GtkWidget* text = gtk_widget_get_first_child(GTK_WIDGET(entry.gobj()));
    while (text && !GTK_IS_TEXT(text)) text = gtk_widget_get_next_sibling(text);
    ASSERT_TRUE(text);
    EXPECT_TRUE(TouchReady::popUpMenu(text));
    // A label whose text can be selected has a menu of its own.
    inRow.set_selectable(true);
    EXPECT_TRUE(TouchReady::popUpMenu(GTK_WIDGET(inRow.gobj())));
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(TouchReady::popUpMenu(nullptr));

    // What the decision reads of the widgets under a finger.
    Gtk::ScrolledWindow scroller;
    Gtk::Button button("Press");
    scroller.set_child(button);
    auto views = TouchReady::viewsFrom(GTK_WIDGET(button.gobj()));
    ASSERT_GE(views.size(), 2u);
    EXPECT_EQ(views[0].kind, TouchDecision::ViewKind::control);
    EXPECT_EQ(views[0].label, "GtkButton");
    EXPECT_EQ(views.back().kind, TouchDecision::ViewKind::scrollView);
    EXPECT_EQ(views.back().label, "GtkScrolledWindow");
    EXPECT_EQ(TouchReady::viewsFrom(text)[0].kind, TouchDecision::ViewKind::text);
}

TEST_F(TouchReadyTest, APageUnderAFingerLearnsOfTouch) {
    test::FakeService site;
    site.route("/", test::FakeReply{200, {{"Content-Type", "text/html"}}, "<html><body><p>channel</p></body></html>"});
    Gtk::Window window;
    window.set_default_size(640, 480);
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(window.gobj(), view);
    window.present();
    bool loaded = false;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer done) {
                         if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                     }),
                     &loaded);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (site.origin() + "/").c_str());
    ASSERT_TRUE(MainQueue::runUntil([&] { return loaded; }, test::waitCeiling));

    EXPECT_EQ(TouchReady::viewsFrom(view)[0].kind, TouchDecision::ViewKind::web);
    EXPECT_EQ(TouchReady::viewsFrom(view)[0].label, "WebKitWebView");
    EXPECT_FALSE(TouchReady::tellPage(GTK_WIDGET(window.gobj())));
    ASSERT_TRUE(TouchReady::tellPage(view));

    // Read back: the root element's class and the time of the touch.
    struct Answer {
        bool done = false;
        std::string text;
    } answer;
    const char* probe =
        "JSON.stringify([document.documentElement.classList.contains('touch-ready'),"
        " typeof window.__touchReadyFingerAt, Math.abs(Date.now() - window.__touchReadyFingerAt) < 600000])";
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(view), probe, -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* a = static_cast<Answer*>(data);
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
                char* s = jsc_value_to_string(value);
                a->text = s ? s : "";
                g_free(s);
                g_object_unref(value);
            }
            a->done = true;
        },
        &answer);
    ASSERT_TRUE(MainQueue::runUntil([&] { return answer.done; }, test::waitCeiling));
    EXPECT_EQ(answer.text, R"([true,"number",true])");
    window.unset_child();
}

TEST_F(TouchReadyTest, LiveTouchNeedsATouchDevice) {
    // Xvfb offers no touch screen, so a finger's path through the window's
    // controllers cannot be driven here; on a touch laptop a long press on a
    // home tile opens its menu and "touch.longpress view=…" reaches the log.
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    ASSERT_TRUE(seat);
    GList* touch = gdk_seat_get_devices(seat, GDK_SEAT_CAPABILITY_TOUCH);
    const bool none = touch == nullptr;
    g_list_free(touch);
    GTEST_SKIP() << (none ? "NOT MEASURED: no touch device on Xvfb"
                          : "NOT MEASURED: a touch device is present; check a long press on a home tile by hand");
}

}  // namespace
}  // namespace orlen
