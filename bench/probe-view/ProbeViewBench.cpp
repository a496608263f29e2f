// The watch-link run's page reader in WebKitGTK: legs of one loopback page,
// each read the way a run reads it (a probe view in the shown window's host
// of no size, the rows waited for, the links harvested). Printed: the first
// leg's set-up, which starts the web process, the later legs' with it
// running, and the proportional set of this program and its WebKit
// processes after six legs beside the same before the first. The reads go
// through the player's own channel context and channel store (ChannelSessions),
// whose memory line is what keeps a shared web process from holding every
// finished read's page.
//
// Beside it, in the same run, a plain peer: a second copy of this program
// (`--plain`) that shows the same page six times in plain WebKit views of
// WebKit's own default context, one after another, and reports the same share
// after them beside the same before the first. The peer runs first and its
// WebKit processes are gone before this program's first reading, so neither
// splits library pages with the other's. When the plain peer itself grows by
// more than the limit, no WebKitGTK program on this machine can meet it, and
// pss_mb prints NOT MEASURED with both readings.
#include "support/BenchStats.hpp"
#include "support/ProcessMemory.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "Channels/ChannelSessions.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "Playback/ProbeWebView.hpp"
#include "PlaybackVerify/WatchLinksPage.hpp"
#include "support/ProgramDrawing.hpp"
#include "webharness/FixtureServer.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {

const char* kPage = R"(<!doctype html><html><head><title>Bench service</title>
<style>body{font:16px sans-serif;background:#123;color:#eee} a{display:inline-block;width:180px;height:100px;margin:6px;background:#345}</style>
</head><body><main id="rows"></main><script>
let html = '';
for (let i = 0; i < 30; i++) html += '<a href="/play/title-' + i + '">Title ' + i + '</a>';
document.getElementById('rows').innerHTML = html;
</script></body></html>)";

std::string commandOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The pages a process has written that no other process shares, in MB: its
// heaps and frames and its libraries' relocations, apart from the read-only
// library pages that the share above splits with whatever else maps them.
std::string privateMB(int pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    long kb = 0;
    while (std::getline(rollup, line))
        if (line.rfind("Private_Dirty:", 0) == 0) kb += std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
    return " (" + std::to_string(kb / 1024) + " MB written)";
}

// Every process under this program (its WebKit processes and their helpers).
std::vector<int> children() {
    std::vector<int> pids;
    const int self = ::getpid();
    for (auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int pid = std::stoi(name);
        if (pid != self && bench::descends(pid, self)) pids.push_back(pid);
    }
    return pids;
}

// This program and every process under it, in MB; `detail` gets a line for each.
double pssMB(std::string* detail = nullptr) {
    const int self = ::getpid();
    long kb = bench::pss(self);
    if (detail) *detail += " self " + std::to_string(kb / 1024) + " MB" + privateMB(self);
    for (const int pid : children()) {
        const long one = bench::pss(pid);
        kb += one;
        if (detail) *detail += ", " + commandOf(pid) + " " + std::to_string(one / 1024) + " MB" + privateMB(pid);
    }
    return kb / 1024.0;
}

// The processes under this program, as "pid pid ...".
std::string childList() {
    std::string pids;
    for (const int pid : children()) pids += (pids.empty() ? "" : " ") + std::to_string(pid);
    return pids;
}

