// Channel icons and artwork against loopback services of the tests' own: a
// fake App Store lookup that counts its requests, start pages with icon links
// and Open Graph images, real PNG pictures and a real cache folder.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "ChannelKeys/AccountRail.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "Channels/ChannelArtPage.hpp"
#include "Channels/ChannelIconStore.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Environment.hpp"
#include "Platform/MainQueue.hpp"
#include "support/FakeService.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "support/BuiltinChannel.hpp"

namespace orlen {
namespace {
namespace fs = std::filesystem;
using test::FakeReply;
using test::FakeRequest;
using test::FakeService;

// A PNG of w × h: `edge` on the outer 6 pixels, `inner` inside; alpha per colour.
std::string picture(int w, int h, std::uint32_t edge = 0xff0000ff, std::uint32_t inner = 0x00ff00ff) {
    // The new pixbuf's memory is not initialised, so the loops below have to write every pixel.
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
    guchar* px = gdk_pixbuf_get_pixels(p);
    // Rows may be padded, so a row starts at y times the stride and not at y * w * 4.
    int stride = gdk_pixbuf_get_rowstride(p);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A picture 12 pixels or less in one direction is all edge. At a width of 8, for
            // example, x < 6 covers columns 0 to 5 and x >= 2 covers the rest.
            bool border = x < 6 || y < 6 || x >= w - 6 || y >= h - 6;
            std::uint32_t c = border ? edge : inner;
            guchar* d = px + y * stride + x * 4;
            // Colours are packed as red, green, blue, alpha from the top byte down: 0xff0000ff is
            // written as 255, 0, 0, 255, an opaque red.
            d[0] = c >> 24, d[1] = (c >> 16) & 255, d[2] = (c >> 8) & 255, d[3] = c & 255;
        }
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(p, &buffer, &size, "png", nullptr, nullptr);
    // The length is passed along because PNG data contains zero bytes, at which a plain C string
    // would end. The buffer belongs to GLib and is freed once copied.
    std::string out(buffer, size);
    g_free(buffer);
    g_object_unref(p);
    return out;
}

FakeReply png(std::string bytes) { return {200, {{"Content-Type", "image/png"}}, std::move(bytes)}; }
FakeReply html(std::string body) { return {200, {{"Content-Type", "text/html"}}, std::move(body)}; }

std::pair<int, int> sizeOf(const Glib::RefPtr<Gdk::Texture>& t) { return {t->get_width(), t->get_height()}; }
std::pair<int, int> sizeOf(const std::string& bytes) {
    GdkPixbuf* p = ChannelIconStore::decode(bytes);
    // Undecodable bytes measure 0 by 0, so a bad picture fails a size comparison instead of
    // passing a null pixbuf on. A decoded one belongs to the caller and has to be released.
    if (!p) return {0, 0};
    std::pair<int, int> out{gdk_pixbuf_get_width(p), gdk_pixbuf_get_height(p)};
    g_object_unref(p);
    return out;
}

std::vector<std::string> paths(const FakeService& s) {
    std::vector<std::string> out;
    for (auto& r : s.requests()) out.push_back(r.path);
    return out;
}

// Textures are wrapped for gtkmm, as in the running player.
void toolkit() {
    // A function-local static runs its initialiser once per process, so both the fixture and the
    // plain tests can call this without caring who came first.
    static bool once = [] {
        gtk_init();
        Gtk::init_gtkmm_internals();
        return true;
    }();
    (void)once;
}

// GoogleTest builds a new fixture object for each test, so the folder, both services and their
// request counts start fresh every time. The lookup service plays the App Store and pages plays
// the services' own sites, which lets a test tell from the counts which source was asked.
class IconStore : public ::testing::Test {
protected:
    static void SetUpTestSuite() { toolkit(); }
    fs::path folder = test::freshFolder("icons");
    FakeService lookup;
    FakeService pages;

