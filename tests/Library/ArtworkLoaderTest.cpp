// The artwork loader against loopback servers of the test's own: pictures
// arrive as textures at the size asked, failures leave the glyph, bodies stop
// at the cap, giant headers are refused before decoding, local files must be
// regular, one address is fetched once however many tiles wait, and a tile
// that goes away mid-load is called no more while its picture is kept.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <array>
#include <map>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <gtkmm/flowbox.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "Library/ShowTile.hpp"
#include "LibraryFixture.hpp"
#include "Platform/HttpClient.hpp"
#include "support/FakeService.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/RecordedShellActions.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

// Makes a one-colour picture and returns it as file bytes in the format named by `type`. The
// colour reads as red, green, blue, alpha from the highest byte down, so the default is 33 66 CC
// and opaque. JPEG has no alpha, so only PNG pictures keep that channel.
std::string encoded(int w, int h, const char* type, guint32 rgba = 0x3366ccff) {
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
    gdk_pixbuf_fill(pb, rgba);
    gchar* buf = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pb, &buf, &size, type, nullptr, nullptr);
    // The size is passed on because encoded pictures contain zero bytes, at which a plain C string
    // would end. The string is a copy, so GLib's buffer can be freed right after.
    std::string out(buf, size);
    g_free(buf);
    g_object_unref(pb);
    return out;
}

// The CRC-32 that PNG uses for its chunks, worked out bit by bit. The header made below needs a
// correct one, or a decoder could refuse it for its checksum before looking at the size.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        // `0u - (c & 1u)` is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit, with no branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A PNG whose header declares `w` × `h` with a valid checksum, then a little junk.
std::string giantHeader(std::uint32_t w, std::uint32_t h) {
    // PNG numbers are stored with the highest byte first: 20000 is 0x4E20 and becomes 00 00 4E 20.
    auto be = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // The length 5 is given because the literal contains zero bytes and would be cut at the first
    // of them. Width, height and these five bytes add up to the 13 announced as the chunk's
    // length.
    std::string ihdr = "IHDR" + be(w) + be(h) + std::string("\x08\x06\x00\x00\x00", 5);
    // The checksum covers the chunk's type and data but not its length, so it is taken over
    // `ihdr`, which starts with the type.
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + be(13) + ihdr + be(crc32(ihdr));
    png += be(64) + "IDAT" + std::string(64, '\x55') + be(0);
    return png;
}

// Holds a route's answers until opened.
struct Gate {
    // `open` is read and written only under `lock`. It never goes back to false, so an opened gate
    // lets later requests straight through.
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    void release() {
        {
            // The inner block gives the lock back before the waiters are woken, so they do not
            // wake only to wait for it again.
            std::lock_guard l(lock);
            open = true;
        }
        opened.notify_all();
    }
    // Wraps a reply in a handler that blocks the serving thread until `release`. The handler has
    // its own copy of the reply but only a pointer to the gate.
    test::FakeService::Handler holding(test::FakeReply reply) {
        return [this, reply](const test::FakeRequest&, std::size_t) {
            std::unique_lock l(lock);
            // The condition is checked again on each wake, which covers false wakes, and it is
            // checked before the first wait, which covers a request that comes after the release.
            opened.wait(l, [&] { return open; });
            return reply;
        };
    }
};

// The client is declared first because members are built in order and destroyed in reverse, so it
// exists for the loader's whole life.
struct Loader {
    HttpClient http;
    ArtworkLoader loader{http};
};

// `done` is separate from the texture because a failed load also calls back, with a null texture.
// Without the flag a failure would look like a load still on its way.
struct Outcome {
    bool done = false;
    Glib::RefPtr<Gdk::Texture> texture;
};

// Starts a load that writes into `out`, so `out` must live until the callback has run or the
// ticket is gone. The caller has to keep the ticket, since dropping it ends the callback. A null
// ticket means the picture was already kept and `out` is filled before the return.
std::unique_ptr<ArtworkLoader::Ticket> load(ArtworkLoader& l, const std::string& url, Outcome& out, int w = 168,
                                            int h = 252) {
    return l.load(url, w, h, [&out](const Glib::RefPtr<Gdk::Texture>& t) {
        out.done = true;
        out.texture = t;
    });
}

TEST(ArtworkLoader, FetchesDecodesAtTheShownSizeAndKeeps) {
    test::FakeService service;
    service.route("/art/a.jpg", test::FakeReply{200, {{"Content-Type", "image/jpeg"}}, encoded(600, 900, "jpeg")});
    service.route("/art/missing", test::FakeReply::withStatus(404));
    Loader l;
    Outcome a, missing, bad;
    // The three tickets are named so that they live to the end of the test. As temporaries they
    // would be destroyed at once and the callbacks would never come.
    auto ta = load(l.loader, service.origin() + "/art/a.jpg", a);
    auto tm = load(l.loader, service.origin() + "/art/missing", missing);
    auto tb = load(l.loader, "gopher://127.0.0.1/x", bad);
    // Answers are delivered through the main queue, so the test has to run it; merely sleeping
    // would never see them.
    ASSERT_TRUE(MainQueue::runUntil([&] { return a.done && missing.done && bad.done; }, test::waitCeiling));
    ASSERT_TRUE(a.texture);
    // 600 × 900 scaled to cover 168 × 252 while decoding.
    EXPECT_EQ(a.texture->get_width(), 168);
    EXPECT_EQ(a.texture->get_height(), 252);
    EXPECT_FALSE(missing.texture);
    EXPECT_FALSE(bad.texture);
    // Only the good picture is kept. Neither the 404 nor the address with an unsupported scheme
    // leaves an entry behind.
    EXPECT_EQ(l.loader.cachedCount(), 1u);
    // Three bytes a pixel: 168 × 252 × 3 = 127008.
    EXPECT_EQ(l.loader.cachedBytes(), 168u * 252u * 3u) << "a JPEG is kept without alpha";
    auto pixels = ArtworkLoader::pixelsOf(a.texture);
    ASSERT_TRUE(pixels) << "the texture names the pixels it was made from";
    EXPECT_EQ(pixels->get_width(), 168);
    Outcome again;
    EXPECT_EQ(load(l.loader, service.origin() + "/art/a.jpg", again), nullptr) << "kept: no ticket";
    // Checked without running the main queue in between, so a kept picture must be handed over
    // inside the call itself.
    EXPECT_TRUE(again.done && again.texture);
    // One request for a.jpg and one for the missing picture. The gopher address was refused
    // without asking, and the repeated load came from memory.
    EXPECT_EQ(service.count(), 2u);
}

