// Carrying out the phone's commands on a real GLib loop with the real channel
// state, a fake sidebar and, for the page paths, a fixture page.
#include <gtest/gtest.h>

#include <coroutine>

#include <filesystem>
#include <memory>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Rail/RailFocus.hpp"
#include "Platform/Timeline.hpp"
#include "Rail/RailState.hpp"
#include "Rail/RemoteRailBridge.hpp"
#include "Channels/PageOnScreen.hpp"
#include "RemoteHost/PagePointer.hpp"
#include "RemoteHost/RemoteCommands.hpp"
#include "RemoteHost/RemoteNav.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"
#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"
#include "Support/OrlenLiveWork.hpp"
#include "UserCommands/FrontPlayer.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

template <class T>
std::optional<T> finish(MainTask<T> task, double timeout = 15) {
    auto out = std::make_shared<std::optional<T>>();
    std::move(task).start([out](T v) { *out = std::move(v); });
    EXPECT_TRUE(MainQueue::runUntil([&] { return out->has_value(); }, timeout));
    return *out;
}

struct FakeSidebar : RemoteRailSidebar {
    bool focused = false;
    bool takes = true;
    int entered = 0;
    bool isFocused() override { return focused; }
    bool enter() override {
        if (!takes) return false;
        ++entered;
        focused = true;
        return true;
    }
    void exit() override { focused = false; }
    bool key(const std::string&) override { return true; }
    std::optional<std::string> focusedTitle() override { return std::string("Netflix"); }
};

// A player of the program's own as the remote sees it: it keeps what it was
// told, as the real players' controls do.
struct KeptPlayer : FrontPlayer {
    Reading now;
    bool dpad = true;
    std::vector<double> seeks;
    Reading reading() const override { return now; }
    void togglePause() override { now.paused = !now.paused; }
    void seekBy(double seconds) override {
        seeks.push_back(seconds);
        now.position = now.position.value_or(0) + seconds;
    }
    void nudgeSpeed(int) override {}
    void toggleFullscreen() override {}
    std::vector<int> volumes;
    int left = 0;
    bool hasWayBack = true;
    void nudgeVolume(int d) override { volumes.push_back(d); }
    bool leave() override { return hasWayBack && ++left; }
    bool skipItem(int) override { return false; }
    bool takesDpad() const override { return dpad; }
};

class Commands : public ::testing::Test {
protected:
    Commands()
        : defaults("commands", std::filesystem::temp_directory_path(), Defaults::Mode::Memory),
          channels(std::nullopt, defaults), rail(defaults, notifications, {}, railFocus, std::make_shared<ManualTimeline>()),
          bridge(rail),
          pointer(PagePointer::Environment{}), nav(pointer, RemoteNav::Hooks{}) {
        bridge.attach(sidebar);
        RemoteCommands::Hooks h;
        h.channels = &channels;
        h.rail = &bridge;
        h.page = [this]() -> WebKitWebView* {
            ++pageAsked;
            return page ? page->view() : nullptr;
        };
        h.standIn = [this] { return standIn; };
        h.seekSteps = [] { return std::vector<int>{10, 30, 120, 900}; };
        h.visible = [] {
            const auto& all = ChannelCatalog::builtin();
            return std::vector<Channel>(all.begin(), all.begin() + 3);
        };
        h.player = [this]() -> FrontPlayer* { return inFront; };
        h.installationId = [] { return std::string("install-1"); };
        h.log = [this](const std::string& l) { lines.push_back(l); };
        h.settleSeconds = 0;
        commands = std::make_unique<RemoteCommands>(nav, notifications, liveWork, h);
    }
    ControlState run(ControlRequest::Command c) {
        return finish(commands->handle(ControlRequest::fresh(std::move(c)))).value_or(ControlState{});
    }
    std::optional<std::string> note(ControlRequest::Command c) { return run(std::move(c)).note; }

    Defaults defaults;
    ChannelState channels;
    // The notices between the commands and the sidebar.
    NotificationCenter notifications;
    OrlenLiveWork liveWork;
    RailFocus railFocus;
    RailState rail;
    RemoteRailBridge bridge;
    FakeSidebar sidebar;
    PagePointer pointer;
    RemoteNav nav;
    std::unique_ptr<RemoteCommands> commands;
    std::unique_ptr<webharness::FixtureServer> server;
    std::unique_ptr<webharness::WebHarness> page;
    std::vector<std::string> lines;
    int pageAsked = 0;
    // What covers the channel's page when it could not load.
    PageStandIn* standIn = nullptr;
    FrontPlayer* inFront = nullptr;
};

using C = ControlRequest::Command;