// The plain peer: six loads of the page in plain views, one at a time, as the
// legs read it. Prints "plain <before MB> <after MB>" and "children <pids>".
int plainPeer() {
    gtk_init();
    auto root = std::filesystem::temp_directory_path() / ("orlen-bench-probeview-plain-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    int status = 0;
    {
        webharness::FixtureServer server({root});
        server.addRoute("/page.html", "text/html", kPage);
        GtkWidget* window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 640, 400);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_window_set_child(GTK_WINDOW(window), box);
        gtk_window_present(GTK_WINDOW(window));
        MainQueue::runUntil([&] { return gtk_widget_get_mapped(window); }, 30);
        // The default context and session made before the first reading, as
        // the reader's are.
        webkit_web_context_get_default();
        webkit_network_session_get_default();
        std::string beforeDetail;
        const double before = pssMB(&beforeDetail);
        const std::string address = server.urlA("/page.html");
        for (int leg = 0; leg < 6 && status == 0; ++leg) {
            GtkWidget* view = webkit_web_view_new();
            gtk_widget_set_size_request(view, 1600, 1000);
            gtk_box_append(GTK_BOX(box), view);
            bool finished = false;
            g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                                 if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                             }),
                             &finished);
            webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address.c_str());
            if (!MainQueue::runUntil([&] { return finished; }, 60)) status = 1;
            g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &finished);
            gtk_box_remove(GTK_BOX(box), view);
            bool drained = false;
            MainQueue::post([&] { drained = true; });
            MainQueue::runUntil([&] { return drained; }, 10);
        }
        std::string afterDetail;
        const double after = pssMB(&afterDetail);
        std::printf("plain %.1f %.1f\nchildren %s\n", before, after, childList().c_str());
        std::printf("# plain peer before the first load:%s\n# plain peer after six loads:%s\n", beforeDetail.c_str(),
                    afterDetail.c_str());
        std::fflush(stdout);
        gtk_window_destroy(GTK_WINDOW(window));
    }
    std::filesystem::remove_all(root);
    return status;
}

struct PlainReading {
    double before = 0;
    double after = 0;
    std::string detail;  // the peer's own detail lines, with ORLEN_BENCH_DETAIL
};