// The workers are made as loads wait for one: none before the first load,
// one for loads that come one at a time, and no more than `maxInFlight` for
// loads held at once (all of them in flight together).
TEST(ArtworkLoader, WorkersAreMadeAsLoadsWaitUpToTheLimit) {
    // Counts this process's threads by name through /proc. Linux keeps at most 15 characters of a
    // thread's name, and "artwork-loader" has 14, so the comparison sees the whole name.
    auto workers = [] {
        int n = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            if (std::getline(comm, name) && name == "artwork-loader") ++n;
        }
        return n;
    };
    test::FakeService service;
    Gate gate;
    // The widths run from 40 to 45 so that no two pictures have the same bytes. Equal bytes would
    // share a texture, and the loads would no longer be separate work.
    for (int i = 0; i < 6; ++i)
        service.route("/art/" + std::to_string(i) + ".png",
                      test::FakeReply{200, {{"Content-Type", "image/png"}}, encoded(40 + i, 60, "png")});
    for (int i = 0; i < 6; ++i)
        service.route("/held/" + std::to_string(i) + ".png",
                      gate.holding(test::FakeReply{200, {{"Content-Type", "image/png"}}, encoded(50 + i, 60, "png")}));
    HttpClient http;
    ArtworkLoader::Options options;
    options.maxInFlight = 4;
    {
        // The loader has a block of its own so that the last check can count threads after its
        // destructor has run.
        ArtworkLoader loader(http, options);
        EXPECT_EQ(workers(), 0);
        for (int i = 0; i < 6; ++i) {
            Outcome one;
            auto ticket = load(loader, service.origin() + "/art/" + std::to_string(i) + ".png", one);
            // Waiting inside the loop keeps the loads strictly one after another, which is why a
            // single worker is enough for all six.
            ASSERT_TRUE(MainQueue::runUntil([&] { return one.done; }, test::waitCeiling));
            ASSERT_TRUE(one.texture) << i;
        }
        EXPECT_EQ(workers(), 1) << "one load at a time needs one worker";
        // Sized before the loads start, because each callback holds a reference to its element and
        // growing the vector would move them.
        std::vector<Outcome> held(6);
        std::vector<std::unique_ptr<ArtworkLoader::Ticket>> tickets;
        for (int i = 0; i < 6; ++i)
            tickets.push_back(load(loader, service.origin() + "/held/" + std::to_string(i) + ".png", held[std::size_t(i)]));
        // Six requests were answered in the first part, so the tenth is the fourth held one. The
        // other two loads have to wait for a worker until the gate opens.
        ASSERT_TRUE(service.waitForRequests(6u + 4u, test::waitCeiling)) << "four in flight at once";
        EXPECT_EQ(workers(), 4);
        gate.release();
        ASSERT_TRUE(MainQueue::runUntil(
            [&] { return std::all_of(held.begin(), held.end(), [](const Outcome& o) { return o.done; }); },
            test::waitCeiling));
        // Each width belongs to one address, so this also shows that no answer reached another
        // load's callback.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(held[std::size_t(i)].texture->get_width(), 50 + i);
        // Workers stay once they are made; finishing the queue does not end them.
        EXPECT_EQ(workers(), 4);
    }
    EXPECT_EQ(workers(), 0) << "the loader's end joins them";
}

