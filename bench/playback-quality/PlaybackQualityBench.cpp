// The playback log on a page playing a generated film: the frame rate its
// reading gives over 10 s of playback beside the film's own (ffprobe's, handed
// in), and the main thread's time in one tick outside the page's answer: the
// start up to the wait (the time line's firing) and the finish (the answer
// read, the verdict, the screen, the line built and queued), each a median.
#include <stdexcept>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChannelModel/ChannelState.hpp"
#include "Channels/PageOnScreen.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "Playback/PlaybackQualityLog.hpp"
#include "Shell/Television.hpp"
#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

// Reports television mode as off at all times and ignores requests to enter or leave it, so the
// log sees an ordinary window.
struct Off final : Television {
    bool active() const override { return false; }
    bool inPlaceActive() const override { return false; }
    void enterInPlace(GtkWindow*) override {}
    void exitInPlace(GtkWindow*, bool) override {}
};

// The film is muted because browsers commonly refuse to start sound without a user's gesture, and
// here a script starts it.
const char* kFilm = R"(<!doctype html><html><body style="margin:0;background:#000">
<video id=v src="/film.webm" muted playsinline preload=auto style="display:block;width:100vw;height:100vh"></video>
</body></html>)";

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A file that cannot be opened gives an empty list, which main reports as "no line".
std::vector<std::string> lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_playback_quality <folder with film.webm> <ffprobe fps>\n");
        return 2;
    }
    gtk_init();
    Gtk::init_gtkmm_internals();
    Log::setSink([](std::string_view, void*) {}, nullptr);
    const fs::path folder = argv[1];
    // atof gives 0 for text that is not a number, so a bad argument shows up as an ffprobe_fps of
    // 0.000.
    const double ffprobeFps = std::atof(argv[2]);
    webharness::FixtureServer server({folder});
    server.addRoute("/film.html", "text/html", kFilm);

    webharness::WebHarness page;
    if (!page.load(server.urlA("/film.html"))) {
        std::printf("measured_fps NOT MEASURED (the page did not load)\n");
        return 1;
    }
    // The closing 1 makes the script's value a plain number instead of the promise that play()
    // returns.
    page.eval("document.getElementById('v').play(); 1");
    // Waits until a second of film has gone by, so the start of playback stays out of the first
    // sample.
    if (!page.waitFor("document.getElementById('v').currentTime > 1", 60)) {
        std::printf("measured_fps NOT MEASURED (the film did not play)\n");
        return 1;
    }

    Defaults defaults{"bench-playback", folder, Defaults::Mode::Memory};
    ChannelState channels{std::nullopt, defaults};
    Channel channel;
    channel.id = "bench";
    channel.name = "Bench";
    channel.startURL = server.urlA("/film.html");
    channels.open(channel);
    PageOnScreen onScreen;
    onScreen.show(page.view());
    Off television;
    // This time line moves only when `tick` advances it, so the samples fall where the bench wants
    // them and not on a real timer.
    auto time = std::make_shared<ManualTimeline>();
    PlaybackQualityLog log(PlaybackQualityLog::Services{onScreen, television, [] { return std::optional<std::string>("Speakers"); },
                                                        {}, folder / "logs", time, Clock::system()});
    log.start(channels);
    // Runs one sample of the log and returns the milliseconds spent in `advance` alone. The wait
    // for the page's answer comes after the clock is read, so it is not counted, but it must
    // finish before the next tick so that two samples never overlap.
    auto tick = [&] {
        // The fill checks due meanwhile find television mode off and end at once.
        const double started = nowMs();
        time->advance(PlaybackQualityLog::samplePeriod);
        const double start = nowMs() - started;
        MainQueue::runUntil([&] { return log.running() == 0; }, 30);
        return start;
    };
    auto position = [&] { return page.eval("document.getElementById('v').currentTime").get<double>(); };

    std::vector<double> starts;
    // The first tick gives the baseline. The frame rate comes from the second, which has an
    // earlier sample to compare with.
    starts.push_back(tick());
    // Measured in the film's own position, not in real time: a first tick at 1.4 s waits for 11.4
    // s, however long a stalled film takes, up to the limit of the wait.
    const double until = position() + 10;
    if (!page.waitFor("document.getElementById('v').currentTime >= " + std::to_string(until), 60))
        throw std::runtime_error("the video did not play ten seconds within a minute");
    starts.push_back(tick());
    // Lines are queued when written, so the file is read only after the flush.
    log.log().flush();
    const auto written = lines(log.log().file());
    std::smatch m;
    // Follows the log's line format: from " | 24.0 fps, dropped 0.5%" it takes 24.0 and 0.5. A
    // change to that format must be made here too.
    const std::regex reading(R"( \| ([0-9.]+) fps, dropped ([0-9.]+)%)");
    // The second line belongs to the second tick. The size is tested first so that `written[1]`
    // exists, and `m` points into that string, so `written` must outlive the prints below.
    if (written.size() < 2 || !std::regex_search(written[1], m, reading)) {
        std::printf("measured_fps NOT MEASURED (no reading in the log: %s)\n",
                    written.empty() ? "no line" : written.back().c_str());
    } else {
        std::printf("measured_fps %s fps (the log's reading over 10 s of playback, dropped %s%%; ffprobe_fps beside "
                    "it, target within 0.5)\n",
                    std::string(m[1]).c_str(), std::string(m[2]).c_str());
    }
    std::printf("ffprobe_fps %.3f fps (the film's r_frame_rate, this run)\n", ffprobeFps);

    // The finish of a tick on the page's own answer, as the tick does it.
    std::optional<std::string> answer;
    WebKitWebView* web = page.view();
    // Up to five attempts, as a probe may come back without text. `done` is kept apart from
    // `answer` so that an empty reply ends the wait at once instead of running into its limit.
    for (int i = 0; i < 5 && !answer; ++i) {
        bool done = false;
        onScreen.probe(PlaybackQualityLog::qualityScript, [&](std::optional<std::string> text, std::string) {
            answer = text;
            done = true;
        });
        MainQueue::runUntil([&] { return done; }, 5);
    }
    if (!answer) {
        std::printf("tick_main_ms NOT MEASURED (the page gave no reading)\n");
        return 0;
    }
    std::vector<double> finishes;
    // The loop reads the same answer again and again, so the page has no part in the time. Only
    // the second argument differs, 0 here and 30 + i there, which keeps each sample later than
    // `previous`.
    PlaybackQuality::Sample previous = PlaybackQualityLog::sampleOf(*PlaybackQualityLog::readAnswer(answer), 0);
    for (int i = 0; i < 200; ++i) {
        const double started = nowMs();
        const auto a = PlaybackQualityLog::readAnswer(answer);
        const auto sample = PlaybackQualityLog::sampleOf(*a, 30 + i);
        const auto screen = log.screenOf(GTK_WIDGET(web));
        const auto r = PlaybackQuality::read(previous, sample, screen.height);
        // Writes through the real log, so building and queueing the line are timed. The flush
        // after the loop is left out of the figure.
        log.log().write(PlaybackQualityLog::line("bench", *a, r, screen, television.active(), std::string("Speakers")));
        finishes.push_back(nowMs() - started);
    }
    log.log().flush();
    // `starts` holds just two values, so its median is the slower of the two ticks, while
    // `finishes` has 200.
    const double total = median(starts) + median(finishes);
    std::printf("tick_main_ms %.3f ms (start %.3f + finish %.3f, medians; limit 1)\n", total, median(starts),
                median(finishes));
    return 0;
}
