// The main window's verification hooks: the dispatch's schedule as a table of
// environments, the presence text, the flip probe over a real sidebar state
// and the remote's bridge on a time line of the test's own, the reports the
// frame appends to, and the naming check over a real library with a TMDB of
// the test's own on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "../Mesh/NamingFixture.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"
#include "Rail/RailFocus.hpp"
#include "Rail/RailState.hpp"
#include "Rail/RemoteRailBridge.hpp"
#include "Shell/VerificationHooks.hpp"
#include "WindowChecks/MainWindowHooks.hpp"
#include "WindowChecks/MainWindowHooksVerify.hpp"
#include "WindowChecks/NamingCheck.hpp"
#include "WindowChecks/SidebarFlipProbe.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using Step = MainWindowHooksVerify::Step;
using Entry = MainWindowHooksVerify::Entry;

// 34 built-in channels and 2 of the user's; "netflix" among them.
MainWindowHooksVerify::Catalogue catalogue(int builtin = 34, int user = 2) {
    // `builtin` counts "netflix" too: 34 gives "netflix" and builtin-1 to builtin-33, and 0 gives
    // no built-in channel at all. The user's channels follow, in `all` and in `sites` alike, and
    // the schedules rely on that order.
    MainWindowHooksVerify::Catalogue c;
    if (builtin > 0) c.all.push_back("netflix");
    for (int i = 1; i < builtin; ++i) c.all.push_back("builtin-" + std::to_string(i));
    for (int i = 0; i < user; ++i) c.all.push_back("user-" + std::to_string(i)), c.sites.push_back(c.all.back());
    // The lookup shares ownership of its own set of ids, so it stays valid when the catalogue is
    // copied or returned. It matches exact text: "Netflix" is unknown where "netflix" is known.
    auto ids = std::make_shared<std::set<std::string>>(c.all.begin(), c.all.end());
    c.known = [ids](const std::string& id) { return ids->contains(id); };
    return c;
}

std::vector<Entry> schedule(const EnvMap& env) { return MainWindowHooksVerify::schedule(env, catalogue()); }

// The (row, seconds) of every timed step of `step`.
std::vector<std::pair<int, double>> at(const std::vector<Entry>& entries, Step step) {
    std::vector<std::pair<int, double>> out;
    // The schedule's order is kept. A step that runs at once has no time and comes out as -1,
    // which keeps it apart from a step at a real time.
    for (const auto& e : entries)
        if (e.step == step) out.emplace_back(e.row, e.at.value_or(-1));
    return out;
}