TEST(ArtworkLoader, RoundedPicturesAreCutOnTheWorkersAndKeptApart) {
    test::FakeService service;
    service.route("/art/a.jpg", test::FakeReply{200, {{"Content-Type", "image/jpeg"}}, encoded(600, 900, "jpeg")});
    service.route("/art/small.png", test::FakeReply{200, {{"Content-Type", "image/png"}}, encoded(100, 150, "png")});
    Loader l;
    // The same as `load` above but with corners of radius 9 cut by the loader. It returns the
    // ticket, which the caller must hold.
    const auto rounded = [&](const std::string& path, Outcome& out) {
        return l.loader.loadRounded(service.origin() + path, 168, 252, 9, [&out](const Glib::RefPtr<Gdk::Texture>& t) {
            out.done = true;
            out.texture = t;
        });
    };
    Outcome a, b, small;
    auto ta = rounded("/art/a.jpg", a);
    auto tb = rounded("/art/a.jpg", b);
    auto ts = rounded("/art/small.png", small);
    ASSERT_TRUE(MainQueue::runUntil([&] { return a.done && b.done && small.done; }, test::waitCeiling));
    // Both loads of a.jpg join one request and small.png makes the other. The tiles then share one
    // texture object, as the comparison of `a` and `b` shows.
    EXPECT_EQ(service.count(), 2u) << "two tiles of one size share the load";
    ASSERT_TRUE(a.texture);
    EXPECT_EQ(a.texture, b.texture);
    ASSERT_EQ(a.texture->get_width(), 168);
    ASSERT_EQ(a.texture->get_height(), 252);
    // GDK writes four bytes a pixel here whatever the source was, so the buffer needs 168 × 252 ×
    // 4 = 169344 bytes and rows lie 672 bytes apart.
    std::vector<guchar> raw(168u * 252u * 4u);
    gdk_texture_download(a.texture->gobj(), raw.data(), 168 * 4);
    // Alpha is the last of a pixel's four bytes. For the middle, (126 × 168 + 84) × 4 + 3 gives
    // byte 85011.
    const auto alpha = [&](int x, int y) { return raw[(std::size_t(y) * 168 + std::size_t(x)) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0) << "the corner is cut away before the main loop sees it";
    EXPECT_EQ(alpha(167, 251), 0);
    EXPECT_EQ(alpha(84, 126), 255);
    // Too small to cover without enlarging: the plain picture at its own size.
    ASSERT_TRUE(small.texture);
    EXPECT_EQ(small.texture->get_width(), 100);
    // Rounding needs an alpha channel, so even the JPEG costs four bytes a pixel: 169344 for it
    // and 60000 for the small PNG, 229344 together.
    EXPECT_EQ(l.loader.cachedBytes(), 168u * 252u * 4u + 100u * 150u * 4u);

    Outcome again, plain;
    EXPECT_EQ(rounded("/art/a.jpg", again), nullptr) << "kept: no ticket";
    EXPECT_EQ(again.texture, a.texture);
    auto tp = load(l.loader, service.origin() + "/art/a.jpg", plain);
    ASSERT_TRUE(MainQueue::runUntil([&] { return plain.done; }, test::waitCeiling));
    ASSERT_TRUE(plain.texture);
    // If both kinds were kept under the same key, a view asking for the plain picture would get
    // one with its corners missing.
    EXPECT_NE(plain.texture, a.texture) << "the plain picture is kept apart from the rounded one";
    EXPECT_TRUE(ArtworkLoader::pixelsOf(plain.texture));
}

// One decoding slot, taken first by pictures that fail to decode: each gives
// its slot back, and the good ones behind them all come.
TEST(ArtworkLoader, FailedDecodesGiveTheirSlotBack) {
    test::FakeService service;
    // The two bad pictures fail in different ways: one has a valid header with a refused size, the
    // other is not a picture at all. Both ways out must release the slot.
    service.route("/art/giant.png", test::FakeReply{200, {{"Content-Type", "image/png"}}, giantHeader(20000, 20000)});
    service.route("/art/junk.jpg", test::FakeReply{200, {{"Content-Type", "image/jpeg"}}, std::string(4096, 'x')});
    for (int i = 0; i < 6; ++i)
        service.route("/art/" + std::to_string(i) + ".png",
                      test::FakeReply{200, {{"Content-Type", "image/png"}}, encoded(40 + i, 60, "png")});
    HttpClient http;
    ArtworkLoader::Options options;
    // With a single slot, one failure that kept it would leave the remaining loads waiting for
    // good, and the wait below would run into its limit.
    options.maxDecoding = 1;
    ArtworkLoader loader(http, options);
    // Two failures and six good pictures. The vector has its full size from the start because the
    // callbacks point into it.
    std::vector<Outcome> outcomes(8);
    std::vector<std::unique_ptr<ArtworkLoader::Ticket>> tickets;
    tickets.push_back(load(loader, service.origin() + "/art/giant.png", outcomes[0]));
    tickets.push_back(load(loader, service.origin() + "/art/junk.jpg", outcomes[1]));
    for (int i = 0; i < 6; ++i)
        tickets.push_back(load(loader, service.origin() + "/art/" + std::to_string(i) + ".png", outcomes[std::size_t(i) + 2]));
    ASSERT_TRUE(MainQueue::runUntil(
        [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.done; }); },
        test::waitCeiling));
    // A failed decode still reports back, with no texture, so the view can stay on its glyph.
    EXPECT_FALSE(outcomes[0].texture);
    EXPECT_FALSE(outcomes[1].texture);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(outcomes[std::size_t(i) + 2].texture) << i;
        EXPECT_EQ(outcomes[std::size_t(i) + 2].texture->get_width(), 40 + i);
    }
}

// Libraries often serve one picture at many addresses (a show's poster on
// each episode, the same file from two computers): one texture for each size
// asked, decoded once and counted once.
TEST(ArtworkLoader, TheSameBytesAtTwoAddressesShareOneTexture) {
    test::FakeService service;
    // Encoded once and served three times, so the bodies are equal byte for byte. That equality is
    // what the loader can recognise, since the addresses differ.
    const std::string poster = encoded(600, 900, "jpeg");
    for (const char* path : {"/art/a.jpg", "/other/copy.jpg", "/small/copy.jpg"})
        service.route(path, test::FakeReply{200, {{"Content-Type", "image/jpeg"}}, poster});
    // Only the colour differs, so dimensions alone cannot be what decides about sharing.
    service.route("/art/b.jpg", test::FakeReply{200, {{"Content-Type", "image/jpeg"}}, encoded(600, 900, "jpeg", 0xcc3366ff)});
    Loader l;
    Outcome a, copy, other, smaller;
    // One after another, so the second finds the first decoded.
    for (auto [path, out, w] : {std::tuple{"/art/a.jpg", &a, 168}, std::tuple{"/other/copy.jpg", &copy, 168},
                                std::tuple{"/art/b.jpg", &other, 168}, std::tuple{"/small/copy.jpg", &smaller, 84}}) {
        // The height follows from the width at 2 to 3: 168 gives 252 and 84 gives 126.
        auto ticket = load(l.loader, service.origin() + path, *out, w, w * 3 / 2);
        ASSERT_TRUE(MainQueue::runUntil([&] { return out->done; }, test::waitCeiling)) << path;
        ASSERT_TRUE(out->texture) << path;
    }
    EXPECT_EQ(copy.texture, a.texture) << "the same bytes at another address";
    EXPECT_NE(other.texture, a.texture) << "other bytes";
    EXPECT_NE(smaller.texture, a.texture) << "the same bytes at another size";
    EXPECT_EQ(smaller.texture->get_width(), 84);
    // Four addresses are kept but only three textures, because the copy points at the first one's.
    EXPECT_EQ(l.loader.cachedCount(), 4u);
    EXPECT_EQ(l.loader.cachedTextures(), 3u);
    // Two textures of 127008 bytes and one of 31752 make 285768. Counting the copy again would use
    // up the budget for memory that was never taken.
    EXPECT_EQ(l.loader.cachedBytes(), 2u * 168u * 252u * 3u + 84u * 126u * 3u) << "a shared texture counts once";
}

