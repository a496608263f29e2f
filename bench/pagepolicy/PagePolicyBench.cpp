// Channel pages drawn with and without WebKit's accelerated compositing, on
// the computer the bench runs on, in the window renderer the application
// would choose there: a long page scrolling 12 px a frame, a CSS animation
// (transforms, opacity and a repainted gradient) and a playing 1280x720 video,
// each shown full screen under both policies in turn, rounds alternating which
// goes first. For each: the window's frames a second, the 95th percentile and
// longest gap between frames, processor time per frame (this program and its
// web processes; the X server's apart), frames the page itself drew
// (animation frames, or video frames presented), and the web processes'
// proportional set.
// ORLEN_BENCH_ROUNDS sets the rounds (3), ORLEN_BENCH_SECONDS the measured
// seconds of each (5), ORLEN_BENCH_WINDOW the window's size (1920x1080),
// ORLEN_BENCH_SHOTS a folder for a PNG of each page as the window shows it
// before its measured seconds.
#include "support/BenchStats.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include "Platform/GraphicsDevice.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/ProcStatus.hpp"
#include "Platform/Sysinfo.hpp"
#include "webharness/FixtureServer.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;

namespace {

using orlen::bench::median;
using orlen::bench::percentile;

// A row is 163 px plus 24 px of padding, so 300 rows make about 56,100 px. At 12 px a step and 60
// steps a second, a 1080 px window needs over a minute to reach the end, so the default run
// scrolls one way throughout. The 2 px margin turns the direction even when the scroll position is
// fractional.
const char* kScroll = R"(<!doctype html><html><head><title>Scroll</title><style>
body{margin:0;font:18px sans-serif;background:#101820;color:#dde}
.row{display:flex;gap:12px;padding:12px}
.tile{flex:0 0 290px;height:163px;border-radius:10px;box-shadow:0 4px 12px rgba(0,0,0,.5);padding:8px;box-sizing:border-box}
</style></head><body><div id="list"></div><script>
for (let r = 0; r < 300; r++) {
  const row = document.createElement('div'); row.className = 'row';
  for (let i = 0; i < 6; i++) {
    const t = document.createElement('div'); t.className = 'tile'; t.textContent = 'Row ' + r + ', title ' + i;
    t.style.background = `linear-gradient(135deg,hsl(${(r*37+i*11)%360},50%,28%),hsl(${(r*53+i*29)%360},60%,45%))`;
    row.appendChild(t);
  }
  list.appendChild(row);
}
window.__frames = 0; let dir = 1;
function step() {
  window.__frames++;
  window.scrollBy(0, dir * 12);
  if (scrollY + innerHeight >= document.documentElement.scrollHeight - 2) dir = -1; else if (scrollY <= 0) dir = 1;
  requestAnimationFrame(step);
}
requestAnimationFrame(step);
</script></body></html>)";

// CSS alone drives the motion, so this page never sets __frames and its page frame count stays 0.
// The odd boxes' rule replaces spin with pulse, which gives 16 boxes of each kind. The WebGL test
// runs once, while the page loads.
const char* kAnimation = R"(<!doctype html><html><head><title>Animation</title><style>
body{margin:0;background:#0b1320;overflow:hidden;font:20px sans-serif;color:#eee}
#grid{display:grid;grid-template-columns:repeat(8,1fr);gap:24px;padding:40px}
.box{height:160px;border-radius:16px;background:linear-gradient(135deg,#2a6,#26a);animation:spin 3s linear infinite}
.box:nth-child(odd){animation:pulse 2s ease-in-out infinite}
#bar{position:fixed;left:0;right:0;bottom:0;height:120px;
  background:linear-gradient(90deg,#a33,#3a3,#33a,#a33);background-size:400% 100%;animation:slide 4s linear infinite}
@keyframes spin{to{transform:rotate(360deg) scale(.8)}}
@keyframes pulse{50%{opacity:.3;transform:translateY(20px)}}
@keyframes slide{to{background-position:400% 0}}
</style></head><body><div id="grid"></div><div id="bar">Now playing</div><script>
for (let i = 0; i < 32; i++) { const b = document.createElement('div'); b.className = 'box'; b.textContent = i; grid.appendChild(b); }
window.__webgl = !!document.createElement('canvas').getContext('webgl');
</script></body></html>)";

// The clip has to be in the media folder that main gives the server. It is muted and loops, so it
// can start by itself and keep playing for as long as the measurement lasts.
const char* kVideo = R"(<!doctype html><html><head><title>Video</title><style>
body{margin:0;background:#000;overflow:hidden}
video{width:100vw;height:100vh;object-fit:contain;display:block}
#title{position:fixed;left:40px;top:30px;color:#fff;font:28px sans-serif;text-shadow:0 2px 4px #000}
</style></head><body><video id="v" src="/clip720.webm" autoplay muted loop></video><div id="title">Channel</div>
</body></html>)";

// What the page counts: its animation frames, or the video frames it showed.
const char* kCounters = R"(JSON.stringify({frames: window.__frames || 0,
  shown: (() => { const v = document.querySelector('video'); if (!v) return 0;
    const q = v.getVideoPlaybackQuality(); return q.totalVideoFrames - q.droppedVideoFrames; })(),
  dropped: (() => { const v = document.querySelector('video'); return v ? v.getVideoPlaybackQuality().droppedVideoFrames : 0; })(),
  playing: (() => { const v = document.querySelector('video'); return !!v && !v.paused && v.readyState >= 3; })(),
  webgl: window.__webgl === undefined ? -1 : (window.__webgl ? 1 : 0)}))";

// The starting values stand for a page that has nothing to report; webgl keeps -1 for not tested,
// apart from 0 for no context.
struct Counters {
    double frames = 0, shown = 0, dropped = 0, webgl = -1;
    bool playing = false;
};

// Works on the flat, unspaced text that JSON.stringify gives. The 3 skips two quotes and the
// colon: in {"frames":120, the key is found at 1, so reading starts at 1 + 6 + 3 = 10 and atof
// stops at the comma. A missing key reads as 0.
double number(const std::string& json, const std::string& key) {
    auto at = json.find("\"" + key + "\":");
    return at == std::string::npos ? 0 : std::atof(json.c_str() + at + key.size() + 3);
}

// Turns WebKit's asynchronous script call into a plain one by running the main loop until the
// callback has set done. Returns nothing when no answer comes within 10 seconds or the script
// fails, and measure then leaves the page's figures at their defaults.
std::optional<Counters> counters(WebKitWebView* web) {
    struct Answer {
        bool done = false;
        std::string text;
    } answer;
    webkit_web_view_evaluate_javascript(
        web, kCounters, -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* a = static_cast<Answer*>(data);
            // A failed script gives a null value here. The text stays empty and done is still set
            // below, so the caller learns of the failure at once instead of waiting out the 10
            // seconds.
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
                char* text = jsc_value_to_string(value);
                a->text = text ? text : "";
                g_free(text);
                g_object_unref(value);
            }
            a->done = true;
        },
        &answer);
    if (!MainQueue::runUntil([&] { return answer.done; }, 10) || answer.text.empty()) return std::nullopt;
    Counters c;
    c.frames = number(answer.text, "frames");
    c.shown = number(answer.text, "shown");
    c.dropped = number(answer.text, "dropped");
    c.webgl = number(answer.text, "webgl");
    // Searched for as text, because number would read the word true as 0.
    c.playing = answer.text.find("\"playing\":true") != std::string::npos;
    return c;
}

