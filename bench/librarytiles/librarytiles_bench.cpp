// Library tiles at scale (see run).
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <malloc.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "support/ProgramDrawing.hpp"
#include "support/ScrollFrames.hpp"
#include "Library/PanePieces.hpp"
#include "Library/Shelf.hpp"
#include "Library/ItemTile.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"

using namespace orlen;
using SteadyClock = std::chrono::steady_clock;

namespace {

double ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A picture of one colour; with a `mark`, its bits drawn as white bars
// across the top, so that pictures of near colours never encode alike.
std::string jpeg(int w, int h, guint32 rgba, int mark = -1) {
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    gdk_pixbuf_fill(pb, rgba);
    for (int bit = 0; mark >= 0 && bit < 12 && (bit + 1) * 50 <= w; ++bit)
        if (mark & (1 << bit)) {
            GdkPixbuf* bar = gdk_pixbuf_new_subpixbuf(pb, bit * 50, 0, 50, std::min(h, 100));
            gdk_pixbuf_fill(bar, 0xffffffffu);
            g_object_unref(bar);
        }
    gchar* buf = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pb, &buf, &size, "jpeg", nullptr, "quality", "85", nullptr);
    std::string out(buf, size);
    g_free(buf);
    g_object_unref(pb);
    return out;
}

// A loopback server answering GET /art/<n>.jpg with body n % bodies.size().
class ArtServer {
public:
    explicit ArtServer(std::vector<std::string> bodies) : bodies_(std::move(bodies)), each_(bodies_.size()) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 64);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] {
            for (;;) {
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                std::thread([this, c] { serve(c); }).detach();
            }
        });
    }
    ~ArtServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        acceptor_.join();
    }
    std::string url(int n) const { return "http://127.0.0.1:" + std::to_string(port_) + "/art/" + std::to_string(n) + ".jpg"; }
    // Requests answered so far.
    int served() const { return served_; }
    // Requests answered for each picture so far.
    std::vector<int> servedEach() const {
        std::vector<int> out(each_.size());
        for (std::size_t i = 0; i < each_.size(); ++i) out[i] = each_[i];
        return out;
    }

private:
    void serve(int c) {
        std::string request;
        char buf[4096];
        for (;;) {
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) {
                    ::close(c);
                    return;
                }
                request.append(buf, std::size_t(n));
            }
            std::size_t end = request.find("\r\n\r\n") + 4;
            std::string head = request.substr(0, end);
            request.erase(0, end);
            int n = 0;
            if (auto at = head.find("/art/"); at != std::string::npos) n = std::atoi(head.c_str() + at + 5);
            const std::string& body = bodies_[std::size_t(n) % bodies_.size()];
            ++each_[std::size_t(n) % bodies_.size()];
            ++served_;
            std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n";
            reply += body;
            std::size_t done = 0;
            while (done < reply.size()) {
                ssize_t w = ::send(c, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
                if (w <= 0) {
                    ::close(c);
                    return;
                }
                done += std::size_t(w);
            }
        }
    }
    std::vector<std::string> bodies_;
    int fd_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::atomic<int> served_{0};
    std::vector<std::atomic<int>> each_;
};

// Pictures asked for between two counts that had been fetched before the first.
int fetchedAgain(const std::vector<int>& before, const std::vector<int>& after) {
    int out = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] > 0) out += after[i] - before[i];
    return out;
}

// Milliseconds until `widget`'s frame clock has begun `count` frames.
double framesAfter(GtkWidget* widget, SteadyClock::time_point from, int count) {
    int ticks = 0;
    guint id = gtk_widget_add_tick_callback(
        widget, [](GtkWidget*, GdkFrameClock*, gpointer d) -> gboolean {
            ++*static_cast<int*>(d);
            return G_SOURCE_CONTINUE;
        },
        &ticks, nullptr);
    MainQueue::runUntil([&] { return ticks >= count; }, 60);
    double out = ms(SteadyClock::now() - from);
    gtk_widget_remove_tick_callback(widget, id);
    return out;
}

