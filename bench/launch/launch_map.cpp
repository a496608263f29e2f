// bench_launch_map LABEL RUNS [SETTLE] -- PROGRAM ARGS...: starts the program
// RUNS times (after one warm-up run) on $DISPLAY and prints the median and p95 of
//   <LABEL>_map:     fork to the first top-level window of that process mapped
//   <LABEL>_sigterm: SIGTERM to the end of waitpid
// The SIGTERM goes right after the map, or SETTLE seconds after it (the
// program's start-up work done by then).
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

static double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// A window can be gone by the time its owner is asked (a short-lived helper
// window): that answer is "not ours", not a reason to end the run.
static int ignoreVanishedWindow(Display*, XErrorEvent* e) {
    if (e->error_code == BadWindow) return 0;
    std::fprintf(stderr, "bench_launch_map: X error %d (request %d)\n", e->error_code, e->request_code);
    std::exit(2);
}

static long windowPid(Display* d, Window w) {
    Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
        data && n == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

struct Run {
    double map = -1, sigterm = -1;
};

static Run once(Display* d, char** argv, double settle) {
    Run run;
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv);
        _exit(127);
    }
    int fd = ConnectionNumber(d);
    Window root = DefaultRootWindow(d);
    while (run.map < 0 && ms(start, Clock::now()) < 20000) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != MapNotify || e.xmap.event != root) continue;
            if (windowPid(d, e.xmap.window) == pid) run.map = ms(start, Clock::now());
        }
        if (run.map >= 0) break;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 50);
    }
    if (settle > 0) {
        // The events of the wait are read and dropped.
        auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settle));
        while (Clock::now() < until) {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
            }
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 50);
        }
    }
    auto sent = Clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    run.sigterm = ms(sent, Clock::now());
    return run;
}

static void report(const char* label, const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%s_%s %.1f ms\n", label, what, v[v.size() / 2]);
    std::printf("%s_%s_p95 %.1f ms\n", label, what, v[std::min(v.size() - 1, v.size() * 95 / 100)]);
}

int main(int argc, char** argv) {
    const bool settled = argc >= 6 && std::strcmp(argv[4], "--") == 0;
    if (argc < 5 || (!settled && std::strcmp(argv[3], "--") != 0)) {
        std::fprintf(stderr, "usage: bench_launch_map LABEL RUNS [SETTLE] -- PROGRAM ARGS...\n");
        return 2;
    }
    const double settle = settled ? std::max(0.0, std::atof(argv[3])) : 0.0;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "bench_launch_map: no display\n");
        return 2;
    }
    XSetErrorHandler(ignoreVanishedWindow);
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    const char* label = argv[1];
    int runs = std::max(1, std::atoi(argv[2]));
    char** prog = argv + (settled ? 5 : 4);
    once(d, prog, 0);
    std::vector<double> maps, terms;
    for (int i = 0; i < runs; ++i) {
        Run r = once(d, prog, settle);
        if (r.map < 0) {
            std::fprintf(stderr, "bench_launch_map: %s mapped no window\n", label);
            return 1;
        }
        maps.push_back(r.map);
        terms.push_back(r.sigterm);
    }
    report(label, "map", maps);
    report(label, "sigterm", terms);
    XCloseDisplay(d);
    return 0;
}