TEST(SeekPlan, SnapsToTheNearestStep) {
    struct Case {
        std::int64_t by;
        std::vector<int> steps;
        RemoteCommands::SeekPlan want;
    };
    const std::vector<Case> cases = {
        {-25, {10, 30, 120, 900}, {-30, "ArrowLeft", "{metaKey:true}"}},
        {200, {10, 30, 120, 900}, {120, "ArrowRight", "{altKey:true}"}},
        {0, {10, 30, 120, 900}, {10, "ArrowRight", "{}"}},
        {20, {10, 30}, {10, "ArrowRight", "{}"}},
        {2000, {10, 30, 120, 900, 1800}, {1800, "ArrowRight", "{ctrlKey:true}"}},
        {-7, {}, {-7, "ArrowLeft", "{}"}},
        {std::numeric_limits<std::int64_t>::min(), {10, 30}, {-30, "ArrowLeft", "{metaKey:true}"}},
    };
    for (const Case& c : cases) EXPECT_EQ(RemoteCommands::seekPlan(c.by, c.steps), c.want) << c.by;
    EXPECT_EQ(RemoteCommands::seekScript({-30, "ArrowLeft", "{metaKey:true}"}),
              "window.__orlenAct ? window.__orlenAct('seek', -30) : window.__orlenKey('ArrowLeft', {metaKey:true})");
}

// A channel whose page did not load: the card standing in for the page takes
// the phone's D-pad in its place; Home still goes home; once the card is gone
// the verbs reach the page again.
TEST_F(Commands, ACardStandingInForThePageTakesTheDPad) {
    struct Card : PageStandIn {
        std::vector<std::string> verbs;
        std::string press(const std::string& verb) override {
            verbs.push_back(verb);
            return "card: " + verb;
        }
    } card;
    channels.open(ChannelCatalog::builtin().front());
    standIn = &card;
    EXPECT_EQ(note(C::Nav{"right"}), "card: right");
    EXPECT_EQ(note(C::Nav{"select"}), "card: select");
    EXPECT_EQ(note(C::Nav{"back"}), "card: back");
    EXPECT_EQ(card.verbs, (std::vector<std::string>{"right", "select", "back"}));
    standIn = nullptr;
    EXPECT_EQ(note(C::Nav{"right"}), "no page");
    EXPECT_EQ(card.verbs.size(), 3u);
}

TEST_F(Commands, ChannelsSurfacesAndHome) {
    const Channel& hidden = ChannelCatalog::builtin().back();
    EXPECT_EQ(note(C::OpenChannel{hidden.id}), std::nullopt);
    ASSERT_TRUE(channels.active.get());
    EXPECT_EQ(channels.active.get()->id, hidden.id);
    EXPECT_EQ(note(C::OpenChannel{"x"}), "no channel called x on this computer");
    EXPECT_EQ(note(C::OpenSurface{"elsewhere"}), "showing Home");
    pageAsked = 0;
    EXPECT_FALSE(channels.active.get());
    ControlState home = run(C::State{});
    EXPECT_EQ(home.surface, "home");
    EXPECT_EQ(home.mac, "install-1");
    EXPECT_EQ(home.bigScreenOn, false);
    EXPECT_EQ(home.channels->size(), 3u);
    EXPECT_EQ(pageAsked, 0);  // no script runs on Home
    EXPECT_EQ(note(C::SiriRemote{"pair", ""}), "the Apple TV Remote set-up is not part of this build yet");
    EXPECT_EQ(note(C::Device{"sonos", "play", std::nullopt}), "room devices are not part of this build yet");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("did device: room devices are not part of this build yet (")) << lines.back();
}

// Resumes on the main loop's next turn, never in the call itself.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> resume) const { MainQueue::post([resume] { resume.resume(); }); }
    void await_resume() const noexcept {}
};

// The room devices' hook answers the command's note after it waited on the
// main loop; the list goes into every answer. The answer comes on a later
// turn of the loop, never in the call itself.
MainTask<std::string> deviceEcho(std::string target, std::string action, std::optional<std::int64_t> by) {
    co_await NextTurn{};
    co_return target + " " + action + " " + (by ? std::to_string(*by) : std::string("none"));
}