// The web processes under this program (directly or through the sandbox launcher).
std::set<int> webProcesses() {
    std::set<int> out;
    auto all = ProcStatus::all();
    if (!all) return out;
    std::map<int, int> parents;
    // The whole parent table is built first, since the loop below climbs from a web process
    // through ancestors that may come anywhere in the list.
    for (const auto& p : *all) parents[p.pid] = p.parent;
    const int self = ::getpid();
    for (const auto& p : *all) {
        // The kernel keeps 15 characters of a process name, which is why the prefix stops before
        // the final s.
        if (p.name.rfind("WebKitWebProces", 0) != 0) continue;
        // Climbs towards this program and stops at process 1. A parent missing from the table
        // reads as 0, which ends the climb too, and the limit of 16 hops ends it should the table
        // contain a loop.
        for (int at = p.parent, hops = 0; at > 1 && hops < 16; at = parents[at], ++hops)
            if (at == self) {
                out.insert(p.pid);
                break;
            }
    }
    return out;
}

// Processor seconds a process has used (all its threads, user and system).
double cpuSeconds(int pid) {
    auto line = ProcStatus::statLine(pid);
    if (!line) return 0;
    // The process name stands in parentheses and may itself contain spaces or a closing one, so
    // the fields are counted from the last parenthesis.
    auto close = line->rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line->substr(close + 2));
    std::string field;
    double ticks = 0;
    // Field 0 here is the state letter after the name, which puts user time at index 11 and system
    // time at 12. With 100 ticks a second, 200 and 50 ticks add up to 2.5 seconds.
    for (int i = 0; fields >> field && i <= 12; ++i)
        if (i == 11 || i == 12) ticks += std::atof(field.c_str());  // utime, stime
    static const double perSecond = double(Sysinfo::clockTicksPerSecond().value_or(100));
    return ticks / perSecond;
}

