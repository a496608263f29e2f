// The channel-page checks in real pages: WebKitGTK under the private Xvfb
// with openbox, decoy pages on 127.0.0.1 that stand in for a channel's page
// layer (a probe, a key log, a key function and a Space handler of their
// own), keys pressed for real through XTEST into the focused window, the
// playback automation's real Play presser, and the checks' delays driven by a
// manual time line.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChannelModel/ChannelState.hpp"
#include "Channels/PageOnScreen.hpp"
#include "OrlenApp/QuickPlayer/MPVHostView.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/KeySink.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/PointerSink.hpp"
#include "Platform/Timeline.hpp"
#include "Playback/PlayPress.hpp"
#include "RemoteHost/PagePointer.hpp"
#include "Shell/VerificationHooks.hpp"
#include "WindowChecks/ChannelPageChecks.hpp"
#include "WindowChecks/LibraryPlayCheck.hpp"
#include "support/BuiltinChannel.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"

// Runs single check steps against decoy pages and compares the report file each leaves behind with
// the expected text. Two plain tests cover the key-name and answer-text rules; the others share a
// fixture. There, show() puts a page on screen, make() builds the hooks and checks from an
// environment map, run() starts a step, and drive() moves the manual time line until the report
// says what the test waits for. make() has to come before run(), since run() uses the checks it
// builds. Time line, report folder, page on screen and recorded presses outlive a second make(),
// so the later half of a test starts from what the earlier half left.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Step = MainWindowHooksVerify::Step;
using Entry = MainWindowHooksVerify::Entry;
using Strings = std::vector<std::string>;

// Splitting, reporting and key symbols are checked together because one environment value feeds
// all three.
TEST(ChannelPageCheckRules, KeyNames) {
    struct Case {
        const char* value;
        Strings names;
        const char* pressed;  // the reported names joined
    };
    // Empty parts between commas are dropped, so "d,,x," gives d and x. A value with nothing but
    // commas has no parts left and is kept whole as a single name. Of the names tried here, d, s
    // and f are reported as themselves and the others as Space.
    const Case cases[] = {
        {"1", {"1"}, "Space"},
        {"d,s,f", {"d", "s", "f"}, "d then s then f"},
        {",,,", {",,,"}, "Space"},
        {"d,,x,", {"d", "x"}, "d then Space"},
        {"space", {"space"}, "Space"},
    };
    for (const auto& c : cases) {
        const auto names = ChannelPageChecks::keyNames(c.value);
        EXPECT_EQ(names, c.names) << c.value;
        std::string pressed;
        // The separator goes in only once something has been joined, so the first name has none in
        // front of it.
        for (const auto& n : names) pressed += (pressed.empty() ? "" : " then ") + ChannelPageChecks::reported(n);
        EXPECT_EQ(pressed, c.pressed) << c.value;
    }
    EXPECT_EQ(ChannelPageChecks::keysym("f"), "f");
    EXPECT_EQ(ChannelPageChecks::keysym("1"), "space");
    // The two values are 3.2 s apart for two more keys, which is 1.6 s per key: 2.5 + 2 * 1.6 =
    // 5.7.
    EXPECT_DOUBLE_EQ(ChannelPageChecks::readingsAt(3), 5.7);
    EXPECT_DOUBLE_EQ(ChannelPageChecks::readingsAt(1), 2.5);
}

TEST(ChannelPageCheckRules, PlayingAndAnswerTexts) {
    // Being unpaused is not enough: with ready at 0 or 1 the video still counts as not playing.
    EXPECT_TRUE(ChannelPageChecks::plays(R"({"paused":false,"ready":4})"));
    EXPECT_FALSE(ChannelPageChecks::plays(R"({"paused":true,"ready":4})"));
    EXPECT_FALSE(ChannelPageChecks::plays(R"({"paused":false,"ready":1})"));
    EXPECT_FALSE(ChannelPageChecks::plays(R"({"paused":false,"ready":0})"));
    EXPECT_FALSE(ChannelPageChecks::plays(""));

    using A = ChannelPageChecks::Answer;
    // The members are the value, whether that value was a string in the page, and the error text.
    // The number therefore has a value but is not marked as a string.
    const A string{"hi", true, ""}, number{"3", false, ""}, failed{std::nullopt, false, "ReferenceError: x"},
        nothing{};
    EXPECT_EQ(ChannelPageChecks::text(string), "hi");
    // text() accepts only an answer marked as a string, so the number 3 turns into "ERR nil" here,
    // while valueOrNil() below still gives "3".
    EXPECT_EQ(ChannelPageChecks::text(number), "ERR nil");
    EXPECT_EQ(ChannelPageChecks::text(failed), "ERR ReferenceError: x");
    EXPECT_EQ(ChannelPageChecks::text(nothing), "ERR nil");
    EXPECT_EQ(ChannelPageChecks::orNil(number), "nil");
    EXPECT_EQ(ChannelPageChecks::valueOrNil(number), "3");
    EXPECT_EQ(ChannelPageChecks::valueOrNil(failed), "nil");
}

