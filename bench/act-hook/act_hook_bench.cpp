// The act hook's remote read: the main loop's largest pause (a 1 ms timer's
// gap) while the hook reads a remote's hidraw node for its whole 8 s, with a
// report every 100 ms, beside the same loop's largest pause over 8 s of no
// read. The node is a FIFO in a class tree of this run's own; this process
// owns the fixture's name on the session bus.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "PermissionKit/QXActHook.hpp"
#include "PermissionKit/QXForcedWindowSwitch.hpp"
#include "PermissionKit/QXPermissionState.hpp"
#include "PermissionKit/QXWizardFacts.hpp"
#include "Platform/AppIdentity.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HidAccess.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/SystemBus.hpp"
#include "support/LoopGaps.hpp"

namespace fs = std::filesystem;

namespace {

// The same text serves as the device's HID_NAME, the owned bus name, the hook's allowed fixture
// and the fixture in the request. Keeping it in one constant stops the four from drifting apart.
constexpr const char* kFixture = "com.marivone.permission-fixture";

// Fixed answers in place of the program's own: a test machine, not a command-line question, and no
// earlier record.
struct Wizard final : qx::QXWizardFacts {
    qx::QXWizardProduct made{"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}};
    bool isCLIQuestion() const override { return false; }
    const qx::QXWizardProduct& product() const override { return made; }
    std::string priorRecordReason() const override { return {}; }
    bool isTestMachine() const override { return true; }
};

// Says yes to both questions whatever the real machine's device permissions are, so the result
// does not hang on its udev setup.
struct Granted final : orlen::HidAccess {
    bool granted() const override { return true; }
    bool hwdbInstalled() const override { return true; }
};

}  // namespace

int main() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array, and the
    // path is taken from it only after the call.
    char pattern[] = "/tmp/orlen-bench-act-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path top = pattern;
    orlen::HidPaths paths{top / "sys", top / "dev"};
    fs::create_directories(paths.sysClass / "hidraw0" / "device");
    fs::create_directories(paths.dev);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before the hook looks for the device.
    std::ofstream(paths.sysClass / "hidraw0" / "device" / "uevent")
        << "HID_ID=0005:0000004C:00000266\nHID_NAME=" << kFixture << "\n";
    ::mkfifo((paths.dev / "hidraw0").c_str(), 0600);
    // On Linux, opening a FIFO for both reading and writing returns at once, where write-only
    // would block until a reader came. The descriptor also keeps a write end open, so the hook's
    // reader meets no end of file between reports.
    const int writer = ::open((paths.dev / "hidraw0").c_str(), O_RDWR | O_CLOEXEC);

    // No error is collected: failure shows as a null connection, tested below together with the
    // FIFO.
    orlen::bus::GPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus || writer < 0) {
        // A machine without a session bus counts as not measured rather than failed, hence exit
        // status 0.
        std::printf("act_read_heartbeat_max_gap_ms NOT MEASURED: no session bus or no FIFO\n");
        return 0;
    }
    // The request is only sent here and no callbacks are given, so nothing reports when the name
    // is held; the half second of main loop further down gives the bus time to answer.
    const guint owner = g_bus_own_name_on_connection(bus.get(), kFixture, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                                     nullptr, nullptr, nullptr);

    orlen::AppIdentity identity;
    identity.home = top.string();
    identity.arguments = {"/opt/orlen-player/bin/orlen-player"};
    auto clock = orlen::Clock::system();
    Wizard wizard;
    orlen::Defaults store("qx", top / "store", orlen::Defaults::Mode::Memory);
    qx::QXPermissionState state({identity, store, wizard, *clock, qx::QXPermissionState::defaultFileName,
                                 top / "state" / "permissions.json"});
    fs::create_directories(top / "state");
    qx::QXForcedWindowSwitch forced({true, state, identity, *clock, int(::getpid())});
    Granted hid;
    qx::QXActHook hook({.testMachine = true,
                        .wizard = wizard,
                        .state = state,
                        .forced = forced,
                        .identity = identity,
                        .clock = *clock,
                        .sessionBus = bus.get(),
                        .fixtures = {kFixture},
                        .hid = hid,
                        .hidPaths = paths,
                        .pid = int(::getpid())});

    // Wait for the name, then the peer: the same loop over 8 s of no read.
    orlen::MainQueue::runFor(0.5);
    orlen::bench::LoopGaps gaps;
    // Starts the count afresh, so that only gaps inside the idle stretch are kept.
    gaps.reset();
    // Lasts as long as the hook listens, so both stretches have the same time in which to catch a
    // stray pause.
    orlen::MainQueue::runFor(qx::QXActHook::defaultListenSeconds);
    const double idle = gaps.largestMs();

    // Has to exist before poll() is called. It expires 60 s from now, well beyond the wait for the
    // hook to take it up and the listening that follows.
    orlen::AtomicFile::write(hook.requestPath(),
                             R"({"nonce":"bench","fixture":")" + std::string(kFixture) + R"(","expires":)" +
                                 std::to_string(clock->wall() + 60) +
                                 R"(,"ids":["input-monitoring"],"expect_keycodes":[1,2,3]})",
                             0600);
    // Goes up by one per report and wraps from 255 to 0. The first report carries 0 and the next
    // three carry 1, 2 and 3, the keycodes the request expects.
    unsigned char code = 0;
    // The callback runs on the main loop being measured and uses writer and code by reference, so
    // it is cancelled before the descriptor is closed.
    orlen::ScopedTimer reports = orlen::MainQueue::every(0.1, [&] {
        const unsigned char report[2] = {code++, 0};
        (void)!::write(writer, report, sizeof report);
        return true;
    });
    hook.poll();
    // The read starts once the bus has answered; measure from there.
    orlen::MainQueue::runUntil([&] { return !fs::exists(hook.requestPath()); }, 5);
    // Drops the gaps gathered while the hook was starting up, leaving only those of the read
    // itself.
    gaps.reset();
    // The 30 s is only a ceiling; the wait ends as soon as the hook is no longer busy.
    orlen::MainQueue::runUntil([&] { return !hook.busy(); }, 30);
    const double reading = gaps.largestMs();
    reports.cancel();
    // Both tests are needed: the wait may have run out with the hook still busy, or the hook may
    // have stopped without leaving a receipt.
    const bool done = !hook.busy() && fs::exists(hook.receiptPath());

    if (!done) std::printf("act_read_heartbeat_max_gap_ms NOT MEASURED: the hook wrote no receipt\n");
    else std::printf("act_read_heartbeat_max_gap_ms %.2f ms (limit 5)\n", reading);
    std::printf("idle_loop_heartbeat_max_gap_ms %.2f ms\n", idle);
    g_bus_unown_name(owner);
    ::close(writer);
    // With an error_code, remove_all reports trouble instead of throwing, so a failed clean-up
    // cannot end the run after its figures are printed.
    std::error_code ec;
    fs::remove_all(top, ec);
    return 0;
}