// A running total, useful as the difference of two readings. The same web processes must be alive
// at both, because one that has ended takes its whole time out of the sum.
double cpuOfProgram() {
    double total = cpuSeconds(::getpid());
    for (int pid : webProcesses()) total += cpuSeconds(pid);
    return total;
}

// The X server the run script started beside this program (a child of the
// same parent), whose processor time the window's drawing costs as well.
double cpuOfXServer() {
    // Stays 0 when no Xvfb shares this program's parent, so on an ordinary display the X server's
    // figure is 0.
    double total = 0;
    if (auto all = ProcStatus::all())
        for (const auto& p : *all)
            if (p.parent == ::getppid() && p.name == "Xvfb") total += cpuSeconds(p.pid);
    return total;
}

double loadAverage() {
    // The first number in the file is the one-minute average; if the file cannot be read the
    // answer is 0.
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

// Draws the window's content once more through the window's own renderer, so the picture comes
// from the renderer being measured. Returns false when there is nothing to draw or the PNG cannot
// be written.
bool saveWindow(GtkWidget* window, const std::string& png) {
    GdkPaintable* paintable = gtk_widget_paintable_new(window);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(window), gtk_widget_get_height(window));
    // This call consumes the snapshot, so there is no separate release for it; the node, the
    // texture and the paintable are each released below.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    bool saved = false;
    if (node) {
        GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window)), node, nullptr);
        saved = texture && gdk_texture_save_to_png(texture, png.c_str());
        if (texture) g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return saved;
}

// One page under one policy in one round. Gaps and processor time per frame are in milliseconds,
// and cpuShare is a percentage of one core, so it can pass 100 when several threads are busy. Even
// the process count is a double, so that med can pick any of these figures through the same kind
// of member pointer.
struct Sample {
    double fps = 0, p95Gap = 0, maxGap = 0, cpuPerFrame = 0, cpuShare = 0, pageFps = 0, shownFps = 0, dropped = 0;
    double xCpuPerFrame = 0, pssMB = 0, webgl = -1, processes = 0;
    bool playing = false;
};

// The name is the key into the samples, the start of the printed figures and part of the picture's
// file name; main also compares it to choose a page's extra figures.
struct Scenario {
    const char* name;
    const char* path;
};

// These two words are also the keys main uses to read the samples back, so a change here has to be
// made there too.
const char* policyName(WebKitHardwareAccelerationPolicy policy) {
    return policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER ? "never" : "always";
}

