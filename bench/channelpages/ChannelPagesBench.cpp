// Channel pages in WebKitGTK: what a channel switch costs with and without a
// warmed page, what building a view and one watch-poll tick cost the main
// thread, and what a warm channel costs in web-process memory: where its
// proportional set goes (smaps of the web and network processes), beside a
// one-view WebKitGTK program of the bench's own showing the same page.
#include "support/BenchStats.hpp"
#include "support/ProcessMemory.hpp"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/ChannelUsage.hpp"
#include "Platform/Clock.hpp"
#include "support/AppObjects.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Channels/WatchProbe.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Support/OrlenLiveWork.hpp"
#include "webharness/FixtureServer.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;
using Clock_ = std::chrono::steady_clock;

namespace {

using orlen::bench::median;
using orlen::bench::elapsedMs;
using orlen::bench::descends;
using orlen::bench::pss;

const char* kPage = R"(<!doctype html><html><head><title>Bench channel</title>
<style>body{font:16px sans-serif;background:#123;color:#eee} .tile{display:inline-block;width:180px;height:100px;margin:6px;background:#345}</style>
</head><body><h1>Channel</h1><div id="grid"></div><video id="v"></video><script>
for (let i = 0; i < 200; i++) { const d = document.createElement('div'); d.className = 'tile'; d.textContent = 'Title ' + i; grid.appendChild(d); }
window.__orlenProbe = function () { return JSON.stringify({video: true, paused: false, title: document.title, url: location.href, t: 12.5}); };
</script></body></html>)";

// Waits for the window's next painted frame after `since`.
double untilPainted(GtkWidget* window, Clock_::time_point since) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    bool painted = false;
    gulong id = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) { *static_cast<bool*>(p) = true; }), &painted);
    gtk_widget_queue_draw(window);
    MainQueue::runUntil([&] { return painted; }, 30);
    g_signal_handler_disconnect(clock, id);
    return elapsedMs(since, Clock_::now());
}

// Resident kilobytes of the processes under `ancestor` (this program by
// default; other programs on the machine may run WebKit too) whose name
// starts `prefix` (the kernel keeps 15 characters), by process id.
std::map<int, long> processes(const std::string& prefix, int ancestor = ::getpid()) {
    std::map<int, long> out;
    for (auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream status(entry.path() / "status");
        std::string line, command;
        long rss = -1;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0) command = line.substr(line.find_first_not_of(" \t", 5));
            else if (line.rfind("VmRSS:", 0) == 0) rss = std::strtol(line.c_str() + 6, nullptr, 10);
        }
        if (command.rfind(prefix, 0) == 0 && rss >= 0 && descends(std::stoi(name), ancestor))
            out[std::stoi(name)] = rss;
    }
    return out;
}

std::map<int, long> webProcesses(int ancestor = ::getpid()) { return processes("WebKitWebProces", ancestor); }

// Every WebKit process under `ancestor` by name (web, network, GPU...): how many, and their proportional set in kilobytes.
std::map<std::string, std::pair<int, long>> webkitProcesses(int ancestor = ::getpid());

std::map<std::string, std::pair<int, long>> webkitProcesses(int ancestor) {
    std::map<std::string, std::pair<int, long>> out;
    for (auto& [pid, kb] : processes("WebKit", ancestor)) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        auto& [count, total] = out[name];
        count += 1;
        total += pss(pid);
    }
    return out;
}

// Where a mapping's proportional set goes, by what the mapping is.
std::string kind(const std::string& path) {
    auto has = [&](const char* part) { return path.find(part) != std::string::npos; };
    if (path.empty()) return "anonymous (JS heap, WebKit and glib allocators)";
    if (path == "[heap]") return "malloc heap (brk)";
    if (path == "[stack]" || path.rfind("[stack", 0) == 0) return "stacks";
    if (has("/dev/dri") || has("memfd:") || has("/dev/shm") || has("SYSV")) return "graphics and shared buffers";
    if (has(".ttf") || has(".otf") || has(".ttc") || has(".pfb") || has("fontconfig")) return "fonts";
    if (has(".so")) return "shared libraries";
    if (path[0] == '[') return "kernel mappings";
    return "other files (ICU data, caches, locales)";
}