TEST(MainWindowSchedule, TheRowsAsTheEnvironmentAsks) {
    // Nothing set: only the sidebar's hooks, at once.
    EXPECT_EQ(schedule({}), (std::vector<Entry>{{3, std::nullopt, Step::sidebarHooks, ""}}));

    struct Case {
        const char* what;
        EnvMap env;
        std::vector<Entry> expected;  // everything but row 3
    };
    // An entry reads row, seconds, step, value, and std::nullopt for the seconds means at once.
    // The lists are compared in order, and that order follows neither time nor row number
    // strictly: the click-play steps of row 14 stand between two steps of row 13.
    // ORLEN_VERIFY_WAIT acts differently by step: it replaces the 5 s of the full-screen check as
    // it is, while a wait of 30 puts the channel snapshot at 30 + 3 = 33 instead of 25.
    const std::vector<Case> cases{
        {"full screen, default wait", {{"ORLEN_VERIFY_FULLSCREEN", "escape"}}, {{1, 5, Step::fullScreen, "escape"}}},
        {"an unreadable wait: 5 s for the full-screen check",
         {{"ORLEN_VERIFY_FULLSCREEN", ""}, {"ORLEN_VERIFY_WAIT", "abc"}},
         {{1, 5, Step::fullScreen, ""}}},
        {"a wait of 12.5", {{"ORLEN_VERIFY_FULLSCREEN", "page"}, {"ORLEN_VERIFY_WAIT", "12.5"}},
         {{1, 12.5, Step::fullScreen, "page"}}},
        {"window, exact values only", {{"ORLEN_VERIFY_WINDOW", "1"}, {"ORLEN_VERIFY_PICKER", "true"}},
         {{2, 3, Step::windowReport, ""}}},
        {"settings, picker, room",
         {{"ORLEN_OPEN_SETTINGS", "1"}, {"ORLEN_VERIFY_PICKER", "1"}, {"ORLEN_VERIFY_ROOM", "library"}},
         {{4, 2, Step::openSettings, ""}, {5, 14, Step::namingCheck, ""}, {6, 2, Step::room, "library"}}},
        {"peek", {{"ORLEN_VERIFY_PEEK", "netflix"}},
         {{7, 2, Step::openChannel, "netflix"}, {7, 4, Step::nextChannel, "netflix"}}},
        {"peek with an unknown id: nothing", {{"ORLEN_VERIFY_PEEK", "no-such"}}, {}},
        {"home", {{"ORLEN_VERIFY_CHANNEL", "home"}}, {{8, 2, Step::channelsHome, ""}}},
        {"warm", {{"ORLEN_VERIFY_WARM", "netflix"}},
         {{10, std::nullopt, Step::warmRemove, "netflix"},
          {10, 2, Step::openChannel, "netflix"},
          {10, 30, Step::warmReset, "netflix"},
          {10, 60, Step::openChannel, "netflix"},
          {10, 75, Step::warmReport, "netflix"}}},
        {"warm with an unknown id: nothing", {{"ORLEN_VERIFY_WARM", "Netflix"}}, {}},
        {"a channel: launching, open, snapshot at 25",
         {{"ORLEN_VERIFY_CHANNEL", "netflix"}},
         {{13, std::nullopt, Step::channelLaunching, "netflix"},
          {13, 2, Step::channelOpenStep, "netflix"},
          {13, 25, Step::channelSnapshot, "netflix"}}},
        {"wait 30 puts the snapshot at 33", {{"ORLEN_VERIFY_CHANNEL", "netflix"}, {"ORLEN_VERIFY_WAIT", "30"}},
         {{13, std::nullopt, Step::channelLaunching, "netflix"},
          {13, 2, Step::channelOpenStep, "netflix"},
          {13, 33, Step::channelSnapshot, "netflix"}}},
        {"key space \"\" is ignored", {{"ORLEN_VERIFY_CHANNEL", "netflix"}, {"ORLEN_VERIFY_KEYSPACE", ""}},
         {{13, std::nullopt, Step::channelLaunching, "netflix"},
          {13, 2, Step::channelOpenStep, "netflix"},
          {13, 25, Step::channelSnapshot, "netflix"}}},
        {"key space: both opens, and row 13 still runs",
         {{"ORLEN_VERIFY_CHANNEL", "netflix"}, {"ORLEN_VERIFY_KEYSPACE", "x"}},
         {{11, 2, Step::channelOpenStep, "netflix"},
          {11, 25, Step::keySpace, "netflix"},
          {13, std::nullopt, Step::channelLaunching, "netflix"},
          {13, 2, Step::channelOpenStep, "netflix"},
          {13, 25, Step::channelSnapshot, "netflix"}}},
        {"find-watch \"1\" skips row 13", {{"ORLEN_VERIFY_CHANNEL", "netflix"}, {"ORLEN_VERIFY_FINDWATCH", "1"}},
         {{12, 2, Step::channelOpenStep, "netflix"}, {12, 22, Step::findWatch, "netflix"}}},
        {"click-play 2 then 1", {{"ORLEN_VERIFY_CHANNEL", "netflix"}, {"ORLEN_VERIFY_CLICKPLAY", "2"}},
         {{13, std::nullopt, Step::channelLaunching, "netflix"},
          {13, 2, Step::channelOpenStep, "netflix"},
          {14, std::nullopt, Step::playPresser, "netflix"},
          {13, 25, Step::channelSnapshot, "netflix"}}},
        {"click-play 1", {{"ORLEN_VERIFY_CHANNEL", "netflix"}, {"ORLEN_VERIFY_CLICKPLAY", "1"}},
         {{13, std::nullopt, Step::channelLaunching, "netflix"},
          {13, 2, Step::channelOpenStep, "netflix"},
          {14, 8, Step::playScript, "netflix"},
          {13, 25, Step::channelSnapshot, "netflix"}}},
        {"click-play without a channel: nothing", {{"ORLEN_VERIFY_CLICKPLAY", "1"}}, {}},
        {"the last four",
         {{"ORLEN_VERIFY_FOLDERPICKER", "1"},
          {"ORLEN_VERIFY_HISTORY", "1"},
          {"ORLEN_OPEN_ATTENTION", "1"},
          {"ORLEN_VERIFY_PLAY", "1"}},
         {{15, 3, Step::folderPicker, ""},
          {16, 2, Step::history, ""},
          {17, 12, Step::attention, ""},
          {18, 9, Step::libraryPlayback, ""}}},
    };
    for (const auto& c : cases) {
        auto got = schedule(c.env);
        // Row 3 is in the schedule even for an empty environment, so it is taken out here rather
        // than repeated in each expected list.
        std::erase_if(got, [](const Entry& e) { return e.row == 3; });
        EXPECT_EQ(got, c.expected) << c.what;
    }
    // The rows come in table order with the sidebar's at its place.
    auto rows = schedule({{"ORLEN_VERIFY_WINDOW", "1"}, {"ORLEN_OPEN_SETTINGS", "1"}});
    // Rows 2, 3 and 4 are expected; a wrong size must stop the test before the index below is
    // used.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].row, 3);
}