    ChannelIconStore::Setup setup() {
        ChannelIconStore::Setup s;
        s.bundle = folder / "ChannelArt";
        s.cache = folder / "channel-icons";
        s.lookupBase = lookup.origin();
        // Finding no local icon is the default here, so that web apps installed on the machine
        // cannot answer in place of the source under test.
        s.localIcon = [](const Channel&) { return std::optional<fs::path>(); };
        return s;
    }
    Channel channel(const std::string& id, const std::string& path = "/") {
        Channel c = *test::builtinChannel(id);
        c.startURL = pages.origin() + path;
        // Only channels that have a brand icon in the catalogue get one here, because having one
        // or not decides which source is asked.
        if (c.brandIconURL) c.brandIconURL = pages.origin() + "/brand.png";
        return c;
    }
    // Waits for the icon (or artwork) of `id` to be published.
    static bool arrives(ChannelIconStore& store, const std::string& id, bool tv = false) {
        // Results are published on the main queue, so it has to be run while waiting; merely
        // sleeping would never let the entry appear. A search that fails publishes nothing, and
        // its tests wait on searching() or on request counts instead.
        return MainQueue::runUntil([&] { return (tv ? store.artwork : store.icons)->count(id) > 0; }, test::waitCeiling);
    }
    void lookupAnswers(const std::string& artwork) {
        lookup.route("/lookup", [artwork](const FakeRequest&, std::size_t) {
            return FakeReply::json(R"({"resultCount":1,"results":[{"trackName":"x","artworkUrl512":")" + artwork +
                                   R"("}]})");
        });
    }
};

TEST_F(IconStore, ShippedPicturesNeverTouchTheCacheOrTheNetwork) {
    ASSERT_FALSE(AtomicFile::write(folder / "ChannelArt" / "netflix-icon.png", picture(128, 128)));
    ASSERT_FALSE(AtomicFile::write(folder / "ChannelArt" / "netflix-tv.png", picture(320, 180)));
    ASSERT_FALSE(AtomicFile::write(folder / "ChannelArt" / "netflix-bg.png", picture(300, 180)));
    ChannelIconStore store(setup());
    Channel netflix = channel("netflix");
    // Shipped pictures are there on the very first call, without waiting for anything to arrive;
    // the other sources return nothing at first and publish later.
    ASSERT_TRUE(store.icon(netflix));
    EXPECT_EQ(sizeOf(store.icon(netflix)), std::make_pair(128, 128));
    EXPECT_EQ(sizeOf(store.tvArtwork(netflix)), std::make_pair(320, 180));
    EXPECT_EQ(sizeOf(store.background(netflix)), std::make_pair(300, 180));
    auto ground = store.groundColor(netflix);
    ASSERT_TRUE(ground);
    // All three pictures have the default red edge, and colour parts run from 0 to 1, so 255, 0, 0
    // becomes 1, 0, 0.
    EXPECT_EQ(*ground, (IconColor{1, 0, 0}));
    // Work queued by the calls above gets its chance to run before the counts are read; otherwise
    // a request about to start could go unseen.
    test::drainMainLoop();
    EXPECT_EQ(lookup.count() + pages.count(), 0u);
    EXPECT_FALSE(fs::exists(folder / "channel-icons" / "netflix.png"));
    EXPECT_FALSE(store.background(channel("hbomax")));
}