TEST(ArtworkLoader, BudgetBoundsWhatIsKeptButNotWhatIsShown) {
    test::FakeService service;
    // Three different pictures (the same bytes would share one texture).
    for (auto [name, colour] : {std::pair{"a", 0x3366ccffu}, std::pair{"b", 0xcc3366ffu}, std::pair{"c", 0x66cc33ffu}})
        service.route(std::string("/art/") + name + ".jpg",
                      test::FakeReply{200, {{"Content-Type", "image/jpeg"}}, encoded(168, 252, "jpeg", colour)});
    HttpClient http;
    ArtworkLoader::Options options;
    // Two pictures come to 254016 bytes, so loading the third pushes out the one used longest ago,
    // "a".
    options.byteBudget = 2 * 168 * 252 * 3;  // two pictures
    // With the compressed store on, "b" could come back from it without a request, and the count
    // at the end would not rise.
    options.smallBudget = 0;                 // and nothing kept compressed
    ArtworkLoader loader(http, options);
    // Loaded one after another, so "a" is the least recently used: "a" stays
    // on a view, "b" is dropped by every view once loaded.
    Outcome shown, dropped, third;
    for (auto [name, out] : {std::pair{"a", &shown}, std::pair{"b", &dropped}, std::pair{"c", &third}}) {
        auto ticket = load(loader, service.origin() + "/art/" + name + ".jpg", *out);
        ASSERT_TRUE(MainQueue::runUntil([&] { return out->done; }, test::waitCeiling));
    }
    // The loader still keeps "b" at this point; only its last view is gone. That matters once the
    // budget pushes it out.
    dropped.texture.reset();
    EXPECT_EQ(loader.cachedCount(), 2u);
    EXPECT_LE(loader.cachedBytes(), options.byteBudget);
    // The budget let "a" go, but a view still shows it: it is found again as
    // it is, with no new request (and kept again, which lets "b" go).
    const auto before = service.count();
    // The reference in `shown` keeps the texture alive after the budget let it go. The lookup must
    // return that very object, since a second copy would double the memory for one picture.
    EXPECT_EQ(loader.cached(service.origin() + "/art/a.jpg"), shown.texture);
    EXPECT_EQ(service.count(), before);
    EXPECT_EQ(loader.cachedCount(), 2u);
    // One the budget let go and no view holds is fetched again.
    Outcome again;
    // Finding "a" again made it the newest entry and pushed out "b". No view holds "b" and nothing
    // compressed is left of it, so one request is needed.
    auto tb = load(loader, service.origin() + "/art/b.jpg", again);
    ASSERT_TRUE(MainQueue::runUntil([&] { return again.done; }, test::waitCeiling));
    EXPECT_TRUE(again.texture);
    EXPECT_EQ(service.count(), before + 1);
    EXPECT_LE(loader.cachedBytes(), options.byteBudget);
}

