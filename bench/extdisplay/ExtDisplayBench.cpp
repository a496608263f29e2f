// The external-display run's timings: legs of a real run on a loopback page,
// the report's write beside Python's json.dump of the same report, and one
// page sample's three scripts. Prints "<figure> <value> <unit>" lines.
#include <cstdio>
#include <fstream>
#include <iostream>

#include <gtk/gtk.h>

#include "Platform/AtomicFile.hpp"
#include "Platform/MainQueue.hpp"
#include "Television/ExtDisplay/ChannelSurface.hpp"
#include "Television/ExtDisplayProbe.hpp"
#include "support/BenchStats.hpp"
#include "support/TestEnv.hpp"
#include "support/WmDisplay.hpp"
#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"
#include "support/ProgramDrawing.hpp"

namespace orlen::test {
void setUpRoot();
void tearDownRoot();
}  // namespace orlen::test

using namespace orlen;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// The video is muted because browser engines commonly refuse to start one with sound unasked, and
// it loops so that a clip shorter than a leg is still playing when the leg's last sample is taken.
const char* kAutoplay = R"(<!doctype html><html><head><title>Plays by itself</title></head><body style="margin:0">
<video src="/clip.webm" muted autoplay loop playsinline style="width:100%"></video>
<div class="error-banner"></div></body></html>)";

// Six legs as a full run of three channels leaves them.
std::vector<ExtDisplayProbe::Leg> sixLegs() {
    std::vector<ExtDisplayProbe::Leg> legs;
    // Three channels on two screens give the six legs.
    for (const char* channel : {"netflix", "youtube", "disneyplus"})
        for (const char* screen : {"external", "builtin"}) {
            ExtDisplayProbe::Leg l;
            l.channel = channel;
            l.screen = screen;
            l.placed = true;
            l.first.visible = l.second.visible = true;
            l.second.video = true;
            l.second.paused = false;
            l.second.frames = 900;
            l.second.w = 1920;
            l.second.h = 1080;
            l.second.ready = 4;
            l.second.onScreen = std::string("HDMI-1|") + screen;
            l.second.url = "http://127.0.0.1:8080/watch/80100172?trackId=14170286&tctx=1%2C0%2C%2C%2C%2C%2C%2C";
            l.second.title = "A film with a long title: the second part";
            l.second.onPageError = "Something went wrong | ";
            // The two deltas agree with each other: 180 frames in 6.01 s is about 30 frames a
            // second.
            l.frameDelta = 180;
            l.timeDelta = 6.01;
            l.play = "not needed, it was already playing";
            l.verdict = "PLAYING";
            legs.push_back(l);
        }
    return legs;
}