TEST_F(IconStore, LookupArtworkIsDownloadedOnceCachedAndReadByTheNextProcess) {
    // The artwork lives on the lookup service itself, so one complete search costs two requests
    // there: the lookup and the picture.
    lookupAnswers(lookup.origin() + "/art/netflix/512x512bb.jpg");
    lookup.route("/art/netflix/512x512bb.jpg", [](const FakeRequest&, std::size_t) {
        auto r = png(picture(1024, 1024));
        r.delay = 0.3;  // still under way while the views ask again
        return r;
    });
    Channel netflix = channel("netflix");
    {
        ChannelIconStore store(setup());
        // All twenty calls fall within the delay of the picture, and the request total below shows
        // that they share a single search.
        for (int i = 0; i < 20; ++i) EXPECT_FALSE(store.icon(netflix));
        ASSERT_TRUE(arrives(store, "netflix"));
        for (int i = 0; i < 20; ++i) store.icon(netflix);
        // The 1024 pixel original is scaled down to 512, and the cached file checked further on
        // has that reduced size as well.
        EXPECT_EQ(sizeOf(store.icon(netflix)), std::make_pair(512, 512));
    }
    auto seen = lookup.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, "/lookup?id=363590051&country=us");
    EXPECT_FALSE(seen[0].header("user-agent"));  // lookups go plain
    EXPECT_EQ(seen[1].header("user-agent"), ChannelIconStore::userAgent);
    auto cached = AtomicFile::read(folder / "channel-icons" / "netflix.png");
    ASSERT_TRUE(cached);
    EXPECT_EQ(sizeOf(*cached), std::make_pair(512, 512));
    // Only finished files may remain in the cache folder; a leftover temporary file would mean
    // that a write was not completed by its rename or not tidied up.
    for (auto& e : fs::directory_iterator(folder / "channel-icons"))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

    // A second store over the same folder stands in for the next launch. It answers on the first
    // call, from the cached file, and the lookup count stays at 2.
    ChannelIconStore next(setup());
    EXPECT_TRUE(next.icon(netflix));
    test::drainMainLoop();
    EXPECT_EQ(lookup.count(), 2u);
}