// The middle pixel of a texture, as GDK gives it (B, G, R, A).
std::array<int, 4> middlePixel(const Glib::RefPtr<Gdk::Texture>& texture) {
    // Sizes are widened to `std::size_t` before they are multiplied, so the arithmetic is not done
    // in `int`.
    const int w = texture->get_width(), h = texture->get_height();
    std::vector<guchar> data(std::size_t(w) * std::size_t(h) * 4);
    gdk_texture_download(texture->gobj(), data.data(), std::size_t(w) * 4);
    // Row h / 2, column w / 2. For 168 by 252 that is pixel (84, 126), which starts at byte 85008.
    const guchar* p = &data[(std::size_t(h / 2) * std::size_t(w) + std::size_t(w / 2)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Pictures whose textures left the budget are kept compressed at the size
// shown: asked again, they come decoded from those bytes with no fetch, at
// the same size (plain and rounded), until the second budget lets them go.
TEST(ArtworkLoader, PicturesOutOfTheBudgetComeBackWithoutAFetch) {
    test::FakeService service;
    // Four colours give four different sets of bytes, so no two of the pictures can share a
    // texture or a compressed copy.
    const std::vector<std::pair<std::string, guint32>> pictures{
        {"a", 0x3366ccffu}, {"b", 0xcc3366ffu}, {"c", 0x66cc33ffu}, {"d", 0xccaa33ffu}};
    for (const auto& [name, colour] : pictures)
        service.route("/art/" + name + ".jpg",
                      test::FakeReply{200, {{"Content-Type", "image/jpeg"}}, encoded(600, 900, "jpeg", colour)});
    HttpClient http;
    ArtworkLoader::Options options;
    // 169344 bytes. One rounded picture fills this exactly; one plain picture takes 127008, and a
    // second would go over. Either way a single picture fits.
    options.byteBudget = 168 * 252 * 4;  // one picture, plain or rounded
    ArtworkLoader loader(http, options);
    const auto url = [&](const std::string& name) { return service.origin() + "/art/" + name + ".jpg"; };
    // One after another, every view dropped at once: only the last stays decoded.
    const auto loadAll = [&](bool rounded) {
        std::map<std::string, Glib::RefPtr<Gdk::Texture>> shown;
        for (const auto& [name, colour] : pictures) {
            Outcome out;
            // One callback serves both kinds of load. It refers to `out`, so each turn of the loop
            // waits for its answer before `out` goes out of scope.
            const auto done = [&out](const Glib::RefPtr<Gdk::Texture>& t) {
                out.done = true;
                out.texture = t;
            };
            auto ticket = rounded ? loader.loadRounded(url(name), 168, 252, 9, done) : loader.load(url(name), 168, 252, done);
            EXPECT_TRUE(MainQueue::runUntil([&] { return out.done; }, test::waitCeiling)) << name;
            shown[name] = out.texture;
        }
        return shown;
    };
    for (bool rounded : {false, true}) {
        SCOPED_TRACE(rounded ? "rounded" : "plain");
        const auto first = loadAll(rounded);
        // Only the picture loaded last is still within the texture budget, whichever kind was
        // asked for.
        EXPECT_EQ(loader.cachedCount(), 1u);
        const auto fetched = service.count();
        const auto again = loadAll(rounded);
        EXPECT_EQ(service.count(), fetched) << "decoded from the kept bytes";
        for (const auto& [name, colour] : pictures) {
            ASSERT_TRUE(again.at(name)) << name;
            EXPECT_EQ(again.at(name)->get_width(), 168) << name;
            EXPECT_EQ(again.at(name)->get_height(), 252) << name;
        }
        if (rounded) {
            gdk_texture_save_to_png(first.at("a")->gobj(), (test::shots() / "artwork-decoded-first.png").c_str());
            gdk_texture_save_to_png(again.at("a")->gobj(), (test::shots() / "artwork-decoded-again.png").c_str());
        }
        // The picture itself, within JPEG's error: the middle pixel's colour.
        for (const auto& [name, colour] : pictures) {
            const auto was = middlePixel(first.at(name)), is = middlePixel(again.at(name));
            for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(is[k], was[k], 6) << name << " byte " << k;
        }
    }
    // Four pictures, each in two kinds, make eight entries. One shared entry would give back
    // square corners where round ones were asked, or the reverse.
    EXPECT_EQ(loader.compressedCount(), 8u) << "plain and rounded kept apart";
    const auto smallBytes = loader.compressedBytes();
    EXPECT_GT(smallBytes, 0u);
    // The limit is one byte a pixel, a third of a plain texture and a quarter of a rounded one.
    EXPECT_LT(smallBytes, 8u * 168u * 252u) << "compressed, well under a texture each";

    // A second budget of two or three pictures: asked again newest first,
    // those it kept come without a fetch, those it let go are fetched again.
    options.smallBudget = smallBytes / 3;
    // A second loader starts with nothing kept, so its first pass has to fetch all four pictures
    // again.
    ArtworkLoader tight(http, options);
    const auto before = service.count();
    std::size_t kept = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 4; ++i) {
            // The first pass goes a, b, c, d and the second d, c, b, a. Asking in the first order
            // again would let each fetched picture push out one about to be asked for, and what
            // was kept would never be used.
            const auto& name = pictures[std::size_t(pass == 0 ? i : 3 - i)].first;
            // This outcome ends with each turn, so no view holds a texture and a picture can only
            // come back from what the loader keeps.
            Outcome out;
            auto ticket = load(tight, url(name), out);
            ASSERT_TRUE(MainQueue::runUntil([&] { return out.done; }, test::waitCeiling)) << name;
        }
        // Read between the passes, because the second pass fetches the missing pictures and so
        // changes what is kept.
        if (pass == 0) kept = tight.compressedCount();
        EXPECT_LE(tight.compressedBytes(), options.smallBudget);
    }
    EXPECT_GE(kept, 2u);
    EXPECT_LT(kept, 4u);
    // Four fetches in the first pass, then one for each picture not kept. With 2 kept that is 4 +
    // 2 = 6 more requests, with 3 kept it is 5.
    EXPECT_EQ(service.count(), before + 4u + (4u - kept));
}

// Loads of one picture at several addresses, all answered at once: the
// first decodes it, the others wait for its texture.
TEST(ArtworkLoader, SimultaneousLoadsOfOnePictureDecodeItOnce) {
    test::FakeService service;
    Gate gate;
    const std::string poster = encoded(1200, 1800, "jpeg");
    for (int i = 0; i < 6; ++i)
        service.route("/art/" + std::to_string(i) + ".jpg",
                      gate.holding({200, {{"Content-Type", "image/jpeg"}}, poster}));
    HttpClient http;
    ArtworkLoader::Options options;
    // There is a decoding slot for each load, so a shortage of slots cannot be what keeps them
    // from decoding side by side.
    options.maxDecoding = 6;
    ArtworkLoader loader(http, options);
    std::vector<Outcome> outcomes(6);
    std::vector<std::unique_ptr<ArtworkLoader::Ticket>> tickets;
    for (int i = 0; i < 6; ++i)
        tickets.push_back(load(loader, service.origin() + "/art/" + std::to_string(i) + ".jpg", outcomes[std::size_t(i)]));
    // All six requests must be out before the gate opens, which also needs at least six loads
    // allowed in flight. Otherwise the later ones would simply find a finished texture.
    ASSERT_TRUE(service.waitForRequests(6));
    gate.release();
    ASSERT_TRUE(MainQueue::runUntil(
        [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.done; }); },
        test::waitCeiling));
    for (const auto& o : outcomes) {
        ASSERT_TRUE(o.texture);
        EXPECT_EQ(o.texture->gobj(), outcomes[0].texture->gobj()) << "one texture for the one picture";
    }
    // Each address keeps its own entry, so a later load of any of them is answered at once, while
    // memory holds one texture.
    EXPECT_EQ(loader.cachedCount(), 6u);
    EXPECT_EQ(loader.cachedTextures(), 1u);
}