// The decoy page layer: `playing` says whether its video plays.
std::string decoy(bool playing, const std::string& body = "") {
    // There is no video element: paused is simply the opposite of `playing`, and ready stays 4, so
    // pressed keys never change the playing state. __keys lists calls of the key function and
    // __ring lists keydown events, which lets a test tell the two key paths apart. __pageToggles
    // does not exist until the first Space arrives. `body` goes in front of the paragraph, which
    // fixes the order of the page's text.
    return std::string(R"(<!doctype html><html><head><title>Decoy</title><script>
window.__asks = 0; window.__keys = []; window.__ring = [];
window.__playing = )") + (playing ? "true" : "false") + R"(;
window.__orlenProbeAsk = function () { window.__asks++; return 'asked'; };
window.__orlenProbeBest = function () { return JSON.stringify({paused: !window.__playing, ready: 4}); };
window.__orlenProbe = function () { return JSON.stringify({paused: !window.__playing, keys: window.__keys.length}); };
window.__orlenKeyRead = function (clear) { var r = window.__ring.join(','); if (clear) window.__ring = []; return r; };
window.__orlenKey = function (key, mods) { window.__keys.push(key + ' ' + JSON.stringify(mods)); return true; };
window.__orlenSpeedHold = function () { return 'held'; };
document.addEventListener('keydown', function (e) {
  window.__ring.push(e.key);
  if (e.key === ' ') window.__pageToggles = (window.__pageToggles || 0) + 1;
});
</script></head><body style="margin:0;background:#208040">)" +
           body + "<p>decoy channel page</p></body></html>";
}

// Records each press (its keysym and the time line's moment) and makes it
// for real through XTEST.
struct RecordingKeys final : KeySink {
    // Takes over the real sink but only refers to the time line and the log, so both must outlive
    // this object.
    RecordingKeys(std::unique_ptr<KeySink> real, Timeline& time, std::vector<std::pair<std::string, double>>& log)
        : real(std::move(real)), time(time), log(log) {}
    bool press(const std::string& keysym, Modifiers modifiers) override {
        // Logged before the real press, so the entry holds the moment the press was asked for and
        // exists even if the press fails. The modifiers are passed on but not logged.
        log.emplace_back(keysym, time.monotonic());
        return real->press(keysym, modifiers);
    }
    std::unique_ptr<KeySink> real;
    Timeline& time;
    std::vector<std::pair<std::string, double>>& log;
};