// Measures the report's write first and the live run second, and prints only once both are done.
// It returns 1 when the display or the window is missing, or when the run did not log exactly
// three legs.
int measure() {
    auto& display = test::WmDisplay::shared();
    if (!display.start("1920x1200x24")) {
        std::cerr << "bench extdisplay: no Xvfb with openbox\n";
        return 1;
    }
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    // Names the whole X screen as one monitor, eDP-1, of 1920 by 1200 pixels and 344 by 194 mm,
    // placed at the origin.
    test::run({"/usr/bin/xrandr", "--setmonitor", "eDP-1", "1920/344x1200/194+0+0", "screen"});
    const fs::path folder = test::freshFolder("bench-extdisplay");

    // The report: our write (serialise and atomic replace) against Python's.
    ExtDisplayProbe::Screen panel{1, true, {0, 0, 1920, 1200}, "eDP-1"}, tv{2, false, {1920, 0, 3840, 2160}, "TV"};
    // Built once from screens and legs made up here, so the loop below times only turning it into
    // text and writing it.
    auto report = ExtDisplayProbe::report(false, {panel, tv}, panel, tv, 3, sixLegs());
    const fs::path out = folder / ExtDisplayProbe::reportName;
    std::vector<double> write;
    // An odd number of runs, so the median is one real measurement, the 26th of 51 in order.
    // Python's loop uses the same count.
    for (int i = 0; i < 51; ++i) {
        auto t0 = Steady::now();
        ExtDisplayProbe::writeReport(out, ExtDisplayProbe::text(report));
        write.push_back(bench::elapsedMs(t0, Steady::now()));
    }
    // Loads the report that the loop above left on disk, so that loop has to come first. Loading
    // lies outside Python's clock; opening, dumping and closing lie inside it. It neither syncs
    // nor renames, so it does less than an atomic replace.
    const std::string python =
        "import json,sys,time,statistics\n"
        "r=json.load(open(sys.argv[1]))\n"
        "t=[]\n"
        "for i in range(51):\n"
        "  a=time.perf_counter()\n"
        "  f=open(sys.argv[2],'w'); json.dump(r,f,sort_keys=True,indent=2); f.close()\n"
        "  t.append((time.perf_counter()-a)*1000)\n"
        "print('%.3f'%statistics.median(t))\n";
    auto py = test::run({"/usr/bin/python3", "-c", python, out.string(), (folder / "python.json").string()});

    // A real run: three legs on the panel over a loopback page that plays.
    webharness::FixtureServer server({webharness::mediaDir(), webharness::fixturesDir()});
    server.addRoute("/autoplay.html", "text/html", kAutoplay);
    test::ChannelSurface surface(folder);
    if (!surface.mapped()) {
        std::cerr << "bench extdisplay: the window was not shown\n";
        return 1;
    }
    // These are filled by the probe's callbacks through references, so they are declared before
    // the probe and must outlive it.
    std::vector<Steady::time_point> legEnds;
    std::vector<double> samples;
    Steady::time_point sampleStart;
    ExtDisplayProbe::Host h;
    DisplayRoster roster{folder / "no-drm"};
    h.screens = [&] { return ExtDisplayProbe::screens(roster); };
    h.window = [&] { return surface.window; };
    h.currentPage = [&] { return surface.page(); };
    h.open = ExtDisplayProbe::opener(surface.state, surface.defaults());
    // Times a sample from the request for muteScript to the answer to pageErrorScript, and so
    // relies on those being a sample's first and last scripts. The flag and the continuation are
    // captured by value because the answer can arrive after this call has returned.
    h.evaluate = [&](WebKitWebView* web, const std::string& script, ChannelWebView::Answered done) {
        if (script == ExtDisplayProbe::muteScript) sampleStart = Steady::now();
        bool last = script == ExtDisplayProbe::pageErrorScript;
        ChannelWebView::evaluate(web, script, [&, last, done](const ChannelWebView::ScriptAnswer& a) {
            if (last) samples.push_back(bench::elapsedMs(sampleStart, Steady::now()));
            done(a);
        });
    };
    // A leg's end is recognised from the log alone: a line containing " -> " but not ": done,". A
    // change in the wording of those lines would change the number of legs found.
    h.log = [&](const std::string& line) {
        if (line.find(" -> ") != std::string::npos && line.find(": done,") == std::string::npos)
            legEnds.push_back(Steady::now());
    };
    h.folder = folder;
    ExtDisplayProbe::Settings settings{560, 2, false};
    auto probe = std::make_shared<ExtDisplayProbe>(std::move(h), settings);
    // The same page three times, as a comma-separated list of a channel name and an address joined
    // by "@".
    const std::string item = "youtube@" + server.urlA("/autoplay.html");
    const auto start = Steady::now();
    probe->run(item + "," + item + "," + item);
    // Waits on the main queue for at most 120 s. Running out of time is not tested here; legs not
    // logged by then show in the count at the end.
    MainQueue::runUntil([&] { return probe->finished(); }, 120);
    std::vector<double> legs;
    // Each leg is timed from the end of the one before, the first from the start of the run. Ends
    // at 10, 20.5 and 31 s would give legs of 10, 10.5 and 10.5 s.
    auto from = start;
    for (auto end : legEnds) {
        legs.push_back(bench::elapsedMs(from, end) / 1000);
        from = end;
    }
    // Drops this reference to the probe while the window and the lists its callbacks refer to
    // still exist.
    probe.reset();

    std::printf("leg_seconds %.2f s (timers %.1f s, within 0.5 s)\n", bench::median(legs), settings.legSeconds());
    std::printf("report_write_ms %.3f ms (limit 5)\n", bench::median(write));
    // Python's output is cut at its line break so that the unit stays on the same line; a failed
    // run prints "n/a".
    std::printf("python_json_dump_ms %s ms\n", py.status == 0 ? py.out.substr(0, py.out.find('\n')).c_str() : "n/a");
    std::printf("sample_ms %.1f ms (limit 200)\n", bench::median(samples));
    return legs.size() == 3 ? 0 : 1;
}

}  // namespace

int main() {
    test::setUpRoot();
    // By the time measure returns, its window, server and probe references are gone, so the
    // teardown comes after them whatever the status.
    const int status = measure();
    test::tearDownRoot();
    return status;
}