TEST_F(IconStore, AFailedLookupFallsBackToTheStartPagesIconsInOrder) {
    lookup.route("/lookup", FakeReply::json(R"({"resultCount":0,"results":[]})"));
    // The links are out of order on purpose, with mixed case and both kinds of quotes. They are
    // tried as touch icon, 192, then 32, and the stylesheet is never fetched.
    pages.route("/home", html(R"(<html><head>
        <link rel="icon" sizes="32x32" href="/i32.png">
        <LINK REL='apple-touch-icon' HREF='/touch.png'>
        <link rel="shortcut icon" href="/i192.png" sizes="192x192 512x512">
        <link rel="stylesheet" href="/style.css">
        </head></html>)"));
    pages.route("/touch.png", FakeReply::withStatus(404));
    // The link promises 192 pixels but the picture has 48, so it is the decoded size that rejects
    // it and the search goes on.
    pages.route("/i192.png", png(picture(48, 48)));  // too small
    pages.route("/i32.png", FakeReply::withStatus(500));
    // The page does not link this path. It is the conventional location tried after the linked
    // icons have failed.
    pages.route("/apple-touch-icon.png", png(picture(180, 180)));
    ChannelIconStore store(setup());
    Channel hbo = channel("hbomax", "/home");
    EXPECT_FALSE(store.icon(hbo));
    ASSERT_TRUE(arrives(store, "hbomax"));
    EXPECT_EQ(paths(pages), (std::vector<std::string>{"/home", "/touch.png", "/i192.png", "/i32.png",
                                                      "/apple-touch-icon.png"}));
    EXPECT_EQ(pages.requests()[0].header("user-agent"), ChannelIconStore::userAgent);
    // A 180 pixel icon is good enough and keeps its size; only pictures above 512 are scaled.
    EXPECT_EQ(sizeOf(store.icon(hbo)), std::make_pair(180, 180));
}

TEST_F(IconStore, ALocalWebAppsIconAsksNoNetwork) {
    ASSERT_FALSE(AtomicFile::write(folder / "app.png", picture(700, 700)));
    auto s = setup();
    s.localIcon = [this](const Channel& c) {
        return c.id == "udio" ? std::optional<fs::path>(folder / "app.png") : std::nullopt;
    };
    ChannelIconStore store(s);
    Channel udio = channel("udio");  // no App Store id
    EXPECT_FALSE(store.icon(udio));
    ASSERT_TRUE(arrives(store, "udio"));
    EXPECT_EQ(sizeOf(store.icon(udio)), std::make_pair(512, 512));
    EXPECT_EQ(lookup.count() + pages.count(), 0u);
    // An icon taken from a local web app is cached under the channel's id just like a downloaded
    // one.
    EXPECT_TRUE(fs::exists(folder / "channel-icons" / "udio.png"));
}

TEST_F(IconStore, AFailedLookupTakesTheInstalledWebAppsIcon) {
    // The web app the catalogue finds by its desktop entry's Name=, its Icon=
    // through the icon theme at 512 px.
    fs::path apps = Environment::dataHome() / "applications";
    fs::path entry = apps / "orlen-test-netflix.desktop";
    ASSERT_FALSE(AtomicFile::write(folder / "webapp.png", picture(640, 640)));
    ASSERT_FALSE(AtomicFile::write(entry, "[Desktop Entry]\nType=Application\nName=Netflix\nExec=true\nIcon=" +
                                              (folder / "webapp.png").string() + "\n"));
    lookup.route("/lookup", FakeReply::json(R"({"results":[]})"));
    auto s = setup();
    // With no function given, the store finds the desktop entry itself, so this covers the real
    // path through the catalogue instead of the fixture's stub.
    s.localIcon = nullptr;  // the store's own
    {
        ChannelIconStore store(s);
        Channel netflix = channel("netflix");
        EXPECT_FALSE(store.icon(netflix));
        ASSERT_TRUE(arrives(store, "netflix"));
        EXPECT_EQ(sizeOf(store.icon(netflix)), std::make_pair(512, 512));
    }
    // The entry lies in the data home, outside this test's own folder, so it is removed by hand;
    // left behind, it would be found by anything that looks for a web app named Netflix.
    fs::remove(entry);
    // One lookup and no page request fix the order of sources: App Store first, then the installed
    // web app, and the start page only after both.
    EXPECT_EQ(lookup.count(), 1u);
    EXPECT_EQ(pages.count(), 0u);
}

TEST_F(IconStore, AHubsBrandIconIsAskedOncePerProcess) {
    pages.route("/brand.png", FakeReply::withStatus(503));
    ChannelIconStore store(setup());
    Channel marvel = channel("marvel");
    EXPECT_FALSE(store.icon(marvel));
    // No icon will ever be published here, so the end of the search is the only thing to wait for.
    ASSERT_TRUE(MainQueue::runUntil([&] { return !store.searching("marvel"); }, test::waitCeiling));
    // The failed brand icon is remembered: these calls return nothing and start no new search. A
    // channel that goes through the App Store lookup may search again after a failure, as a later
    // test shows.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(store.icon(marvel));
    EXPECT_FALSE(store.searching("marvel"));
    test::drainMainLoop();
    EXPECT_EQ(paths(pages), std::vector<std::string>{"/brand.png"});
    EXPECT_EQ(lookup.count(), 0u);
}

TEST_F(IconStore, AHubWithoutBrandIconTakesItsOpenGraphImage) {
    // The first tag uses name instead of property and must be passed over. In the second, &amp;
    // has to be decoded, or the query would carry a parameter called amp;b instead of b.
    pages.route("/brand/pixar", html(R"(<meta name="og:image" content="/wrong.png">
        <meta property="og:image" content="/og.png?a=1&amp;b=2">)"));
    pages.route("/og.png", png(picture(1200, 630)));
    ChannelIconStore store(setup());
    Channel pixar = channel("pixar", "/brand/pixar");
    EXPECT_FALSE(store.icon(pixar));
    ASSERT_TRUE(arrives(store, "pixar"));
    // Scaling 1200 by 630 to a width of 512 gives a height of 630 * 512 / 1200 = 268.8, which is
    // cut to 268, not rounded to 269.
    EXPECT_EQ(sizeOf(store.icon(pixar)), std::make_pair(512, 268));
    auto og = pages.requests().back();
    EXPECT_EQ(og.path, "/og.png");
    EXPECT_EQ(og.param("b"), "2");
    EXPECT_EQ(lookup.count(), 0u);
}

TEST_F(IconStore, TelevisionArtworkIsLandscapeOnlyAndAskedOnce) {
    // Each lookup offers two pictures, and only the one with Tv.lsr in its path is usable. The
    // routes below show that its last part, 512x512bb.jpg, is replaced by 1600x960bb.png to ask
    // for a wide picture.
    lookup.route("/lookup", [this](const FakeRequest& r, std::size_t) {
        std::string id = r.param("id").value_or("");
        return FakeReply::json(R"({"results":[{"artworkUrl512":")" + lookup.origin() + "/plain/" + id +
                               R"(/512x512bb.jpg"},{"artworkUrl512":")" + lookup.origin() + "/Tv.lsr/" + id +
                               R"(/512x512bb.jpg"}]})");
    });
    lookup.route("/Tv.lsr/363590051/1600x960bb.png", png(picture(320, 180)));
    lookup.route("/Tv.lsr/1666653815/1600x960bb.png", png(picture(200, 200)));  // square
    ChannelIconStore store(setup());
    Channel netflix = channel("netflix"), hbo = channel("hbomax");
    EXPECT_FALSE(store.tvArtwork(netflix));
    EXPECT_FALSE(store.tvArtwork(hbo));
    ASSERT_TRUE(arrives(store, "netflix", true));
    EXPECT_EQ(sizeOf(store.tvArtwork(netflix)), std::make_pair(320, 180));
    EXPECT_TRUE(fs::exists(folder / "channel-icons" / "netflix-tv.png"));
    // The square picture is never published, so the test waits for the fourth request instead and
    // then drains the queue to let the answer be judged.
    ASSERT_TRUE(lookup.waitForRequests(4));
    test::drainMainLoop();
    EXPECT_FALSE(store.tvArtwork(hbo));
    EXPECT_FALSE(fs::exists(folder / "channel-icons" / "hbomax-tv.png"));
    EXPECT_EQ(lookup.count(), 4u);  // two lookups, two pictures; nothing retried
    // Whichever channel went first, the first request is a lookup, because a picture's address is
    // known only from a lookup's answer.
    EXPECT_EQ(lookup.requests()[0].param("entity"), "tvSoftware");
    EXPECT_FALSE(store.tvArtwork(channel("udio")));  // no App Store id
}

