// The Play control press on a display of this run's own (Xvfb with openbox):
// from the press through XTEST to the page's pointerdown, beside `xdotool
// click 1` on the same display and button, and the page script's own time on
// a page of 200 decoys.
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Channels/PageOnScreen.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "Playback/PlayPress.hpp"
#include "RemoteHost/PagePointer.hpp"
#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"

using namespace orlen;

namespace {

// When the page's pointerdown handler runs, on the wall clock in milliseconds
// (the event's own time stamp is the X server's, taken at injection).
const char* kPress = R"(<!doctype html><html><body style="margin:0">
<button aria-label="Play" style="position:absolute;left:300px;top:200px;width:120px;height:60px">Play</button>
<script>window.downAt = 0;
addEventListener('pointerdown', e => { window.downAt = performance.timeOrigin + performance.now(); }, true);</script>
</body></html>)";

std::string decoys() {
    std::string page = "<!doctype html><html><body style=\"margin:0\">";
    for (int i = 0; i < 200; ++i)
        page += "<div data-testid=\"playlist-" + std::to_string(i) + "\" style=\"width:3px;height:3px\"></div>";
    return page + "<button>Trailer</button></body></html>";
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double nowMs() { return g_get_real_time() / 1000.0; }

}  // namespace

int main() {
    gtk_init();
    Gtk::init_gtkmm_internals();
    Log::setSink([](std::string_view, void*) {}, nullptr);
    webharness::FixtureServer server({});
    server.addRoute("/press.html", "text/html", kPress);
    server.addRoute("/decoys.html", "text/html", decoys());

    webharness::WebHarness page;
    if (!page.load(server.urlA("/press.html"))) {
        std::printf("press_to_pointerdown_ms NOT MEASURED (the page did not load)\n");
        return 1;
    }
    PageOnScreen onScreen;
    onScreen.show(page.view());
    PagePointer pointer(PagePointer::system([](const std::string&) {}));
    Playback::PlayPress press(pointer, onScreen, Timeline::system());
    if (!pointer.desktopPointer()) {
        std::printf("press_to_pointerdown_ms NOT MEASURED (no XTEST pointer on this display)\n");
        return 1;
    }
    MainQueue::runUntil([&] { return gtk_window_is_active(GTK_WINDOW(page.window())); }, 30);

    std::vector<double> ours, peer;
    for (int i = 0; i < 15; ++i) {
        page.eval("window.downAt = 0; 1");
        std::optional<double> pressedAt;
        std::string note;
        press.press(page.view(), 0, 1, 1, [&](const std::string& n) {
            pressedAt = nowMs();  // right after the button went down
            note = n;
        });
        MainQueue::runUntil([&] { return pressedAt.has_value(); }, 30);
        if (note.rfind("pressed at", 0) != 0) {
            std::printf("press_to_pointerdown_ms NOT MEASURED (%s)\n", note.c_str());
            return 1;
        }
        if (!page.waitFor("window.downAt > 0")) continue;
        ours.push_back(page.eval("window.downAt").get<double>() - *pressedAt);
        // Let the button come up.
        MainQueue::runUntil([] { return false; }, 0.2);

        // The peer: the same button pressed by xdotool where the pointer now rests.
        page.eval("window.downAt = 0; 1");
        const double spawned = nowMs();
        if (std::system("xdotool click 1") != 0) continue;
        if (!page.waitFor("window.downAt > 0")) continue;
        peer.push_back(page.eval("window.downAt").get<double>() - spawned);
        MainQueue::runUntil([] { return false; }, 0.2);
    }
    std::printf("press_to_pointerdown_ms %.2f ms (median of %zu; xdotool_ms beside it, target within 2 ms of it)\n",
                median(ours), ours.size());
    std::printf("xdotool_ms %.2f ms (median of %zu; xdotool click 1 from its start, same display)\n", median(peer),
                peer.size());

    if (!page.load(server.urlA("/decoys.html"))) return 1;
    const std::string timed = "(() => { const s = performance.now(); const a = eval(" +
                              nlohmann::json(Playback::PlayPress::script()).dump() +
                              "); return [performance.now() - s, a]; })()";
    std::vector<double> runs;
    std::string answer;
    for (int i = 0; i < 11; ++i) {
        nlohmann::json r = page.eval(timed);
        runs.push_back(r[0].get<double>());
        answer = r[1].get<std::string>();
    }
    std::printf("script_ms %.2f ms (median of %zu on 200 [data-testid*=\"play\"] decoys; limit 50; answer %s)\n",
                median(runs), runs.size(), answer.substr(0, 40).c_str());
    return 0;
}