TEST_F(Commands, TheRoomDevicesHooksCarryTheCommandAndTheList) {
    RemoteCommands::Hooks h = commands->hooks();
    ControlDeviceState den{"sonos-1", "sonos", "Den", "paused", {}, {}, 30, {"previous", "playPause", "next", "volume"}, {}};
    int reads = 0;
    h.devices = [&]() -> std::optional<std::vector<ControlDeviceState>> {
        ++reads;
        return std::vector<ControlDeviceState>{den};
    };
    h.device = deviceEcho;
    commands = std::make_unique<RemoteCommands>(nav, notifications, liveWork, h);
    ControlState answer = run(C::Device{"sonos-1", "volume", 5});
    EXPECT_EQ(answer.note, "sonos-1 volume 5");
    ASSERT_TRUE(answer.devices);
    EXPECT_EQ(*answer.devices, std::vector<ControlDeviceState>{den});
    EXPECT_EQ(note(C::Device{"sonos-1", "next", std::nullopt}), "sonos-1 next none");
    EXPECT_TRUE(lines.back().starts_with("did device: sonos-1 next none (")) << lines.back();
    EXPECT_EQ(run(C::State{}).devices, std::optional<std::vector<ControlDeviceState>>(std::vector<ControlDeviceState>{den}));
    EXPECT_GE(reads, 3);
}

TEST_F(Commands, HomeGridAndTheSidebar) {
    const auto first = ChannelCatalog::builtin()[0];
    channels.home();
    // No cursor: the first tile takes it; left from there enters the sidebar.
    EXPECT_EQ(note(C::Nav{"down"}), "on " + first.name);
    EXPECT_EQ(note(C::Nav{"left"}), "Netflix");
    EXPECT_EQ(sidebar.entered, 1);
    EXPECT_EQ(note(C::Nav{"right"}), "back to the channels");
    // The selector never takes the focus: Home answers after the wait.
    sidebar.takes = false;
    sidebar.focused = false;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(note(C::Nav{"home"}), "Orlen Home, channel selector open");
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1150));
    EXPECT_EQ(note(C::Nav{"left"}), "nothing that way on Home");
}

TEST_F(Commands, ThePlayerInFrontTakesPlayPauseTheSkipsAndTheState) {
    KeptPlayer film;
    film.now = {"library", "Night Train", 100.0, false};
    inFront = &film;
    // Even with a channel open behind it, no page is asked.
    channels.open(ChannelCatalog::builtin()[0]);
    pageAsked = 0;
    ControlState s = run(C::PlayPause{});
    EXPECT_EQ(s.note, std::nullopt);
    EXPECT_EQ(s.surface, "library");
    EXPECT_EQ(s.title, "Night Train");
    EXPECT_EQ(s.paused, true);
    EXPECT_EQ(s.t, 100.0);
    // The phone's seek snaps to the user's steps, as on a page.
    s = run(C::Seek{-25});
    EXPECT_EQ(film.seeks, std::vector<double>{-30});
    EXPECT_EQ(s.t, 70.0);
    EXPECT_EQ(pageAsked, 0);
    // The Apple TV remote's D-pad is the player's: select and the sideways
    // presses play/pause and take the shortest skip, up and down its volume,
    // back its way back; the channel behind it is left as it was.
    EXPECT_EQ(note(C::Nav{"select"}), "play/pause");
    EXPECT_FALSE(film.now.paused);
    EXPECT_EQ(note(C::Nav{"right"}), "skipped ahead 10 s");
    EXPECT_EQ(note(C::Nav{"left"}), "skipped back 10 s");
    EXPECT_EQ(film.seeks, (std::vector<double>{-30, 10, -10}));
    EXPECT_EQ(note(C::Nav{"up"}), "volume up");
    EXPECT_EQ(note(C::Nav{"down"}), "volume down");
    EXPECT_EQ(film.volumes, (std::vector<int>{1, -1}));
    EXPECT_EQ(note(C::Nav{"back"}), "stopped the film");
    EXPECT_EQ(film.left, 1);
    ASSERT_TRUE(channels.active.get());
    EXPECT_EQ(channels.active.get()->id, ChannelCatalog::builtin()[0].id);
    EXPECT_EQ(pageAsked, 0);
    // Music behind Home leaves the D-pad to Home but takes play/pause.
    channels.home();
    // A player whose window stays (a Quick Player) leaves back to Home.
    film.hasWayBack = false;
    EXPECT_NE(note(C::Nav{"back"}), "stopped the film");
    EXPECT_EQ(film.left, 1);
    KeptPlayer music;
    music.now = {"music", "Blue in Green", std::nullopt, false};
    music.dpad = false;
    inFront = &music;
    EXPECT_EQ(note(C::Nav{"down"}), "on " + ChannelCatalog::builtin()[0].name);
    EXPECT_TRUE(music.seeks.empty());
    s = run(C::PlayPause{});
    EXPECT_EQ(s.surface, "music");
    EXPECT_EQ(s.paused, true);
    EXPECT_FALSE(s.t);
    // Nothing of the program's own in front: Home's answers, as before.
    inFront = nullptr;
    s = run(C::PlayPause{});
    EXPECT_EQ(s.note, "no channel is open on the computer, so play/pause had nothing to press");
    EXPECT_EQ(s.surface, "home");
    EXPECT_EQ(note(C::Seek{10}), "no channel is open on the computer, so the skip had nothing to press");
}