// Calls the decoder directly, with no server or worker. The arguments after the bytes are the size
// to cover, the most pixels allowed on a side, and where to put the reason for a refusal.
TEST(ArtworkLoader, DecodeRefusesGiantHeadersBeforeDecoding) {
    std::string why;
    EXPECT_FALSE(ArtworkLoader::decode(giantHeader(20000, 20000), 168, 252, 16384, &why));
    EXPECT_EQ(why, "the picture is 20000 by 20000 pixels, more than 16384 on a side");
    // One pixel over on one side is enough for a refusal, even though 16385 by 10 is a small
    // picture in total.
    EXPECT_FALSE(ArtworkLoader::decode(giantHeader(16385, 10), 0, 0, 16384, &why));
    EXPECT_NE(why.find("16385 by 10"), std::string::npos);
    EXPECT_FALSE(ArtworkLoader::decode("not a picture at all", 10, 10, 16384, &why));
    EXPECT_FALSE(why.empty());
    // Empty input gives no picture, like any other bytes that cannot be decoded.
    EXPECT_FALSE(ArtworkLoader::decode("", 10, 10, 16384, &why));
    // Small pictures are never enlarged.
    auto small = ArtworkLoader::decode(encoded(40, 60, "png"), 168, 252, 16384);
    ASSERT_TRUE(small);
    // The picture is 40 by 60 and the size asked is 168 by 252. Decoding it larger would cost
    // memory without adding detail.
    EXPECT_EQ(small->get_width(), 40);
}