TEST_F(IconStore, RedirectsToOtherSchemesAndOversizedPicturesAreRefused) {
    // The artwork address is acceptable in itself; only the redirect it answers with leads to
    // another scheme, so the check has to cover redirect targets too.
    lookupAnswers(pages.origin() + "/moved.png");
    pages.route("/moved.png", FakeReply::withStatus(302, {{"Location", "file:///etc/hostname"}}));
    ChannelIconStore store(setup());
    EXPECT_FALSE(store.icon(channel("netflix")));
    ASSERT_TRUE(pages.waitForRequests(1));
    EXPECT_FALSE(ChannelIconStore::resolve("http://127.0.0.1/", "file:///etc/hostname"));
    EXPECT_FALSE(ChannelIconStore::resolve("http://127.0.0.1/", "javascript:alert(1)"));
    // The relative link starts from the folder /a/, .. climbs to the root, and the port is kept,
    // giving /c.png on port 8.
    EXPECT_EQ(ChannelIconStore::resolve("http://127.0.0.1:8/a/b", "../c.png"), "http://127.0.0.1:8/c.png");
    // The limit is 4096 pixels on a side, inclusive: 4097 is refused even though the picture is
    // only 8 high, and 4096 passes.
    EXPECT_EQ(ChannelIconStore::decode(picture(4097, 8)), nullptr);
    EXPECT_EQ(sizeOf(picture(4096, 8)), std::make_pair(4096, 8));
    EXPECT_EQ(ChannelIconStore::decode("not a picture"), nullptr);
    // The search ends without an icon; the next call may search again.
    ASSERT_TRUE(MainQueue::runUntil([&] { return !store.searching("netflix"); }, test::waitCeiling));
    // A second lookup request proves that the failure was not remembered for this channel.
    store.icon(channel("netflix"));
    ASSERT_TRUE(lookup.waitForRequests(2));
    EXPECT_FALSE(fs::exists(folder / "channel-icons" / "netflix.png"));
    EXPECT_TRUE(store.icons->empty());
}

