// The link router without windows: what each link does to the navigation, the
// lines it logs, the links that wait for the window, the probe's first line,
// the background wait, and the log file's form and cap. Notices and windows
// are tested on the real program under a display (ShellGui).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Shell/OrlenLinkRouter.hpp"
#include "Shell/ShellRun.hpp"
#include "support/TestEnv.hpp"
#include "support/LoopWaits.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

// The palette's rows as a list: home, library and three channels.
struct FakeTarget : OrlenLinkRouter::Target {
    std::vector<std::string> ran;
    std::optional<std::string> active;
    bool channelsRoom = true;
    // An unknown row returns false and is not recorded, which leads the router to log "no
    // channel". Only channel rows change `active`: "ch-spotify" stores "spotify", and a later
    // "home" leaves it there, so the log still says active=spotify.
    bool runRow(const std::string& id) override {
        static const std::set<std::string> rows = {"home", "library", "ch-netflix", "ch-spotify", "ch-udio"};
        if (!rows.contains(id)) return false;
        ran.push_back(id);
        if (id.starts_with("ch-")) active = id.substr(3);
        return true;
    }
    std::optional<std::string> activeChannel() const override { return active; }
    bool showingChannels() const override { return channelsRoom; }
};

// Gives a router its own folder, notification center and callbacks. The callbacks capture `this`,
// so a fixture must stay where it was built, and `router` is declared last so that it is destroyed
// before the members they touch.
struct RouterFixture {
    fs::path folder = test::freshFolder("links");
    int policies = 0;
    bool active = true;
    // Where the router hears an activation it waits for.
    NotificationCenter center;
    std::unique_ptr<OrlenLinkRouter> router;

    // Only the headless and probe switches are taken from `verify`; `activationWait` is in seconds
    // and reappears in the background message.
    explicit RouterFixture(ShellRun verify = {}, double activationWait = 1.0) {
        OrlenLinkRouter::Owners owners;
        owners.forceRegularPolicy = [this] { ++policies; };
        owners.active = [this] { return active; };
        OrlenLinkRouter::Setup setup;
        setup.headless = verify.headless;
        setup.probeLinks = verify.probeLinks;
        setup.logFile = folder / "links.log";
        setup.probeReport = folder / "probe.txt";
        setup.activationWait = activationWait;
        router = std::make_unique<OrlenLinkRouter>(std::move(owners), center, std::make_shared<ManualClock>(), std::move(setup));
    }
    // The logged events without their times.
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        std::ifstream in(folder / "links.log");
        // Everything up to the first space is the time stamp. A line without a space is kept
        // whole, because npos + 1 wraps to 0.
        for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find(' ') + 1));
        return out;
    }
};

TEST(LinkRouter, LinksBeforeTheWindowWaitAndRunInOrder) {
    RouterFixture f(ShellVerify::read({{ShellVerify::probeLinksVariable, ""}}));
    FakeTarget target;
    f.router->handle("orlen://channel/spotify");
    f.router->handle("orlen://home");
    EXPECT_EQ(f.router->pendingCount(), 2u);
    EXPECT_TRUE(target.ran.empty());
    // Registering runs the queue before it returns, in arrival order. The probe report is in place
    // by then too, and its coldQueued=2 matches the two links that waited.
    f.router->registerTarget(target);
    EXPECT_EQ(target.ran, (std::vector<std::string>{"ch-spotify", "home"}));
    EXPECT_EQ(f.router->pendingCount(), 0u);
    EXPECT_EQ(f.events(), (std::vector<std::string>{
                              "queued orlen://channel/spotify until the window is up",
                              "queued orlen://home until the window is up",
                              "opened orlen://channel/spotify active=spotify channelsRoom=true",
                              "opened orlen://home active=spotify channelsRoom=true",
                          }));
    auto report = AtomicFile::read(f.folder / "probe.txt").value_or("");
    EXPECT_TRUE(report.ends_with(" coldQueued=2\n")) << report;
    EXPECT_TRUE(report.starts_with("pid=")) << report;

    // Once the window's content goes, links wait again.
    f.router->unregisterTarget(target);
    f.router->handle("orlen://library");
    EXPECT_EQ(f.router->pendingCount(), 1u);
}