long rssKB() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct GridRun {
    double firstFrame = 0;
    double firstFrameMainCPU = 0;  // the main thread's CPU time in it
    bench::ScrollFrames scroll;
    // The same rows scrolled back over, their pictures loaded before (kept
    // decoded or compressed), and the requests that made.
    bench::ScrollFrames back;
    int fetchedBack = 0;
    int fetchedDown = 0;  // requests on the way down (500 pictures behind 20,000 tiles)
    // Requests for a picture fetched before: on the way down (asked again
    // after its load was dropped), and on the way back (fetched on the way down).
    int refetchedDown = 0;
    int refetchedBack = 0;
    std::size_t loadedDown = 0;
    // CPU time per scrolled frame: the main thread's, and the whole
    // process's (the renderer's and the loader's threads too). On a loaded
    // machine these tell the work apart from the wait for a core.
    double mainCPU = 0;
    double processCPU = 0;
    double layoutCPU = 0;  // the main thread's, per scrolled frame, by phase
    double paintCPU = 0;
};

double cpuMS(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The main thread's CPU time in each phase of the frames drawn while it is
// connected: the layout phase (the grid binding rows that scroll in, and
// measuring and placing what asked for it) and the paint phase (snapshot and
// rendering). Thread CPU time, so a loaded machine's waits are left out.
class FramePhases {
public:
    explicit FramePhases(GtkWidget* window) : clock_(gtk_widget_get_frame_clock(window)) {
        // Connected after the toolkit's own handlers: each runs at the end of its phase.
        ids_[0] = g_signal_connect_swapped(clock_, "update", G_CALLBACK(+[](FramePhases* p) { p->mark(0); }), this);
        ids_[1] = g_signal_connect_swapped(clock_, "layout", G_CALLBACK(+[](FramePhases* p) { p->mark(1); }), this);
        ids_[2] = g_signal_connect_swapped(clock_, "after-paint", G_CALLBACK(+[](FramePhases* p) { p->mark(2); }), this);
    }
    ~FramePhases() {
        for (gulong id : ids_) g_signal_handler_disconnect(clock_, id);
    }
    FramePhases(const FramePhases&) = delete;
    FramePhases& operator=(const FramePhases&) = delete;
    double layoutPerFrame() const { return frames_ ? layout_ / frames_ : 0; }
    double paintPerFrame() const { return frames_ ? paint_ / frames_ : 0; }

private:
    static double now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    void mark(int phase) {
        const double t = now();
        if (phase == 1 && updated_ >= 0) layout_ += t - updated_;
        if (phase == 2 && laidOut_ >= 0) {
            paint_ += t - laidOut_;
            ++frames_;
        }
        if (phase == 0) updated_ = t, laidOut_ = -1;
        if (phase == 1) laidOut_ = t, updated_ = -1;
    }
    GdkFrameClock* clock_;
    gulong ids_[3]{};
    double updated_ = -1, laidOut_ = -1;
    double layout_ = 0, paint_ = 0;
    int frames_ = 0;
};

GridRun runGrid(bool tiles, ShellState& shell, ArtworkLoader& loader, const ArtServer& server) {
    const int count = 20000;
    Gtk::Window window;
    window.set_default_size(1600, 1000);
    // The tiles in the pane's own grid (its cells, kept and bound again as
    // rows scroll, and its columns); the labels in a plain GridView.
    GListModel* positions = PositionModel::create();
    Gtk::Widget* view = nullptr;
    if (tiles) {
        view = PaneGrid::make(positions, shell, &loader, [&](EntryCell& cell, unsigned i) {
            UnifiedItem item;
            item.peer = "Study";
            item.entry.id = std::to_string(i);
            item.entry.title = "Film number " + std::to_string(i);
            item.entry.kind = "video";
            item.artworkURL = server.url(int(i % 500));
            cell.showItem(item, Palette::light(), std::nullopt);
        });
        PositionModel::resize(positions, count);
    } else {
        auto list = Gtk::StringList::create({});
        for (int i = 0; i < count; ++i) list->append(std::to_string(i));
        auto factory = Gtk::SignalListItemFactory::create();
        factory->signal_setup().connect(
            [](const Glib::RefPtr<Gtk::ListItem>& li) { li->set_child(*Gtk::make_managed<Gtk::Label>()); });
        factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& li) {
            static_cast<Gtk::Label*>(li->get_child())->set_text("Film number " + std::to_string(li->get_position()));
        });
        auto* labels = Gtk::make_managed<Gtk::GridView>(Gtk::NoSelection::create(list), factory);
        labels->set_max_columns(20);
        view = labels;
    }
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_child(*view);
    window.set_child(*scroller);
    GridRun run;
    auto start = SteadyClock::now();
    const double firstMain0 = cpuMS(CLOCK_THREAD_CPUTIME_ID);
    window.set_visible(true);
    run.firstFrame = framesAfter(GTK_WIDGET(window.gobj()), start, 2);
    run.firstFrameMainCPU = cpuMS(CLOCK_THREAD_CPUTIME_ID) - firstMain0;
    // The first frame's span on the monotonic clock, for a profile recorded
    // with it (perf record -k CLOCK_MONOTONIC; perf report --time).
    std::fprintf(stderr, "first frame of the %s: %.6f,%.6f s\n", tiles ? "tiles" : "labels",
                 std::chrono::duration<double>(start.time_since_epoch()).count(),
                 std::chrono::duration<double>(start.time_since_epoch()).count() + run.firstFrame / 1e3);
    auto adj = scroller->get_vadjustment();
    const int servedBefore = server.served();
    const auto eachBefore = server.servedEach();
    // A picture's first request on the way down counts once; more are fetched again.
    const auto countDown = [&] {
        const auto now = server.servedEach();
        int again = 0;
        for (std::size_t i = 0; i < now.size(); ++i) again += std::max(0, now[i] - eachBefore[i] - 1);
        return again;
    };
    const double main0 = cpuMS(CLOCK_THREAD_CPUTIME_ID), process0 = cpuMS(CLOCK_PROCESS_CPUTIME_ID);
    {
        FramePhases phases(GTK_WIDGET(window.gobj()));
        run.scroll = bench::scrollFrames(GTK_WIDGET(window.gobj()), 150, [&] { adj->set_value(adj->get_value() + 120); });
        run.layoutCPU = phases.layoutPerFrame();
        run.paintCPU = phases.paintPerFrame();
    }
    const double frames = double(run.scroll.work.size());
    run.mainCPU = (cpuMS(CLOCK_THREAD_CPUTIME_ID) - main0) / frames;
    run.processCPU = (cpuMS(CLOCK_PROCESS_CPUTIME_ID) - process0) / frames;
    // Pictures still loading from the way down come first.
    MainQueue::runUntil([&] { return loader.pending() == 0; }, 60);
    const int served = server.served();
    run.fetchedDown = served - servedBefore;
    run.refetchedDown = countDown();
    // With LIBRARYTILES_SHOT set, the scrolled grid as drawn, for looking at.
    if (const char* shot = std::getenv("LIBRARYTILES_SHOT"); shot && tiles) {
        framesAfter(GTK_WIDGET(window.gobj()), SteadyClock::now(), 3);
        orlen::bench::ProgramDrawing::savePicture(window.gobj(), shot);
    }
    const auto eachDown = server.servedEach();
    // Every load that finished left its picture compressed (the second
    // budget holds all 500): the rest were dropped as their tiles went by.
    if (tiles) run.loadedDown = loader.compressedCount();
    run.back = bench::scrollFrames(GTK_WIDGET(window.gobj()), 150, [&] { adj->set_value(adj->get_value() - 120); });
    run.fetchedBack = server.served() - served;
    run.refetchedBack = fetchedAgain(eachDown, server.servedEach());
    // What the process holds with the grid still shown (by renderer: a GL
    // renderer keeps its own copy of each texture it drew).
    std::fprintf(stderr, "%s shown after scrolling: %.1f MB resident, %.1f MB of textures kept\n",
                 tiles ? "tiles" : "labels", double(rssKB()) / 1024.0,
                 double(loader.cachedBytes()) / (1024.0 * 1024.0));
    window.set_visible(false);
    window.unset_child();
    g_object_unref(positions);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    // "grid" runs the two grids alone (for profiling their frames).
    // "memory" runs only the kept textures' figures.
    const bool onlyGrid = argc > 1 && std::string(argv[1]) == "grid";
    const bool onlyMemory = argc > 1 && std::string(argv[1]) == "memory";
    // The windows are drawn as the program draws its own (renderer and frame
    // memory), settled before the toolkit starts.
    orlen::bench::ProgramDrawing drawing;
    gtk_init();
    Gtk::init_gtkmm_internals();
    std::vector<std::string> bodies;
    for (int i = 0; i < 500; ++i) bodies.push_back(jpeg(600, 900, 0x202020ffu + guint32(i) * 0x010305u * 256, i));
    ArtServer server(bodies);
    HttpClient http;
    // The bench only shows the library: no action is asked for.
    ShowOnlyActions shellActions;
    ShellState shell{shellActions};

    if (!onlyMemory) {
        ArtworkLoader loader(http);
        auto labels = runGrid(false, shell, loader, server);
        auto tiles = runGrid(true, shell, loader, server);
        std::printf("first_frame_tiles_20000 %.1f ms\n", tiles.firstFrame);
        std::printf("first_frame_labels_20000 %.1f ms\n", labels.firstFrame);
        std::printf("first_frame_main_cpu_tiles %.1f ms\n", tiles.firstFrameMainCPU);
        std::printf("first_frame_main_cpu_labels %.1f ms\n", labels.firstFrameMainCPU);
        // The step to its painted frame (held near one refresh interval by the
        // frame clock's pacing), each frame's own work, and the refresh slots
        // that went by without a frame.
        std::printf("scroll_frame_tiles_p95 %.1f ms\n", bench::percentile(tiles.scroll.latency, 0.95));
        std::printf("scroll_frame_labels_p95 %.1f ms\n", bench::percentile(labels.scroll.latency, 0.95));
        std::printf("scroll_frame_work_tiles_p95 %.1f ms\n", bench::percentile(tiles.scroll.work, 0.95));
        std::printf("scroll_frame_work_labels_p95 %.1f ms\n", bench::percentile(labels.scroll.work, 0.95));
        std::printf("scroll_missed_slots_tiles %ld of %zu frames\n", tiles.scroll.missedSlots,
                    tiles.scroll.work.size());
        std::printf("scroll_missed_slots_labels %ld of %zu frames\n", labels.scroll.missedSlots,
                    labels.scroll.work.size());
        std::printf("scroll_back_frame_work_tiles_p95 %.1f ms\n", bench::percentile(tiles.back.work, 0.95));
        std::printf("scroll_back_frame_work_labels_p95 %.1f ms\n", bench::percentile(labels.back.work, 0.95));
        std::printf("scroll_back_missed_slots_tiles %ld of %zu frames\n", tiles.back.missedSlots, tiles.back.work.size());
        std::printf("scroll_back_missed_slots_labels %ld of %zu frames\n", labels.back.missedSlots,
                    labels.back.work.size());
        std::printf("scroll_down_loaded_tiles %zu of 500 pictures\n", tiles.loadedDown);
        std::printf("scroll_down_fetched_tiles %d requests for 500 pictures\n", tiles.fetchedDown);
        std::printf("scroll_down_fetched_again_tiles %d requests\n", tiles.refetchedDown);
        std::printf("scroll_back_fetched_again_tiles %d pictures fetched on the way down\n", tiles.refetchedBack);
        std::printf("scroll_back_fetched_tiles %d pictures\n", tiles.fetchedBack);
        std::printf("scroll_main_cpu_per_frame_tiles %.1f ms\n", tiles.mainCPU);
        std::printf("scroll_main_cpu_per_frame_labels %.1f ms\n", labels.mainCPU);
        std::printf("scroll_layout_cpu_per_frame_tiles %.2f ms\n", tiles.layoutCPU);
        std::printf("scroll_layout_cpu_per_frame_labels %.2f ms\n", labels.layoutCPU);
        std::printf("scroll_paint_cpu_per_frame_tiles %.2f ms\n", tiles.paintCPU);
        std::printf("scroll_paint_cpu_per_frame_labels %.2f ms\n", labels.paintCPU);
        std::printf("scroll_process_cpu_per_frame_tiles %.1f ms\n", tiles.processCPU);
        std::printf("scroll_process_cpu_per_frame_labels %.1f ms\n", labels.processCPU);
    }
    if (onlyGrid) return 0;

    if (!onlyMemory) {
        ArtworkLoader loader(http);
        int done = 0;
        std::vector<std::unique_ptr<ArtworkLoader::Ticket>> tickets;
        auto start = SteadyClock::now();
        for (int i = 0; i < 500; ++i)
            tickets.push_back(loader.load(server.url(i), 168, 252, [&](const Glib::RefPtr<Gdk::Texture>&) { ++done; }));
        MainQueue::runUntil([&] { return done == 500; }, 120);
        std::printf("loader_500_artworks %.1f ms\n", ms(SteadyClock::now() - start));

        auto dir = std::filesystem::temp_directory_path() / ("librarytiles-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::string curl = "cd " + dir.string() + " && curl -s -Z --parallel-max 8";
        for (int i = 0; i < 500; ++i) curl += " -o " + std::to_string(i) + ".jpg " + server.url(i);
        std::string thumbs = "cd " + dir.string() + " && for f in $(seq 0 499); do gdk-pixbuf-thumbnailer -s 168 $f.jpg $f.png; done";
        start = SteadyClock::now();
        int rc = std::system(curl.c_str());
        rc |= std::system(thumbs.c_str());
        std::printf("curl_and_thumbnailer_500_artworks %.1f ms%s\n", ms(SteadyClock::now() - start), rc ? " (a tool failed)" : "");
        std::filesystem::remove_all(dir);
    }

    // 2,000 distinct pictures through a loader as the application makes it
    // (its byte budget bounds what it keeps), then the same with a budget
    // large enough to keep all of them, for reference; the tiles' form,
    // rounded at the tile's size, within the same budget; and, kept
    // unbounded, 2,000 addresses that serve the grid's 500 pictures (four
    // addresses each), which share their textures.
    std::vector<std::string> distinct;
    for (int i = 0; i < 2000; ++i) distinct.push_back(jpeg(600, 900, 0x202020ffu + guint32(i % 500) * 0x010305u * 256, i));
    ArtServer distinctServer(std::move(distinct));
    enum class Kind { bounded, unbounded, rounded, shared };
    for (Kind kind : {Kind::bounded, Kind::unbounded, Kind::rounded, Kind::shared}) {
        ArtworkLoader::Options options;
        if (kind == Kind::unbounded || kind == Kind::shared) options.byteBudget = std::size_t(1) << 30;
        const ArtServer& from = kind == Kind::shared ? server : distinctServer;
        auto loader = std::make_unique<ArtworkLoader>(http, options);
        long before = rssKB();
        int done = 0;
        std::vector<std::unique_ptr<ArtworkLoader::Ticket>> tickets;
        const auto count = [&](const Glib::RefPtr<Gdk::Texture>&) { ++done; };
        for (int i = 0; i < 2000; ++i)
            tickets.push_back(kind == Kind::rounded ? loader->loadRounded(from.url(i), 168, 252, 9, count)
                                                    : loader->load(from.url(i), 168, 252, count));
        MainQueue::runUntil([&] { return done == 2000; }, 300);
        const char* name = kind == Kind::bounded     ? "cached_2000_textures"
                           : kind == Kind::unbounded ? "cached_2000_textures_unbounded"
                           : kind == Kind::rounded   ? "cached_2000_rounded_textures"
                                                     : "cached_2000_addresses_of_500_pictures";
        const long after = rssKB();
        std::printf("%s %.1f MB\n", name, double(after - before) / 1024.0);
        {
            struct mallinfo2 mi = mallinfo2();
            std::fprintf(stderr, "%s heap in use %.1f MB, free in heap %.1f MB, mmapped %.1f MB, arenas %.1f MB\n", name,
                         double(mi.uordblks) / 1048576.0, double(mi.fordblks) / 1048576.0,
                         double(mi.hblkhd) / 1048576.0, double(mi.arena) / 1048576.0);
        }
        std::printf("%s_counted %.1f MB\n", name, double(loader->cachedBytes()) / (1024.0 * 1024.0));
        std::printf("%s_kept %zu addresses\n", name, loader->cachedCount());
        std::printf("%s_distinct %zu textures\n", name, loader->cachedTextures());
        if (loader->cachedTextures() > 0)
            std::printf("%s_bytes_per_texture %.1f KB\n", name,
                        double(loader->cachedBytes()) / double(loader->cachedTextures()) / 1024.0);
        std::printf("%s_compressed %zu pictures\n", name, loader->compressedCount());
        std::printf("%s_compressed_bytes %.1f MB\n", name, double(loader->compressedBytes()) / (1024.0 * 1024.0));
        if (kind == Kind::bounded || kind == Kind::rounded) {
            // Every view gone, then all 2,000 asked again (a grid scrolled
            // back over them): what is fetched again, how long all take.
            tickets.clear();
            const int served = from.served();
            done = 0;
            auto again = SteadyClock::now();
            for (int i = 0; i < 2000; ++i)
                tickets.push_back(kind == Kind::rounded ? loader->loadRounded(from.url(i), 168, 252, 9, count)
                                                        : loader->load(from.url(i), 168, 252, count));
            MainQueue::runUntil([&] { return done == 2000; }, 300);
            std::printf("%s_asked_again %.1f ms\n", name, ms(SteadyClock::now() - again));
            std::printf("%s_fetched_again %d of 2000\n", name, from.served() - served);
            std::printf("%s_after_asked_again %.1f MB\n", name, double(rssKB() - before) / 1024.0);
        }
        tickets.clear();
        loader.reset();
        malloc_trim(0);
    }
    return 0;
}