// Loads the page in a new web view, lets it settle, takes readings on both sides of a timed run of
// the main loop, and removes the view. The steps depend on their order: memory is read while the
// view still exists, and the removal at the end is what the next call's opening wait relies on.
Sample measure(GtkWidget* window, GtkWidget* box, const std::string& url, WebKitHardwareAccelerationPolicy policy,
               double seconds, const std::string& shot) {
    Sample s;
    // Every web process read below is this page's: the last page's has ended.
    MainQueue::runUntil([] { return webProcesses().empty(); }, 30);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, policy);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    // The settings go in at construction, so the policy is in force before the first page loads.
    // The view holds its own reference to them, which lets ours go on the next line.
    GtkWidget* web = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
    g_object_unref(settings);
    gtk_widget_set_vexpand(web, TRUE);
    gtk_box_append(GTK_BOX(box), web);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web), url.c_str());
    MainQueue::runUntil([&] { return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(web)); }, 30);
    MainQueue::runFor(2.0);  // the video starts, the first frames settle
    // Taken before the paint handler and the first processor reading, so the cost of making the
    // picture stays out of the figures.
    if (!shot.empty()) saveWindow(window, shot);

    std::vector<gint64> paints;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    // Notes the time of each frame the window paints, in microseconds. The handler writes straight
    // into paints, so it must be disconnected before that vector goes out of scope.
    const gulong id = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
                                           static_cast<std::vector<gint64>*>(p)->push_back(g_get_monotonic_time());
                                       }),
                                       &paints);
    const auto start = counters(WEBKIT_WEB_VIEW(web));
    // The processor readings lie inside the two script calls, so the work of asking the page for
    // its counters is not charged to its frames.
    const double cpu0 = cpuOfProgram(), x0 = cpuOfXServer();
    const gint64 t0 = g_get_monotonic_time();
    MainQueue::runFor(seconds);
    const double cpu1 = cpuOfProgram(), x1 = cpuOfXServer();
    // The time that really passed is used for the rates, because the main loop may return later
    // than asked.
    const double elapsed = double(g_get_monotonic_time() - t0) / 1e6;
    const auto end = counters(WEBKIT_WEB_VIEW(web));
    g_signal_handler_disconnect(clock, id);

    std::vector<double> gaps;
    // A gap needs two frames, so N paints give N - 1 gaps, and none or one gives an empty list.
    // Stamps 16,667 microseconds apart become 16.667 ms.
    for (std::size_t i = 1; i < paints.size(); ++i) gaps.push_back(double(paints[i] - paints[i - 1]) / 1000.0);
    s.fps = double(paints.size()) / elapsed;
    s.p95Gap = percentile(gaps, 0.95);
    s.maxGap = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
    // A window that painted nothing reports 0 instead of dividing by zero. 1.5 processor seconds
    // over 300 frames come to 5 ms a frame.
    s.cpuPerFrame = paints.empty() ? 0 : (cpu1 - cpu0) * 1000.0 / double(paints.size());
    s.xCpuPerFrame = paints.empty() ? 0 : (x1 - x0) * 1000.0 / double(paints.size());
    s.cpuShare = (cpu1 - cpu0) / elapsed * 100.0;
    // The page's counters run from its load, so the difference of two readings is what belongs to
    // the measured time. If either reading failed, the rates stay 0 and webgl stays -1.
    if (start && end) {
        s.pageFps = (end->frames - start->frames) / elapsed;
        s.shownFps = (end->shown - start->shown) / elapsed;
        s.dropped = end->dropped - start->dropped;
        s.playing = end->playing;
        s.webgl = end->webgl;
    }
    long kb = 0;
    // The proportional set shares out memory that several processes map, so adding the processes
    // up does not count it repeatedly. A process whose memory cannot be read adds 0 kilobytes but
    // is still counted.
    for (int pid : webProcesses()) kb += ProcStatus::proportionalKilobytes(pid).value_or(0), ++s.processes;
    s.pssMB = double(kb) / 1024.0;

    // The box held the view, so taking it out lets the view go, and its web process with it.
    gtk_box_remove(GTK_BOX(box), web);
    return s;
}

// Takes the median of one field over the rounds, so a single disturbed round has little effect on
// the figure.
double med(const std::vector<Sample>& v, double Sample::*field) {
    std::vector<double> values;
    for (const auto& s : v) values.push_back(s.*field);
    return median(values);
}

}  // namespace