TEST_F(IconStore, SealedInstancesStayOffTheNetworkUnlessToldWhere) {
    Defaults prefs("com.marivone.orlen", folder / "prefs", Defaults::Mode::File);
    // A third service makes the brand icon's origin differ from that of the start pages, so the
    // expected set can show that both kinds of address are collected from the catalogue.
    FakeService brands;
    Channel marvel = channel("marvel");
    marvel.brandIconURL = brands.origin() + "/icon.png";
    std::vector<Channel> catalogue = {channel("netflix"), marvel};
    const AccountRail sealed = AccountRail::sealed(), open = AccountRail::production();
    auto quiet = ChannelIconStore::standardSetup(prefs, sealed, catalogue, folder);
    EXPECT_FALSE(quiet.network);
    // The trailing slash is dropped when the setting is read: the base checked below equals the
    // bare origin, to which /lookup can then be appended.
    prefs.set("orlen.channel.artLookupURL", lookup.origin() + "/");
    auto told = ChannelIconStore::standardSetup(prefs, sealed, catalogue, folder);
    EXPECT_TRUE(told.network);
    EXPECT_EQ(told.lookupBase, lookup.origin());
    // Both start pages share one origin, so the set holds three entries: the lookup, the pages and
    // the brand icons.
    EXPECT_EQ(told.origins, (std::set<std::string>{lookup.origin(), pages.origin(), brands.origin()}));
    prefs.set("orlen.channel.artLookupURL", "");
    EXPECT_FALSE(ChannelIconStore::standardSetup(prefs, sealed, catalogue, folder).network);
    auto off = ChannelIconStore::standardSetup(prefs, open, catalogue, folder);
    EXPECT_TRUE(off.network);
    EXPECT_EQ(off.lookupBase, "");
    EXPECT_FALSE(off.origins);
    prefs.remove("orlen.channel.artLookupURL");
    // With the setting removed, an open rail uses the built-in lookup address; a sealed rail
    // without it had no network at all.
    EXPECT_EQ(ChannelIconStore::standardSetup(prefs, open, catalogue, folder).lookupBase, ChannelIconStore::defaultLookup);

    // Told where: a start page of another origin is not asked.
    told.bundle = folder / "none";
    told.cache = folder / "sealed-cache";
    // Narrowing the set to the lookup leaves the start page outside. Both services run on this
    // machine, so it is the port that makes them different origins.
    told.origins = std::set<std::string>{lookup.origin()};
    lookup.route("/lookup", FakeReply::json(R"({"results":[]})"));
    ChannelIconStore store(told);
    store.icon(channel("netflix"));
    // Waiting for the lookup proves that the network is in use, so the zero count for pages comes
    // from the origin rule and not from a store that never searched.
    ASSERT_TRUE(lookup.waitForRequests(1));
    test::drainMainLoop();
    EXPECT_EQ(pages.count(), 0u);
}

TEST(IconRules, PngKeepsTheShapeAndNeverEnlarges) {
    toolkit();
    struct Case {
        int w, h;
        std::pair<int, int> out;
    } cases[] = {{1024, 512, {512, 256}}, {100, 50, {100, 50}}, {512, 2048, {128, 512}}, {3000, 1, {512, 1}}};
    // One factor applies to both sides: 1024x512 is halved to 512x256, and 512x2048 is quartered
    // to 128x512, while 100x50 is left alone. For 3000x1 the height would come to 0.17, so it is
    // held at 1.
    for (auto& c : cases) {
        GdkPixbuf* p = ChannelIconStore::decode(picture(c.w, c.h));
        ASSERT_TRUE(p);
        auto bytes = ChannelIconStore::png(p, 512);
        // The pixbuf is released before the assertion, which may leave the test early.
        g_object_unref(p);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(sizeOf(*bytes), c.out) << c.w << "x" << c.h;
    }
}

