// The remote host over TLS on loopback in one process: a test copy of the host
// with a channel page that answers its probe, a phone client on a thread of
// its own.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include <gtkmm/init.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ControlNetwork/ControlClient.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "RemoteHost/RemoteControl.hpp"
#include "support/BenchStats.hpp"
#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"
#include "support/ProgramDrawing.hpp"
#include "support/RemoteHooks.hpp"
#include "Support/OrlenLiveWork.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {
// Runs fn on a thread of its own while this thread keeps the main queue turning, so a blocking
// client call can wait for work that is done on the main loop. An exception in fn comes out again
// at get(). The caller must be on the main thread, and fn should end within 120 s, because get()
// then waits for it without turning the queue.
template <class F>
auto whileLooping(F fn) {
    auto future = std::async(std::launch::async, std::move(fn));
    // A wait of zero seconds only asks whether the result is there, so the predicate never holds
    // up the queue.
    MainQueue::runUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 120);
    return future.get();
}
}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "orlen-bench-remotehost";
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    webharness::FixtureServer fixtures({webharness::fixturesDir()});
    // The page defines the probe itself with a fixed answer, a video playing at 12.5 s, so no real
    // player adds its own delay to the state figure. The route has to exist before the page is
    // loaded.
    fixtures.addRoute("/probe.html", "text/html",
                      "<!doctype html><title>p</title><script>window.__orlenProbe = function () {"
                      " return JSON.stringify({title: 'Episode 3', video: true, t: 12.5, paused: false}); };</script>");
    webharness::WebHarness page(webharness::HarnessOptions{.installScript = false});
    Gtk::init_gtkmm_internals();
    if (!page.load(fixtures.urlA("/probe.html"), 60)) return 1;

    Defaults defaults("bench", root, Defaults::Mode::Memory);
    ChannelState channels(std::nullopt, defaults);
    RemoteControl::Environment env;
    env.support = root / "support";
    env.defaults = &defaults;
    env.clock = Clock::system();
    env.logFolder = root / "logs";
    env.loopbackOnly = true;
    env.testInstance = true;
    env.relayInTest = true;
    env.pairingLinkFile = root / "link";
    // The host reaches the page through this reference, so the page is declared earlier and
    // outlives it.
    env.commands.page = [&page] { return page.view(); };
    env.commands.visible = [] {
        // Takes the first six built-in channels; the catalog must hold at least that many.
        const auto& all = ChannelCatalog::builtin();
        return std::vector<Channel>(all.begin(), all.begin() + 6);
    };
    test::withoutPages(env.commands);
    NotificationCenter notifications;
    OrlenLiveWork liveWork;
    RemoteControl host(env, notifications, liveWork);
    host.start(&channels);
    channels.open(ChannelCatalog::builtin()[0]);
    // The host is given this path in its environment, so the link is read after start(). It
    // carries the address, the fingerprint and the code that the phone needs.
    auto link = PairingLink::fromURL(AtomicFile::read(root / "link").value_or(""));
    if (!host.running() || !link) return 1;
    // The phone starts without a key. Pairing therefore comes before the timed calls below.
    ControlClient phone(link->controlURL(), "5E6F7A8B-bench", "Bench", std::nullopt, link->fingerprint(), nullptr,
                        [clock = Clock::system()] { return clock->wall(); });
    whileLooping([&] { return phone.pair(link->code()).paired; });

    // The pointer command in the handler.
    std::vector<double> handler;
    for (int i = 0; i < 2000; ++i) {
        auto t0 = Steady::now();
        bool done = false;
        host.commands().handle(ControlRequest::fresh(ControlRequest::Command::Pointer{0, 0})).start([&](ControlState) {
            done = true;
        });
        // The reply may come during start() itself. The queue is turned only when it has not, so a
        // direct answer is timed without a pass of the loop. Waiting also keeps done alive for the
        // callback that refers to it.
        if (!done) MainQueue::runUntil([&] { return done; }, 30);
        handler.push_back(bench::elapsedMs(t0, Steady::now()));
    }

    // The same end to end (a signed round trip that touches no page: the
    // server's own floor), and the state with an answering page.
    std::vector<double> pointerTls, state;
    // The worker fills both vectors and the main thread reads them only after get() has returned,
    // so they need no lock.
    whileLooping([&] {
        for (int i = 0; i < 300; ++i) {
            auto t0 = Steady::now();
            phone.send(ControlRequest::Command::Pointer{0, 0});
            pointerTls.push_back(bench::elapsedMs(t0, Steady::now()));
        }
        for (int i = 0; i < 30; ++i) {
            auto t0 = Steady::now();
            phone.state();
            state.push_back(bench::elapsedMs(t0, Steady::now()));
        }
        return true;
    });

    // A 60 Hz tick on the main loop for 10 s with nothing else to do (the
    // peer), then while a phone streams pointer moves at 60 Hz for 10 s.
    auto lateness = [](const std::vector<double>& gaps) {
        std::vector<double> late;
        for (std::size_t i = 1; i < gaps.size(); ++i) late.push_back(std::max(0.0, gaps[i] - 1000.0 / 60));
        return late;
    };
    std::vector<double> gaps;
    auto last = Steady::now();
    // Both runs share gaps and last, and arming clears them. The lateness of one run must be taken
    // before the next is armed.
    auto ticking = [&] {
        gaps.clear();
        last = Steady::now();
        return MainQueue::every(1.0 / 60, [&] {
            auto now = Steady::now();
            gaps.push_back(bench::elapsedMs(last, now));
            last = now;
            return true;
        });
    };
    ScopedTimer tick = ticking();
    MainQueue::runFor(10);
    tick.cancel();
    const std::vector<double> idle = lateness(gaps);
    tick = ticking();
    // Written on the main thread and read on the streaming one, hence atomic.
    std::atomic<bool> stop{false};
    auto stream = std::async(std::launch::async, [&] {
        auto next = Steady::now();
        while (!stop) {
            phone.send(ControlRequest::Command::Pointer{1, 0});
            // The next send is set from the planned time, not from the end of the last one, so a
            // slow answer does not lower the average rate. After a delay the sends follow at once
            // until the plan is caught up.
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
    });
    MainQueue::runFor(10);
    stop = true;
    // A last send may still be waiting for the host, so the queue turns until the thread has
    // ended.
    MainQueue::runUntil([&] { return stream.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10);
    tick.cancel();
    const std::vector<double> late = lateness(gaps);

    std::printf("pointer_answer_ms %.3f ms (p99 in the handler, limit 2; end to end over TLS p99 %.2f ms)\n",
                bench::percentile(handler, 0.99), bench::percentile(pointerTls, 0.99));
    std::printf("state_ms %.1f ms (median with an answering page, limit 320; pointer over TLS median %.2f ms)\n",
                bench::median(state), bench::median(pointerTls));
    // The percentile at 1.0 is the largest value, that is the worst tick.
    std::printf("main_loop_stall_ms %.1f ms (worst lateness of a 60 Hz tick in a 10 s 60 Hz pointer stream, limit 16;"
                " p99 %.1f ms; with no stream: worst %.1f ms, p99 %.1f ms)\n",
                bench::percentile(late, 1.0), bench::percentile(late, 0.99), bench::percentile(idle, 1.0),
                bench::percentile(idle, 0.99));
    return 0;
}
