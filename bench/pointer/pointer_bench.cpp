// Figures of the phone's trackpad, printed as "<figure> <value> <unit>":
// pointer_main_loop_ms_p99 (one perform(pointer) on the main loop),
// xtest_delivery_ms_p50/p99 and xdotool_delivery_ms_p50/p99 (posting a
// motion to the MotionNotify a second X client reads), pool_300_us and
// spatial_next_300_us (the in-page rules over a page of 300 elements).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include "ChannelKeys/RemoteNavPolicy.hpp"
#include "ChannelKeys/SpatialNav.hpp"
#include "Platform/Defaults.hpp"
#include "RemoteHost/PointerControl.hpp"

#include <X11/Xlib.h>

// posix_spawnp takes the child's environment as an argument; passing this program's own gives
// xdotool the same DISPLAY as the observer.
extern char** environ;

using namespace orlen;
using Clock = std::chrono::steady_clock;

namespace {

// The result is signed: b earlier than a gives a negative number, which is how nextMotion sees
// that its deadline has passed.
double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Nearest rank on a sorted copy, so the caller's list keeps its order. With 400 samples and p =
// 0.99, 0.99 * 399 + 0.5 = 395.51, which picks index 395. The list must hold at least one sample,
// since size() - 1 wraps round on an empty one.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Waits for the next MotionNotify on the observer's connection; false after 2 s.
bool nextMotion(Display* observer) {
    // Fixed once before the loop, so other events arriving meanwhile do not lengthen the wait.
    auto deadline = Clock::now() + std::chrono::seconds(2);
    for (;;) {
        // Xlib's own queue has to be emptied before poll: an event already read from the socket no
        // longer makes it readable, and poll would sleep on it.
        while (XPending(observer)) {
            XEvent e;
            XNextEvent(observer, &e);
            if (e.type == MotionNotify) return true;
        }
        // The cast drops the fraction, so with less than 1 ms left the wait ends here instead of
        // spinning on a poll of zero.
        int left = int(ms(Clock::now(), deadline));
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(observer), POLLIN, 0};
        // The result of poll is not needed: data, a timeout and a signal all lead back to the
        // loop, which checks the queue and the deadline again.
        poll(&p, 1, left);
    }
}

void drain(Display* observer) {
    // The round trip brings in the events of requests the server has already handled, so the loop
    // below also removes those still on their way. A leftover motion would let the next nextMotion
    // return at once with a false, short time.
    XSync(observer, False);
    while (XPending(observer)) {
        XEvent e;
        XNextEvent(observer, &e);
    }
}