TEST(MainWindowSchedule, EveryChannelInTurnThenThePresenceReport) {
    auto all = schedule({{"ORLEN_VERIFY_CHANNEL", "all"}});
    auto opens = at(all, Step::openChannel);
    // 34 built-in channels and 2 of the user's make 36.
    ASSERT_EQ(opens.size(), 36u);
    // Channels open 8 s apart from 2 s on, so the last, with i = 35, opens at 2 + 8 * 35 = 282.
    // The presence report takes the next slot, 290, which gives the last channel its full 8 s too.
    // Being the last entry, it leaves the last opening at size() - 2.
    for (std::size_t i = 0; i < opens.size(); ++i) EXPECT_EQ(opens[i], std::pair(9, 2 + 8.0 * double(i)));
    EXPECT_EQ(opens.back().second, 282);
    EXPECT_EQ(at(all, Step::presenceReport), (std::vector<std::pair<int, double>>{{9, 290}}));
    // The user's channels come last.
    EXPECT_EQ(all[all.size() - 2].value, "user-1");

    // With no channel the report falls into the first slot, at 2 s, and is still made.
    auto none = MainWindowHooksVerify::schedule({{"ORLEN_VERIFY_CHANNEL", "all"}}, catalogue(0, 0));
    EXPECT_EQ(at(none, Step::presenceReport), (std::vector<std::pair<int, double>>{{9, 2}}));
}

TEST(MainWindowSchedule, TheUsersOwnSitesInTurnTheWaitApart) {
    struct Case {
        const char* what;
        EnvMap env;
        int user;
        std::vector<std::pair<int, double>> opens;
    };
    // The first site opens at 2 s, and the wait is the distance between sites, not the time of the
    // first: 2, 10, 18 by default, and 2, 7 with a wait of 5.
    for (const Case& c : {Case{"8 s apart by default", {{"ORLEN_VERIFY_CHANNEL", "sites"}}, 3, {{9, 2}, {9, 10}, {9, 18}}},
                          Case{"the wait apart", {{"ORLEN_VERIFY_CHANNEL", "sites"}, {"ORLEN_VERIFY_WAIT", "5"}}, 2,
                               {{9, 2}, {9, 7}}},
                          Case{"no site: nothing opens", {{"ORLEN_VERIFY_CHANNEL", "sites"}}, 0, {}}}) {
        // The 34 built-in channels stay in the catalogue, so one that slipped into the schedule
        // would show up in the checks below.
        auto entries = MainWindowHooksVerify::schedule(c.env, catalogue(34, c.user));
        EXPECT_EQ(at(entries, Step::openChannel), c.opens) << c.what;
        // Only the user's sites: no built-in channel and no presence report.
        for (const auto& e : entries) {
            if (e.step == Step::openChannel) {
                // rfind() with position 0 can match only at the start, so a result of 0 means the
                // id begins with "user-".
                EXPECT_EQ(e.value.rfind("user-", 0), 0u) << c.what;
            }
        }
        EXPECT_TRUE(at(entries, Step::presenceReport).empty()) << c.what;
    }
}

