// bench_feedback_client: FeedbackScreenshot::prepare of a 2560x1440 PNG
// screenshot beside ImageMagick's convert resizing the same file to a
// 1600 px JPEG at quality 80 (median of 9 rounds each, ms); and
// FeedbackClient::sendOutcome of one report to a loopback listener (the
// document, the outbox copy written durably, the post and the answer) beside
// the curl program posting the same bytes with the same headers (median of
// 21 rounds each, ms).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "OrlenDiagnostics/FeedbackClient.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "support/BenchStats.hpp"
#include "support/SpawnAndWait.hpp"
#include "support/PostListener.hpp"

using namespace orlen;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

// Both counts are odd, so a median is one measured round, the 5th of 9 or the 11th of 21, and not
// a mean of two.
constexpr int prepareRounds = 9;
constexpr int sendRounds = 21;

// Every report is answered 201 with a reference code.
const std::string acceptedReply =
    "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 15\r\nConnection: close\r\n\r\n"
    "{\"code\":\"AB12\"}";

// A screenshot-like picture: flat panels, soft gradients and rows of
// text-like marks, saved as PNG.
std::string screenshotPNG(int width, int height) {
    // No alpha and 8 bits a channel make 3 bytes a pixel, which the offsets below rely on.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    // A row may be padded beyond width * 3 bytes, so rows are reached by the stride.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    // The fixed seed gives the same picture on each run, which keeps times and sizes comparable.
    std::mt19937 random(11);
    // One entry per cell of 9x24 pixels. The added 1 covers a partly filled last column or row: at
    // 2560x1440 there are 285 x 61 entries, and x = 2559 falls in column 284, the last one.
    std::vector<int> glyphs(static_cast<std::size_t>(width / 9 + 1) * (height / 24 + 1));
    // Values run from 0 to 4, and 0 leaves its cell blank, like a gap between words.
    for (int& g : glyphs) g = static_cast<int>(random() % 5);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            guchar* p = pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
            const bool sidebar = x < width / 6;
            // Integer steps make the gradient: at height 1440 red falls from 246 in the top row to
            // 246 - 29 = 217 in the bottom one.
            int r = sidebar ? 38 : 246 - y * 30 / height, g = sidebar ? 40 : 244 - x * 20 / width, b = sidebar ? 48 : 240;
            const int glyph = glyphs[static_cast<std::size_t>(y / 24) * (width / 9 + 1) + x / 9];
            // Ink covers rows 7 to 17 and columns 0 to 5 of a cell, less each pixel where x + y *
            // glyph divides by 3. The glyph thus sets the slant of the gaps; with glyph 3 they are
            // upright, at each x that is a multiple of 3.
            const bool ink = (y % 24) > 6 && (y % 24) < 18 && (x % 9) < 6 && glyph > 0 && ((x + y * glyph) % 3 != 0);
            if (ink) r = g = b = sidebar ? 210 : 40;
            p[0] = static_cast<guchar>(r), p[1] = static_cast<guchar>(g), p[2] = static_cast<guchar>(b);
        }
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    std::string bytes(buffer, size);
    // The string above has its own copy, so the buffer GLib allocated can go.
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// Our side works on bytes in memory, while convert's time also holds its process start, reading
// the PNG and writing the JPEG.
void prepare(const fs::path& root) {
    const std::string png = screenshotPNG(2560, 1440);
    const fs::path file = root / "screenshot.png";
    AtomicFile::write(file, png);
    std::vector<double> ours;
    std::size_t bytes = 0;
    for (int i = 0; i < prepareRounds; ++i) {
        const auto start = Steady::now();
        const auto prepared = FeedbackScreenshot::prepare(png);
        ours.push_back(bench::elapsedMs(start, Steady::now()));
        // The emptiness test guards the index after it. A first attempt at another edge would be
        // different work from the peer's 1600 px resize, so the run stops.
        if (!prepared.bytes || prepared.attempts.empty() || prepared.attempts[0].edge != 1600) {
            std::fprintf(stderr, "the screenshot was not prepared at 1600 px\n");
            std::exit(1);
        }
        bytes = prepared.bytes->size();
    }
    const double mine = bench::median(ours);
    std::printf("prepare_2560x1440_ms %.1f ms\n", mine);
    std::printf("prepare_2560x1440_bytes %zu bytes\n", bytes);
    std::printf("limit_prepare_2560x1440_ms 150 ms\n");
    // ImageMagick proper: /usr/local/bin/convert may be a stand-in of the
    // machine's that cannot make a JPEG.
    const char* convert = "/usr/bin/convert";
    // Without the peer our figures stand as printed, and main goes on to the send.
    if (!fs::exists(convert)) {
        std::printf("peer_convert_resize_ms NOT MEASURED (ImageMagick is not installed: apt-get install imagemagick)\n");
        return;
    }
    std::vector<double> peer;
    for (int i = 0; i < prepareRounds; ++i) {
        const auto start = Steady::now();
        // The size is a box to fit in with the proportions kept, so 2560x1440 becomes 1600x900.
        const int status = bench::spawnAndWait({convert, file.string(), "-resize", "1600x1600", "-quality", "80",
                                         (root / "peer.jpg").string()});
        peer.push_back(bench::elapsedMs(start, Steady::now()));
        // A failed round returns before the median, so its time is not reported.
        if (status != 0) {
            std::printf("peer_convert_resize_ms NOT MEASURED (convert failed with status %d)\n", status);
            return;
        }
    }
    const double theirs = bench::median(peer);
    std::printf("peer_convert_resize_ms %.1f ms\n", theirs);
    // The limit follows the peer on the same machine: a convert median of 240 ms allows 120.0 ms.
    std::printf("limit_half_convert_ms %.1f ms\n", 0.5 * theirs);
}

