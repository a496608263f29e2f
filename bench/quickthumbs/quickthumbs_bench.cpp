// Preview pictures of a film: pictures per second and request-to-delivery
// time over random buckets (one request at a time, as a hovering pointer asks),
// the cache's size after 240 pictures, and the engine lane's hop from the lane
// to the main thread.
//   bench_quickthumbs <film> <buckets>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>

#include <gtkmm/init.h>

#include "OrlenApp/QuickPlayer/QuickEngineLane.hpp"
#include "OrlenApp/QuickPlayer/QuickThumbnailer.hpp"
#include "Platform/MainQueue.hpp"
#include "support/BenchStats.hpp"

using namespace orlen;
using Clock_ = std::chrono::steady_clock;

namespace {

// The calls the lane makes of an engine; the hop needs nothing of it.
struct IdleEngine {
    std::optional<Event> nextEvent() { return std::nullopt; }
    std::vector<Track> tracks() const { return {}; }
    std::vector<Chapter> chapters() const { return {}; }
    std::optional<std::string> stringProperty(const std::string&) const { return std::nullopt; }
    std::optional<std::int64_t> int64Property(const std::string&) const { return std::nullopt; }
    void pause(bool) {}
    void setWakeupHandler(std::function<void()>) {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_quickthumbs <film> <buckets>\n");
        return 2;
    }
    Gtk::init_gtkmm_internals();  // the pictures are wrapped as textures
    std::filesystem::path film = argv[1];
    int buckets = std::atoi(argv[2]);

    // Random buckets, one request at a time.
    {
        QuickThumbnailer thumbs(film);
        if (!thumbs.hasGenerator()) {
            std::fprintf(stderr, "no generator for %s\n", film.c_str());
            return 1;
        }
        std::mt19937 random(42);
        std::vector<int> order(static_cast<std::size_t>(buckets));
        for (int i = 0; i < buckets; ++i) order[static_cast<std::size_t>(i)] = i;
        std::shuffle(order.begin(), order.end(), random);
        order.resize(200 < buckets ? 200 : static_cast<std::size_t>(buckets));
        std::vector<double> waits;
        int made = 0;
        auto start = Clock_::now();
        for (int k : order) {
            bool done = false;
            auto asked = Clock_::now();
            thumbs.image(k * 4.0 + 1, [&](QuickThumbnailer::Picture p) {
                done = true;
                made += p ? 1 : 0;
            });
            MainQueue::runUntil([&] { return done; }, 60);
            waits.push_back(bench::elapsedMs(asked, Clock_::now()));
        }
        double seconds = bench::elapsedMs(start, Clock_::now()) / 1000;
        std::printf("thumbs_per_second %.1f pictures/s\n", static_cast<double>(order.size()) / seconds);
        std::printf("thumb_p95_ms %.1f ms\n", bench::percentile(waits, 0.95));
        std::printf("thumbs_made %d of %zu\n", made, order.size());
    }

    // The cache after 240 pictures: what its textures hold.
    {
        QuickThumbnailer thumbs(film);
        double bytes = 0;
        int count = 0;
        for (int k = 0; k < 240 && k < buckets; ++k) {
            bool done = false;
            thumbs.image(k * 4.0 + 1, [&](QuickThumbnailer::Picture p) {
                done = true;
                if (p) bytes += 4.0 * p->get_width() * p->get_height(), ++count;
            });
            MainQueue::runUntil([&] { return done; }, 60);
        }
        std::printf("cache_mb %.1f MiB (%zu pictures, limit 60)\n", bytes / (1024.0 * 1024.0), thumbs.cached());
    }

    // The lane's hop: a value read on the lane reaching the main thread.
    {
        BasicQuickEngineLane<IdleEngine> lane(std::make_shared<IdleEngine>(), nullptr);
        std::vector<double> hops;
        for (int i = 0; i < 2000; ++i) {
            bool done = false;
            lane.read([](IdleEngine&) { return Clock_::now(); },
                      [&](Clock_::time_point sent) {
                          hops.push_back(bench::elapsedMs(sent, Clock_::now()));
                          done = true;
                      });
            MainQueue::runUntil([&] { return done; }, 10);
        }
        std::printf("news_hop_p99_ms %.3f ms (limit 2)\n", bench::percentile(hops, 0.99));
    }
    return 0;
}
