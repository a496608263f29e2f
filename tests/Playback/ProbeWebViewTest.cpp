// The probe view under Xvfb: a page in the host of no size inside a shown
// window runs as a shown page of the view's own size (its inner width, its
// visibility, its animation frames), and the window keeps its own size.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "Channels/ChannelWebView.hpp"
#include "Playback/ProbeWebView.hpp"
#include "support/LoopWaits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

std::optional<std::string> evaluate(WebKitWebView* web, const std::string& body) {
    std::optional<ChannelWebView::ScriptAnswer> got;
    ChannelWebView::callAsync(web, body, nullptr, [&](const ChannelWebView::ScriptAnswer& a) { got = a; });
    if (!test::waitFor([&] { return got.has_value(); })) return std::nullopt;
    return got->text;
}

TEST(ProbeWebView, RunsAsAShownPageOfItsOwnSize) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no private display";
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* label = gtk_label_new("hub");
    gtk_widget_set_vexpand(label, TRUE);
    gtk_box_append(GTK_BOX(box), label);
    GtkWidget* host = ProbeWebView::makeHost();
    gtk_box_append(GTK_BOX(box), host);
    gtk_window_set_child(GTK_WINDOW(window), box);
    gtk_window_present(GTK_WINDOW(window));
    {
        ProbeWebView probe(host, ProbeWebView::Options{.userAgent = "probe-agent Version/26.6 Safari/605.1.15"});
        bool loaded = false;
        g_signal_connect(probe.web(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer p) {
                             if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(p) = true;
                         }),
                         &loaded);
        webkit_web_view_load_html(probe.web(), "<html><body>probe</body></html>", "http://127.0.0.1/");
        ASSERT_TRUE(test::waitFor([&] { return loaded; }));
        EXPECT_EQ(evaluate(probe.web(), "return String(window.innerWidth) + 'x' + String(window.innerHeight);"),
                  "1600x1000");
        EXPECT_EQ(evaluate(probe.web(), "return document.visibilityState;"), "visible");
        EXPECT_EQ(evaluate(probe.web(), "return navigator.userAgent;"), "probe-agent Version/26.6 Safari/605.1.15");
        // Frames over two seconds once the first frames have come (the
        // web process sets its compositing up on the first ones).
        auto frames = evaluate(probe.web(), R"(
            const count = (ms) => new Promise(done => { let n = 0; const start = performance.now();
              const f = () => { n++; if (performance.now() - start < ms) requestAnimationFrame(f); else done(n * 1000 / (performance.now() - start)); };
              requestAnimationFrame(f); });
            await count(500);
            return String(await count(2000));)");
        ASSERT_TRUE(frames);
        EXPECT_GT(std::stod(*frames), 20.0);
        // Nothing of the view takes room in the window or is under the pointer.
        EXPECT_EQ(gtk_widget_get_width(host), 0);
        EXPECT_LE(gtk_widget_get_width(window), 1000);
        EXPECT_FALSE(gtk_widget_get_can_target(host));
    }
    EXPECT_EQ(gtk_widget_get_first_child(host), nullptr) << "the view leaves its host";
    gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace orlen