// The members are built in declaration order, which matters for folder, defaults and channels,
// each used by the next. The page, the window and the checks come later, from SetUp() and make().
class ChannelPageChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves every pointer below null. GoogleTest still calls TearDown() after a
        // skip, where resetting or deleting null does nothing.
        if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no private display";
        // No folders are served, so a page exists only after show() has added a route for it.
        server = std::make_unique<webharness::FixtureServer>(std::vector<fs::path>{});
        pointer = std::make_unique<PagePointer>(PagePointer::system([](const std::string&) {}));
        presser = std::make_unique<Playback::PlayPress>(*pointer, onScreen, time);
        webharness::HarnessOptions options;
        // With the harness's own script left out, the __orlen functions in the page are the ones
        // decoy() defines.
        options.installScript = false;
        page = std::make_unique<webharness::WebHarness>(options);
        window = Glib::wrap(GTK_WINDOW(page->window()));
    }
    void TearDown() override {
        // Holders go before what they hold: the checks refer to the library check, the frame and
        // the presser, the library check refers to the frame, and the presser refers to the
        // pointer. Another order would leave references to destroyed objects.
        checks.reset();
        library.reset();
        frame.reset();
        presser.reset();
        page.reset();
        // The harness destroyed its window; gtkmm frees the wrapper made for
        // it only when the wrapper is deleted.
        delete window;
        window = nullptr;
        pointer.reset();
        server.reset();
    }

    // The page at `path` serving `html`, shown as the channel page on screen.
    void show(const std::string& path, const std::string& html) {
        server->addRoute(path, "text/html", html);
        ASSERT_TRUE(page->load(server->urlA(path)));
        // The checks learn of the page through onScreen and not from the harness, so a test can
        // take the page away with a null view while the harness keeps it loaded.
        onScreen.show(page->view());
        // XTEST keys go to whatever has the keyboard focus, so the view must hold it and the
        // window must be active before a test presses anything.
        gtk_widget_grab_focus(GTK_WIDGET(page->view()));
        ASSERT_TRUE(MainQueue::runUntil([&] { return gtk_window_is_active(GTK_WINDOW(page->window())); },
                                        test::waitCeiling));
    }

    // Can be called again within a test to start over with other settings. `withKeys` false
    // imitates a display that offers no synthetic keys.
    void make(EnvMap env, bool withKeys = true) {
        frame = std::make_unique<VerificationHooks>(env, time, VerificationHooks::Setup{folder, [](const std::string&) {}});
        // The library check is there because the channel-page checks need a reference to one; its
        // remaining parts stay empty.
        library = std::make_unique<LibraryPlayCheck>(LibraryPlayCheck::Parts{*frame, hosts, {}, {}, {}, {}});
        checks = std::make_unique<ChannelPageChecks>(ChannelPageChecks::Parts{
            *frame, channels, onScreen, *presser, *library, [this] { return window; },
            [this, withKeys](std::string* error) -> std::unique_ptr<KeySink> {
                // A null sink is the signal for "no synthetic keys"; the check turns it into a NOT
                // MEASURED report.
                if (!withKeys) return nullptr;
                auto real = KeySink::xtest("", error);
                if (!real) return nullptr;
                return std::make_unique<RecordingKeys>(std::move(real), *time, presses);
            }});
    }

    // Only starts the step. Work the step puts off waits on the time line until drive() or
    // advance() moves it. `dispatch` tells apart runs that are under way together; tests with a
    // single run leave it at 0.
    void run(Step step, int row = 13, unsigned dispatch = 0) {
        checks->run(Entry{row, 0, step, channel.id, dispatch}, channel);
    }

    // Read afresh from disk on each call, and empty when there is no file to read, so callers that
    // dereference it need a report to exist already.
    std::optional<std::string> report(const char* topic) { return AtomicFile::read(frame->reportPath(topic)); }

    // Moves the time line on from one piece of due work to the next, letting
    // the page answer in between, until `done`; answers the seconds moved.
    std::optional<double> drive(const std::function<bool()>& done, const std::function<void(double)>& before = {}) {
        double moved = 0;
        while (!done()) {
            // The page answers in real time while the delays are manual, so this waits until
            // either the goal is met or new work has been queued. If neither happens within the
            // ceiling, the empty result fails the caller's assertion.
            if (!MainQueue::runUntil([&] { return done() || time->waiting() > 0; }, test::waitCeiling)) return {};
            if (done()) break;
            // nextDue() counts from now, and the wait above has made sure that something is
            // queued.
            const double due = *time->nextDue();
            // Called with the time about to be reached, before the work due then runs, so a test
            // can change the page just ahead of it.
            if (before) before(moved + due);
            // Moving exactly to the next due moment keeps the summed times exact enough to compare
            // with the expected delays.
            time->advance(due);
            moved += due;
            page->settle();
        }
        return moved;
    }
    // A missing report counts as unfinished. Reports are written in stages, so their mere
    // existence does not mean that a check has ended.
    bool finished(const char* topic) {
        auto text = report(topic);
        return text && text->find("state=done") != std::string::npos;
    }

    fs::path folder = test::freshFolder("channel-checks");
    // Shared with the presser and the frame, so that all delays run on one clock, which stands
    // still until a test advances it.
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    Defaults defaults{"com.marivone.orlen", folder / "prefs", Defaults::Mode::File};
    ChannelState channels{std::nullopt, defaults};
    Channel channel = *test::builtinChannel("netflix");
    PageOnScreen onScreen;
    MPVHostRegistry hosts;
    std::unique_ptr<webharness::FixtureServer> server;
    std::unique_ptr<PagePointer> pointer;
    std::unique_ptr<Playback::PlayPress> presser;
    std::unique_ptr<webharness::WebHarness> page;
    // An owning raw pointer to the gtkmm wrapper. It is deleted in TearDown() and only after the
    // harness has gone.
    Gtk::Window* window = nullptr;
    std::unique_ptr<VerificationHooks> frame;
    std::unique_ptr<LibraryPlayCheck> library;
    std::unique_ptr<ChannelPageChecks> checks;
    // RecordingKeys refers to this list. It is declared after the checks and so would be destroyed
    // before them, but TearDown() has released the checks by then.
    std::vector<std::pair<std::string, double>> presses;
};

