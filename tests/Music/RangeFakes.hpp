#pragma once
// The Dropbox stream path of the music tests: a link proxy of the tests' own
// that answers every stream address with a 302 to a "temporary link" on a
// second loopback server, which serves the file's bytes and honours byte
// ranges, or misbehaves as the file's mode says. Files made by ffmpeg.
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Music/MusicGrouping.hpp"
#include "support/FakeService.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"

namespace orlen::musictest {

class RangeFakes {
public:
    enum class Mode {
        honour,          // 206 with the asked range
        surplus,         // 206 from the asked offset to the end of the file
        shortBody,       // 206 with the first half of the asked range
        ignoreRanges,    // 200 with the whole file
        noLength,        // 200 with the whole file and no Content-Length
        notFound,        // 404
        stall,           // never answers
        threeRedirects,  // the link redirects twice more
        notHTTP,         // a reply that is not HTTP
        wrongRange,      // 206 whose Content-Range starts one byte later
        fileRedirect,    // the proxy redirects to "file:///etc/passwd"
        noLocation,      // the proxy answers 302 without "Location"
    };

    // Each request's answer waits `latency` seconds (a distant server).
    explicit RangeFakes(double latency = 0) : latency_(latency) {}

    std::string base() const { return proxy.origin(); }
    std::string address(const std::string& id) const { return MusicGrouping::streamAddress(base(), id); }
    // The temporary link of the n-th file served.
    std::string link(std::size_t n) const { return links.origin() + "/t/" + std::to_string(n); }

    // Serves `bytes` as the Dropbox file `id`.
    void serve(const std::string& id, std::string bytes, Mode mode = Mode::honour) {
        const std::size_t n = served_++;
        const std::string path = address(id).substr(base().size());
        auto file = std::make_shared<const std::string>(std::move(bytes));
        const double latency = latency_;
        const std::string target = link(n);
        proxy.route(path, [mode, target, latency](const test::FakeRequest&, std::size_t) {
            test::FakeReply r = test::FakeReply::withStatus(302, {{"Location", target}});
            if (mode == Mode::fileRedirect) r.headers = {{"Location", "file:///etc/passwd"}};
            if (mode == Mode::noLocation) r.headers.clear();
            r.delay = latency;
            return r;
        });
        const std::string linkPath = "/t/" + std::to_string(n);
        if (mode == Mode::threeRedirects) {
            links.route(linkPath, test::FakeReply::withStatus(302, {{"Location", linkPath + "/b"}}));
            links.route(linkPath + "/b", test::FakeReply::withStatus(302, {{"Location", linkPath + "/c"}}));
        }
        links.route(mode == Mode::threeRedirects ? linkPath + "/c" : linkPath,
                    [file, mode, latency](const test::FakeRequest& request, std::size_t) {
                        test::FakeReply r = answer(*file, mode, request.header("range"));
                        r.delay = latency;
                        return r;
                    });
    }

    // Requests that reached each server.
    std::vector<test::FakeRequest> proxyRequests() const { return proxy.requests(); }
    std::vector<test::FakeRequest> linkRequests() const { return links.requests(); }

    // (Declared first, stopped last: the answers' handlers live in them.)
    test::FakeService links;
    test::FakeService proxy;

private:
    static test::FakeReply answer(const std::string& file, Mode mode, const std::optional<std::string>& range) {
        const auto size = static_cast<std::int64_t>(file.size());
        switch (mode) {
            case Mode::notFound: return test::FakeReply::withStatus(404);
            case Mode::stall: {
                test::FakeReply r;
                r.hang = true;
                return r;
            }
            case Mode::ignoreRanges: return {200, {{"Content-Type", "audio/mpeg"}}, file};
            case Mode::noLength: {
                test::FakeReply r;
                r.raw = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nConnection: close\r\n\r\n" + file;
                return r;
            }
            case Mode::notHTTP: {
                test::FakeReply r;
                r.raw = std::string("SSH-2.0-OpenSSH_9.2\r\n");
                return r;
            }
            default: break;
        }
        if (!range) return {200, {{"Content-Type", "audio/mpeg"}}, file};
        std::int64_t first = 0, last = size - 1;
        if (range->starts_with("bytes=")) {
            const char* p = range->data() + 6;
            const char* end = range->data() + range->size();
            auto [dash, ec] = std::from_chars(p, end, first);
            if (ec == std::errc() && dash < end && *dash == '-') std::from_chars(dash + 1, end, last);
        }
        if (first >= size) return test::FakeReply::withStatus(416);
        last = std::min(last, size - 1);
        if (mode == Mode::surplus) last = size - 1;
        if (mode == Mode::shortBody) last = first + (last - first + 1) / 2 - 1;
        const std::int64_t shown = mode == Mode::wrongRange ? first + 1 : first;
        return {206,
                {{"Content-Type", "audio/mpeg"},
                 {"Content-Range", "bytes " + std::to_string(shown) + "-" + std::to_string(last) + "/" +
                                       std::to_string(size)}},
                file.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1))};
    }

    double latency_;
    std::size_t served_ = 0;
};

// Audio files made by ffmpeg in `folder`: `sound` (a lavfi source; a short
// tone unless named) with `metadata` ("key=value" pairs) and, when `cover`
// names a picture file, that picture attached as the front cover. The
// file's bytes.
inline std::string madeAudio(const std::filesystem::path& folder, const std::string& name,
                             const std::vector<std::string>& metadata, const std::filesystem::path& cover = {},
                             std::vector<std::string> codec = {}, const std::string& sound = "sine=f=440:d=0.3") {
    const auto path = folder / name;
    std::vector<std::string> argv{"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", sound};
    if (!cover.empty()) {
        argv.insert(argv.end(), {"-i", cover.string(), "-map", "0", "-map", "1", "-c:v", "copy", "-disposition:v",
                                 "attached_pic"});
    }
    argv.insert(argv.end(), codec.begin(), codec.end());
    for (const std::string& m : metadata) argv.insert(argv.end(), {"-metadata", m});
    argv.push_back(path.string());
    const auto made = test::run(argv);
    EXPECT_EQ(made.status, 0) << name << ": " << made.err;
    return test::slurp(path);
}

// A PNG picture made by ffmpeg and grown to exactly `size` bytes by a text
// chunk before its end (ffmpeg keeps a picture's chunks, not bytes after
// its end).
inline std::filesystem::path sizedPNG(const std::filesystem::path& folder, const std::string& name,
                                      std::size_t size, const std::string& colour = "red") {
    const auto path = folder / name;
    const auto made = test::run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 "color=c=" + colour + ":s=8x8", "-frames:v", "1", path.string()});
    EXPECT_EQ(made.status, 0) << made.err;
    std::string bytes = test::slurp(path);
    const std::size_t chunk = 12 + 8;  // length, type, CRC; "Comment\0"
    EXPECT_LE(bytes.size() + chunk, size);
    std::string body = "tEXtComment";
    body += '\0';
    body.append(size - bytes.size() - chunk, 'x');
    auto crc = [](std::string_view data) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : data) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const std::string text = be32(static_cast<std::uint32_t>(body.size() - 4)) + body + be32(crc(body));
    bytes.insert(bytes.size() - 12, text);  // before IEND
    EXPECT_EQ(bytes.size(), size);
    test::writeFile(path, bytes);
    return path;
}

}  // namespace orlen::musictest