TEST(MainWindowHooksReports, ThePresenceTextAndAppendsToExistingReportsOnly) {
    Defaults defaults("com.marivone.orlen", test::freshFolder("presence"), Defaults::Mode::Memory);
    // "[:]" is the text for an empty record; the same text stands for a missing key here and for
    // the unusable values further down.
    EXPECT_EQ(MainWindowHooks::rememberedText(defaults), "[:]");
    defaults.set("orlen.channel.signedin.remembered", Defaults::Value{{"a", true}});
    EXPECT_EQ(MainWindowHooks::rememberedText(defaults), "[\"a\": true]");
    defaults.set("orlen.channel.signedin.remembered", Defaults::Value{{"a", true}, {"b", false}});
    EXPECT_EQ(MainWindowHooks::rememberedText(defaults), "[\"a\": true, \"b\": false]");
    // Three values that hold no usable record: a plain string, an entry whose value is the text
    // "true" instead of a boolean, and an object with no entries. Each must read as empty rather
    // than raise an error or print half a record.
    for (auto odd : {Defaults::Value("yes"), Defaults::Value{{"a", "true"}}, Defaults::Value::object()}) {
        defaults.set("orlen.channel.signedin.remembered", odd);
        EXPECT_EQ(MainWindowHooks::rememberedText(defaults), "[:]") << odd.dump();
    }

    // The warm report appends only to a file of this user that is there.
    const fs::path folder = test::freshFolder("reports");
    VerificationHooks frame({}, std::make_shared<ManualTimeline>(), VerificationHooks::Setup{folder, {}});
    // The refusal must leave no file behind, or the next append would find one and succeed.
    EXPECT_FALSE(frame.appendReport(MainWindowHooks::openTimesTopic, "pool=\n", false));
    EXPECT_FALSE(fs::exists(frame.reportPath(MainWindowHooks::openTimesTopic)));
    // write() returns a value when it fails, so an empty result means the report is now there to
    // append to.
    ASSERT_TRUE(AtomicFile::write(frame.reportPath(MainWindowHooks::openTimesTopic), "ORLEN_OPEN a ms=1\n").has_value() ==
                false);
    EXPECT_TRUE(frame.appendReport(MainWindowHooks::openTimesTopic, "pool=a\n", false));
    EXPECT_EQ(AtomicFile::read(frame.reportPath(MainWindowHooks::openTimesTopic)), "ORLEN_OPEN a ms=1\npool=a\n");
    // The path has to be free again for the link further down, because create_symlink() throws
    // when something already stands there.
    frame.removeReport(MainWindowHooks::openTimesTopic);
    frame.removeReport(MainWindowHooks::openTimesTopic);  // a missing one is no error
    // A link planted at the report's path is not written through.
    const fs::path victim = folder / "victim.txt";
    ASSERT_FALSE(AtomicFile::write(victim, "keep").has_value());
    fs::create_symlink(victim, frame.reportPath(MainWindowHooks::openTimesTopic));
    // Both halves matter: the call reports that it did not append, and the file behind the link
    // keeps its text.
    EXPECT_FALSE(frame.appendReport(MainWindowHooks::openTimesTopic, "pool=\nstate=done\n", false));
    EXPECT_EQ(AtomicFile::read(victim), "keep");
}

