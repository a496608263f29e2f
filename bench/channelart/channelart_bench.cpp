// Channel pictures, measured in one run beside their peers:
//  - the lookups the home grid makes for 34 channels (icon, television
//    artwork, background, ground colour) when every icon is in the cache, on
//    a fresh store each round, beside decoding the same 34 files with bare
//    gdk-pixbuf into textures (median of the rounds);
//  - ChannelPresence::decide over 1,000 cookies (median);
//  - the requests 20 re-renders of 34 uncached channels make against a
//    loopback lookup service: request chains per channel.
// Prints "<figure> <value> <unit>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "Channels/ChannelIconStore.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/MainQueue.hpp"
#include "support/FakeService.hpp"

using namespace orlen;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

double ms(Steady::time_point a, Steady::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string picture(int side, guint32 rgba) {
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side);
    gdk_pixbuf_fill(p, rgba);
    // Some structure, so the encoder does not make the file trivially small.
    guchar* px = gdk_pixbuf_get_pixels(p);
    int stride = gdk_pixbuf_get_rowstride(p);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) px[y * stride + x * 4 + 1] = static_cast<guchar>((x * 7 + y * 3) & 255);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(p, &buffer, &size, "png", nullptr, nullptr);
    std::string out(buffer, size);
    g_free(buffer);
    g_object_unref(p);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    gtk_init();
    fs::path folder = fs::temp_directory_path() / ("orlen-bench-channelart-" + std::to_string(getpid()));
    fs::create_directories(folder / "cache");
    const auto& catalogue = ChannelCatalog::builtin();
    for (std::size_t i = 0; i < catalogue.size(); ++i)
        AtomicFile::write(folder / "cache" / (catalogue[i].id + ".png"), picture(512, 0x204080ffu + (i << 8)));

    // 1. The grid's lookups over cached icons, and bare decoding of the same files.
    std::vector<double> grid, bare;
    std::size_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
        ChannelIconStore::Setup setup;
        setup.bundle = folder / "none";
        setup.cache = folder / "cache";
        setup.network = false;
        setup.localIcon = [](const Channel&) { return std::optional<fs::path>(); };
        ChannelIconStore store(setup);
        auto start = Steady::now();
        for (auto& c : catalogue) {
            sink += store.tvArtwork(c) ? 1 : 0;
            sink += store.background(c) ? 1 : 0;
            sink += store.icon(c) ? 1 : 0;
            sink += store.groundColor(c) ? 1 : 0;
        }
        grid.push_back(ms(start, Steady::now()));

        // The peer makes the same 34 textures and, like the grid, keeps them
        // until the round ends.
        std::vector<GdkTexture*> kept;
        start = Steady::now();
        for (auto& c : catalogue) {
            GdkPixbuf* p = gdk_pixbuf_new_from_file((folder / "cache" / (c.id + ".png")).c_str(), nullptr);
            GdkTexture* t = gdk_texture_new_for_pixbuf(p);
            sink += gdk_texture_get_width(t) > 0;
            kept.push_back(t);
            g_object_unref(p);
        }
        bare.push_back(ms(start, Steady::now()));
        for (auto* t : kept) g_object_unref(t);
    }
    if (sink == 0) return 2;
    double gridMs = median(grid), bareMs = median(bare);
    std::printf("grid_icons_cached_34 %.2f ms\n", gridMs);
    std::printf("bare_gdkpixbuf_decode_34 %.2f ms\n", bareMs);
    std::printf("grid_icons_share_of_bare_decode %.2f x\n", gridMs / bareMs);

    // 2. The signed-in rule over 1,000 cookies, none of them a sign-in.
    std::vector<StoreCookie> cookies;
    for (int i = 0; i < 1000; ++i) {
        std::string domain = i % 3 == 0 ? ".netflix.com" : i % 3 == 1 ? "assets.nflxext.com" : "www.netflix.com";
        cookies.push_back({domain, "pref_" + std::to_string(i) + (i % 5 == 0 ? "_sessionx" : ""),
                           i % 2 ? std::string(40, 'v') : std::string(8, 'v')});
    }
    const std::vector<std::string> names = {"NetflixId", "SecureNetflixId"};
    std::vector<double> decide;
    for (int r = 0; r < rounds; ++r) {
        auto start = Steady::now();
        for (int i = 0; i < 100; ++i) sink += ChannelPresence::decide(cookies, "www.netflix.com", names);
        decide.push_back(ms(start, Steady::now()) / 100);
    }
    std::printf("decide_1000_cookies %.4f ms\n", median(decide));

    // 3. Twenty re-renders of 34 uncached channels against a loopback service.
    test::FakeService service;
    std::vector<Channel> channels;
    for (auto c : catalogue) {
        c.startURL = service.origin() + "/page/" + c.id;
        if (c.brandIconURL) c.brandIconURL = service.origin() + "/brand/" + c.id + ".png";
        channels.push_back(c);
        test::FakeReply image{200, {{"Content-Type", "image/png"}}, picture(256, 0x80402000u)};
        image.delay = 0.2;  // still under way through the re-renders
        service.route("/art/" + c.id + ".png", image);
        service.route("/brand/" + c.id + ".png", image);
        service.route("/page/" + c.id, test::FakeReply{200, {{"Content-Type", "text/html"}},
                                                       "<link rel=\"icon\" href=\"/art/" + c.id + ".png\">"});
    }
    service.route("/lookup", [&](const test::FakeRequest& r, std::size_t) {
        std::string id = r.param("id").value_or("");
        for (auto& c : channels)
            if (c.appStoreID && std::to_string(*c.appStoreID) == id)
                return test::FakeReply::json(R"({"results":[{"artworkUrl512":")" + service.origin() + "/art/" + c.id +
                                             R"(.png"}]})");
        return test::FakeReply::json(R"({"results":[]})");
    });
    ChannelIconStore::Setup setup;
    setup.bundle = folder / "none";
    setup.cache = folder / "fresh";
    setup.lookupBase = service.origin();
    setup.origins = std::set<std::string>{service.origin()};
    setup.localIcon = [](const Channel&) { return std::optional<fs::path>(); };
    {
        ChannelIconStore store(setup);
        for (int render = 0; render < 20; ++render) {
            for (auto& c : channels) store.icon(c);
            MainQueue::runFor(0.01);
        }
        MainQueue::runUntil([&] {
            for (auto& c : channels)
                if (store.searching(c.id)) return false;
            return true;
        }, 120);
    }
    std::map<std::string, int> chains;  // channel id -> chain starts
    for (auto& c : channels) chains[c.id] = 0;
    for (auto& r : service.requests()) {
        if (r.path == "/lookup") {
            for (auto& c : channels)
                if (c.appStoreID && std::to_string(*c.appStoreID) == r.param("id")) ++chains[c.id];
        } else if (r.path.rfind("/page/", 0) == 0) {
            std::string id = r.path.substr(6);
            auto c = std::find_if(channels.begin(), channels.end(), [&](auto& x) { return x.id == id; });
            if (c != channels.end() && !c->appStoreID) ++chains[id];  // the page opens a chain of its own
        } else if (r.path.rfind("/brand/", 0) == 0) {
            ++chains[r.path.substr(7, r.path.size() - 11)];
        }
    }
    int most = 0, least = 1 << 30;
    for (auto& [id, n] : chains) {
        most = std::max(most, n);
        least = std::min(least, n);
    }
    std::printf("request_chains_per_uncached_channel_max %d chains\n", most);
    std::printf("request_chains_per_uncached_channel_min %d chains\n", least);
    std::printf("requests_20_renders_34_channels %zu requests\n", service.count());
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