// Proportional set of each kind over `pids`, in kilobytes.
std::map<std::string, long> smapsByKind(const std::vector<int>& pids) {
    std::map<std::string, long> out;
    for (int pid : pids) {
        std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
        std::string line, current;
        while (std::getline(smaps, line)) {
            if (line.rfind("Pss:", 0) == 0) {
                out[current] += std::strtol(line.c_str() + 4, nullptr, 10);
                continue;
            }
            // A mapping's first line: address range, permissions, offset, device, inode, path.
            const auto dash = line.find('-');
            if (dash == std::string::npos || dash == 0 || line.find_first_not_of("0123456789abcdef") != dash) continue;
            std::size_t at = 0;
            for (int field = 0; field < 5 && at != std::string::npos; ++field) {
                at = line.find(' ', at);
                if (at != std::string::npos) at = line.find_first_not_of(' ', at);
            }
            current = kind(at == std::string::npos ? std::string() : line.substr(at));
        }
    }
    return out;
}

// Private pages of LLVM's library in a process (its relocated data), in
// kilobytes; -1 when the process does not map it (no OpenGL on the processor).
long llvmPrivate(int pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    bool inLLVM = false, mapped = false;
    long kb = 0;
    while (std::getline(smaps, line)) {
        const auto dash = line.find('-');
        if (dash != std::string::npos && dash > 0 && line.find_first_not_of("0123456789abcdef") == dash) {
            inLLVM = line.find("/libLLVM") != std::string::npos;
            mapped = mapped || inLLVM;
        } else if (inLLVM && (line.rfind("Private_Dirty:", 0) == 0 || line.rfind("Private_Clean:", 0) == 0)) {
            kb += std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
        }
    }
    return mapped ? kb : -1;
}

void printKinds(const char* figure, const std::map<std::string, long>& kinds, double per) {
    for (const auto& [name, kb] : kinds)
        std::printf("%s %.1f MB (%s)\n", figure, double(kb) / 1024.0 / per, name.c_str());
}

// The one-view program showing `url`: the proportional set of the web
// process it starts, in kilobytes, with the smaps table of that process.
struct Peer {
    long pss = 0;
    std::map<std::string, long> kinds;
};
Peer oneViewPeer(const std::string& url, double settleSeconds) {
    Peer peer;
    const char* argv[] = {ORLEN_ONEVIEW_PAGE, url.c_str(), nullptr};
    GPid pid = 0;
    int in = -1, out = -1;
    GError* error = nullptr;
    // The peer runs as it comes: no lever of this run reaches it.
    gchar** env = g_get_environ();
    for (const char* lever : {"JSC_useJIT", "WEBKIT_SKIA_ENABLE_CPU_RENDERING", "MALLOC_MMAP_THRESHOLD_",
                              "MALLOC_ARENA_MAX", "WEBKIT_DISABLE_COMPOSITING_MODE"})
        env = g_environ_unsetenv(env, lever);
    const bool spawned = g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), env, G_SPAWN_DO_NOT_REAP_CHILD,
                                                  nullptr, nullptr, &pid, &in, &out, nullptr, &error);
    g_strfreev(env);
    if (!spawned) {
        std::fprintf(stderr, "one-view program: %s\n", error->message);
        g_clear_error(&error);
        return peer;
    }
    FILE* answers = fdopen(out, "r");
    char line[64] = {0};
    if (answers && std::fgets(line, sizeof line, answers) && std::string(line) == "loaded\n") {
        MainQueue::runFor(settleSeconds);
        std::vector<int> added;
        for (auto& [p, kb] : webProcesses(pid)) added.push_back(p), peer.pss += pss(p);
        peer.kinds = smapsByKind(added);
    }
    ::close(in);  // the program ends when its input closes
    if (answers) std::fclose(answers);
    g_spawn_close_pid(pid);
    return peer;
}

