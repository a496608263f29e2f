// Page script cost in WebKitGTK:
//  - parse and run of the assembled script in a fresh frame (the first frame
//    of a web process, and the mean over many frames), beside an empty script
//    of the same frames as the floor;
//  - a page with thirty frames (all carrying the script) reaching
//    DOMContentLoaded and load, beside the same page in a view without it and
//    in one with an empty script, and how many points the script's view is
//    later than the empty script's, with the interval of that difference.
#include "support/BenchStats.hpp"
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "PageScript/ChannelKeyLayerSource.hpp"
#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"
#include "support/ProgramDrawing.hpp"

using orlen::webharness::FixtureServer;
using orlen::webharness::HarnessOptions;
using orlen::webharness::WebHarness;
using nlohmann::json;

namespace {

using orlen::bench::median;

// Mean without the highest and lowest tenth: the page clock counts whole
// milliseconds, so a mean resolves finer than a median of such counts.
double trimmedMean(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t cut = v.size() / 10;
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = cut; i + cut < v.size(); ++i, ++n) sum += v[i];
    return n ? sum / n : 0;
}

// How much later the script's loads are than the empty script's, in points of
// the plain view's mean `base`, averaged over the rounds of one set of views
// (each round loads the three views one after the other).
double pointsOver(const std::vector<double>& script, const std::vector<double>& empty, double base) {
    std::vector<double> gap;
    for (std::size_t i = 0; i < std::min(script.size(), empty.size()) && base > 0; ++i)
        gap.push_back((script[i] - empty[i]) / base * 100);
    return orlen::bench::meanInterval(gap).mean;
}

// Evaluates `script` once in each of `frames` fresh same-origin frames; the
// first frame's time and the mean over the rest, in milliseconds.
json timeFrames(WebHarness& page, const std::string& script, int frames) {
    return page.call(R"(
        const made = [];
        for (let i = 0; i < frames; i++) {
            const f = document.createElement('iframe');
            document.body.appendChild(f);
            made.push(f);
        }
        const times = [];
        for (const f of made) {
            const w = f.contentWindow;
            const t0 = performance.now();
            w.eval(script);
            times.push(performance.now() - t0);
        }
        for (const f of made) f.remove();
        const rest = times.slice(1);
        return { first: times[0], mean: rest.length ? rest.reduce((a, b) => a + b, 0) / rest.length : times[0] };
    )", {{"script", script}, {"frames", frames}}, 120);
}

json loadTimes(WebHarness& page, const std::string& url) {
    if (!page.load(url, 60)) throw std::runtime_error("load failed: " + url);
    if (!page.waitFor("performance.getEntriesByType('navigation')[0].loadEventEnd > 0", 20))
        throw std::runtime_error("the load event never ended: " + url);
    return page.eval("(() => { const n = performance.getEntriesByType('navigation')[0];"
                     " return {dcl: n.domContentLoadedEventStart, load: n.loadEventEnd}; })()");
}

}  // namespace

