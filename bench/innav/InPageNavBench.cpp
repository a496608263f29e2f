// In-page navigation on a page of 3,000 elements: the collect script's own time
// in the page, a move and a select without hover end to end through RemoteNav
// (real clicks through XTEST), and the floor of two bare round trips.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/init.h>
#include <webkit/webkit.h>

#include "support/BenchStats.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/MainTask.hpp"
#include "RemoteHost/PagePointer.hpp"
#include "RemoteHost/RemoteNav.hpp"
#include "RemoteHost/RemoteNavScripts.hpp"
#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;
using orlen::bench::median;
using Clock = std::chrono::steady_clock;

namespace {

// Times navigation on a live page by turning coroutine tasks into blocking calls: run pumps the
// main queue until the task answers, so an interval around it covers the whole way there and back.
// main serves the page from bigPage, and each round then times the collect script, the bare round
// trips, one sideways move and one select, in that order. Limits are only printed, while a wrong
// answer from the page or from select ends the run with 1.
template <class T>
T run(MainTask<T> task) {
    // Shared with the callback, because a task that answers after the timeout below has thrown
    // would otherwise write into a dead stack slot.
    auto out = std::make_shared<std::optional<T>>();
    std::move(task).start([out](T v) { *out = std::move(v); });
    if (!MainQueue::runUntil([&] { return out->has_value(); }, 30)) throw std::runtime_error("no answer");
    return **out;
}

// 3,000 elements: 60 rows of 50 links, the first rows on screen.
std::string bigPage() {
    std::string html = "<!doctype html><html><head><meta charset=utf-8><style>body{margin:0}"
                       "a{position:absolute;width:80px;height:40px;background:#456;color:#fff}</style></head><body>";
    // Links of 80 by 40 px on a 100 by 60 px grid never overlap: row 2, column 3 is "Item 103" at
    // left 310, top 130. Returning false from onclick cancels the jump to "#", so a select does
    // not navigate.
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 50; ++c)
            html += "<a href=\"#\" onclick=\"return false\" style=\"left:" + std::to_string(10 + c * 100) +
                    "px;top:" + std::to_string(10 + r * 60) + "px\">Item " + std::to_string(r * 50 + c) + "</a>";
    return html + "</body></html>";
}

double roundTripMs(WebKitWebView* web) {
    // A coroutine lambda reads its captures through the lambda object, so once must stay a named
    // local that outlives the task.
    auto once = [web]() -> MainTask<bool> {
        for (int i = 0; i < 2; ++i) {
            auto waiting = awaitCallback<bool>(
                [web](auto resume) { ChannelWebView::evaluate(web, "1", [resume](const auto&) { resume(true); }); });
            // The second evaluate is sent only after the first has answered, so the trips add up
            // and do not overlap.
            co_await waiting;
        }
        co_return true;
    };
    auto t0 = Clock::now();
    run(once());
    return bench::elapsedMs(t0, Clock::now());
}

}  // namespace

int main() {
    const int runs = std::getenv("ORLEN_BENCH_RUNS") ? std::atoi(std::getenv("ORLEN_BENCH_RUNS")) : 21;
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    webharness::FixtureServer server({webharness::fixturesDir()});
    server.addRoute("/big.html", "text/html", bigPage());
    webharness::WebHarness page;
    Gtk::init_gtkmm_internals();
    if (!page.load(server.urlA("/big.html"), 60)) {
        std::fprintf(stderr, "innav: the page did not load\n");
        return 1;
    }
    PagePointer pointer(PagePointer::system({}));
    RemoteNav nav(pointer, RemoteNav::Hooks{});
    WebKitWebView* web = page.view();

    std::vector<double> collect, move, select, floor;
    // Returns the elapsed time, parsing of the result included, or -1 when fewer than 300 targets
    // came back, so a collector that stops early cannot pass as a fast one. The line breaks keep a
    // trailing line comment in the script from swallowing the code after it.
    const std::string timed = "(function () { var t0 = performance.now(); var r =\n" +
                              RemoteNavScripts::text(RemoteNavScripts::collect) +
                              "\n; return JSON.parse(r).targets.length >= 300 ? performance.now() - t0 : -1; })()";
    // An untimed press, so that any cost of the first one alone stays out of the samples.
    run(nav.press("down", web));
    for (int i = 0; i < runs; ++i) {
        const double ms = page.eval(timed).get<double>();
        if (ms < 0) {
            std::fprintf(stderr, "innav: the collector stopped short of 300 targets\n");
            return 1;
        }
        collect.push_back(ms);
        floor.push_back(roundTripMs(web));
        // Alternating the direction keeps the moves going back and forth instead of running
        // towards the page's edge.
        const char* verb = i % 2 ? "left" : "right";
        auto t0 = Clock::now();
        run(nav.press(verb, web));
        move.push_back(bench::elapsedMs(t0, Clock::now()));
        t0 = Clock::now();
        const std::string note = run(nav.press("select", web));
        select.push_back(bench::elapsedMs(t0, Clock::now()));
        if (note != "selected") {
            std::fprintf(stderr, "innav: select answered \"%s\"\n", note.c_str());
            return 1;
        }
    }
    const double f = median(floor);
    std::printf("collect_ms %.2f ms (limit 30; two evaluate round trips of \"1\" %.2f ms)\n", median(collect), f);
    std::printf("move_ms %.2f ms (limit 150; two evaluate round trips of \"1\" %.2f ms)\n", median(move), f);
    std::printf("select_no_hover_ms %.2f ms (limit 200; two evaluate round trips of \"1\" %.2f ms)\n", median(select),
                f);
    return 0;
}