// What the run changes in each page the bench's pool builds, to weigh one
// lever of memory against the pages as the application builds them:
// ORLEN_BENCH_LEVERS, a comma-separated list of
//   nodevtools   developer extras off
//   noscripts    no user scripts or style sheets (page script, detector, styles)
//   nowebgl      WebGL off
//   nomedia      media elements off
//   nopagecache  back-forward cache off
//   noaccel      hardware acceleration policy never
//   nojit        JavaScriptCore without its JIT (the pages' web processes only)
//   shown        the last page stays on screen while memory is read
//   cacheviewer  the pages' web context keeps no caches (document viewer model)
//   cachebrowser the pages' web context keeps a web browser's caches
//   pressure=N   the pages' web processes held to an N MB memory line (0: WebKit's own)
//   glpaint      the pages' web processes paint through OpenGL even where it runs
//                on the processor (the application paints on the processor there)
//   mmap=N       the pages' web processes' allocator serves blocks of N bytes and
//                more from mappings of their own, returned when freed (glibc's
//                MALLOC_MMAP_THRESHOLD_, which also stops it raising the line)
//   arenas=N     the pages' web processes' allocator keeps at most N arenas
//   nocompositing the pages' web processes never composite layers
//                (WEBKIT_DISABLE_COMPOSITING_MODE)
struct Levers {
    std::vector<std::string> names;
    bool has(const char* name) const { return std::find(names.begin(), names.end(), name) != names.end(); }
    // The number after "<name>=", if the lever is given.
    std::optional<unsigned> number(const std::string& name) const {
        for (const auto& n : names)
            if (n.rfind(name + "=", 0) == 0) return static_cast<unsigned>(std::strtoul(n.c_str() + name.size() + 1, nullptr, 10));
        return std::nullopt;
    }
    static Levers fromEnvironment() {
        Levers l;
        const char* text = std::getenv("ORLEN_BENCH_LEVERS");
        std::string all = text ? text : "";
        for (std::size_t at = 0; at < all.size();) {
            std::size_t comma = all.find(',', at);
            if (comma == std::string::npos) comma = all.size();
            if (comma > at) l.names.push_back(all.substr(at, comma - at));
            at = comma + 1;
        }
        return l;
    }
    void apply(WebKitWebView* web) const {
        WebKitSettings* settings = webkit_web_view_get_settings(web);
        if (has("nodevtools")) webkit_settings_set_enable_developer_extras(settings, FALSE);
        if (has("nowebgl")) webkit_settings_set_enable_webgl(settings, FALSE);
        if (has("nomedia")) webkit_settings_set_enable_media(settings, FALSE);
        if (has("nopagecache")) webkit_settings_set_enable_page_cache(settings, FALSE);
        if (has("noaccel"))
            webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        if (has("noscripts")) {
            WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(web);
            webkit_user_content_manager_remove_all_scripts(manager);
            webkit_user_content_manager_remove_all_style_sheets(manager);
        }
    }
    std::string text() const {
        std::string out;
        for (const auto& n : names) out += (out.empty() ? "" : ",") + n;
        return out.empty() ? "none" : out;
    }
};

bool loaded(WebKitWebView* web) {
    return MainQueue::runUntil([&] { return webkit_web_view_get_uri(web) && !webkit_web_view_is_loading(web); }, 30);
}

}  // namespace

