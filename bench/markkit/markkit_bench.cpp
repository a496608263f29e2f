// bench_markkit [rounds]: prints "<figure> <value> <unit>" lines.
// - qr_encode_draw: a new 150-byte pairing link encoded (libqrencode, level H)
//   and drawn as the view draws it (modules, margin, badge with the mark) into
//   pixels at 240 × 240, median per link; every link differs, so no cache helps.
// - qr_peer_qrencode_png: `qrencode -l H -o <file>` writing the same links as
//   PNG, median per run of the program.
// - mark_lockup_512: the lockup painted into a 512 × 512 picture, median, each
//   drawing made afresh (not from the view's kept texture).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <cairo.h>
#include <spawn.h>
#include <sys/wait.h>

#include "OrlenMarkKit/OrlenMarkArt.hpp"
#include "OrlenMarkKit/OrlenQRCode.hpp"
#include "QXMenuKit/QXRender.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string link(int i) {
    // A pairing link of 150 bytes: address, code, name and the account hint.
    char code[16];  // six digits for the runs made; room for any int
    std::snprintf(code, sizeof code, "%06d", 100000 + i);
    std::string s = "orlen://pair?u=https%3A%2F%2F192.168.1.20%3A7878&c=" + std::string(code) +
                    "&n=Den%20Computer&k=";
    while (s.size() < 150) s += static_cast<char>('a' + (s.size() + i) % 26);
    return s;
}

int runPeer(const std::string& text, const std::string& out) {
    std::vector<std::string> args = {"qrencode", "-l", "H", "-s", "3", "-o", out, text};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "qrencode", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    if (link(0).size() != 150) return 2;

    // Warm up the toolkit and the mark's kept badge picture.
    qx::QXRender::pixels(240, 240, 1, [](Gtk::Snapshot& s) { orlen::OrlenQRCode::draw(s, link(0), 0.24, 240, 240, 1); });

    std::vector<double> ours, peer, lockup;
    for (int i = 1; i <= rounds; ++i) {
        const std::string text = link(i);
        auto t0 = Clock::now();
        auto px = qx::QXRender::pixels(240, 240, 1, [&](Gtk::Snapshot& s) {
            orlen::OrlenQRCode::draw(s, text, 0.24, 240, 240, 1);
        });
        ours.push_back(ms(Clock::now() - t0));
        if (px.width != 240) return 3;
    }
    const auto out = std::filesystem::temp_directory_path() / "bench-markkit-qrencode.png";
    for (int i = 1; i <= rounds; ++i) {
        auto t0 = Clock::now();
        if (runPeer(link(i), out) != 0) {
            std::fprintf(stderr, "qrencode did not run\n");
            break;
        }
        peer.push_back(ms(Clock::now() - t0));
    }
    std::filesystem::remove(out);

    const orlen::OrlenMarkArt art{orlen::OrlenMarkArt::Variant::lockup, qx::QXColor::hex(0xF2F2F2),
                                  qx::QXColor::hex(0x101418), "V5-ember", orlen::OrlenPlayColor::brellinLettered};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 512, 512);
    for (int i = 0; i < rounds * 4; ++i) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        auto t0 = Clock::now();
        art.paint(cr, 512, 512);
        cairo_surface_flush(surface);
        lockup.push_back(ms(Clock::now() - t0));
        cairo_destroy(cr);
    }
    cairo_surface_destroy(surface);

    std::printf("qr_encode_draw %.3f ms\n", median(ours));
    if (!peer.empty()) std::printf("qr_peer_qrencode_png %.3f ms\n", median(peer));
    std::printf("mark_lockup_512 %.3f ms\n", median(lockup));
    return 0;
}
