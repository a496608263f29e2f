// __orlenProbe() on a page of 5,000 elements in WebKitGTK, timed inside the
// page over many calls (the page clock is coarse): with a main video, and with
// no video at all (the probe then looks through the whole document). Beside it
// the same page's cost of one document walk for a tag, the floor of any probe.
#include <stdexcept>
#include <cstdio>
#include <string>

#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"
#include "support/ProgramDrawing.hpp"

using orlen::webharness::FixtureServer;
using orlen::webharness::WebHarness;
using nlohmann::json;

namespace {

std::string page(bool withVideo) {
    std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Large page</title></head><body>";
    if (withVideo)
        html += "<video id=\"v\" src=\"/clip.webm\" muted preload=\"metadata\" style=\"width:960px;height:540px\"></video>";
    // 4,999 more elements: rows of a catalogue page, nested three deep.
    for (int i = 0; i < 1666; ++i) html += "<div class=\"row\"><a href=\"#" + std::to_string(i) + "\"><span>Title</span></a></div>";
    html += "<p>end</p></body></html>";
    return html;
}

// Mean milliseconds per call of `expr` over `calls` calls, median of five rounds.
double perCall(WebHarness& p, const std::string& expr, int calls) {
    const json rounds = p.call(
        "const out = []; for (let r = 0; r < 5; r++) { const t0 = performance.now();"
        " for (let i = 0; i < calls; i++) { " + expr + "; }"
        " out.push((performance.now() - t0) / calls); } out.sort((a, b) => a - b); return out[2];",
        {{"calls", calls}}, 120);
    return rounds.get<double>();
}

}  // namespace

int main() {
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    FixtureServer server({orlen::webharness::fixturesDir(), orlen::webharness::mediaDir()});
    server.addRoute("/large-video.html", "text/html; charset=utf-8", page(true));
    server.addRoute("/large-plain.html", "text/html; charset=utf-8", page(false));
    WebHarness p;
    for (const auto& [path, name] : {std::pair{"/large-video.html", "with_video"}, std::pair{"/large-plain.html", "no_video"}}) {
        if (!p.load(server.urlA(path), 60)) {
            std::fprintf(stderr, "could not load %s\n", path);
            return 1;
        }
        if (std::string(name) == "with_video" && !p.waitFor("document.getElementById('v').readyState >= 1", 20))
            throw std::runtime_error("the fixture's video never loaded its metadata");
        const int elements = p.eval("document.getElementsByTagName('*').length").get<int>();
        const double probe = perCall(p, "window.__orlenProbe()", 2000);
        const double walk = perCall(p, "document.querySelector('video') || document.querySelector('nav')", 2000);
        std::printf("probe_%s %.4f ms (%d elements; one document walk %.4f ms; limit 1 ms)\n", name, probe, elements,
                    walk);
    }
    return 0;
}