TEST_F(ChannelPageChecksTest, SpaceReachesThePageOnceThroughTheKeyPath) {
    show("/play.html", decoy(true));
    make({{"ORLEN_VERIFY_KEYSPACE", "1"}});
    run(Step::keySpace, 11);
    ASSERT_TRUE(drive([&] { return finished(ChannelPageChecks::keySpaceTopic); }));
    const std::string text = *report(ChannelPageChecks::keySpaceTopic);
    EXPECT_TRUE(text.starts_with("channel=netflix url=(landing)\nbefore={\"paused\":false,\"ready\":4}\n")) << text;
    EXPECT_NE(text.find("\npressed=Space\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nfirstResponder=WebKitWebView\n"), std::string::npos) << text;
    // The decoy's ring holds e.key, which for Space is a single blank, so the blank after "ring="
    // is the recorded key.
    EXPECT_NE(text.find("\nring= \n"), std::string::npos) << text;
    // The page's own Space handler counts its calls. A 2 here would mean that the key reached the
    // page twice and toggled playback back again.
    EXPECT_TRUE(text.ends_with("\npageHandlerFired=1\nstate=done\n")) << text;
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].first, "space");
}

TEST_F(ChannelPageChecksTest, LetterKeysArePressedOneAndAHalfSecondsApart) {
    show("/play.html", decoy(true));
    make({{"ORLEN_VERIFY_KEYSPACE", "d,s,f"}, {"ORLEN_VERIFY_URL", "https://example.test/x"},
          {"ORLEN_VERIFY_KEYSPACE_HOLD", "1"}, {"ORLEN_VERIFY_KEYSPACE_HOVER", "1"}});
    run(Step::keySpace, 11);
    std::vector<double> readyAt;
    ASSERT_TRUE(drive([&] { return finished(ChannelPageChecks::keySpaceTopic); }));
    const std::string text = *report(ChannelPageChecks::keySpaceTopic);
    EXPECT_TRUE(text.starts_with("channel=netflix url=https://example.test/x\n")) << text;
    EXPECT_NE(text.find("\npressed=d then s then f\n"), std::string::npos) << text;
    // "held" is what the decoy's speed-hold function returns, and the decoy has no control to
    // hover over. The ring shows the letters arrived in the order they were pressed.
    EXPECT_NE(text.find("\nhold=held\nhover=no control\nring=d,s,f\n"), std::string::npos) << text;
    // Without a Space the decoy never creates its toggle count, and the report says so in words
    // where a number would stand.
    EXPECT_TRUE(text.ends_with("\npageHandlerFired=no decoy here\nstate=done\n")) << text;
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_EQ(presses[0].first, "d");
    // Each press follows the one before by 1.6 s, so the third comes at 3.2 s and the readings 2.5
    // s after that.
    EXPECT_NEAR(presses[1].second - presses[0].second, 1.6, 1e-9);
    EXPECT_NEAR(presses[2].second - presses[0].second, 3.2, 1e-9);
    // The readings came at 5.7 s after the first press, and the report with them.
    EXPECT_NEAR(time->monotonic() - presses[0].second, 5.7, 1e-9);
}