TEST_F(Commands, PointerCommandsAnswerAtOnceWithoutScripts) {
    channels.open(ChannelCatalog::builtin()[0]);
    const int before = pageAsked;
    EXPECT_FALSE(liveWork.snapshot().remoteAgo);
    ControlState s = run(C::Pointer{0, 0});
    EXPECT_TRUE(liveWork.snapshot().remoteAgo) << "a command is the remote in use";
    EXPECT_EQ(pageAsked, before);
    EXPECT_EQ(s.channel, ChannelCatalog::builtin()[0].id);
    EXPECT_FALSE(s.title);
    EXPECT_EQ(s.mac, "install-1");
}

TEST_F(Commands, StateReadsTheProbe) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no private display";
    server = std::make_unique<webharness::FixtureServer>(std::vector<std::filesystem::path>{ORLEN_NAV_PAGES});
    page = std::make_unique<webharness::WebHarness>(webharness::HarnessOptions{.installScript = false});
    ASSERT_TRUE(page->load(server->urlA("/buttons.html")));
    const Channel ch = ChannelCatalog::builtin()[0];
    channels.open(ch);
    auto probe = [&](const std::string& answer) {
        page->eval("window.__orlenProbe = function () { return " + answer + "; }; 1");
        return finish(commands->state()).value_or(ControlState{});
    };
    ControlState s = probe(R"('{"title":"Episode 3","video":true,"t":"12","paused":false}')");
    EXPECT_EQ(s.title, "Episode 3");
    EXPECT_FALSE(s.t);  // "t" as text
    EXPECT_EQ(s.paused, false);
    s = probe(R"('{"title":"","video":true,"t":42.5}')");
    EXPECT_EQ(s.title, ch.name);
    EXPECT_EQ(s.t, 42.5);
    auto landed = finish(commands->videoNote("play/pause"));
    ASSERT_TRUE(landed);
    EXPECT_FALSE(*landed);
    probe(R"('{"video":false}')");
    EXPECT_EQ(*finish(commands->videoNote("play/pause")),
              "no video on this page, so play/pause had nothing to press; use the D-pad to pick something first");
    // A probe that never answers: the answer comes after 1 s with the name.
    page->eval(R"(window.__orlenProbe = function () { var t = Date.now(); while (Date.now() - t < 1600) {}
                   return '{"title":"late"}'; }; 1)");
    lines.clear();
    const auto t0 = std::chrono::steady_clock::now();
    s = finish(commands->state()).value_or(ControlState{});
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(950));
    EXPECT_EQ(s.title, ch.name);
    EXPECT_EQ(lines, std::vector<std::string>{"the page did not answer window.__orlenProbe() within 1.0 s"});
}

TEST_F(Commands, SeekAndTextReachThePage) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no private display";
    server = std::make_unique<webharness::FixtureServer>(std::vector<std::filesystem::path>{ORLEN_NAV_PAGES});
    page = std::make_unique<webharness::WebHarness>(webharness::HarnessOptions{.installScript = false});
    ASSERT_TRUE(page->load(server->urlA("/buttons.html")));
    channels.open(ChannelCatalog::builtin()[0]);
    // No seek function in the page: the arrow key with the step's modifier.
    page->eval("window.keys = []; window.__orlenKey = function (k, m) { window.keys.push([k, m]); return 'key'; };"
               " window.__orlenProbe = function () { return '{\"video\":true}'; }; 1");
    EXPECT_EQ(note(C::Seek{-25}), std::nullopt);
    EXPECT_EQ(page->eval("JSON.stringify(window.keys)"), R"([["ArrowLeft",{"metaKey":true}]])");
    // Typed text replaces the focused field's value, quotes and all.
    page->eval("var i = document.createElement('input'); i.id = 'field'; i.value = 'old'; document.body.appendChild(i);"
               " window.inputs = 0; i.addEventListener('input', function () { window.inputs++; }); i.focus(); 1");
    EXPECT_EQ(note(C::Text{"a \"quoted\" </script> line\nnext"}), std::nullopt);
    EXPECT_EQ(page->eval("document.getElementById('field').value"), "a \"quoted\" </script> linenext");
    EXPECT_EQ(page->eval("window.inputs"), 1);
}

}  // namespace
}  // namespace orlen
