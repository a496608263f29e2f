// A remote's press from its node to the nav command, and a bare fd watch that
// only reads and posts, in the same run; then the timers an idle listener fires.
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "OrlenApp/SiriRemote/SiriRemoteInput.hpp"
#include "Platform/MainQueue.hpp"
#include "support/BenchStats.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Counts the work that falls due on a manual time line.
class CountingTimeline final : public Timeline {
public:
    explicit CountingTimeline(std::shared_ptr<ManualTimeline> inner) : inner_(std::move(inner)) {}
    double wall() const override { return inner_->wall(); }
    double monotonic() const override { return inner_->monotonic(); }
    MainQueue::Timer after(double seconds, std::function<void()> fn) override {
        return inner_->after(seconds, [this, fn = std::move(fn)] {
            ++fires;
            fn();
        });
    }
    int fires = 0;

private:
    std::shared_ptr<ManualTimeline> inner_;
};

struct Access : HidAccess {
    bool granted() const override { return true; }
    bool hwdbInstalled() const override { return true; }
};

struct Nav : SiriRemoteNavTarget {
    int count = 0;
    Steady::time_point last;
    void performLocal(const std::string&) override {
        ++count;
        last = Steady::now();
    }
};

struct NoWizard : RemoteAccessWizard {
    void configure(bool) override {}
    void present(bool) override {}
};

void drain(int fd) {
    MainQueue::runUntil([fd] {
        int left = 0;
        return ioctl(fd, FIONREAD, &left) == 0 && left == 0;
    }, 10);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

const std::vector<std::uint8_t> descriptor = {
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x03, 0x19, 0x00, 0x2A, 0xFF, 0x03,
    0x75, 0x10, 0x95, 0x02, 0x81, 0x00, 0xC0};

}  // namespace

int main() {
    gchar* tmp = g_dir_make_tmp("orlen-siriremote-bench-XXXXXX", nullptr);
    const fs::path base = tmp;
    g_free(tmp);
    HidPaths paths{base / "sys", base / "dev"};
    fs::create_directories(paths.sysClass / "hidraw1" / "device");
    fs::create_directories(paths.dev);
    std::ofstream(paths.sysClass / "hidraw1" / "dev") << "241:1\n";
    std::ofstream(paths.sysClass / "hidraw1" / "device" / "uevent")
        << "HID_ID=0005:0000004C:00000266\nHID_UNIQ=aa:bb:cc:dd:ee:01\n";
    std::ofstream(paths.sysClass / "hidraw1" / "device" / "report_descriptor", std::ios::binary)
        .write(reinterpret_cast<const char*>(descriptor.data()), std::streamsize(descriptor.size()));
    mkfifo((paths.dev / "hidraw1").c_str(), 0600);
    const int writer = open((paths.dev / "hidraw1").c_str(), O_RDWR | O_CLOEXEC);

    auto manual = std::make_shared<ManualTimeline>();
    auto timeline = std::make_shared<CountingTimeline>(manual);
    Defaults defaults("bench.siriremote", base / "prefs", Defaults::Mode::Memory);
    Nav nav;
    NoWizard wizard;
    SiriRemoteInput input({defaults, timeline, std::make_shared<Access>(),
                           [&](HidRemoteSource::Listener& l) {
                               return std::make_unique<HidRemoteSource>(paths, HidDeviceWatch::folder(paths), timeline, l);
                           },
                           nav, wizard, [](const std::string&) {}, [](std::function<void()> fn) { MainQueue::post(std::move(fn)); }});
    input.start();
    drain(writer);
    if (input.remotes->size() != 1) {
        std::cerr << "bench: the remote did not attach\n";
        return 1;
    }

    const std::uint8_t press[] = {1, 0x43, 0, 0, 0}, release[] = {1, 0, 0, 0, 0};
    std::vector<double> presses;
    for (int i = 0; i < 10'000; ++i) {
        const int before = nav.count;
        const auto start = Steady::now();
        (void)!write(writer, press, sizeof press);
        MainQueue::runUntil([&] { return nav.count > before; }, 10);
        presses.push_back(bench::elapsedMs(start, nav.last));
        (void)!write(writer, release, sizeof release);
        drain(writer);
        manual->advance(0.2);  // apart enough that no press counts as a repeat of the last
    }
    if (nav.count != 10'000) {
        std::cerr << "bench: " << nav.count << " commands for 10000 presses\n";
        return 1;
    }

    // The peer: a watch on a pipe that only reads and posts.
    int pipeFds[2];
    g_unix_open_pipe(pipeFds, FD_CLOEXEC, nullptr);
    int posted = 0;
    Steady::time_point postedAt;
    struct Ctx {
        int* posted;
        Steady::time_point* at;
    } ctx{&posted, &postedAt};
    g_unix_fd_add(pipeFds[0], G_IO_IN, [](gint fd, GIOCondition, gpointer data) -> gboolean {
        std::uint8_t buf[64];
        (void)!read(fd, buf, sizeof buf);
        auto* c = static_cast<Ctx*>(data);
        MainQueue::post([c] {
            ++*c->posted;
            *c->at = Steady::now();
        });
        return G_SOURCE_CONTINUE;
    }, &ctx);
    std::vector<double> bare;
    for (int i = 0; i < 10'000; ++i) {
        const int before = posted;
        const auto start = Steady::now();
        (void)!write(pipeFds[1], press, sizeof press);
        MainQueue::runUntil([&] { return posted > before; }, 10);
        bare.push_back(bench::elapsedMs(start, postedAt));
    }

    const int firesBefore = timeline->fires;
    manual->advance(60.0);
    const int idleFires = timeline->fires - firesBefore;

    std::printf("press_to_command_ms_p50 %.4f ms\n", bench::percentile(presses, 0.5));
    std::printf("press_to_command_ms_p99 %.4f ms\n", bench::percentile(presses, 0.99));
    std::printf("limit_press_to_command_ms_p99 2 ms\n");
    std::printf("peer_bare_fd_post_ms_p50 %.4f ms\n", bench::percentile(bare, 0.5));
    std::printf("peer_bare_fd_post_ms_p99 %.4f ms\n", bench::percentile(bare, 0.99));
    std::printf("idle_timer_fires %d fires\n", idleFires);
    std::printf("limit_idle_timer_fires 0 fires\n");
    close(writer);
    std::error_code ec;
    fs::remove_all(base, ec);
    return 0;
}