int main() {
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    gtk_init();
    Log::setSink([](std::string_view, void*) {}, nullptr);
    const Levers levers = Levers::fromEnvironment();
    // Web processes take the environment of the program that starts them.
    if (levers.has("nojit")) g_setenv("JSC_useJIT", "0", TRUE);
    if (auto bytes = levers.number("mmap")) g_setenv("MALLOC_MMAP_THRESHOLD_", std::to_string(*bytes).c_str(), TRUE);
    if (auto arenas = levers.number("arenas")) g_setenv("MALLOC_ARENA_MAX", std::to_string(*arenas).c_str(), TRUE);
    if (levers.has("nocompositing")) g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
    // Pages paint as the application's start chooses.
    EnvMap painting;
    if (!levers.has("glpaint")) ChannelSessions::choosePainting(painting);
    auto root = std::filesystem::temp_directory_path() / ("orlen-bench-www-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    webharness::FixtureServer server({root});
    server.addRoute("/page.html", "text/html", kPage);

    std::vector<Channel> channels;
    for (int i = 0; i < 12; ++i) {
        Channel c;
        c.id = "bench" + std::to_string(i);
        c.name = c.id;
        c.category = "video";
        c.startURL = server.urlA("/page.html?" + c.id);
        channels.push_back(c);
    }
    auto defaults = std::make_unique<Defaults>("com.marivone.orlen", root / "prefs", Defaults::Mode::Memory);
    ChannelSessions::Layout layout{root / "WebsiteData", root / "cache", [](const Channel& c) { return c.storeChannelID(); }};
    if (auto line = levers.number("pressure")) layout.memoryLimitMB = *line;
    ChannelSessions sessions(layout);
    if (levers.has("cacheviewer")) webkit_web_context_set_cache_model(sessions.context(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    if (levers.has("cachebrowser")) webkit_web_context_set_cache_model(sessions.context(), WEBKIT_CACHE_MODEL_WEB_BROWSER);
    ChannelState state({}, *defaults);
    ChannelViewPool::Setup setup;
    setup.defaults = defaults.get();
    setup.clock = Clock::system();
    setup.lookup = [&](const std::string& id) -> std::optional<Channel> {
        for (auto& c : channels)
            if (c.id == id) return c;
        return std::nullopt;
    };
    setup.conditions = [] { return WarmConditions{.physicalGiB = 64, .visibleChannels = 8}; };
    setup.appActive = [] { return true; };
    setup.build = [&](const Channel& c, ChannelPageCoordinator& k) {
        auto web = ChannelWebView::build(c, k, sessions, *defaults);
        levers.apply(web.get());
        return web;
    };
    // No warming behind the bench's back: only the warm phase lets the pool's passes run.
    bool warming = false;
    setup.after = [&](double seconds, std::function<void()> fn) {
        return warming ? MainQueue::after(seconds, std::move(fn)) : MainQueue::Timer{};
    };
    test::AppObjects objects(*defaults, root);
    ChannelViewPool pool(objects.services, std::move(setup));

    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_window_set_child(GTK_WINDOW(window), box);
    gtk_window_present(GTK_WINDOW(window));
    MainQueue::runFor(0.5);
    auto put = [&](WebKitWebView* web) {
        gtk_widget_set_vexpand(GTK_WIDGET(web), TRUE);
        gtk_box_append(GTK_BOX(box), GTK_WIDGET(web));
    };
    auto take = [&](WebKitWebView* web) { gtk_box_remove(GTK_BOX(box), GTK_WIDGET(web)); };

    // Building a view (main thread, nothing loaded).
    std::vector<double> builds;
    for (int i = 0; i < 15; ++i) {
        ChannelPageCoordinator k(state, objects.services);
        auto t0 = Clock_::now();
        auto web = ChannelWebView::build(channels[i % channels.size()], k, sessions, *defaults);
        builds.push_back(elapsedMs(t0, Clock_::now()));
    }

    // Pages the pool warms off screen, never shown yet: their web processes'
    // proportional set, then the first show of each.
    auto beforeWarmed = webProcesses();
    pool.follow(state);
    for (int i = 8; i < 12; ++i) ChannelUsage::record(channels[i].id, Clock::system()->wall() - i, *defaults);
    warming = true;
    pool.scheduleWarm(0);
    MainQueue::runUntil([&] { return pool.entries.size() == 4; }, 30);
    for (auto& [id, e] : pool.entries) loaded(e.web.get());
    warming = false;
    const double settleWarmed = std::getenv("ORLEN_BENCH_SETTLE") ? std::atof(std::getenv("ORLEN_BENCH_SETTLE")) : 12.0;
    MainQueue::runFor(settleWarmed);
    long warmedPss = 0;
    int warmedMade = 0;
    for (auto& [pid, kb] : webProcesses())
        if (!beforeWarmed.count(pid)) warmedPss += pss(pid), ++warmedMade;
    std::vector<double> firstShow;
    for (int i = 8; i < 12; ++i) {
        auto t0 = Clock_::now();
        ChannelWebView view(channels[i], state, pool);
        WebKitWebView* web = view.show();
        put(web);
        firstShow.push_back(untilPainted(window, t0));
        take(web);
        MainQueue::runFor(0.3);
    }
    pool.entries.clear();
    pool.activeID.reset();
    MainQueue::runFor(1);

    // Cold opens (built, loaded and painted) and warm reopens of the same pages.
    std::vector<double> cold, warm, warmMain, floor;
    auto before = webProcesses();
    for (int i = 0; i < 8; ++i) floor.push_back(untilPainted(window, Clock_::now()));
    for (int i = 0; i < 4; ++i) {
        const Channel& c = channels[i];
        auto t0 = Clock_::now();
        ChannelWebView view(c, state, pool);
        WebKitWebView* web = view.show();
        put(web);
        loaded(web);
        cold.push_back(untilPainted(window, t0));
        take(web);
        MainQueue::runFor(0.3);
    }
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 4; ++i) {
            auto t0 = Clock_::now();
            ChannelWebView view(channels[i], state, pool);
            WebKitWebView* web = view.show();
            put(web);
            warmMain.push_back(elapsedMs(t0, Clock_::now()));
            warm.push_back(untilPainted(window, t0));
            if (!(levers.has("shown") && round == 2 && i == 3)) take(web);
            MainQueue::runFor(0.1);
        }
    // Web processes poll their footprint every few seconds; both sides get the
    // same time to settle before they are read.
    const double settle = std::getenv("ORLEN_BENCH_SETTLE") ? std::atof(std::getenv("ORLEN_BENCH_SETTLE")) : 12.0;
    MainQueue::runFor(settle);
    long added = 0, addedPss = 0;
    int made = 0;
    std::vector<int> pagePids;
    std::vector<long> pagePss;
    for (auto& [pid, kb] : webProcesses())
        if (!before.count(pid)) {
            pagePss.push_back(pss(pid));
            added += kb, addedPss += pagePss.back(), ++made, pagePids.push_back(pid);
        }
    std::sort(pagePss.begin(), pagePss.end());
    int withLLVM = 0;
    long llvmKB = 0;
    for (int pid : pagePids)
        if (long kb = llvmPrivate(pid); kb >= 0) ++withLLVM, llvmKB += kb;
    auto pageKinds = smapsByKind(pagePids);
    std::vector<int> networkPids;
    long networkPss = 0;
    for (auto& [pid, kb] : processes("WebKitNetworkP")) networkPids.push_back(pid), networkPss += pss(pid);
    auto networkKinds = smapsByKind(networkPids);
    auto everyProcess = webkitProcesses();
    Peer peer = oneViewPeer(channels[0].startURL, settle);

    // One watch-poll tick on the main thread: the probe call issued, its answer
    // read, the live-work stamp, and the tick posted to its observers.
    WebKitWebView* web = pool.entries.at(channels[0].id).web.get();
    auto& notifications = objects.standIns.notifications;
    auto token = notifications.observe(WatchProbe::tickName, [](const Notification&) {});
    std::vector<double> ticks;
    for (int i = 0; i < 50; ++i) {
        double mainMs = 0;
        bool done = false;
        auto t0 = Clock_::now();
        ChannelWebView::evaluate(web, "window.__orlenProbe()", [&](const ChannelWebView::ScriptAnswer& answer) {
            auto t1 = Clock_::now();
            if (auto probe = WatchProbe::read(answer.string())) {
                bool playing = WatchProbe::playing(*probe);
                objects.liveWork.noteWatching(playing);
                Channel ch;
                ch.id = "bench0";
                if (playing) notifications.post(WatchProbe::tickName, WatchProbe::tick(ch, *probe));
            }
            mainMs += elapsedMs(t1, Clock_::now());
            done = true;
        });
        mainMs += elapsedMs(t0, Clock_::now());
        MainQueue::runUntil([&] { return done; }, 30);
        ticks.push_back(mainMs);
    }

    std::printf("warm_reopen_on_screen %.2f ms (limit one frame 16 ms; cold open of the same page %.1f ms; "
                "waiting for the next frame with nothing changed %.2f ms)\n",
                median(warm), median(cold), median(floor));
    std::printf("warmed_first_show_on_screen %.2f ms (a page the pool loaded off screen, shown the first time; "
                "limit one frame 16 ms beside waiting for the next frame with nothing changed %.2f ms)\n",
                median(firstShow), median(floor));
    std::printf("web_process_memory_per_warmed_hidden_channel %.0f MB (proportional set of %d web processes of pages "
                "the pool warmed off screen and never showed, per page; limit 80 MB; one-view program %.0f MB)\n",
                double(warmedPss) / 1024.0 / 4.0, warmedMade, double(peer.pss) / 1024.0);
    std::printf("warm_reopen_main_thread %.2f ms (show and reparent; limit 16 ms)\n", median(warmMain));
    std::printf("build_web_view %.2f ms (main thread, limit 10 ms)\n", median(builds));
    std::printf("watch_poll_tick %.3f ms (main thread, limit 0.5 ms)\n", median(ticks));
    std::printf("web_process_memory_per_warm_channel %.0f MB (proportional set; resident %.0f MB with shared "
                "libraries counted in each; %d new web processes for 4 pages; one-view WebKitGTK program showing "
                "the same page %.0f MB; limit 80 MB; embedded-Chromium wrappers about 170 MB per service)\n",
                double(addedPss) / 1024.0 / 4.0, double(added) / 1024.0 / 4.0, made, double(peer.pss) / 1024.0);
    if (!pagePss.empty())
        std::printf("web_process_memory_warm_channel_spread %.0f MB (lightest page's web process; heaviest %.0f MB)\n",
                    double(pagePss.front()) / 1024.0, double(pagePss.back()) / 1024.0);
    std::printf("llvm_private_per_warm_channel %.1f MB (LLVM's private pages, mostly relocated data, in the %d of %d "
                "pages' web processes that map it: software OpenGL)\n",
                withLLVM ? double(llvmKB) / 1024.0 / withLLVM : 0.0, withLLVM, made);
    std::printf("oneview_web_process_memory %.0f MB (proportional set of the one-view program's web process)\n",
                double(peer.pss) / 1024.0);
    std::printf("network_process_memory %.0f MB (proportional set of %zu network processes serving the pages of "
                "this program)\n",
                double(networkPss) / 1024.0, networkPids.size());
    std::printf("levers %s\n", levers.text().c_str());
    for (const auto& [name, figures] : everyProcess)
        std::printf("process_memory %.0f MB (%s: proportional set of %d processes under this program)\n",
                    double(figures.second) / 1024.0, name.c_str(), figures.first);
    printKinds("smaps_web_per_warm_channel", pageKinds, 4.0);
    printKinds("smaps_web_oneview", peer.kinds, 1.0);
    printKinds("smaps_network", networkKinds, 1.0);
    pool.entries.clear();
    gtk_window_destroy(GTK_WINDOW(window));
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