TEST_F(ChannelPageChecksTest, APausedVideoGetsTwentyOneProbesAndTheDiagnosis) {
    show("/paused.html", decoy(false, "<iframe src='about:blank'></iframe><a href='/login'>Sign in</a>"));
    make({{"ORLEN_VERIFY_KEYSPACE", ",,,"}});
    run(Step::keySpace, 11);
    const double started = time->monotonic();
    ASSERT_TRUE(drive([&] { return finished(ChannelPageChecks::keySpaceTopic); }));
    EXPECT_EQ(page->eval("window.__asks").get<int>(), 21 + 1);  // the diagnosis asks once more
    // Each of the 21 probes takes 0.6 s and there are 20 pauses of 1 s between them: 12.6 + 20 =
    // 32.6 s.
    EXPECT_NEAR(time->monotonic() - started, 21 * 0.6 + 20 * 1.0, 1e-9);
    const std::string text = *report(ChannelPageChecks::keySpaceTopic);
    EXPECT_TRUE(text.starts_with("channel=netflix url=(landing)\nNOT MEASURED: the video never played (a wall, or "
                                 "autoplay refused), so a\nsingle toggle here would prove nothing. probe="))
        << text;
    // The 6 is the length of "probe=", so the cut runs from just behind it to the closing state
    // line.
    const auto json = nlohmann::json::parse(text.substr(text.find("probe=") + 6, text.find("\nstate=done") - text.find("probe=") - 6));
    // The decoy's probe returns JSON as text, so it sits in the diagnosis as a string and is
    // compared unparsed.
    EXPECT_EQ(json["best"], R"({"paused":true,"ready":4})");
    EXPECT_EQ(json["asked"], "asked");
    EXPECT_EQ(json["answers"], 0);
    EXPECT_EQ(json["frames"], nlohmann::json::array({"about:blank"}));
    // The planted sign-in link is what makes this decoy look signed out.
    EXPECT_EQ(json["signedOut"], true);
    EXPECT_EQ(json["body"], "Sign in decoy channel page");
    // The keys wait for a playing video, so none may be pressed here even though the setting asks
    // for one.
    EXPECT_TRUE(presses.empty());
}

TEST_F(ChannelPageChecksTest, KeySpaceWithoutAPageOrWithoutKeys) {
    make({{"ORLEN_VERIFY_KEYSPACE", "1"}});
    run(Step::keySpace, 11);
    // Nothing is put off without a page: the report is complete as soon as run() returns, and no
    // drive() is needed.
    EXPECT_EQ(report(ChannelPageChecks::keySpaceTopic),
              "channel=netflix url=(landing)\nNOT MEASURED: no tile or no window\nstate=done\n");

    show("/play.html", decoy(true));
    make({{"ORLEN_VERIFY_KEYSPACE", "1"}}, false);
    run(Step::keySpace, 11);
    // A finished report from the first half may still lie in the folder, so waiting for state=done
    // could end too early. Only the new report has a "before=" line, as the video is read before
    // the key sink is found missing.
    ASSERT_TRUE(drive([&] { return report(ChannelPageChecks::keySpaceTopic)->contains("before="); }));
    EXPECT_TRUE(report(ChannelPageChecks::keySpaceTopic)
                    ->ends_with("\nNOT MEASURED: no synthetic keys on this display\nstate=done\n"));
}

TEST_F(ChannelPageChecksTest, FindWatchListsTwelveUniqueLinksInOrder) {
    // 20 matching links (two repeated) among links that match nothing.
    const Strings hrefs{"/watch/81", "/about", "/play/a", "/watch/81", "/video/watch/b", "/watch/playback/c",
                        "/watch/asset/d", "/watch/ABC123", "/shows/x/video/e", "/detail/ABCDEFGH", "/help",
                        "/episode/f", "/movie/g", "/play/a", "/watch?v=h", "/browse/entity-i", "/series/j",
                        "/movies/k", "/tv-shows/l", "/episode/m", "/series/n", "/movie/o"};
    std::string body;
    for (const auto& h : hrefs) body += "<a href='" + h + "'>" + h + "</a> ";
    show("/links.html", decoy(true, body));
    make({{"ORLEN_VERIFY_FINDWATCH", "1"}});
    run(Step::findWatch, 12);
    ASSERT_TRUE(drive([&] { return finished(ChannelPageChecks::linksTopic); }));
    const std::string text = *report(ChannelPageChecks::linksTopic);
    ASSERT_TRUE(text.starts_with("channel=netflix\n") && text.ends_with("\nstate=done\n")) << text;
    // 16 is the length of "channel=netflix\n" and 12 that of "\nstate=done\n"; what lies between
    // them is the JSON.
    const auto json = nlohmann::json::parse(text.substr(16, text.size() - 16 - 12));
    Strings expected;
    // The list has 18 different matching links. The first 12 in page order are kept, a repeated
    // link counts at its first place, and the six from /series/j on fall away.
    for (const char* h : {"/watch/81", "/play/a", "/video/watch/b", "/watch/playback/c", "/watch/asset/d",
                          "/watch/ABC123", "/shows/x/video/e", "/detail/ABCDEFGH", "/episode/f", "/movie/g",
                          "/watch?v=h", "/browse/entity-i"})
        expected.push_back(server->urlA(h));
    // The report gives full addresses although the page's links are relative.
    EXPECT_EQ(json["links"].get<Strings>(), expected);
    EXPECT_EQ(json["title"], "Decoy");
    EXPECT_EQ(json["url"], server->urlA("/links.html"));

    // Without a page there is no report at all.
    fs::remove(frame->reportPath(ChannelPageChecks::linksTopic));
    onScreen.show(nullptr);
    run(Step::findWatch, 12);
    // Gives a report written late the chance to appear before the test claims that there is none.
    test::drainMainLoop();
    EXPECT_FALSE(fs::exists(frame->reportPath(ChannelPageChecks::linksTopic)));
}

