// Idle quit as the application binds it, reading a library server running on
// 127.0.0.1: a stream served to another computer keeps this one open.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "App/NotBuiltLog.hpp"
#include "App/TelevisionGuards.hpp"
#include "ChannelKeys/IdleQuitPolicy.hpp"
#include "MediaServe/MeshNode.hpp"
#include "MediaServe/MeshWire.hpp"
#include "MediaShell/ShellState.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Timeline.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/WindowTracker.hpp"
#include "Shell/AppDelegate.hpp"
#include "Shell/Television.hpp"
#include "Support/OrlenLiveWork.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

// Stands in for the application so that a quit is counted instead of ending the test process. Only
// terminate() leaves a trace; the other overrides do nothing or answer "no window" and "nothing
// reopened".
struct QuitCounter final : AppControl {
    int quits = 0;
    void setActivationPolicy(SwitcherGate::Policy) override {}
    void startSwitcherGate() override {}
    void installTerminationSignal() override {}
    void startDiagnostics() override {}
    void terminate() override { ++quits; }
    bool hasCountingWindow() override { return false; }
    std::optional<std::string> reopenInBackground() override { return std::nullopt; }
};

// Sends `request` to the server on 127.0.0.1 and reads the reply to its end.
std::string exchange(std::uint16_t port, const std::string& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    std::string reply;
    // A failed connect or a short send skips the reading and leaves the reply empty, so the
    // caller's check of the status line is what reports it. MSG_NOSIGNAL turns a peer that has
    // already closed into a send error instead of a SIGPIPE that would end the test run.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        pollfd p{fd, POLLIN, 0};
        // The 30 second limit applies to each wait, not to the whole exchange. A server that holds
        // the connection open after replying therefore ends the loop by silence, and what has
        // arrived so far is still returned.
        while (::poll(&p, 1, 30000) > 0) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero is the peer's orderly close and a negative count is an error; both end the
            // reply.
            if (n <= 0) break;
            reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return reply;
}

TEST(TelevisionGuards, ARangeRequestToTheLibraryServerKeepsIdleQuitFromQuitting) {
    const fs::path folder = test::freshFolder("guards-serving");
    const fs::path film = folder / "media" / "film.mkv";
    fs::create_directories(film.parent_path());
    fs::create_directories(folder / "art");
    // The film is 1000 bytes long, so the range 100-199 requested below lies wholly inside it.
    std::ofstream(film, std::ios::binary) << std::string(1000, 'x');
    auto store = LibraryStore::open(folder / "library.sqlite");
    ASSERT_TRUE(store);
    ASSERT_TRUE((*store)->upsert(MediaItem{film.string(), MediaKind::video, 1000, 0}));
    // Two separate notions of time are in use: this clock drives the record of served streams,
    // while the timeline made further down goes to the guards and the idle quit. Advancing this
    // one ages the stream and nothing else.
    auto clock = std::make_shared<ManualClock>();
    // The one object that links both halves of the test: the node receives it as it serves, and
    // the guards receive the same instance through startIdleQuit.
    auto served = std::make_shared<MeshStreamClock>(clock);
    MeshNode node(**store, "Den", folder / "art", std::make_shared<MeshRoutes>(), served);
    node.servedRoots = {(folder / "media").string()};
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The request has to
    // use node.port(), which is checked to be nonzero first.
    ASSERT_TRUE(node.start(0, true, false));
    ASSERT_NE(node.port(), 0);

    FakeAppearance appearance;
    NotBuiltLog notBuilt;
    // Television mode never holds the window here.
    struct Off final : Television {
        bool active() const override { return false; }
        bool inPlaceActive() const override { return false; }
        void enterInPlace(GtkWindow*) override {}
        void exitInPlace(GtkWindow*, bool) override {}
    } television;
    QuitCounter app;
    NotificationCenter notifications;
    WindowTracker windows{notifications};
    Defaults defaults{"guards", test::freshFolder("guards-prefs"), Defaults::Mode::Memory};
    OrlenLiveWork liveWork;
    // A test instance: the guards' own idle quit stands down; the one below
    // reads the same host.
    auto time = std::make_shared<ManualTimeline>();
    // No television mode is made here: the big-screen offer is not part of this test.
    struct NoTelevision final : TelevisionSource {
        TelevisionBinding* madeTelevision() override { return nullptr; }
        const ShortcutStore* madeShortcuts() override { return nullptr; }
    } source;
    TelevisionGuards guards(notBuilt, television, app, source, notifications, windows, appearance, defaults, liveWork,
                            time, {{"ORLEN_PROBE_GUARDS", "1"}}, folder / "logs");
    ShowOnlyActions actions;
    ShellState shell{actions};
    // The guards get a bare pointer to the stream record; the shared pointer in this scope keeps
    // it alive for them.
    guards.startIdleQuit(shell, nullptr, served.get());

    IdleQuit::Options options;
    options.logFolder = folder / "logs";
    // A fresh folder takes the place of the real process listing, so programs running on the test
    // computer do not add reasons of their own.
    options.procRoot = test::freshFolder("guards-proc");
    // The guards are passed as the host, which is how the stream record reaches idle.signals().
    IdleQuit idle(defaults, guards, time, std::move(options));
    // The signals are gathered anew on each call, so the same lambda shows the state before the
    // stream, during it and after it has gone stale.
    auto reason = [&] { return IdleQuitPolicy::inUse(idle.signals()); };

    EXPECT_EQ(reason(), std::nullopt) << "nothing served yet";
    const std::string reply = exchange(node.port(), "GET /stream/" + MeshWire::itemId(film.string()) +
                                                        " HTTP/1.1\r\nRange: bytes=100-199\r\n\r\n");
    ASSERT_TRUE(reply.starts_with("HTTP/1.1 206")) << reply.substr(0, 80);
    EXPECT_EQ(reason(), "another device is streaming from this computer");
    // The two numbers are the same here and in the later check that expects a quit, so the changed
    // answer can come only from the signals.
    EXPECT_FALSE(IdleQuitPolicy::shouldQuit(15, 3600, idle.signals()));
    // One step past the freshness window is enough to make the recorded stream count as over.
    clock->advance(IdleQuitPolicy::servingFreshFor + 1);
    EXPECT_EQ(reason(), std::nullopt) << "the stream ended two minutes ago";
    EXPECT_TRUE(IdleQuitPolicy::shouldQuit(15, 3600, idle.signals()));
    // shouldQuit only gives an answer. A nonzero count here would mean that something had acted on
    // it and called terminate().
    EXPECT_EQ(app.quits, 0);
    node.stop();
}

}  // namespace
}  // namespace orlen
