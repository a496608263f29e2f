// The trackpad's and the remote's readings over a fixture tree, beside the
// open/close floor of the same run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "Platform/DeviceAccess.hpp"
#include "support/BenchStats.hpp"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

// The median of `rounds` rounds of `per` calls, in microseconds per call.
double microseconds(int rounds, int per, const std::function<void()>& call) {
    // Each round gives one sample, so a round that the scheduler interrupts shifts the median
    // little.
    std::vector<double> samples;
    for (int r = 0; r < rounds; ++r) {
        const auto from = Steady::now();
        for (int i = 0; i < per; ++i) call();
        // The division by `per` spreads the round over its calls: a round of 0.4 ms with 200 calls
        // gives 0.4 * 1000 / 200 = 2 us per call.
        samples.push_back(orlen::bench::elapsedMs(from, Steady::now()) * 1000.0 / per);
    }
    return orlen::bench::median(samples);
}

void print(const char* figure, double value, const char* unit) { std::printf("%s %.3f %s\n", figure, value, unit); }

}  // namespace

int main() {
    char pattern[] = "/tmp/orlen-probe-bench-XXXXXX";
    // mkdtemp writes the chosen name back into `pattern`, which is why that is a writable array
    // and not a string literal.
    const fs::path root = ::mkdtemp(pattern);
    for (const char* sub : {"dev", "sys", "etc"}) fs::create_directories(root / sub);
    std::ofstream(root / "dev" / "uinput") << "";
    std::vector<int> writers;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "hidraw" + std::to_string(i);
        fs::create_directories(root / "sys" / name / "device");
        std::ofstream(root / "sys" / name / "device" / "uevent")
            << "HID_ID=0005:0000004C:00000266\nHID_NAME=Remote\nHID_UNIQ=\n";
        std::ofstream(root / "sys" / name / "dev") << "241:" << i << "\n";
        const auto node = root / "dev" / name;
        ::mkfifo(node.c_str(), 0600);
        // On Linux a FIFO opened O_RDWR does not wait for a peer. Held in `writers`, the
        // descriptor also keeps a reader on the FIFO, without which a non-blocking write-only open
        // fails with ENXIO. These must stay open until the last timing is done.
        writers.push_back(::open(node.c_str(), O_RDWR | O_CLOEXEC));
    }
    orlen::DeviceAccessPaths paths;
    paths.uinput = root / "dev" / "uinput";
    paths.etc = root / "etc";
    paths.hid.sysClass = root / "sys";
    paths.hid.dev = root / "dev";
    const orlen::DeviceAccess access({{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}}, paths);
    // Checked before any timing, so that the figures below stand for the granted answer and not
    // for a refusal.
    if (!access.pointerRoute() || !access.remoteGranted()) {
        std::fprintf(stderr, "bench_permission_probes: the fixture does not read granted\n");
        return 1;
    }
    // Volatile, so the compiler must store each answer and cannot drop the stores as unused.
    volatile bool sink = false;
    const fs::path plain = root / "dev" / "uinput";
    const double floor = microseconds(200, 200, [&] {
        const int fd = ::open(plain.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    const double trackpad = microseconds(200, 200, [&] { sink = access.pointerRoute(); });
    // The remote's rounds are smaller: 100 * 50 = 5,000 calls against 40,000 for the floor and the
    // trackpad.
    const double remote = microseconds(100, 50, [&] { sink = access.remoteGranted(); });
    print("open_close_floor_us", floor, "us");
    print("trackpad_probe_us", trackpad, "us");
    print("remote_probe_us", remote, "us");
    // The 10 repeats the bound of the loop that makes the hidraw nodes; change both together.
    print("remote_probe_nodes", 10, "nodes");
    for (int fd : writers) ::close(fd);
    std::error_code ec;
    fs::remove_all(root, ec);
    return sink ? 0 : 0;
}