void print(const char* figure, double value, const char* unit) { std::printf("%s %.4f %s\n", figure, value, unit); }

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 400;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_pointer: no display\n");
        return 2;
    }
    // There is no Gtk::Application here to set up gtkmm's wrapper types, so it is done by hand
    // before Gdk::Display is used.
    Gtk::init_gtkmm_internals();
    Defaults prefs("bench", std::filesystem::temp_directory_path() / "orlen-bench-pointer-none", Defaults::Mode::Memory);
    PointerControl control(prefs, PointerControl::system(Gdk::Display::get_default()));

    Display* observer = XOpenDisplay(nullptr);
    if (!observer) return 2;
    XSelectInput(observer, DefaultRootWindow(observer), PointerMotionMask);
    // Starts well inside the screen, because a step clamped at an edge moves nothing and sends no
    // event. The warp is itself a motion, hence the drain after it.
    XWarpPointer(observer, None, DefaultRootWindow(observer), 0, 0, 0, 0, 400, 400);
    drain(observer);

    // One command on the main loop, and its motion as another client sees it.
    std::vector<double> perform, xtest;
    for (int i = 0; i < rounds; ++i) {
        // The steps alternate 3, -3, so the pointer is back at its start after two rounds and does
        // not drift to an edge however many rounds run.
        const long long dx = (i % 2) ? -3 : 3;
        auto t0 = Clock::now();
        control.perform(ControlRequest::Command::Pointer{dx, 0});
        auto t1 = Clock::now();
        if (!nextMotion(observer)) {
            std::fprintf(stderr, "bench_pointer: no motion seen\n");
            return 1;
        }
        // Both samples start at t0, so the delivery time includes the perform call and is not just
        // the wait after it.
        auto t2 = Clock::now();
        perform.push_back(ms(t0, t1));
        xtest.push_back(ms(t0, t2));
        drain(observer);
    }
    print("pointer_main_loop_ms_p99", percentile(perform, 0.99), "ms");
    print("xtest_delivery_ms_p50", percentile(xtest, 0.5), "ms");
    print("xtest_delivery_ms_p99", percentile(xtest, 0.99), "ms");

    // xdotool, the same move timed alike.
    std::vector<double> xdotool;
    for (int i = 0; i < std::min(rounds, 100); ++i) {
        const char* step = (i % 2) ? "-3" : "3";
        // The "--" ends the options; without it "-3" would be read as an option.
        const char* args[] = {"xdotool", "mousemove_relative", "--", step, "0", nullptr};
        auto t0 = Clock::now();
        pid_t pid = 0;
        // A failed start only ends this part: samples taken so far are still printed and the
        // in-page figures still run.
        if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char**>(args), environ) != 0) {
            std::fprintf(stderr, "bench_pointer: xdotool is missing\n");
            break;
        }
        bool seen = nextMotion(observer);
        auto t1 = Clock::now();
        int status = 0;
        // Reaped after t1, so the time xdotool takes to exit stays out of the figure, and before
        // the check of seen, so a round without motion leaves no zombie.
        waitpid(pid, &status, 0);
        if (!seen) break;
        xdotool.push_back(ms(t0, t1));
        drain(observer);
    }
    if (!xdotool.empty()) {
        print("xdotool_delivery_ms_p50", percentile(xdotool, 0.5), "ms");
        print("xdotool_delivery_ms_p99", percentile(xdotool, 0.99), "ms");
    }
    XCloseDisplay(observer);

    // A page of 300 elements: rows of cards with wrappers, doubled labels, chrome and menus.
    std::vector<RemoteNavPolicy::Item> items;
    for (int i = 0; i < 300; ++i) {
        // Twelve to a row makes 25 rows; item 299 falls in row 24, column 11, at x = 2680, y =
        // 4400. Of each ten items one is a wrapper, one chrome, one a menu, one a play button and
        // six are plain cards.
        const int row = i / 12, col = i % 12;
        const double x = 40.0 + 240 * col, y = 80.0 + 180 * row;
        std::string label = "Title " + std::to_string(i);
        switch (i % 10) {
            case 0: items.push_back({{i, x - 10, y - 10, 220, 140, label}, "content", false, ""}); break;
            case 1: items.push_back({{i, x, y, 60, 20, "HomeHome"}, "chrome", true, ""}); break;
            case 2: items.push_back({{i, x, y, 120, 30, "More Options"}, "menu", true, ""}); break;
            case 3: items.push_back({{i, x, y, 160, 40, "Play " + label}, "other", true, ""}); break;
            default: items.push_back({{i, x, y, 200, 120, label}, "content", true, ""}); break;
        }
    }
    std::vector<double> pool, next;
    std::vector<SpatialNav::Target> pooled;
    for (int i = 0; i < 50; ++i) {
        auto t0 = Clock::now();
        pooled = RemoteNavPolicy::pool(items, 1440);
        auto t1 = Clock::now();
        pool.push_back(ms(t0, t1) * 1000);
    }
    std::vector<SpatialNav::Target> all;
    for (auto& it : items) all.push_back(it.target);
    for (int i = 0; i < 200; ++i) {
        auto t0 = Clock::now();
        // The search runs over all 300 targets, not over the pooled list. The 200 rounds start
        // from items 0 to 199, each once.
        auto n = SpatialNav::next(all[size_t(i) % all.size()], SpatialNav::Direction::down, all, 540.0);
        auto t1 = Clock::now();
        next.push_back(ms(t0, t1) * 1000);
        if (!n && i == 0) std::fprintf(stderr, "bench_pointer: the first step found nothing\n");
    }
    print("pool_300_us", percentile(pool, 0.5), "us");
    print("spatial_next_300_us", percentile(next, 0.5), "us");
    return 0;
}