int main() {
    // Loads of each view: one load of the page's DOMContentLoaded (about 17 ms)
    // swings by 3-5 ms from load to load, so a difference of half a
    // millisecond between two views needs hundreds of rounds: with 600 the 95 %
    // interval of the difference is about 2 points (about 7 with 61).
    const int runs = std::getenv("ORLEN_BENCH_RUNS") ? std::atoi(std::getenv("ORLEN_BENCH_RUNS")) : 600;
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    FixtureServer server({orlen::webharness::fixturesDir(), orlen::webharness::mediaDir()});
    const std::string script = orlen::ChannelKeyLayerSource::source(
        orlen::ChannelKeyLayerSource::defaultBindings({10, 30, 120, 900}), true);

    {
        // Cold: the first frame of a new web process compiles the script from nothing.
        std::vector<double> cold;
        for (int i = 0; i < 5; ++i) {
            WebHarness fresh(HarnessOptions{.installScript = false});
            fresh.load(server.urlA("/tiny.html"));
            cold.push_back(timeFrames(fresh, script, 1)["first"].get<double>());
        }
        WebHarness page(HarnessOptions{.installScript = false});
        page.load(server.urlA("/tiny.html"));
        std::vector<double> warm, floor;
        for (int i = 0; i < 5; ++i) {
            warm.push_back(timeFrames(page, script, 41)["mean"].get<double>());
            floor.push_back(timeFrames(page, "(function () {})();", 41)["mean"].get<double>());
        }
        std::printf("parse_run_first_frame %.1f ms (median of 5 new web processes, page clock in whole ms)\n",
                    median(cold));
        std::printf("parse_run_per_frame %.3f ms (empty script %.3f ms, limit 2 ms)\n", median(warm), median(floor));
    }

    {
        // Three views: the page script, an empty user script installed the same
        // way (what any script in every frame costs on this engine), none. Each
        // view's web process carries a bias of its own (a few points from one
        // set of processes to the next, beyond what the rounds' spread
        // explains), so the rounds run in six sets of new views, and the
        // differences' interval is taken over the sets.
        const int sets = 6;
        const std::string url = server.urlA("/frames30.html");
        const std::string empty = "(function () { if (window.__orlenKeys) return; window.__orlenKeys = true; })();";
        std::vector<std::vector<double>> dcl(3), load(3);
        std::vector<std::array<std::size_t, 2>> spans;  // each set's first round and end
        for (int set = 0, i = 0; set < sets; ++set) {
            std::vector<std::unique_ptr<WebHarness>> views;
            views.push_back(std::make_unique<WebHarness>(HarnessOptions{}));
            views.push_back(std::make_unique<WebHarness>(HarnessOptions{.customScript = empty}));
            views.push_back(std::make_unique<WebHarness>(HarnessOptions{.installScript = false}));
            for (auto& v : views) loadTimes(*v, url);  // warm the processes and caches
            const std::size_t first = dcl[0].size();
            for (const int end = runs * (set + 1) / sets; i < end; ++i) {
                // Rotate which view goes first, so none always meets a busier machine.
                const std::string u = url + "?run=" + std::to_string(i);
                for (std::size_t j = 0; j < views.size(); ++j) {
                    const std::size_t k = (i + j) % views.size();
                    const json t = loadTimes(*views[k], u);
                    dcl[k].push_back(t["dcl"].get<double>());
                    load[k].push_back(t["load"].get<double>());
                }
            }
            spans.push_back({first, dcl[0].size()});
        }
        const double dw = trimmedMean(dcl[0]), de = trimmedMean(dcl[1]), dn = trimmedMean(dcl[2]);
        const double lw = trimmedMean(load[0]), le = trimmedMean(load[1]), ln = trimmedMean(load[2]);
        auto later = [](double a, double b) { return b > 0 ? (a / b - 1) * 100 : 0.0; };
        std::printf("dcl_30_frames %.2f ms (empty script %.2f ms, no script %.2f ms)\n", dw, de, dn);
        std::printf("dcl_30_frames_later %.1f %% (empty script %.1f %%, limit 5 %%)\n", later(dw, dn), later(de, dn));
        std::printf("load_30_frames %.2f ms (empty script %.2f ms, no script %.2f ms)\n", lw, le, ln);
        std::printf("load_30_frames_later %.1f %% (empty script %.1f %%, no limit set)\n", later(lw, ln), later(le, ln));
        // One load of this page swings by several milliseconds, so a run's
        // difference between two views is only as good as its interval.
        auto overSets = [&](const std::vector<std::vector<double>>& times) {
            const double base = orlen::bench::meanInterval(times[2]).mean;
            std::vector<double> perSet;
            for (auto [from, to] : spans) {
                auto part = [&](std::size_t v) {
                    return std::vector<double>(times[v].begin() + std::ptrdiff_t(from), times[v].begin() + std::ptrdiff_t(to));
                };
                perSet.push_back(pointsOver(part(0), part(1), base));
            }
            return orlen::bench::meanInterval(perSet);
        };
        const auto [dg, dh] = overSets(dcl);
        const auto [lg, lh] = overSets(load);
        std::printf("dcl_30_frames_over_empty %.1f points (+-%.1f at 95 %% over %d sets of new views, %d rounds; "
                    "limit 3 points)\n", dg, dh, sets, runs);
        std::printf("load_30_frames_over_empty %.1f points (+-%.1f at 95 %% over %d sets of new views, %d rounds; "
                    "limit 10 points)\n", lg, lh, sets, runs);
    }
    return 0;
}