TEST_F(ChannelPageChecksTest, PlayClickTriesEveryTwoSeconds) {
    show("/click.html", decoy(true, "<button>Info</button><a href='/x'>  More   to\n see </a>"));
    make({{"ORLEN_VERIFY_CHANNEL", "netflix"}, {"ORLEN_VERIFY_CLICKPLAY", "1"}});
    run(Step::channelLaunching);
    EXPECT_EQ(report(ChannelPageChecks::verifyTopic), "channel=netflix\nstate=launching\n");
    // The dispatch runs the click at 8 s; a control appears before attempt 2 (12 s).
    time->advance(8);
    run(Step::playScript);
    auto done = [&] { return report(ChannelPageChecks::verifyTopic)->contains("clickplay="); };
    // `at` counts from the playScript step, which stands for second 8, so 4 here is second 12. The
    // tries at 8 and 10 s find no control; the button is added just before the third. The closing
    // 1 gives eval() a plain value to return.
    ASSERT_TRUE(drive(done, [&](double at) {
        if (at >= 4) page->eval("document.body.insertAdjacentHTML('beforeend', \"<button aria-label='Play film'>\");1");
    }));
    EXPECT_EQ(report(ChannelPageChecks::verifyTopic),
              "channel=netflix\nclickplay=clicked [aria-label^=\"Play\"] at 12s\n");

    // No control at all: the eleventh answer at 28 s.
    show("/none.html", decoy(true, "<button>Info</button><a href='/x'>  More   to\n see </a>"));
    make({{"ORLEN_VERIFY_CHANNEL", "netflix"}, {"ORLEN_VERIFY_CLICKPLAY", "1"}});
    // Launching writes the report anew, which removes the clickplay line of the first half;
    // otherwise drive() would stop at once.
    run(Step::channelLaunching);
    run(Step::playScript);
    const auto moved = drive(done);
    ASSERT_TRUE(moved);
    // Eleven tries have ten gaps of 2 s between them. The reported second is 8 + 20 = 28 although
    // this half never advanced the 8 s, so it is counted from the step and not from the launch on
    // the time line.
    EXPECT_DOUBLE_EQ(*moved, 20);
    // Links are listed along with buttons, and runs of blanks and line breaks in their text shrink
    // to one blank.
    EXPECT_EQ(report(ChannelPageChecks::verifyTopic),
              "channel=netflix\nclickplay=none buttons=[\"Info\",\"More to see\"] at 28s\n");
}

TEST_F(ChannelPageChecksTest, PlayPressGoesToThePageShownAtDispatch) {
    make({{"ORLEN_VERIFY_CHANNEL", "netflix"}, {"ORLEN_VERIFY_CLICKPLAY", "2"}});
    run(Step::channelLaunching);
    run(Step::playPresser, 14);
    EXPECT_EQ(report(ChannelPageChecks::verifyTopic), "channel=netflix\nclickplay=no web view to press in\n");

    show("/press.html", decoy(true, "<button aria-label='Play now' style='position:absolute;left:600px;top:300px;"
                                    "width:80px;height:40px'>Play</button>"));
    make({{"ORLEN_VERIFY_CHANNEL", "netflix"}, {"ORLEN_VERIFY_CLICKPLAY", "2"}});
    run(Step::channelLaunching);
    run(Step::playPresser, 14);
    ASSERT_TRUE(drive([&] { return report(ChannelPageChecks::verifyTopic)->contains("clickplay="); }));
    // The press can be reported while the button's release is still queued; this lets the release
    // happen.
    if (time->waiting()) time->advance(Playback::PlayPress::releaseAfter);
    // The point is the middle of the planted button: 600 + 80 / 2 and 300 + 40 / 2.
    EXPECT_EQ(report(ChannelPageChecks::verifyTopic),
              "channel=netflix\nclickplay=pressed at (640,320) via [aria-label^=\"Play\"] at 8 s\n");
}