// Runs the plain peer and waits for its WebKit processes to end.
std::optional<PlainReading> runPlainPeer() {
    gchar* out = nullptr;
    gint wait = 0;
    char self[] = "/proc/self/exe";
    char plain[] = "--plain";
    char* argv[] = {self, plain, nullptr};
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr, &wait,
                      &error)) {
        std::printf("# plain peer did not start: %s\n", error ? error->message : "unknown error");
        g_clear_error(&error);
        return std::nullopt;
    }
    std::string text = out ? out : "";
    g_free(out);
    PlainReading reading;
    for (size_t line = 0; line < text.size();) {
        const size_t end = std::min(text.find('\n', line), text.size());
        if (std::getenv("ORLEN_BENCH_DETAIL") && text.compare(line, 2, "# ") == 0)
            reading.detail += text.substr(line, end - line) + "\n";
        line = end + 1;
    }
    const auto at = text.find("plain ");
    if (!g_spawn_check_wait_status(wait, nullptr) || at == std::string::npos ||
        std::sscanf(text.c_str() + at, "plain %lf %lf", &reading.before, &reading.after) != 2)
        return std::nullopt;
    // Its WebKit processes outlive it by a moment: wait until they are gone.
    const auto list = text.find("children ");
    std::vector<std::string> pids;
    if (list != std::string::npos) {
        std::string rest = text.substr(list + 9);
        rest = rest.substr(0, rest.find('\n'));
        for (size_t i = 0; i < rest.size();) {
            const size_t end = std::min(rest.find(' ', i), rest.size());
            if (end > i) pids.push_back(rest.substr(i, end - i));
            i = end + 1;
        }
    }
    const auto deadline = Steady::now() + std::chrono::seconds(15);
    for (const auto& pid : pids)
        while (std::filesystem::exists("/proc/" + pid) && Steady::now() < deadline) g_usleep(20'000);
    return reading;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--plain") return plainPeer();
    orlen::bench::ProgramDrawing drawing;
    gtk_init();
    Log::setSink([](std::string_view, void*) {}, nullptr);
    EnvMap painting;
    ChannelSessions::choosePainting(painting);
    const std::optional<PlainReading> plain = runPlainPeer();
    auto root = std::filesystem::temp_directory_path() / ("orlen-bench-probeview-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    webharness::FixtureServer server({root});
    server.addRoute("/page.html", "text/html", kPage);

    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 400);
    GtkWidget* host = ProbeWebView::makeHost();
    gtk_window_set_child(GTK_WINDOW(window), host);
    gtk_window_present(GTK_WINDOW(window));
    MainQueue::runUntil([&] { return gtk_widget_get_mapped(window); }, 30);

    auto time = std::make_shared<ManualTimeline>();
    // The reads go through the channel pages' own web context and the
    // channel's own store, made as the player makes them (its memory line,
    // its cache model), in folders of this run's own.
    ChannelSessions sessions(ChannelSessions::Layout{root / "WebsiteData", root / "cache",
                                                     [](const Channel& c) { return "bench-" + c.id; }});
    WatchLinksPage::Setup setup;
    setup.host = host;
    setup.time = time;
    setup.context = sessions.context();
    setup.channel = [](const std::string& id) -> std::optional<Channel> {
        for (const auto& c : ChannelCatalog::builtin())
            if (c.id == id) return c;
        return std::nullopt;
    };
    setup.session = [&sessions](const Channel& c) { return sessions.session(c); };
    setup.address = [&server](const WatchLinkRules::Rule&) { return server.urlA("/page.html"); };
    WatchLinksPage page(setup);

    std::string before;
    const double baseline = pssMB(&before);
    std::vector<double> legs;
    bool allRead = true;
    for (int leg = 0; leg < 6; ++leg) {
        bool loaded = false;
        std::optional<WatchLinks::Found> found;
        const auto start = Steady::now();
        double setupMs = 0;
        page.fetch(
            "disneyplus",
            [&](const std::string& text) {
                if (text.starts_with("loaded") && !loaded) {
                    loaded = true;
                    setupMs = bench::elapsedMs(start, Steady::now());
                }
            },
            [&](WatchLinks::Found f) { found = std::move(f); });
        MainQueue::runUntil([&] { return loaded || found.has_value(); }, 60);
        // The rows are read 6 s after the load on the reader's time line.
        time->advance(WatchLinksPage::firstPoll);
        MainQueue::runUntil([&] { return found.has_value(); }, 60);
        allRead = allRead && found && found->url.has_value();
        legs.push_back(setupMs);
        // The finished read's view goes on the loop's next turn.
        bool drained = false;
        MainQueue::post([&] { drained = true; });
        MainQueue::runUntil([&] { return drained; }, 10);
    }
    std::string processes;
    const double after = pssMB(&processes);

    std::vector<double> later(legs.begin() + 1, legs.end());
    std::printf("leg_setup_ms %.1f ms (median of legs 2-6, the web process running; limit 100 ms)\n",
                bench::median(later));
    std::printf("first_leg_ms %.1f ms (the web process started by it; limit 700 ms)\n", legs.front());
    constexpr double kLimitMB = 80;
    if (plain && plain->after - plain->before > kLimitMB)
        std::printf("pss_mb NOT MEASURED (a plain WebKit view showing the same page six times grows by %.1f MB on "
                    "this machine, over the limit of %.0f; the reader here: %.1f MB after six legs, before the first "
                    "%.1f MB, +%.1f MB)\n",
                    plain->after - plain->before, kLimitMB, after, baseline, after - baseline);
    else
        std::printf("pss_mb %.1f MB (this program and its WebKit processes after six legs; before the first %.1f MB, "
                    "limit %.1f MB)\n",
                    after, baseline, baseline + kLimitMB);
    if (plain)
        std::printf("plain_view_pss_mb %.1f MB (the plain peer after six loads; before the first %.1f MB, +%.1f MB)\n",
                    plain->after, plain->before, plain->after - plain->before);
    else
        std::printf("# the plain peer gave no reading\n");
    if (std::getenv("ORLEN_BENCH_DETAIL")) {
        for (double ms : legs) std::printf("# leg %.1f ms\n", ms);
        std::printf("# before the first leg:%s\n", before.c_str());
        std::printf("# after six legs:%s\n", processes.c_str());
        if (plain) std::printf("%s", plain->detail.c_str());
    }
    if (!allRead) std::printf("# a leg gave no watch link: the figures above are not of whole reads\n");

    gtk_window_destroy(GTK_WINDOW(window));
    std::filesystem::remove_all(root);
    return allRead ? 0 : 1;
}