void send(const fs::path& root) {
    // Declared before the client, so it is destroyed after it and is there for each post.
    bench::PostListener listener(acceptedReply);
    const std::string base = "http://127.0.0.1:" + std::to_string(listener.port);
    Defaults standard("bench", root / "prefs", Defaults::Mode::Memory);
    Defaults kvs("com.marivone.orlen.kvs", root / "prefs", Defaults::Mode::Memory);
    FeedbackClient::Config config;
    config.baseURL = base;
    config.productName = "Orlen Player";
    config.version = "4.2";
    config.build = "1207";
    // Lies under root, so main's final removal takes it along.
    config.supportFolder = root / "support";
    FeedbackClient client(config, standard, kvs, Clock::system());
    const std::string ingest = "0123456789abcdef0123456789abcdef01234567";
    client.setKeys("orlen-player", ingest);
    const FeedbackClient::Report report{FeedbackIntent::bug,
                                        "The sidebar skips the second channel when the remote's down key is held; "
                                        "it happens after the television mode ends.",
                                        "someone@example.org", base + "/screenshot/k3f9", std::nullopt};
    std::vector<double> ours;
    for (int i = 0; i < sendRounds; ++i) {
        const auto start = Steady::now();
        const auto outcome = client.sendOutcome(report);
        ours.push_back(bench::elapsedMs(start, Steady::now()));
        // A send with any other outcome would have timed different work, so the run ends without a
        // figure.
        if (outcome.kind != FeedbackClient::SendOutcome::Kind::accepted) {
            std::fprintf(stderr, "the report was not accepted\n");
            std::exit(1);
        }
    }
    const fs::path body = root / "report.json";
    // Built and written once, outside the timed rounds: curl's time holds its process start,
    // reading the file and the exchange, but not making the document or a durable copy.
    AtomicFile::write(body, json::write(client.document(report, "6F0C2B8E-2D5A-4B7E-9C3A-1B2C3D4E5F60")));
    std::vector<double> peer;
    for (int i = 0; i < sendRounds; ++i) {
        const auto start = Steady::now();
        // --noproxy keeps a proxy set in the environment out of a loopback exchange, and
        // --data-binary posts the file's bytes unchanged, where plain --data would strip line
        // breaks.
        bench::spawnAndWait({"curl", "-s", "-o", "/dev/null", "--noproxy", "*", "-H", "Content-Type: application/json", "-H",
                      "x-fb-key: " + ingest, "--data-binary", "@" + body.string(), base + "/report"});
        peer.push_back(bench::elapsedMs(start, Steady::now()));
    }
    std::printf("report_send_ms %.2f ms\n", bench::median(ours));
    std::printf("limit_report_send_ms 20 ms\n");
    std::printf("peer_curl_post_ms %.2f ms\n", bench::median(peer));
}

}  // namespace

int main() {
    // The process id keeps two runs at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("orlen-feedback-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    prepare(root);
    send(root);
    std::error_code ec;
    // With the error code passed, a folder that cannot be removed raises no exception and the run
    // still ends with 0.
    fs::remove_all(root, ec);
    return 0;
}