// A sidebar state and the remote's bridge over it, on the test's time line.
struct FlipRun {
    // Members are built in the order they are declared, and the code depends on it: `rail` is
    // given the defaults, notifications, focus and time line, and `bridge` is bound to `rail`, so
    // each must come after what it uses. `probe` comes last and is destroyed first, while the
    // frame and the bridge it was given still exist.
    fs::path folder = test::freshFolder("flip");
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    Defaults defaults{"com.marivone.orlen", folder, Defaults::Mode::Memory};
    NotificationCenter notifications;
    RailFocus focus;
    RailState rail;
    RemoteRailBridge bridge{rail};
    VerificationHooks frame{{}, time, VerificationHooks::Setup{folder, {}}};
    Strings logged;
    int quits = 0;
    std::unique_ptr<SidebarFlipProbe> probe;

    explicit FlipRun(EnvMap env, RailState::Overrides overrides = {})
        : rail(defaults, notifications, overrides, focus, time) {
        // The report's path is added here so that each run is asked for, even with an otherwise
        // empty environment. emplace() leaves a value that the test has already set under this
        // name.
        env.emplace("ORLEN_VERIFY_SIDEBAR_FLIP", (folder / "flip.txt").string());
        // Quitting only counts up here, so a test can see that the probe asked for it, and how
        // often, without ending the test program.
        probe = std::make_unique<SidebarFlipProbe>(frame, bridge, SidebarFlipVerify::read(env), [this] { ++quits; },
                                                   [this](const std::string& line) { logged.push_back(line); });
    }
    Strings report() const {
        Strings lines;
        auto text = AtomicFile::read(folder / "flip.txt");
        // With no report the list is empty, so a test's check of the line count fails plainly
        // before any line is indexed.
        if (!text) return lines;
        // The last line must be ended too. getline() then returns the lines alone, with no empty
        // one after them.
        EXPECT_EQ(text->back(), '\n');
        std::istringstream in(*text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST(SidebarFlip, OnePressOpensTheNextCloses) {
    FlipRun run(EnvMap{{"ORLEN_VERIFY_SIDEBAR_FLIP_CHANNEL", "true"}});  // not "1": at Home
    run.probe->startIfAsked(run.rail);
    run.probe->startIfAsked(run.rail);  // once per process
    // 5.9 s and then 0.2 s more put the six-second mark between the two checks, so the probe ends
    // neither early nor late.
    run.time->advance(5.9);
    EXPECT_EQ(run.quits, 0) << "it takes six seconds";
    run.time->advance(0.2);
    const auto lines = run.report();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "sidebar flip probe, onChannel=false");
    EXPECT_EQ(lines[1], "before:      shown=false collapsed=true hovering=false remoteHeld=false");
    // At Home, shown goes with collapsed=false: the press widens the sidebar and hovering stays
    // false. The returned value and the state read back are both in the line because the verdict
    // looks at each of them.
    EXPECT_EQ(lines[2], "first press: returned opened=true, shown=true collapsed=false hovering=false remoteHeld=true");
    // The start of the line is compared; the collapsed, hovering and held values after it are left
    // open.
    EXPECT_EQ(lines[3].rfind("second press: returned opened=false, shown=false", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "note: at Home the open state must be collapsed=false (the wide sidebar)");
    EXPECT_EQ(lines[5], "PASS: one press opened it, the next closed it");
    // The log carries the same six lines as the report, each behind the probe's prefix.
    ASSERT_EQ(run.logged.size(), 6u);
    EXPECT_EQ(run.logged[5], std::string(SidebarFlipProbe::logPrefix) + lines[5]);
    EXPECT_EQ(run.quits, 1);
    run.time->advance(30);
    // The second startIfAsked() above must not have left another run waiting, which would quit
    // again within these 30 s.
    EXPECT_EQ(run.quits, 1);
}

TEST(SidebarFlip, OnAChannelItFloats) {
    FlipRun run(EnvMap{{"ORLEN_VERIFY_SIDEBAR_FLIP_CHANNEL", "1"}});
    run.probe->startIfAsked(run.rail);
    run.time->advance(6.1);
    const auto lines = run.report();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "sidebar flip probe, onChannel=true");
    // On a channel the sidebar stays collapsed and is shown by hovering instead, so collapsed=true
    // does not mean closed here. Compare the first test, where the same press gives
    // collapsed=false.
    EXPECT_EQ(lines[2], "first press: returned opened=true, shown=true collapsed=true hovering=true remoteHeld=true");
    EXPECT_EQ(lines[4], "note: on a channel the open state must be collapsed=true hovering=true (floating)");
    EXPECT_EQ(lines[5], "PASS: one press opened it, the next closed it");
}

TEST(SidebarFlip, AHoverBeforeTheReadingIsTheFirstFailure) {
    FlipRun run(EnvMap{});
    run.probe->startIfAsked(run.rail);
    run.time->advance(3.5);  // closed; something shows it again before the reading
    // Hovering alone makes the sidebar count as shown, even while it is collapsed, so the "before"
    // line reads shown=true.
    run.rail.hovering = true;
    // 3.5 s and 3 s make 6.5 s, past the six seconds a full run takes.
    run.time->advance(3);
    const auto lines = run.report();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1].rfind("before:      shown=true", 0), 0u) << lines[1];
    // The first failure has to lead the verdict. Others may follow it, so only the start of the
    // line is compared.
    EXPECT_EQ(lines[5].rfind("FAIL: the sidebar was already shown before the first press, so the press proves nothing",
                             0),
              0u)
        << lines[5];
}