TEST(IconRules, GroundColourFromTheOpaqueEdgeSamples) {
    auto colour = [](const std::string& bytes) {
        GdkPixbuf* p = ChannelIconStore::decode(bytes);
        auto c = ChannelIconStore::edgeColor(p);
        g_object_unref(p);
        return c;
    };
    EXPECT_EQ(colour(picture(64, 64, 0x0000ffff)), (IconColor{0, 0, 1}));
    EXPECT_FALSE(colour(picture(64, 64, 0x0000ff00)));  // transparent edges
    // At 8 pixels wide the picture is solid opaque red, so it is the size alone that yields no
    // colour.
    EXPECT_FALSE(colour(picture(8, 64)));               // too small to sample
    // Opaque top and bottom rows only (a wide picture's left and right samples
    // fall inside its transparent middle band): the mean of those two.
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 40, 40);
    // Clearing to transparent comes first because a new pixbuf holds arbitrary bytes, which could
    // otherwise count as opaque samples.
    gdk_pixbuf_fill(p, 0x00000000);
    guchar* px = gdk_pixbuf_get_pixels(p);
    int stride = gdk_pixbuf_get_rowstride(p);
    auto put = [&](int x, int y, guchar r, guchar g) {
        guchar* d = px + y * stride + x * 4;
        d[0] = r, d[1] = g, d[2] = 0, d[3] = 255;
    };
    // Both dots sit in the middle column, 3 pixels in from the top and, at 40 - 1 - 3 = 36, 3
    // pixels in from the bottom.
    put(20, 3, 255, 0);
    put(20, 36, 0, 255);
    auto mean = ChannelIconStore::edgeColor(p);
    g_object_unref(p);
    ASSERT_TRUE(mean);
    // Red is (255 + 0) / 2, which is 0.5 of full, and green likewise. Counting the two transparent
    // samples as well would give 0.25, so they have to be left out of the divisor.
    EXPECT_EQ(*mean, (IconColor{0.5, 0.5, 0}));
}

TEST(IconRules, IconLinksBestFirst) {
    const char* page = R"(<link rel="icon" sizes="32x32" href="/a32.png">
        <link rel="apple-touch-icon" href="/touch.png">
        <link rel="icon" sizes="192x192" href="/a192.png">
        <link rel="icon" sizes="any" href="/any.svg">
        <link rel="alternate" href="/feed">
        <link rel='apple-touch-icon-precomposed' href='/touch2.png'>
        <link>
        <link rel="icon" sizes="192x192 512x512" href="/b192.png">)";
    // Touch icons lead in page order, then the rest by size, largest first. The link listing
    // 192x192 512x512 stays behind the plain 192 one, so its first size counts and ties keep page
    // order. The size any has no number and goes last; the alternate link and the empty tag are
    // dropped.
    EXPECT_EQ(ChannelArtPage::iconHrefs(page), (std::vector<std::string>{"/touch.png", "/touch2.png", "/a192.png",
                                                                         "/b192.png", "/a32.png", "/any.svg"}));
    EXPECT_TRUE(ChannelArtPage::iconHrefs("<link rel=icon href=/x.png>").empty());  // unquoted
    EXPECT_TRUE(ChannelArtPage::iconHrefs("<link rel=\"icon\" href=\"/x.png\"").empty());  // never closed
    // The byte FF never occurs in valid UTF-8, and such a link yields nothing. The escape ends at
    // the dot, which is no hex digit.
    EXPECT_TRUE(ChannelArtPage::iconHrefs(std::string("<link rel=\"icon\" href=\"/\xff.png\">")).empty());
}

TEST(IconRules, OpenGraphContent) {
    // Tag and attribute names match in any case, and &amp; in the value comes back as a plain
    // ampersand.
    EXPECT_EQ(ChannelArtPage::metaContent(R"(<META PROPERTY="og:image" CONTENT="https://x/a.png?x=1&amp;y=2">)",
                                          "og:image"),
              "https://x/a.png?x=1&y=2");
    // The property has to stand before the content within the tag; the reverse order is not
    // recognised.
    EXPECT_FALSE(ChannelArtPage::metaContent(R"(<meta content="/a.png" property="og:image">)", "og:image"));
    EXPECT_FALSE(ChannelArtPage::metaContent(R"(<meta name="og:image" content="/a.png">)", "og:image"));
    // The property value must match whole, so og:imageX does not pass for og:image.
    EXPECT_FALSE(ChannelArtPage::metaContent(R"(<meta property="og:imageX" content="/a.png">)", "og:image"));
    // A tag for another property is passed over without lending its content, and single quotes
    // work like double ones.
    EXPECT_EQ(ChannelArtPage::metaContent(R"(<meta property="og:title" content="T"><meta property='og:image' content='/b.png'>)",
                                          "og:image"),
              "/b.png");
}

}  // namespace
}  // namespace orlen