// Answers every connection with an endless body and counts what it wrote.
class EndlessServer {
public:
    // The address is zeroed, so the port is 0 and the kernel picks a free one; `getsockname` then
    // tells which. Listening starts before the thread does, so a client can connect as soon as the
    // constructor returns.
    EndlessServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting the socket down makes a blocked `accept` return, so the join also ends when no
    // client ever connected.
    ~EndlessServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/junk"; }
    // Written by the server's thread and read by the test's, hence the atomics.
    std::size_t written() const { return written_; }
    bool ended() const { return ended_; }

private:
    // Serves a single connection and then ends. The request is read but not looked at, because any
    // path gets the same body.
    void serve() {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char buf[4096];
        (void)::read(c, buf, sizeof buf);
        // No Content-Length is sent, so the client cannot refuse the body from its header and has
        // to count the bytes as they arrive.
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n";
        (void)::send(c, head.data(), head.size(), MSG_NOSIGNAL);
        std::string junk(64 * 1024, 'j');
        const std::size_t gigabyte = std::size_t(1) << 30;
        // The loop stops at 1 GiB by itself, so the thread ends even if the client never hangs up.
        while (written_ < gigabyte) {
            // Without MSG_NOSIGNAL, writing after the client has hung up would raise SIGPIPE and
            // kill the test program. With it the call returns an error and the loop ends.
            ssize_t n = ::send(c, junk.data(), junk.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            // A send may take fewer bytes than offered, so what was taken is counted, not the size
            // of the block.
            written_ += std::size_t(n);
        }
        ended_ = true;
        ::close(c);
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<std::size_t> written_{0};
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

TEST(ArtworkLoader, AGigabyteOfJunkStopsAtTheCap) {
    EndlessServer server;
    Loader l;
    Outcome out;
    auto ticket = load(l.loader, server.url(), out);
    ASSERT_TRUE(MainQueue::runUntil([&] { return out.done; }, test::waitCeiling));
    EXPECT_FALSE(out.texture);
    // The load fails on the client's side first. The server notices only at a later send, so its
    // count is final once `ended` is true.
    ASSERT_TRUE(MainQueue::runUntil([&] { return server.ended(); }, 30));
    // The client hung up just past 20 MiB; kernel buffers hold a few more.
    EXPECT_LT(server.written(), std::size_t(64) << 20);
}

TEST(ArtworkLoader, LocalFilesMustBeRegularAndSmall) {
    auto dir = test::freshFolder("artwork-files");
    auto png = dir / "cover.png";
    {
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before anything loads it.
        std::ofstream(png, std::ios::binary) << encoded(30, 30, "png");
    }
    auto fifo = dir / "pipe";
    // Opening a pipe for reading normally blocks until someone writes, which would hold a worker
    // for good.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto link = dir / "link.png";
    // The link leads to a picture that does load, so a refusal can only be about the link itself.
    std::filesystem::create_symlink(png, link);
    auto big = dir / "big.png";
    {
        std::ofstream out(big, std::ios::binary);
        out << encoded(30, 30, "png");
        // Seeking past the end and writing one byte gives a file of 20971531 bytes, 11 more than
        // 20 MiB, mostly a hole on disk. It starts with a whole PNG, so only its size can be the
        // reason for a refusal.
        out.seekp((std::streamoff(20) << 20) + 10);
        out << 'x';
    }
    Loader l;
    struct Case {
        std::string url;
        bool shows;
    };
    // The plain file is the one case that shows a picture. It proves that file addresses work at
    // all, without which the refusals would mean little.
    const std::vector<Case> cases = {{"file://" + png.string(), true},
                                     {"file://" + fifo.string(), false},
                                     {"file:///dev/zero", false},
                                     {"file://" + link.string(), false},
                                     {"file://" + big.string(), false},
                                     {"file://" + (dir / "absent.png").string(), false}};
    std::vector<Outcome> outs(cases.size());
    std::vector<std::unique_ptr<ArtworkLoader::Ticket>> tickets;
    for (std::size_t i = 0; i < cases.size(); ++i) tickets.push_back(load(l.loader, cases[i].url, outs[i], 30, 30));
    ASSERT_TRUE(MainQueue::runUntil([&] {
        for (auto& o : outs)
            if (!o.done) return false;
        return true;
    }, test::waitCeiling)) << "no local address waits (a FIFO without a writer included)";
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(bool(outs[i].texture), cases[i].shows) << cases[i].url;
    std::filesystem::remove_all(dir);
}

// Builds the item a tile shows. Without an address in `art` the item has no artwork to load.
UnifiedItem film(const std::string& id, std::optional<std::string> art) {
    UnifiedItem i;
    i.peer = "Study";
    i.entry.id = id;
    i.entry.title = "Film " + id;
    i.entry.kind = "video";
    i.artworkURL = std::move(art);
    return i;
}

TEST(ArtworkLoader, ThirtyTilesOfOneAddressMakeOneRequest) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    test::FakeService service;
    Gate gate;
    service.route("/art/one.png", gate.holding({200, {{"Content-Type", "image/png"}}, encoded(300, 450, "png")}));
    service.route("/art/gone.png", test::FakeReply::withStatus(404));
    Loader l;
    test::RecordedShellActions shellActions;
    ShellState shell{shellActions};
    test::TileWindow win;
    win.window.set_default_size(1800, 900);
    auto* grid = Gtk::make_managed<Gtk::FlowBox>();
    // Up to fifteen tiles of 100 pixels fit across the 1800 pixel window, so the 31 tiles need
    // only a few rows.
    grid->set_max_children_per_line(15);
    win.window.set_child(*grid);
    std::vector<ItemTile*> tiles;
    for (int i = 0; i < 30; ++i) {
        // Managed widgets are owned by the grid once appended, so the pointers collected here are
        // good as long as the window is.
        auto* t = Gtk::make_managed<ItemTile>(shell, &l.loader, film(std::to_string(i), service.origin() + "/art/one.png"),
                                              Palette::light(), false, nullptr, std::nullopt);
        t->set_size_request(100, -1);
        grid->append(*t);
        tiles.push_back(t);
    }
    // The failing tile goes through the same loader, so its 404 must not disturb the thirty that
    // share the good picture.
    auto* failing = Gtk::make_managed<ItemTile>(shell, &l.loader, film("x", service.origin() + "/art/gone.png"),
                                                Palette::light(), false, nullptr, std::nullopt);
    failing->set_size_request(100, -1);
    grid->append(*failing);
    ASSERT_TRUE(win.shown());
    ASSERT_TRUE(service.waitForRequests(1));
    // The gate still holds the answer, so no tile can have its picture yet and this check does not
    // depend on timing.
    for (auto* t : tiles) EXPECT_TRUE(t->artwork().loading() && !t->artwork().showsPicture()) << "the glyph while loading";
    gate.release();
    ASSERT_TRUE(MainQueue::runUntil([&] {
        for (auto* t : tiles)
            if (!t->artwork().showsPicture()) return false;
        // The failing tile never shows a picture, so the end of its loading is what there is to
        // wait for.
        return !failing->artwork().loading();
    }, test::waitCeiling));
    // One request for the shared picture and one for the missing one.
    EXPECT_EQ(service.requests().size(), 2u);
    EXPECT_FALSE(failing->artwork().showsPicture());
    // The render below needs frames drawn after the textures arrived, or it could catch the glyph.
    ASSERT_TRUE(win.frames());
    auto px = test::render(tiles[0]->artwork(), test::shots() / "artwork-tile.png");
    // The picture's blue covers the block's middle; the glyph's card is gone.
    EXPECT_TRUE(px.near(px.width / 2, px.height / 2, RGB(0x3366CC), 8));
}

TEST(ArtworkLoader, ABlockOfANewSizeAsksAgainForItsPictureRounded) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    test::FakeService service;
    service.route("/art/p.png", test::FakeReply{200, {{"Content-Type", "image/png"}}, encoded(300, 450, "png")});
    Loader l;
    test::RecordedShellActions shellActions;
    ShellState shell{shellActions};
    test::TileWindow win;
    ItemTile tile(shell, &l.loader, film("p", service.origin() + "/art/p.png"), Palette::light(), false, nullptr,
                  std::nullopt);
    win.add(tile);
    ASSERT_TRUE(win.shown());
    ASSERT_TRUE(MainQueue::runUntil([&] { return tile.artwork().showsPicture(); }, test::waitCeiling));
    // Textures are made in device pixels and widget sizes are in logical ones, so the expected
    // size is multiplied by the scale.
    const int scale = std::max(1, tile.get_scale_factor());
    // Reads the block's size at the time of the call, so the same lambda gives the old byte count
    // here and the new one after the resize. The factor 4 is there because rounded pictures keep
    // alpha.
    const auto rounded = [&] {
        const std::size_t w = std::size_t(tile.artwork().get_width() * scale);
        const std::size_t h = std::size_t(tile.artwork().get_height() * scale);
        return w * h * 4;
    };
    const auto first = rounded();
    EXPECT_EQ(l.loader.cachedBytes(), first) << "kept rounded at the block's size";
    tile.set_size_request(240, -1);
    // The old size stays kept beside the new one, so two entries are expected. Waiting for loading
    // to end as well makes sure the tile has its answer.
    ASSERT_TRUE(MainQueue::runUntil([&] { return l.loader.cachedCount() == 2 && !tile.artwork().loading(); },
                                    test::waitCeiling))
        << l.loader.cachedCount() << " kept, block " << tile.artwork().get_width() << " wide, "
        << (tile.artwork().loading() ? "loading" : "idle");
    EXPECT_TRUE(tile.artwork().showsPicture());
    EXPECT_EQ(l.loader.cachedBytes(), first + rounded()) << "the new size's picture came rounded too";
}

// A tile scrolled away while its picture is on the way: the answer is not
// thrown away (the request is out), calls no one, and the tile scrolled back
// to shows the kept picture without asking again.
TEST(ArtworkLoader, ATileGoneMidLoadCallsNoOneAndLeavesThePictureKept) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    test::FakeService service;
    Gate gate;
    service.route("/art/slow.png", gate.holding({200, {{"Content-Type", "image/png"}}, encoded(50, 75, "png")}));
    Loader l;
    test::RecordedShellActions shellActions;
    ShellState shell{shellActions};
    {
        test::TileWindow win;
        ItemTile tile(shell, &l.loader, film("s", service.origin() + "/art/slow.png"), Palette::light(), false, nullptr,
                      std::nullopt);
        win.add(tile);
        ASSERT_TRUE(win.shown());
        // The request must have reached the server before the tile goes. A load still waiting for
        // a worker would be dropped instead.
        ASSERT_TRUE(service.waitForRequests(1));
        EXPECT_TRUE(tile.artwork().loading());
        // The tile leaves the window here and is destroyed at the end of the block, together with
        // its ticket.
        win.row.remove(tile);
    }
    EXPECT_EQ(l.loader.pending(), 1u) << "a running load stays";
    gate.release();
    // No callback is left to wait for, so the loader's own count of finished loads tells when the
    // answer has been dealt with.
    ASSERT_TRUE(MainQueue::runUntil([&] { return l.loader.finished() == 1; }, test::waitCeiling));
    EXPECT_EQ(l.loader.pending(), 0u);
    EXPECT_EQ(l.loader.cachedCount(), 1u) << "what came back is kept";
    test::TileWindow win;
    // A new tile for the same address stands for the one scrolled back to. It shares nothing with
    // the first tile but the loader.
    ItemTile back(shell, &l.loader, film("s", service.origin() + "/art/slow.png"), Palette::light(), false, nullptr,
                  std::nullopt);
    win.add(back);
    ASSERT_TRUE(win.shown());
    ASSERT_TRUE(MainQueue::runUntil([&] { return back.artwork().showsPicture(); }, test::waitCeiling));
    EXPECT_EQ(service.count(), 1u) << "scrolled back to: no second fetch";
}

