// The range reader against the tests' link proxy and temporary-link server on
// loopback: what each read asks for, where it goes, what it returns, and how
// each refusal, redirect chain and stall fails.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Music/HTTPByteSource.hpp"
#include "Music/RangeFakes.hpp"

namespace orlen {
namespace {

using musictest::RangeFakes;
using Mode = RangeFakes::Mode;

std::string pattern(std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return out;
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct Reader {
    RangeFakes fakes;
    HttpClient client{HTTPByteSource::clientOptions()};
    std::string file = pattern(4096);

    HTTPByteSource source(Mode mode, std::string content = {}, HTTPByteSource::Limits limits = {}) {
        if (!content.empty()) file = std::move(content);
        fakes.serve("Artist/Album/01 a.mp3", file, mode);
        return HTTPByteSource(client, fakes.address("Artist/Album/01 a.mp3"), static_cast<std::int64_t>(file.size()),
                              limits);
    }
};

// The error a read fails with; a test failure when it succeeds.
RangeError failure(HTTPByteSource& source, std::int64_t offset, std::int64_t length) {
    try {
        source.read(offset, length);
    } catch (const RangeError& e) {
        return e;
    }
    ADD_FAILURE() << "the read succeeded";
    return RangeError::transport("none");
}

TEST(HTTPByteSource, ReadsAskOnlyForTheBytesInsideTheFile) {
    Reader r;
    auto source = r.source(Mode::honour);
    EXPECT_TRUE(source.read(0, 0).empty());
    EXPECT_TRUE(source.read(10, -5).empty());
    EXPECT_TRUE(source.read(4096, 100).empty());
    EXPECT_TRUE(source.read(9000, 1).empty());
    EXPECT_EQ(r.fakes.proxy.count() + r.fakes.links.count(), 0u);

    // The last ten positions, however many more were asked for.
    EXPECT_EQ(text(source.read(4086, 100)), r.file.substr(4086));
    auto proxied = r.fakes.proxyRequests();
    auto linked = r.fakes.linkRequests();
    ASSERT_EQ(proxied.size(), 1u);
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(proxied[0].header("range"), "bytes=4086-4095");
    // The redirect's target is asked the same range, with no other header
    // than the range (and the host).
    EXPECT_EQ(linked[0].header("range"), "bytes=4086-4095");
    for (const auto& [name, value] : linked[0].headers) EXPECT_TRUE(name == "range" || name == "host") << name;
    EXPECT_EQ(source.resolved(), r.fakes.link(0));

    // Later reads go straight to the target.
    EXPECT_EQ(text(source.read(100, 50)), r.file.substr(100, 50));
    EXPECT_EQ(r.fakes.proxy.count(), 1u);
    ASSERT_EQ(r.fakes.links.count(), 2u);
    EXPECT_EQ(r.fakes.linkRequests()[1].header("range"), "bytes=100-149");
}

TEST(HTTPByteSource, BodiesAreCutAtTheBoundOrTakenAsTheyCame) {
    {
        Reader r;
        auto source = r.source(Mode::surplus, pattern(300'000));
        EXPECT_EQ(text(source.read(1000, 500)), r.file.substr(1000, 500));
    }
    {
        Reader r;
        auto source = r.source(Mode::shortBody);
        EXPECT_EQ(text(source.read(200, 100)), r.file.substr(200, 50));
    }
    {
        // A server that ignores ranges serves a read of the whole file.
        Reader r;
        auto source = r.source(Mode::ignoreRanges);
        EXPECT_EQ(text(source.read(0, 4096)), r.file);
    }
}

TEST(HTTPByteSource, RefusedAnswersFailWithTheirStatus) {
    struct Case {
        Mode mode;
        std::size_t size;
        int code;
        std::string text;
    };
    const std::vector<Case> cases{
        {Mode::ignoreRanges, 5'000'000, 200, "the server ignored the byte range (200 with 5000000 bytes)"},
        {Mode::noLength, 4096, 200, "the server ignored the byte range (200 with -1 bytes)"},
        {Mode::notFound, 4096, 404, "status 404"},
        {Mode::notHTTP, 4096, 0, "status 0"},
        // Another range than the one asked, and a redirect that would read
        // this machine's own files.
        {Mode::wrongRange, 4096, 206, "status 206"},
        {Mode::fileRedirect, 4096, 302, "status 302"},
    };
    for (const Case& c : cases) {
        Reader r;
        auto source = r.source(c.mode, pattern(c.size));
        RangeError e = failure(source, 64, 65536);
        EXPECT_EQ(e.kind(), RangeError::Kind::refused) << c.text;
        EXPECT_STREQ(e.domain(), "orlen.range");
        EXPECT_EQ(e.code(), c.code) << c.text;
        EXPECT_EQ(e.description(), c.text);
        if (c.mode == Mode::fileRedirect) {
            EXPECT_FALSE(source.resolved());
            EXPECT_EQ(r.fakes.links.count(), 0u);
        }
    }
}

TEST(HTTPByteSource, RedirectChainsStallsAndEmptyRedirectsEndApart) {
    {
        Reader r;
        auto source = r.source(Mode::threeRedirects);
        RangeError e = failure(source, 0, 100);
        EXPECT_EQ(e.kind(), RangeError::Kind::tooManyRedirects);
        EXPECT_STREQ(e.domain(), "orlen.url");
        // The third target is kept, and never asked in this read.
        EXPECT_EQ(source.resolved(), r.fakes.link(0) + "/c");
        EXPECT_EQ(r.fakes.links.count(), 2u);
        // The next read starts there.
        EXPECT_EQ(text(source.read(0, 100)), r.file.substr(0, 100));
    }
    {
        Reader r;
        auto source = r.source(Mode::stall, {}, HTTPByteSource::Limits{0.5, 0.5});
        EXPECT_EQ(failure(source, 0, 100).kind(), RangeError::Kind::timedOut);
    }
    {
        Reader r;
        auto source = r.source(Mode::noLocation);
        RangeError e = failure(source, 0, 100);
        EXPECT_EQ(e.kind(), RangeError::Kind::cancelled);
        EXPECT_FALSE(source.resolved());
    }
    {
        // Nothing listening: the client's own words.
        HttpClient client{HTTPByteSource::clientOptions()};
        std::string address;
        {
            test::FakeService gone;
            address = gone.origin() + "/stream/x.mp3";
        }
        HTTPByteSource source(client, address, 100);
        RangeError e = failure(source, 0, 10);
        EXPECT_EQ(e.kind(), RangeError::Kind::transport);
        EXPECT_STREQ(e.domain(), "orlen.http");
        EXPECT_FALSE(e.description().empty());
    }
}

TEST(HTTPByteSource, TheRangeClientRunsAtMostEightTransfersToOneHost) {
    // Twelve readers at once; the server holds each answer until all twelve
    // have come (which the limit never lets happen) or a while has passed.
    test::FakeService server;
    std::mutex lock;
    std::condition_variable arrived;
    int inFlight = 0, most = 0, seen = 0;
    const std::string file = pattern(1000);
    server.route("/f.mp3", [&](const test::FakeRequest&, std::size_t) {
        std::unique_lock l(lock);
        most = std::max(most, ++inFlight);
        ++seen;
        arrived.notify_all();
        arrived.wait_for(l, std::chrono::milliseconds(300), [&] { return seen >= 12; });
        --inFlight;
        return test::FakeReply{206, {{"Content-Range", "bytes 0-99/1000"}}, file.substr(0, 100)};
    });
    HttpClient client{HTTPByteSource::clientOptions()};
    std::vector<std::thread> readers;
    std::atomic<int> read{0};
    for (int i = 0; i < 12; ++i)
        readers.emplace_back([&] {
            HTTPByteSource source(client, server.origin() + "/f.mp3", 1000);
            if (source.read(0, 100).size() == 100) ++read;
        });
    for (auto& t : readers) t.join();
    EXPECT_EQ(read.load(), 12);
    EXPECT_EQ(most, 8);
}

}  // namespace
}  // namespace orlen