TEST(SidebarFlip, AForcedSidebarIsNotMeasuredAndStillQuits) {
    RailState::Overrides forced;
    // A forced rail leaves the bridge without its toggle, so the probe has nothing to press. It
    // then says so in place of a verdict and ends at about 3 s, without waiting for the full six.
    forced.rail = "pinned";
    FlipRun run(EnvMap{}, forced);
    run.probe->startIfAsked(run.rail);
    run.time->advance(3.1);
    EXPECT_EQ(run.report(),
              (Strings{"sidebar flip probe, onChannel=false",
                       "NOT MEASURED: RemoteRailBridge.toggle is nil, so the app never filled the hook the sidebar "
                       "verb calls"}));
    EXPECT_EQ(run.quits, 1);
}

TEST(SidebarFlip, TheVerdictsFailures) {
    // The five values are: shown before the first press, then the first press's returned value and
    // shown state, then the same two for the second. A pass needs false, true, true, false, false.
    EXPECT_TRUE(SidebarFlipProbe::failures({false, true, true, false, false}).empty());
    // Each press fails on its own here, and both failures are listed: the first returned true but
    // left the sidebar hidden, the second returned true and left it shown.
    EXPECT_EQ(SidebarFlipProbe::failures({false, true, false, true, true}),
              (Strings{"the first press did not open the sidebar (opened=true, shown=false)",
                       "the second press did not close it (opened=true, shown=true)"}));
    // An empty path counts as not asked.
    EXPECT_FALSE(SidebarFlipVerify::read({{"ORLEN_VERIFY_SIDEBAR_FLIP", ""}}));
}

// The household library with the test's own TMDB, and the check's report.
struct NamingRun {
    test::Naming n;
    fs::path folder = test::freshFolder("naming");
    // The search goes over a real loopback connection, so this frame runs on the system's time and
    // the tests wait on the main queue instead of advancing a time line.
    VerificationHooks frame{{}, Timeline::system(), VerificationHooks::Setup{folder, {}}};

    explicit NamingRun(const Strings& files, const std::string& films = "[]") {
        // The films are loaded before the library starts, because its start already searches for
        // the files it finds.
        n.catalogue.load(json::parse("{\"films\": " + films + "}").value());
        n.files(files);
        n.h.make(n.setup());
        EXPECT_TRUE(n.started());
    }
    std::optional<std::string> run(bool testSupport) {
        // The check lives on this function's stack, so the wait below also keeps it alive until
        // its report is there. If none comes in time, the expectation fails and the result is
        // empty.
        NamingCheck check(*n.h.mesh, frame, testSupport);
        const auto path = frame.reportPath(NamingCheck::topic);
        check.run();
        EXPECT_TRUE(MainQueue::runUntil([&] { return fs::exists(path); }, test::waitCeiling));
        // The report is written once, when the check ends.
        return AtomicFile::read(path);
    }
};