TEST(LinkRouter, EachVerdictDoesItsOwnThing) {
    // Refused and unknown links still bring the window forward to show their notice, hence 2; the
    // dropbox-auth link and those counted as carrying no URL leave it alone, hence 0. Ids are
    // case-sensitive, so "Netflix" is refused by its form, while "not-a-real-channel" is well
    // formed and fails only because the target has no such row.
    struct Case {
        const char* link;
        std::vector<std::string> lines;
        std::vector<std::string> ran;
        int policies;  // the window was brought forward
    } cases[] = {
        {"orlen://dropbox-auth?code=x&state=y", {"dropbox-auth link left to its owner"}, {}, 0},
        {"orlen://channel/Netflix",
         {"refused orlen://channel/Netflix: \"Netflix\" is not a channel id",
          "notice: Orlen could not open that link (\"Netflix\" is not a channel id)"},
         {},
         2},
        {"orlen://channel/not-a-real-channel",
         {"no channel not-a-real-channel for orlen://channel/not-a-real-channel",
          "notice: Orlen has no channel called \u201Cnot-a-real-channel\u201D (Press Ctrl+K to see the channels it has.)"},
         {},
         2},
        {"orlen://library", {"opened orlen://library active=none channelsRoom=true"}, {"library"}, 2},
        {"orlen://channel/net flix",
         {"refused orlen://channel/net flix: carries escaped characters",
          "notice: Orlen could not open that link (carries escaped characters)"},
         {},
         2},
        {"", {"a get-URL event carried no URL"}, {}, 0},
        {"orlen://channel/%zz", {"a get-URL event carried no URL"}, {}, 0},
    };
    for (const auto& c : cases) {
        // A new fixture for each link starts the log and the policy count afresh.
        RouterFixture f;
        FakeTarget target;
        f.router->registerTarget(target);
        f.router->handle(c.link);
        EXPECT_EQ(f.events(), c.lines) << c.link;
        EXPECT_EQ(target.ran, c.ran) << c.link;
        // Forced once before showing and once when the window is shown.
        EXPECT_EQ(f.policies, c.policies) << c.link;
    }
}

TEST(LinkRouter, HeadlessNeverBringsAWindowForward) {
    RouterFixture f(ShellVerify::read({{OrlenEnvPolicy::headlessVariable, "1"}}));
    FakeTarget target;
    f.router->registerTarget(target);
    f.router->handle("orlen://channel/Netflix");
    f.router->handle("orlen://channel/udio");
    EXPECT_EQ(f.events(), (std::vector<std::string>{
                              "refused orlen://channel/Netflix: \"Netflix\" is not a channel id",
                              "headless: not bringing a window forward",
                              "notice: Orlen could not open that link (\"Netflix\" is not a channel id)",
                              "headless: not bringing a window forward",
                              "opened orlen://channel/udio active=udio channelsRoom=true",
                          }));
    // Headless, the notice is reduced to its log line: no notice object exists and the policy
    // callback is not called. Navigation is unaffected, as "udio" shows.
    EXPECT_EQ(f.policies, 0);
    EXPECT_EQ(f.router->notice(), nullptr);
}

TEST(LinkRouter, InTheBackgroundItNavigatesAndSaysSo) {
    // Nothing in this test posts an activation to `center`, so the wait runs out; 0.2 s keeps that
    // short.
    RouterFixture f(ShellRun{}, 0.2);
    f.active = false;
    FakeTarget target;
    f.router->registerTarget(target);
    f.router->handle("orlen://channel/netflix");
    // Navigation does not wait for the activation; it is done when `handle` returns.
    EXPECT_EQ(target.ran, std::vector<std::string>{"ch-netflix"});
    const std::string background =
        "link arrived in the background (no activation within 0.2 s): Orlen navigated and stayed where it is";
    // The second line is logged only after the wait, so the main loop has to run until it appears.
    // The ceiling just bounds a failing run.
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.events().size() == 2; }, orlen::test::loopWaitCeiling));
    EXPECT_EQ(f.events(), (std::vector<std::string>{"opened orlen://channel/netflix active=netflix channelsRoom=true",
                                                    background}));
    EXPECT_EQ(f.policies, 1);  // forced, but no window shown
}

TEST(LinkRouter, LogLinesAreStampedEscapedAndCapped) {
    RouterFixture f;
    // A raw line feed would split one event into two lines and upset readers that go line by line,
    // as `events()` does. The router writes it as a backslash and an n, and the escape byte as
    // \x1b.
    f.router->log("line with\na break\x1b[31m");
    auto text = AtomicFile::read(f.folder / "links.log").value_or("");
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ line with\\na break\\x1b\[31m\n)")))
        << text;
    EXPECT_EQ(OrlenLinkRouter::iso8601(1738346645), "2025-01-31T18:04:05Z");

    // 1 MiB and more, kept off standard error.
    Log::setSink([](std::string_view, void*) {}, nullptr);
    // Seventeen lines of 65,536 bytes make 1,114,112, which is 65,536 past 1 MiB even before the
    // stamps, so the log has to roll over to links.log.old. The old file is held to the cap as
    // well, so the roll-over must come before the line that would exceed it, not after.
    const std::string big(64 * 1024, 'x');
    for (int i = 0; i < 17; ++i) f.router->log(big);
    // The sink outlives this test unless it is reset, and later tests would then log into nothing.
    Log::setSink(nullptr, nullptr);
    EXPECT_TRUE(fs::exists(f.folder / "links.log.old"));
    EXPECT_LE(fs::file_size(f.folder / "links.log"), OrlenLinkRouter::logCap);
    EXPECT_LE(fs::file_size(f.folder / "links.log.old"), OrlenLinkRouter::logCap);
}

}  // namespace
}  // namespace orlen
