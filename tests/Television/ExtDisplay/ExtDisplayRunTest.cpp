// The external-display run's rules and reports, and the run on a manual time
// line with stand-in screens, window and pages (no display needed): the
// target list's grammar, the plan, the leg's timers, the bounded page scripts, the
// life limit's warning and the report files.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "Platform/AtomicFile.hpp"
#include "Television/ExtDisplayProbe.hpp"
#include "TelevisionSelftest/ExtDisplayProbeSelftest.hpp"
#include "TelevisionVerify/TelevisionVerify.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Probe = ExtDisplayProbe;
using Answer = ChannelWebView::ScriptAnswer;

using test::slurp;

// Builds the answer of a script that returned a JavaScript string: the true marks the value as
// text. ProbeAnswers shows why the mark matters, since the same kind of JSON with false is turned
// down.
Answer text(std::string t) { return Answer{std::move(t), true, ""}; }

TEST(ExtDisplayRules, SpecGrammar) {
    using T = Probe::Target;
    struct Case {
        std::string list;
        std::vector<T> targets;
    };
    const std::vector<Case> cases{
        {"", {}},
        {",,", {}},
        {" a", {{" a", std::nullopt}}},  // not trimmed
        {"@@x", {{"x", std::nullopt}}},
        {"@@,b", {{"b", std::nullopt}}},  // only "@": skipped, the run goes on
        {"a@", {{"a", std::nullopt}}},
        {"a@not an address", {{"a", std::nullopt}}},
        {"a@http://127.0.0.1:8080/x@y", {{"a", "http://127.0.0.1:8080/x@y"}}},
        {"@a@http://h/p,b", {{"a", "http://h/p"}, {"b", std::nullopt}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Probe::parseList(c.list), c.targets) << "\"" << c.list << "\"";
}

TEST(ExtDisplayRules, PlanSettingsAndPlacement) {
    Probe::Screen panel{1, true, {0, 0, 1920, 1200}, "Panel"}, tv{2, false, {1920, 0, 1280, 720}, "TV"};
    auto plan = Probe::plan({{"a", std::nullopt}, {"b", "http://h/"}}, panel, tv);
    // The plan goes through the targets once per screen, the television (id 2) first, then the
    // panel (id 1): two targets on two screens make four entries. Without a television one target
    // leaves one entry.
    std::vector<Probe::PlanEntry> want{
        {"a", std::nullopt, 2, false}, {"b", "http://h/", 2, false}, {"a", std::nullopt, 1, true}, {"b", "http://h/", 1, true}};
    EXPECT_EQ(plan, want);
    EXPECT_EQ(Probe::plan({{"a", std::nullopt}}, panel, std::nullopt).size(), 1u);
    EXPECT_EQ(tv.describes(), "TV 1280x720 EXTERNAL");

    // W 800 on a 640x480 monitor: 600x400, 20 from the right, 60 from the top.
    EXPECT_EQ(Probe::placement({100, 50, 640, 480}, 800), (ScreenRect{100 + 640 - 600 - 20, 50 + 60, 600, 400}));
    // 560 fits on the television, so the width stays and the height is 560 * 9 / 16 = 315. The
    // left edge is 1920 + 1280 - 560 - 20 = 2620.
    EXPECT_EQ(Probe::placement({1920, 0, 1280, 720}, 560), (ScreenRect{1920 + 1280 - 560 - 20, 60, 560, 315}));

    auto s = TelevisionVerify::read({{"ORLEN_PROBE_EXTDISPLAY_W", "800"}, {"ORLEN_PROBE_EXTDISPLAY_SETTLE", "2"},
                                     {"ORLEN_PROBE_EXTDISPLAY_PLAY", "0"}})
                 .extDisplay;
    EXPECT_EQ(s.width, 800);
    // Nine seconds is 1 before the page opens, 2 of settling and 6 between the two samples, the
    // same steps the two-target run below takes by hand.
    EXPECT_EQ(s.legSeconds(), 9);
    EXPECT_FALSE(s.play);
    // Values that cannot be read fall back to the defaults: "wide" gives 560, and "no" does not
    // turn Play off as "0" does.
    auto d = TelevisionVerify::read({{"ORLEN_PROBE_EXTDISPLAY_W", "wide"}, {"ORLEN_PROBE_EXTDISPLAY_PLAY", "no"}})
                 .extDisplay;
    EXPECT_EQ(d.width, 560);
    EXPECT_EQ(d.legSeconds(), 45);
    EXPECT_TRUE(d.play);
}

TEST(ExtDisplayRules, ProbeAnswers) {
    Probe::Sample s;
    // An object is enough for readProbe to return true. Each field is then read on its own, so one
    // of the wrong type or a missing one takes its default without spoiling the rest.
    ASSERT_TRUE(Probe::readProbe(s, text(R"({"video":true,"keys":"yes","frames":12.7,"t":3.5,"w":640,"h":360,)"
                                         R"("ready":4,"url":")" + std::string(200, 'u') + R"(","title":"T"})")));
    EXPECT_TRUE(s.video);
    EXPECT_FALSE(s.keys);   // not a boolean
    EXPECT_TRUE(s.paused);  // missing
    // A fractional count is cut, not rounded: 12.7 gives 12.
    EXPECT_EQ(s.frames, 12);
    EXPECT_EQ(s.t, 3.5);
    // The page sent 200 characters. The length is bounded because the page decides what it sends.
    EXPECT_EQ(s.url.size(), 120u);
    EXPECT_EQ(s.title, "T");

    struct Bad {
        Answer answer;
        std::string note;
    };
    // A script error is passed on behind "probe error: ", while an answer that came but is no JSON
    // object in a text gets the one fixed note. The padded case is valid JSON with video true,
    // refused for its size of more than 10 MB. In each case the sample must stay untouched apart
    // from its note.
    const std::vector<Bad> bad{
        {text("not json"), "key layer not present"},
        {text("[1,2]"), "key layer not present"},
        {Answer{"{\"video\":true}", false, ""}, "key layer not present"},  // an object, not a text
        {Answer{}, "key layer not present"},                               // undefined: no probe
        {text("{\"video\":true,\"pad\":\"" + std::string(10 << 20, 'x') + "\"}"), "key layer not present"},
        {Answer{std::nullopt, false, "ReferenceError: boom"}, "probe error: ReferenceError: boom"},
    };
    for (const auto& b : bad) {
        Probe::Sample fresh;
        EXPECT_FALSE(Probe::readProbe(fresh, b.answer));
        EXPECT_EQ(fresh.note, b.note);
        EXPECT_FALSE(fresh.video);
    }

    Probe::Sample e;
    Probe::readPageErrors(e, text(R"({"e":"code=3 decode","t":"Oops | "})"));
    EXPECT_EQ(e.mediaError, "code=3 decode");
    EXPECT_EQ(e.onPageError, "Oops | ");
    // An unreadable answer leaves the error fields empty and sets no message of its own.
    Probe::Sample none;
    Probe::readPageErrors(none, text("nope"));
    EXPECT_EQ(none.onPageError, "");
}

// Stand-in pages: each page answers the probe with its JSON (or never, when
// it is hung); every script asked is recorded.
struct FakePages {
    // Keyed by the number behind the page's pointer. A page that gets evaluated must have an entry
    // here, since at() throws on a missing key.
    std::map<std::uintptr_t, std::optional<std::string>> probes;  // none: never answers
    // The play time is derived from it as frames / 30, so successive probes of one page lie 30
    // frames and 1.0 s apart.
    std::map<std::uintptr_t, long long> frames;                   // grows by 30 per probe
    std::vector<std::string> scripts;
    std::vector<ChannelWebView::Answered> late;
    // Turns a plain number into a page pointer. Nothing is behind it: it may be compared and
    // turned back into the number, but not dereferenced.
    static WebKitWebView* page(std::uintptr_t n) { return reinterpret_cast<WebKitWebView*>(n); }
    void evaluate(WebKitWebView* web, const std::string& script, ChannelWebView::Answered done) {
        auto n = reinterpret_cast<std::uintptr_t>(web);
        // Recorded before the hang is looked at, so scripts sent to a hung page are counted too.
        scripts.push_back(script);
        auto answer = probes.at(n);
        if (!answer) {
            // The callback is kept, not dropped, so that a test can call it after the time limit
            // has passed. A hung page holds back whatever script it is asked, not just the probe.
            late.push_back(std::move(done));
            return;
        }
        if (script == Probe::probeScript) {
            auto o = json::parse(*answer, nullptr, false);
            // Only a page whose JSON has "frames" moves on. One without it gives the same answer
            // again, which is how a test gets a stalled video.
            if (o.is_object() && o.contains("frames")) {
                frames[n] += 30;
                o["frames"] = frames[n];
                o["t"] = static_cast<double>(frames[n]) / 30;
                done(text(o.dump()));
                return;
            }
            done(text(*answer));
        } else if (script == Probe::pageErrorScript) {
            done(text(R"({"e":"","t":""})"));
        } else {
            // Other scripts get a bare number, so the text mark is false.
            done(Answer{"1", false, ""});
        }
    }
};

struct RecordingPress : PlayPress {
    std::vector<WebKitWebView*> pages;
    // Calls the note at once, with the tries and the spacing in it, so a test can read both from
    // the leg's play field. The cast to int makes 2.0 print as "2".
    void press(WebKitWebView* page, double, int attempts, double every,
               std::function<void(const std::string&)> note) override {
        pages.push_back(page);
        note("pressed at (1,2) via test after " + std::to_string(attempts) + "x" + std::to_string(static_cast<int>(every)));
    }
};

class ExtDisplayRun : public ::testing::Test {
protected:
    // Builds a probe over the fixture. The callbacks capture this, so a later change to screens,
    // windowPresent or channels reaches a probe already made. The folder and the two life values
    // are copied here and must be set before the call.
    std::shared_ptr<Probe> make(Probe::Settings settings = {}) {
        Probe::Host h;
        h.screens = [this] { return screens; };
        h.window = [this] { return windowPresent ? reinterpret_cast<GtkWindow*>(0x10) : nullptr; };
        h.open = [this](const std::string& id, const std::optional<std::string>& url) {
            opened.push_back(id + (url ? "@" + *url : ""));
            // An unknown channel is recorded as opened, but the current page stays as it was.
            if (!channels.contains(id)) return false;
            current = channels.at(id);
            return true;
        };
        h.currentPage = [this] { return current ? FakePages::page(current) : nullptr; };
        h.evaluate = [this](WebKitWebView* w, const std::string& s, ChannelWebView::Answered d) {
            pages.evaluate(w, s, std::move(d));
        };
        h.screenOf = [this](GtkWindow*) -> std::optional<std::uint32_t> { return on; };
        h.visible = [this](GtkWindow*) { return visible; };
        h.place = [this](GtkWindow*, const ScreenRect& f) {
            placed.push_back(f);
            for (const auto& s : screens)
                if (f.intersects(s.frame)) on = s.id;
        };
        h.press = &press;
        h.log = [this](const std::string& l) { lines.push_back(l); };
        h.tag = TelevisionVerify::extDisplayVariable;
        h.time = time;
        h.folder = folder;
        h.lifeLimit = lifeLimit;
        h.lifeLeft = lifeLeft;
        return std::make_shared<Probe>(std::move(h), settings);
    }
    json report() const { return json::parse(slurp(folder / Probe::reportName)); }
    bool logged(const std::string& part) const {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    std::string all() const {
        std::string out;
        for (const auto& l : lines) out += l + "\n";
        return out;
    }
    // Jumps from one due timer to the next until the run is finished or nothing is due. The bound
    // of 1000 steps ends the loop if a run keeps setting timers without finishing.
    void runOut(Probe& p) {
        for (int i = 0; i < 1000 && !p.finished() && time->nextDue(); ++i) time->advance(*time->nextDue());
    }

    fs::path folder = test::freshFolder("extdisplay");
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    // The television lies directly right of the panel, starting at x 1920, so a window placed
    // within one screen's frame tells which one was meant.
    std::vector<Probe::Screen> screens{{7, true, {0, 0, 1920, 1200}, "eDP-1"}, {9, false, {1920, 0, 1280, 720}, "TV"}};
    // Other ids, such as "zz", cannot be opened.
    std::map<std::string, std::uintptr_t> channels{{"a", 0x100}, {"b", 0x200}};
    FakePages pages;
    RecordingPress press;
    std::uintptr_t current = 0;
    std::optional<std::uint32_t> on;
    bool visible = true;
    bool windowPresent = true;
    std::vector<std::string> opened;
    std::vector<ScreenRect> placed;
    std::vector<std::string> lines;
    std::optional<double> lifeLimit, lifeLeft;
    // Width 560, 2 s of settling, Play on: legs of 9 s in place of 45.
    Probe::Settings quick{560, 2, true};
};

TEST_F(ExtDisplayRun, AnEmptySpecEndsAtOnceWithADoneReport) {
    auto p = make();
    // No time is moved: with nothing planned the run has to end inside this call, and still write
    // its report.
    p->run("");
    EXPECT_TRUE(p->finished());
    auto r = report();
    EXPECT_EQ(r["state"], "done");
    EXPECT_EQ(r["legsRun"], 0);
    EXPECT_EQ(r["legsPlanned"], 0);
    EXPECT_TRUE(r["legs"].empty());
    EXPECT_TRUE(r["conclusions"].empty());
    EXPECT_EQ(r["external"], "TV 1280x720 EXTERNAL");
    EXPECT_TRUE(logged("ORLEN_PROBE_EXTDISPLAY: done, 0 legs -> " + (folder / Probe::reportName).string())) << all();
    // Read and write for the owner and nothing for group or others. Masking with all leaves the
    // nine permission bits to compare.
    EXPECT_EQ(fs::status(folder / Probe::reportName).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ExtDisplayRun, TwoTargetsRunExternalLegsFirstAndReportAfterEachLeg) {
    pages.probes = {{0x100, R"({"video":true,"paused":false,"keys":false,"frames":0,"w":640,"h":360,"ready":4,"url":"http://127.0.0.1/a","title":"A"})"},
                    {0x200, R"({"video":false})"}};
    auto p = make(quick);
    p->run("a,b");
    // The window is placed within run(), before any time passes, and the channel opens one second
    // later.
    EXPECT_EQ(placed.size(), 1u);
    time->advance(1);
    EXPECT_EQ(opened, std::vector<std::string>{"a"});
    time->advance(2);  // settle: the Play step, then the first sample
    time->advance(6);  // the second sample ends the leg
    ASSERT_EQ(p->legs().size(), 1u) << all();
    auto r = report();
    // One leg of four has run, so the report on disk is already complete enough to read if the run
    // is cut off here.
    EXPECT_EQ(r["state"], "partial");
    EXPECT_EQ(r["legsRun"], 1);
    EXPECT_EQ(r["legsPlanned"], 4);
    ASSERT_EQ(r["conclusions"].size(), 1u);
    const auto& leg = r["legs"][0];
    EXPECT_EQ(leg["verdict"], "PLAYING") << leg.dump();
    EXPECT_EQ(leg["play"], "not needed, it was already playing");
    EXPECT_EQ(leg["onScreen"], "TV|external");
    // The page is probed three times: the Play step sees 30 frames, the samples 60 and 90. The
    // delta is between the two samples alone, 90 - 60 = 30, and the time moves by 1.0.
    EXPECT_EQ(leg["frameDelta"], 30);
    EXPECT_EQ(leg["size"], "640x360");
    EXPECT_TRUE(logged("ORLEN_PROBE_EXTDISPLAY a play: already playing, not pressed"));
    EXPECT_TRUE(logged("ORLEN_PROBE_EXTDISPLAY: a on external -> PLAYING (frames+30, t+1.0, drm=false)")) << all();
    // Keys sorted at the top and in each leg.
    std::string file = slurp(folder / Probe::reportName);
    // The order is checked in the raw text because a parsed json object sorts its keys itself and
    // would hide a wrong order in the file.
    EXPECT_LT(file.find("\"builtin\""), file.find("\"conclusions\""));
    EXPECT_LT(file.find("\"legs\""), file.find("\"legsPlanned\""));
    EXPECT_LT(file.find("\"channel\": \"a\""), file.find("\"drm\""));
    EXPECT_LT(file.find("\"mediaError\""), file.find("\"note\""));

    runOut(*p);
    ASSERT_TRUE(p->finished());
    std::vector<std::string> order;
    for (const auto& l : p->legs()) order.push_back(l.channel + " " + l.screen);
    EXPECT_EQ(order, (std::vector<std::string>{"a external", "b external", "a builtin", "b builtin"}));
    EXPECT_EQ(p->legs()[1].verdict, "NO VIDEO");
    // b's page shows no video: its Play control is asked for, with 9 tries 2 s apart.
    EXPECT_EQ(p->legs()[1].play, "pressed at (1,2) via test after 9x2");
    // Two presses, one for b's leg on each screen. Page a was playing already and is not pressed.
    EXPECT_EQ(press.pages, (std::vector<WebKitWebView*>{FakePages::page(0x200), FakePages::page(0x200)}));
    EXPECT_EQ(report()["state"], "done");
    EXPECT_TRUE(logged("ORLEN_PROBE_EXTDISPLAY CONCLUSION a: NO PROTECTED CONTENT REACHED: unprotected video"));
}

TEST_F(ExtDisplayRun, LegsThatCannotBeMeasuredSayWhy) {
    // The video is paused and has no "frames", so the two samples do not differ and the verdict is
    // STALLED.
    pages.probes = {{0x100, R"({"video":true,"paused":true})"}};
    Probe::Settings noPlay = quick;
    noPlay.play = false;
    screens.pop_back();  // no television
    auto p = make(noPlay);
    // Two of the three ids are unknown: " a" keeps its space and so is not the channel "a". They
    // still take up a leg each, with a note, so legsPlanned is 3.
    p->run(" a,zz,a");
    EXPECT_TRUE(logged("ORLEN_PROBE_EXTDISPLAY: no external display attached; running the BUILT-IN legs only"));
    runOut(*p);
    ASSERT_EQ(p->legs().size(), 3u) << all();
    auto r = report();
    EXPECT_EQ(r["external"], "NONE ATTACHED");
    EXPECT_EQ(r["scope"], Probe::noExternalScope);
    EXPECT_EQ(r["legsPlanned"], 3);
    const auto& missing = r["legs"][0];
    // Two spaces: one belongs to the note, the other to the id.
    EXPECT_EQ(missing["note"], "no such channel:  a");
    EXPECT_EQ(missing["verdict"], "NOT MEASURED");
    EXPECT_EQ(missing["size"], "0x0");
    EXPECT_EQ(missing["drm"], false);
    for (const auto& leg : r["legs"]) EXPECT_EQ(leg["play"], "not attempted");
    EXPECT_EQ(r["legs"][2]["verdict"], "STALLED");
    EXPECT_TRUE(press.pages.empty());
    // A conclusion needs a leg on an external display. Built-in legs alone leave it unmeasured,
    // even for the channel that had a video.
    for (const auto& c : r["conclusions"]) EXPECT_EQ(c["conclusion"], "NOT MEASURED (no external leg ran)");

    // The window gone: the leg finishes at once with its note.
    windowPresent = false;
    auto q = make(quick);
    // No time is moved after this: the missing window is found within run() and the leg ends
    // there.
    q->run("a");
    ASSERT_EQ(q->legs().size(), 1u);
    EXPECT_EQ(q->legs()[0].first.note, "no window or screen");
}

TEST_F(ExtDisplayRun, AHungProbeIsGivenUpAfterTenSecondsAndItsLateAnswerDropped) {
    pages.probes = {{0x100, std::nullopt}};
    auto p = make(quick);
    p->run("a");
    time->advance(1 + 2);  // the leg's settle: Play step and first sample both wait
    // One probe is from the Play step and one from the first sample. Both are asked at 3 s and run
    // under their own limit of ten seconds.
    EXPECT_EQ(pages.late.size(), 2u);
    time->advance(9.9);
    EXPECT_TRUE(p->legs().empty());
    time->advance(0.1);  // the limit: the sample ends "probe error: timeout"
    // After the limit the second sample comes 6 s later and hangs for its own 10 s, so the leg
    // takes 1 + 2 + 10 + 6 + 10 = 29 s.
    time->advance(6);
    time->advance(10);
    ASSERT_EQ(p->legs().size(), 1u) << all();
    EXPECT_EQ(p->legs()[0].first.note, "probe error: timeout");
    EXPECT_EQ(p->legs()[0].second.note, "probe error: timeout");
    EXPECT_EQ(p->legs()[0].verdict, "NO VIDEO");
    // The Play step's probe timed out too: not playing, so a press was asked.
    EXPECT_EQ(press.pages.size(), 1u);
    // Answers that come after all are dropped.
    for (auto& late : pages.late) late(text(R"({"video":true,"paused":false})"));
    EXPECT_EQ(p->legs()[0].first.note, "probe error: timeout");
    EXPECT_EQ(report()["legs"][0]["note"], "probe error: timeout");
}

TEST_F(ExtDisplayRun, WithoutABuiltInDisplayTheShortReportReplacesAnyLinkAtItsPath) {
    screens = {{9, false, {0, 0, 1280, 720}, "TV"}};
    fs::path target = folder / "elsewhere.txt";
    { std::ofstream(target) << "keep"; }
    // A link stands where the report goes. Writing through it would overwrite the file it points
    // to, so the report has to take the link's place and the target must keep its text.
    fs::create_symlink(target, folder / Probe::reportName);
    auto p = make();
    p->run("a");
    EXPECT_TRUE(p->finished());
    EXPECT_FALSE(fs::is_symlink(folder / Probe::reportName));
    EXPECT_EQ(slurp(target), "keep");
    EXPECT_EQ(report(), (json{{"state", "NOT MEASURED"}, {"why", "no built-in display"},
                              {"screens", {"TV 1280x720 EXTERNAL"}}}));
    EXPECT_EQ(lines.back(), "ORLEN_PROBE_EXTDISPLAY: NOT MEASURED (no built-in display)");
    // Without a built-in display there is nothing to compare with, so the run stops before a
    // channel is opened.
    EXPECT_TRUE(opened.empty());
}

TEST_F(ExtDisplayRun, TheLifeLimitIsToldWhenThePlanCannotFit) {
    lifeLimit = 240;
    // Three of the 240 s are used. 237 / 45 is 5.27, so five whole legs fit. The six need 270 s,
    // with the 3 used 273, and the limit advised is 10 above that.
    lifeLeft = 237;
    auto p = make();  // 45 s legs
    p->run("a,b,c");  // 6 legs, 270 s
    EXPECT_TRUE(logged("ORLEN_PROBE_EXTDISPLAY: the life limit ends this run after about 5 of 6 legs; set "
                       "ORLEN_MAXLIFE to at least 283 s"))
        << all();
    // The first run's warning would otherwise still be found by the check below.
    lines.clear();
    auto q = make(quick);  // 9 s legs: 54 s fit
    q->run("a,b,c");
    EXPECT_FALSE(logged("life limit")) << all();
}

TEST_F(ExtDisplayRun, TheSelftestChecksTheScreens) {
    auto p = make();
    // The result is the number of failed checks, which writeSelftest then puts into its file as
    // "fails=".
    EXPECT_EQ(ExtDisplayProbeSelftest::selftest(*p), 0);
    EXPECT_EQ(lines.back(), "EXTDISPLAY SELFTEST: PASS (2 screens: eDP-1 1920x1200 BUILT-IN, TV 1280x720 EXTERNAL)");
    ASSERT_TRUE(ExtDisplayProbeSelftest::writeSelftest(*p, 0));
    EXPECT_EQ(slurp(folder / ExtDisplayProbeSelftest::selftestName), "fails=0\nstate=done\n");
    // The probe p sees the empty list at once, as it asks the host for the screens anew.
    screens.clear();
    lines.clear();
    // An empty list fails twice: there is no screen at all, and so none that is built-in.
    EXPECT_EQ(ExtDisplayProbeSelftest::selftest(*p), 2);
    EXPECT_EQ(all(), "EXTDISPLAY SELFTEST FAIL: no screens enumerated at all\n"
                     "EXTDISPLAY SELFTEST FAIL: no display reported itself built-in (roster cannot label a leg)\n"
                     "EXTDISPLAY SELFTEST: FAIL (0 screens: )\n");
}

}  // namespace
}  // namespace orlen