// One worker, held by a slow answer; a second load waits in the queue. Both
// views go: the waiting load is dropped unasked, the running one finishes and
// keeps its picture.
TEST(ArtworkLoader, ALoadItsViewsLeftIsDroppedOnlyBeforeItRuns) {
    test::FakeService service;
    Gate gate;
    service.route("/art/held.png", gate.holding({200, {{"Content-Type", "image/png"}}, encoded(50, 75, "png")}));
    service.route("/art/queued.png", test::FakeReply{200, {{"Content-Type", "image/png"}}, encoded(60, 90, "png")});
    HttpClient http;
    ArtworkLoader::Options options;
    // With one worker, the held answer keeps the second load in the queue for as long as the test
    // wants.
    options.maxInFlight = 1;
    ArtworkLoader loader(http, options);
    Outcome held, queued;
    auto heldTicket = load(loader, service.origin() + "/art/held.png", held);
    // Makes sure the first load has the worker before the second is added, so it is certain which
    // one runs and which one waits.
    ASSERT_TRUE(service.waitForRequests(1));
    auto queuedTicket = load(loader, service.origin() + "/art/queued.png", queued);
    EXPECT_EQ(loader.pending(), 2u);
    heldTicket.reset();
    // Dropping the ticket of a waiting load removes it from the queue at once, as the count in the
    // next check shows without the main queue running.
    queuedTicket.reset();
    EXPECT_EQ(loader.pending(), 1u) << "only the running load stays";
    gate.release();
    ASSERT_TRUE(MainQueue::runUntil([&] { return loader.pending() == 0; }, test::waitCeiling));
    // Both outcomes are still alive here, so a callback that came after its ticket was dropped
    // would show up in one of the flags.
    EXPECT_FALSE(held.done || queued.done) << "no view is called after it left";
    Outcome again;
    EXPECT_EQ(load(loader, service.origin() + "/art/held.png", again), nullptr) << "kept: handed over at once";
    EXPECT_TRUE(again.texture);
    EXPECT_EQ(service.count(), 1u) << "the dropped load never asked";
    Outcome later;
    // The dropped load left nothing behind that would block its address: asking again starts a
    // fresh load, which makes the second request.
    auto ticket = load(loader, service.origin() + "/art/queued.png", later);
    ASSERT_TRUE(MainQueue::runUntil([&] { return later.done; }, test::waitCeiling));
    EXPECT_TRUE(later.texture);
    EXPECT_EQ(service.count(), 2u);
}

}  // namespace
}  // namespace orlen