TEST(NamingCheckRun, TheThirdCandidateOf2017IsAppliedAndReadBack) {
    // The film of 2017 is neither the first candidate nor the one with the most votes; the film of
    // 1982 is both. Only a choice by year leads to "Blade Runner 2049".
    NamingRun r({"clip.mkv"}, R"([{"id": 78, "title": "Blade Runner", "year": "1982", "votes": 900},
        {"id": 79, "title": "Blade Runner Black Out", "year": "2022", "votes": 500},
        {"id": 335984, "title": "Blade Runner 2049", "year": "2017", "votes": 800, "poster": "/gone.jpg"}])");
    const auto report = r.run(true);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->rfind("target=clip.mkv\nwas=clip\ncandidates=3\n  Blade Runner | ", 0), 0u) << *report;
    // The title stands twice: `applied` is the chosen candidate's, `now` is what the library gives
    // back after the change, where `was` gave "clip".
    const auto applied = report->find("\napplied=Blade Runner 2049\nnow=Blade Runner 2049\n");
    EXPECT_NE(applied, std::string::npos) << *report;
    // The poster cannot be fetched from the test's TMDB: no artwork.
    EXPECT_NE(report->find("\nartwork=none\nsource=tmdb\n"), std::string::npos) << *report;
    EXPECT_EQ(report->back(), '\n');
}

TEST(NamingCheckRun, WithoutA2017TheFirstAndAFailedSearch) {
    // The second candidate has no year at all, which the choice must cope with. With no 2017 in
    // the list the first one wins, and an empty list gives a null pointer.
    const std::vector<Enricher::Candidate> none2017{{"tmdb-1", "A", "1982", "", "tmdb", {}, {}},
                                                    {"tmdb-2", "B", std::nullopt, "", "tmdb", {}, {}}};
    EXPECT_EQ(NamingCheck::choose(none2017)->title, "A");
    EXPECT_EQ(NamingCheck::choose({}), nullptr);

    NamingRun r({"clip.mkv"});
    // The failing answer is set after the library's start, so it meets the check's own search. The
    // whole report is then this one line, with no target or candidates before it.
    r.n.catalogue.fake.route("/3/search/movie", test::FakeReply::withStatus(503));
    EXPECT_EQ(r.run(true), "SEARCH FAILED: TMDB did not answer just now.");
}

TEST(NamingCheckRun, NoCandidateAudioOnlyAndNotATestFolder) {
    {
        NamingRun r({"clip.mkv"});
        // The target and the zero count are still reported, and the empty line stands where the
        // candidates would end.
        EXPECT_EQ(r.run(true), "target=clip.mkv\nwas=clip\ncandidates=0\n\nNO CANDIDATE TO APPLY\n");
    }
    {
        NamingRun r({"Song.mp3"});
        // An audio file is not taken as a target, even when it is the library's only file.
        EXPECT_EQ(r.run(true), "NO TARGET: nothing unnamed to repoint");
    }
    {
        NamingRun r({"clip.mkv"}, R"([{"id": 335984, "title": "Blade Runner 2049", "year": "2017"}])");
        // The start may already have asked for this film, so the count is taken first and compared
        // afterwards instead of being expected to be zero.
        const auto searched = r.n.catalogue.asked("/3/search/movie").size();  // the start's own run
        EXPECT_EQ(r.run(false), NamingCheck::notMeasured);
        // Nothing was searched and the library is as it was.
        EXPECT_EQ(r.n.catalogue.asked("/3/search/movie").size(), searched);
        // The one row must still have no matched title, although the catalogue holds a film of
        // 2017 that the check would have chosen.
        auto rows = r.n.h.mesh->store()->listEnriched(10);
        ASSERT_TRUE(rows && rows->size() == 1u);
        EXPECT_FALSE(rows->front().matchedTitle);
    }
}

}  // namespace
}  // namespace orlen