TEST_F(ChannelPageChecksTest, ProbesKeysAndThePrivatePicture) {
    show("/full.html", decoy(true));
    // A link planted where the picture goes must be replaced, not followed.
    const fs::path elsewhere = folder / "elsewhere.txt";
    AtomicFile::write(elsewhere, "untouched");
    make({{"ORLEN_VERIFY_CHANNEL", "netflix"}, {"ORLEN_VERIFY_URL", "not an address"}});
    const fs::path picture = frame->reportPath(ChannelPageChecks::snapTopic, ".png");
    fs::create_symlink(elsewhere, picture);
    run(Step::channelLaunching);
    run(Step::channelOpenStep);
    EXPECT_EQ(channels.active.get()->id, "netflix");
    run(Step::channelSnapshot);
    const double started = time->monotonic();
    ASSERT_TRUE(drive([&] { return finished(ChannelPageChecks::verifyTopic); }));
    // The delays add up to 9 s, the same as in the run without a page below.
    EXPECT_NEAR(time->monotonic() - started, 5 + 1.5 + 1.5 + 1, 1e-9);
    const std::string probe = "{\"paused\":false,\"keys\":";
    // The key count inside each probe shows the order: 0 twice before any key, then 1, 2 and 3,
    // each read after its key was handled. The third key is a blank, hence the three blanks in
    // "key   {}".
    EXPECT_EQ(*report(ChannelPageChecks::verifyTopic),
              "channel=netflix\nt25=" + probe + "0}\nt30=" + probe + "0}\nkey ArrowRight {ctrlKey:true} consumed=true\n"
              "after_cmd_right_60s=" + probe + "1}\nkey ArrowLeft {altKey:true} consumed=true\nafter_opt_left_300s=" +
                  probe + "2}\nkey   {} consumed=true\nafter_space=" + probe + "3}\nsnapshot=" + picture.string() +
                  " 1280x720\nstate=done\n");
    EXPECT_EQ(page->eval("window.__keys"),
              nlohmann::json::array({"ArrowRight {\"ctrlKey\":true}", "ArrowLeft {\"altKey\":true}", "  {}"}));
    EXPECT_FALSE(fs::is_symlink(picture));
    // The picture may be read and written by its owner only, with no rights for group or others.
    EXPECT_EQ(fs::status(picture).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(AtomicFile::read(elsewhere), "untouched");
    // A PNG file starts with one marker byte followed by the letters PNG, so the comparison skips
    // the first byte.
    EXPECT_EQ(AtomicFile::read(picture)->substr(1, 3), "PNG");
}

TEST_F(ChannelPageChecksTest, WithoutAPageTheProbesSayNoTileAndTheRunStopsShort) {
    make({{"ORLEN_VERIFY_CHANNEL", "netflix"}, {"ORLEN_VERIFY_URL", "https://example.test/a"}});
    // Two dispatches: each has its own report text; the first one's
    // channel-open step adds its address line to its own.
    run(Step::channelLaunching, 13, 1);
    run(Step::channelLaunching, 13, 2);
    run(Step::channelOpenStep, 13, 1);
    // Brings the first dispatch's delayed address line due before the second one writes its
    // readings, so a mix-up between the two texts would show in the final report.
    time->advance(ChannelPageChecks::urlAfter);
    run(Step::channelSnapshot, 13, 2);
    // Waiting for state=done would never end, since this run does not write it. An empty time line
    // as well as the last reading shows that nothing more is to be added.
    const auto moved = drive([&] { return time->waiting() == 0 && report(ChannelPageChecks::verifyTopic)->contains("after_space"); });
    ASSERT_TRUE(moved);
    EXPECT_DOUBLE_EQ(*moved, 9);
    // Without a page there are no key lines, no picture and no closing state line, yet all five
    // readings are still listed.
    EXPECT_EQ(report(ChannelPageChecks::verifyTopic),
              "channel=netflix\nt25=ERR no tile\nt30=ERR no tile\nafter_cmd_right_60s=ERR no tile\n"
              "after_opt_left_300s=ERR no tile\nafter_space=ERR no tile\n");
}

}  // namespace
}  // namespace orlen