int main() {
    // The window renderer and toolkit flags the application chooses on this
    // computer, and its frame memory.
    orlen::bench::ProgramDrawing drawing;
    gtk_init();
    const char* media = ORLEN_BENCH_MEDIA;
    webharness::FixtureServer server({media});
    server.addRoute("/scroll.html", "text/html", kScroll);
    server.addRoute("/animation.html", "text/html", kAnimation);
    server.addRoute("/video.html", "text/html", kVideo);

    const int rounds = std::getenv("ORLEN_BENCH_ROUNDS") ? std::atoi(std::getenv("ORLEN_BENCH_ROUNDS")) : 3;
    const double seconds = std::getenv("ORLEN_BENCH_SECONDS") ? std::atof(std::getenv("ORLEN_BENCH_SECONDS")) : 5.0;
    const std::string shots = std::getenv("ORLEN_BENCH_SHOTS") ? std::getenv("ORLEN_BENCH_SHOTS") : "";

    // A part of the size that cannot be read keeps its default: a value of 1280 alone gives
    // 1280x1080.
    int width = 1920, height = 1080;
    if (const char* size = std::getenv("ORLEN_BENCH_WINDOW")) std::sscanf(size, "%dx%d", &width, &height);
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_window_set_child(GTK_WINDOW(window), box);
    gtk_window_present(GTK_WINDOW(window));
    // Gives the window time to appear, so the first measurement does not include its opening.
    MainQueue::runFor(0.5);

    const double loadBefore = loadAverage();
    const std::vector<Scenario> scenarios{{"scroll", "/scroll.html"}, {"animation", "/animation.html"},
                                          {"video", "/video.html"}};
    const WebKitHardwareAccelerationPolicy policies[] = {WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER};
    std::map<std::string, std::map<std::string, std::vector<Sample>>> samples;  // scenario, policy
    for (int round = 0; round < rounds; ++round)
        for (const auto& sc : scenarios)
            for (int k = 0; k < 2; ++k) {
                // Round 0 runs always and then never, round 1 the reverse, so drift during the run
                // does not keep favouring the same policy.
                const auto policy = policies[(k + round) % 2];
                std::string shot;
                // Pictures are taken in the first round alone: three pages under two policies make
                // six files, and later rounds do not overwrite them.
                if (!shots.empty() && round == 0)
                    shot = shots + "/" + sc.name + "-" + policyName(policy) + ".png";
                samples[sc.name][policyName(policy)].push_back(
                    measure(window, box, server.urlA(sc.path), policy, seconds, shot));
            }
    const double loadAfter = loadAverage();

    std::printf("graphics_device %d (1: a DRM node or NVIDIA's control device; 0: OpenGL runs on the processor)\n",
                GraphicsDevice::present() ? 1 : 0);
    std::printf("window_renderer %s (chosen as the application chooses it; frame memory %s)\n",
                drawing.renderer().c_str(), drawing.served() ? "served" : "not served");
    std::printf("window_size %dx%d (ORLEN_BENCH_WINDOW)\n", width, height);
    std::printf("load_average %.1f %.1f (one-minute load before and after the run)\n", loadBefore, loadAfter);
    for (const auto& sc : scenarios) {
        const auto& never = samples[sc.name]["never"];
        const auto& always = samples[sc.name]["always"];
        // Prints one figure with the never policy as its value and the always policy beside it for
        // comparison; the scroll page's cpu_per_frame becomes scroll_cpu_per_frame_never.
        auto line = [&](const char* figure, double Sample::*field, const char* unit, const char* what) {
            std::printf("%s_%s_never %.2f %s (always %.2f %s in the same run; median of %d; %s)\n", sc.name, figure,
                        med(never, field), unit, med(always, field), unit, rounds, what);
        };
        line("window_frames_per_second", &Sample::fps, "fps", "frames the window painted");
        line("frame_gap_p95", &Sample::p95Gap, "ms", "95th percentile gap between painted frames");
        line("frame_gap_longest", &Sample::maxGap, "ms", "longest gap between painted frames");
        line("cpu_per_frame", &Sample::cpuPerFrame, "ms", "processor time of this program and its web processes per painted frame");
        line("x_server_cpu_per_frame", &Sample::xCpuPerFrame, "ms", "processor time of the X server per painted frame");
        line("cpu_share", &Sample::cpuShare, "%", "of one core");
        // The name is a plain C string, so it is wrapped before the comparison; == on the bare
        // pointers would compare addresses.
        if (std::string(sc.name) == "scroll") line("page_frames_per_second", &Sample::pageFps, "fps", "the page's animation frames");
        if (std::string(sc.name) == "video") {
            line("video_frames_presented_per_second", &Sample::shownFps, "fps",
                 "the page's own count of a 30 fps clip: decoded minus dropped");
            line("video_frames_dropped", &Sample::dropped, "frames", "over the measured seconds");
            // Playing is a yes or no, so the rounds in which the video was playing at the end are
            // counted instead of taking a median.
            int playingNever = 0, playingAlways = 0;
            for (const auto& s : never) playingNever += s.playing;
            for (const auto& s : always) playingAlways += s.playing;
            std::printf("video_playing_never %d of %d (always %d of %d)\n", playingNever, rounds, playingAlways, rounds);
        }
        // Limited to the animation page because that is the page whose script makes the WebGL
        // test; on the others the value would be -1.
        if (std::string(sc.name) == "animation")
            std::printf("webgl_context_never %.0f (always %.0f; 1: a page can make a WebGL context)\n",
                        med(never, &Sample::webgl), med(always, &Sample::webgl));
        line("web_process_memory", &Sample::pssMB, "MB", "proportional set of the web processes under this program");
        line("web_processes", &Sample::processes, "", "web processes read for it");
    }
    gtk_window_destroy(GTK_WINDOW(window));
    return 0;
}
