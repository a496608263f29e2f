// The watch-link run on a manual time line with a scripted page reader: the
// legs in turn, the budgets, heartbeats, a leg abandoned by its budget whose
// answer comes late, the summary, per-channel files and the trace, and the
// reading of a harvest answer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "Platform/Timeline.hpp"
#include "PlaybackVerify/WatchLinks.hpp"
#include "Shell/VerificationHooks.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using Found = WatchLinks::Found;

// One pending page read the test answers when it likes.
struct Pending {
    std::string id;
    WatchLinks::Progress progress;
    WatchLinks::Completion completion;
};

// Wires a WatchLinks to a manual clock and a page reader that the test answers by hand. The
// callbacks hold this, so a Bench must stay where it was built. links is declared last and so
// destroyed first, while the hooks it was given and the vectors its callbacks write to still
// exist.
struct Bench {
    std::filesystem::path folder = test::freshFolder("watchlinks");
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    std::vector<std::string> log;
    std::vector<Pending> reads;
    // Holds taken and holds given back; a finished run must leave them equal.
    int held = 0, released = 0;
    bool other = false;
    std::unique_ptr<VerificationHooks> hooks;
    std::unique_ptr<WatchLinks> links;

    explicit Bench(EnvMap env = {}) {
        VerificationHooks::Setup setup;
        setup.folder = folder;
        // The hooks and the runner share one log, so a test searches a single list whichever of
        // them wrote the line.
        setup.log = [this](const std::string& l) { log.push_back(l); };
        hooks = std::make_unique<VerificationHooks>(std::move(env), time, setup);
        WatchLinks::Setup s;
        // Channels without a rule end at once, as the page reader ends them.
        s.fetch = [this](const std::string& id, WatchLinks::Progress p, WatchLinks::Completion c) {
            // This answer comes inside the fetch call itself, before it returns, so the runner
            // must cope with a leg that ends while it is still being started. The Found keeps its
            // initial stage, "started".
            if (!WatchLinkRules::rules(id)) {
                Found f{.channel = id};
                f.note = "no watch-link rule for " + id;
                return c(f);
            }
            // The stage is reported before the read is stored, so a test that finds an entry in
            // reads can count on "loading" as that leg's stage.
            p("loading");
            // Both callbacks are kept after the leg is over, which lets a test call them again
            // once the budget has abandoned it.
            reads.push_back({id, p, c});
        };
        s.otherOrlenIsRunning = [this] { return other; };
        // Returns the release function; the count in released rises only when the runner calls it.
        s.holdActivity = [this](const std::string&) {
            ++held;
            return std::function<void()>([this] { ++released; });
        };
        s.log = [this](const std::string& l) { log.push_back(l); };
        links = std::make_unique<WatchLinks>(*hooks, std::move(s));
    }
    // Read afresh from disk at every call, so checks see what has been written up to that moment.
    std::string trace() const { return test::slurp(folder / "orlen-watchlinks-trace.txt"); }
    nlohmann::json summary() const { return nlohmann::json::parse(test::slurp(folder / "orlen-watchlinks.json")); }
    nlohmann::json one(const std::string& id) const {
        return nlohmann::json::parse(test::slurp(folder / ("orlen-watchlinks-" + id + ".json")));
    }
    // Counts by moving one character past the last hit. Nothing writes the trace during the loop,
    // since the clock moves only when a test advances it.
    int count(const std::string& piece) const {
        int n = 0;
        for (std::size_t at = trace().find(piece); at != std::string::npos; at = trace().find(piece, at + 1)) ++n;
        return n;
    }
};

// A finished leg with one link seen, matched and picked. These numbers return in the trace as
// "hrefs=1 matched=1 -> " and the address.
Found pickedFound(const std::string& id, const std::string& url) {
    Found f{.channel = id};
    f.stage = "done";
    f.hrefsSeen = 1;
    f.matched = 1;
    f.url = url;
    f.why = "matched";
    return f;
}

TEST(WatchLinksRun, IdsBudgetsAndFileNames) {
    // Blanks and tabs around an id are cut and empty pieces between commas dropped. The lines
    // below add that a repeated id is kept, so it would get two legs, and that a newline is not
    // trimmed.
    EXPECT_EQ(WatchLinks::ids(" disneyplus ,, hbomax ,netflix "),
              (std::vector<std::string>{"disneyplus", "hbomax", "netflix"}));
    EXPECT_EQ(WatchLinks::ids("\ta\t,a"), (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(WatchLinks::ids(" , ,,\t"), std::vector<std::string>{});
    EXPECT_EQ(WatchLinks::ids("a\n"), std::vector<std::string>{"a\n"});

    struct Row {
        std::optional<std::string> value;
        double budget;
        bool unusable;
    };
    // Text that does not read wholly as a number ("abc", "12s", "") falls back to 90 quietly. Text
    // that does read as one but cannot serve as a time span (inf, nan, 1e300) also gives 90, and
    // raises the flag as well. Zero is a real budget, not a missing one.
    const Row rows[] = {{std::nullopt, 90, false}, {"0", 0, false},  {"12.5", 12.5, false}, {"abc", 90, false},
                        {"12s", 90, false},        {"", 90, false},  {"inf", 90, true},     {"nan", 90, true},
                        {"1e300", 90, true},       {"30", 30, false}};
    for (const auto& r : rows) {
        // Starts false for every row, so a flag raised by "inf" cannot carry over into "30".
        bool unusable = false;
        EXPECT_EQ(WatchLinks::budget(r.value, &unusable), r.budget) << r.value.value_or("(none)");
        EXPECT_EQ(unusable, r.unusable) << r.value.value_or("(none)");
    }
    // Sixty-four characters is the longest id that may become part of a file name; the bad list
    // below has the same letter 65 times. Slashes, blanks, non-ASCII letters and the empty id are
    // refused too.
    for (const std::string& ok : std::vector<std::string>{"disneyplus", "hbo-adultswim", "a.b_c", std::string(64, 'x')})
        EXPECT_TRUE(WatchLinks::fileSafe(ok)) << ok;
    for (const std::string& bad : std::vector<std::string>{"", "../x", "a/b", "a b", "é", std::string(65, 'x')})
        EXPECT_FALSE(WatchLinks::fileSafe(bad)) << bad;
    // Fractions of a second are cut, not rounded: 1'700'000'000.9 stays at 22:13:20, where
    // rounding would give 22:13:21.
    EXPECT_EQ(WatchLinks::traceTime(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(WatchLinks::traceTime(1'700'000'000.9), "2023-11-14T22:13:20Z");
}

TEST(WatchLinksRun, FoundKeysInOrderAndBack) {
    Found f = pickedFound("hbomax", "https://x/video/watch/1");
    f.shapes = {"/a x1"};
    f.candidates = {"https://x/video/watch/1"};
    f.clickable = 3;
    std::vector<std::string> keys;
    // Held in a variable because items() only refers to the object; looping over a temporary's
    // items could leave the loop reading a destroyed one.
    const auto encoded = f.encoded();
    for (auto& [k, v] : encoded.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"channel", "page", "finalURL", "hrefsSeen", "matched", "url", "why",
                                              "shapes", "candidates", "note", "clickable", "stage"}));
    // Plain nlohmann::json sorts its keys, so this round trip also shows that decoding goes by
    // name and not by the order checked above.
    EXPECT_EQ(Found::decoded(nlohmann::json(f.encoded())), f);
    // A missing link is told in two ways: encoded() leaves the key out, while asDictionary() keeps
    // it as empty text, which makes the full 12 keys. oneFile() has 11, the same set without
    // clickable.
    Found none{.channel = "a"};
    EXPECT_FALSE(none.encoded().contains("url"));
    EXPECT_EQ(Found::decoded(nlohmann::json(none.encoded())), none);
    EXPECT_EQ(none.asDictionary()["url"], "");
    EXPECT_EQ(none.asDictionary().size(), 12u);
    EXPECT_FALSE(none.oneFile().contains("clickable"));
    EXPECT_EQ(none.oneFile().size(), 11u);
    auto missing = nlohmann::json(none.encoded());
    // Unlike url, note must be present even when it is empty; without it decoding gives nothing
    // rather than a Found with a gap.
    missing.erase("note");
    EXPECT_FALSE(Found::decoded(missing));
}

TEST(WatchLinksRun, HarvestAnswers) {
    auto rule = *WatchLinkRules::rules("disneyplus");
    struct Row {
        const char* what;
        std::optional<std::string> answer, error;
        std::string note;
        long long hrefs;
    };
    const std::string tiles =
        "this page's tiles are not links: 0 anchors against 40 clickable elements. Nothing is wrong with the "
        "account. Drive this service with the play press (PlayPress) rather than a watch link.";
    // An answer that is missing, is not JSON or has the wrong form ends in the same "no result"
    // note, and only an evaluation error brings its own text. The tiles note needs more than twice
    // as many clickables as links: 40 against 0 qualifies, 2 against 1 does not. A harvest that
    // threw leaves the note empty, because that is told in why, checked below.
    const Row rows[] = {
        {"no answer", std::nullopt, std::nullopt, "could not read the page's links: no result", 0},
        {"not JSON", "hello", std::nullopt, "could not read the page's links: no result", 0},
        {"evaluation error", std::nullopt, "TypeError: x", "could not read the page's links: TypeError: x", 0},
        {"links not a list", R"({"links":3})", std::nullopt, "could not read the page's links: no result", 0},
        {"a link not an object", R"({"links":[1]})", std::nullopt, "could not read the page's links: no result", 0},
        {"tiles, not links", R"({"links":[],"clickable":40})", std::nullopt, tiles, 0},
        {"a harvest that threw", R"({"links":[],"error":"boom"})", std::nullopt, "", 0},
        {"two clickables for one link is not more than twice", R"({"links":[{"url":"https://a/x"}],"clickable":2})",
         std::nullopt, "", 1},
    };
    for (const auto& r : rows) {
        Found f{.channel = "disneyplus"};
        WatchLinks::takeHarvest(f, rule, r.answer, r.error);
        EXPECT_EQ(f.note, r.note) << r.what;
        EXPECT_EQ(f.hrefsSeen, r.hrefs) << r.what;
    }
    Found threw{.channel = "disneyplus"};
    WatchLinks::takeHarvest(threw, rule, R"({"links":[],"error":"boom"})", std::nullopt);
    EXPECT_TRUE(threw.why.starts_with("NOT MEASURED: ")) << threw.why;

    // Fourteen entries, two of which do not count: an empty address and one that is a number. That
    // leaves ten numbered plays, /play/r and /home, so 12 are seen and 11 match. The clickable
    // count is text and is read as 0.
    std::string many = R"({"clickable":"x","links":[{"url":""},{"url":7,"text":"a"},)";
    // "yes" is text, not true, so these ten do not count as resumable and cannot compete with
    // /play/r.
    for (int i = 0; i < 10; ++i) many += R"({"url":"https://d/play/)" + std::to_string(i) + R"(","resumable":"yes"},)";
    many += R"({"url":"https://d/play/r","text":"Bluey","resumable":true},{"url":"https://d/home"}]})";
    Found f{.channel = "disneyplus"};
    WatchLinks::takeHarvest(f, rule, many, std::nullopt);
    EXPECT_EQ(f.hrefsSeen, 12);
    EXPECT_EQ(f.matched, 11);
    // The candidate list stops at eight, /play/0 to /play/7, yet the pick is /play/r, the eleventh
    // match. The choice is therefore made over the matches and not over the shortened list.
    EXPECT_EQ(f.candidates.size(), 8u);
    EXPECT_EQ(f.candidates.front(), "https://d/play/0");
    EXPECT_EQ(f.clickable, 0);
    EXPECT_EQ(f.url, "https://d/play/r");
    EXPECT_EQ(f.why, "picked https://d/play/r (part way through, resumes into the stream; matched \"/play/\" (rank 1 of "
                     "3); \"Bluey\")");
    // Shapes stop at eight as well. With every count at 1 they stand in alphabetical order, so
    // /home leads although it came last, and /play/7 and later fall off.
    EXPECT_EQ(f.shapes, (std::vector<std::string>{"/home x1", "/play/0 x1", "/play/1 x1", "/play/2 x1", "/play/3 x1",
                                                  "/play/4 x1", "/play/5 x1", "/play/6 x1"}));
}

TEST(WatchLinksRun, LegsInTurnWithSummaryFilesAndTrace) {
    Bench b;
    b.other = true;
    std::optional<std::vector<Found>> done;
    // The summary is already on disk when run() returns, marked partial, with the leg under way
    // counted in "run".
    ASSERT_TRUE(b.links->run(" disneyplus ,, hbomax ,netflix ", [&](std::vector<Found> r) { done = r; }));
    EXPECT_FALSE(b.links->run("x")) << "a second run while one goes on";
    EXPECT_EQ(b.held, 1);
    // One read only: the next leg's page is not asked for until the present leg has ended.
    ASSERT_EQ(b.reads.size(), 1u);
    EXPECT_EQ(b.summary()["state"], "partial");
    EXPECT_EQ(b.summary()["planned"], 3);
    EXPECT_EQ(b.summary()["run"], 1);
    EXPECT_EQ(b.summary()["results"][0]["stage"], "loading");
    b.reads[0].progress("looking for rows (try 1)");
    EXPECT_EQ(b.summary()["results"][0]["stage"], "looking for rows (try 1)");

    // Rows that come late: a heartbeat every 5 s while the leg waits.
    b.time->advance(20);
    // Beats at 5, 10, 15 and 20 s make four, the one due exactly at the end of the advance
    // included. The leading ellipsis tells them apart from stage lines such as "  disneyplus:
    // loading".
    EXPECT_EQ(b.count("\u2026disneyplus still looking for rows (try 1) at "), 4);
    EXPECT_NE(b.trace().find("\u2026disneyplus still looking for rows (try 1) at 20 s\n"), std::string::npos);
    b.reads[0].completion(pickedFound("disneyplus", "https://www.disneyplus.com/play/1"));
    b.time->advance(10);
    EXPECT_EQ(b.count("\u2026disneyplus"), 4) << "heartbeats stop when the leg ends";

    ASSERT_EQ(b.reads.size(), 2u);
    EXPECT_EQ(b.reads[1].id, "hbomax");
    // Done but without an address, so the leg counts as run and not as one that gave a link: the
    // totals below say 1 of 3.
    Found hbo{.channel = "hbomax"};
    hbo.stage = "done";
    hbo.why = "NOT MEASURED: x";
    // Everything left happens inside this call: the hbomax leg closes, netflix starts and ends,
    // and the run's completion fires, so no advance is needed before the checks.
    b.reads[1].completion(hbo);
    // netflix has no rule and ends at once: the run is over.
    ASSERT_TRUE(done);
    ASSERT_EQ(done->size(), 3u);
    EXPECT_EQ((*done)[2].stage, "started");
    EXPECT_EQ(b.released, 1);
    EXPECT_FALSE(b.links->running());

    auto s = b.summary();
    EXPECT_EQ(s["state"], "done");
    EXPECT_EQ(s["planned"], 3);
    EXPECT_EQ(s["run"], 3);
    EXPECT_EQ(s["results"][0]["url"], "https://www.disneyplus.com/play/1");
    EXPECT_EQ(s["results"][1]["url"], "");
    EXPECT_EQ(b.one("netflix")["note"], "no watch-link rule for netflix");
    EXPECT_EQ(b.one("netflix")["stage"], "started");
    EXPECT_EQ(b.one("hbomax")["why"], "NOT MEASURED: x");

    const std::string t = b.trace();
    for (const char* line : {"note: another Orlen is running.", "run starting: disneyplus, hbomax, netflix; 90 s per leg",
                             "leg 1/3 disneyplus: starting", "  disneyplus: loading",
                             "leg 1/3 disneyplus: done, hrefs=1 matched=1 -> https://www.disneyplus.com/play/1",
                             "leg 3/3 netflix: started, hrefs=0 matched=0 -> none",
                             "run done: 1 of 3 services gave a link"})
        EXPECT_NE(t.find(line), std::string::npos) << line;
    // The manual clock starts at 1'700'000'000 s, which gives this stamp. The note about the other
    // Orlen must come ahead of the "run starting" line.
    EXPECT_TRUE(t.starts_with("2023-11-14T22:13:20Z note: another Orlen")) << t.substr(0, 60);
    // The log words a leg differently from the trace: "stage=", NONE in capitals, and the reason
    // in brackets, here empty.
    EXPECT_NE(std::find(b.log.begin(), b.log.end(), "ORLEN_PROBE_WATCHLINKS netflix: stage=started hrefs=0 matched=0 -> NONE ()"),
              b.log.end());
    EXPECT_NE(std::find(b.log.begin(), b.log.end(), "ORLEN_PROBE_WATCHLINKS run done: 1 of 3 services gave a link"),
              b.log.end());
    for (const char* f : {"orlen-watchlinks.json", "orlen-watchlinks-netflix.json", "orlen-watchlinks-trace.txt"}) {
        struct stat st{};
        ASSERT_EQ(::stat((b.folder / f).c_str(), &st), 0) << f;
        // Only the owner may read or write the run's files.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
}

TEST(WatchLinksRun, BudgetsAndALateAnswer) {
    {
        Bench b(EnvMap{{WatchLinks::secondsVariable, "0"}});
        b.links->run("disneyplus,hbomax");
        EXPECT_EQ(b.reads.size(), 1u) << "the time-out waits for the time line";
        // Moves the clock by nothing but lets what is already due fire. Even a zero budget never
        // ends a leg inside run() itself.
        b.time->advance(0);
        b.time->advance(30);
        ASSERT_EQ(b.reads.size(), 2u);
        for (const char* id : {"disneyplus", "hbomax"}) {
            EXPECT_EQ(b.one(id)["stage"], "timed out") << id;
            // The timed-out stage replaces "loading", so the note is where the last stage reached
            // can still be read.
            EXPECT_EQ(b.one(id)["note"], "no answer after 0 s; the runner moved on (last stage: loading)") << id;
        }
        // Thirty seconds pass in this block, enough for six beats, so a timer left behind by an
        // ended leg would show here.
        EXPECT_EQ(b.count("still"), 0) << "no heartbeat";
        EXPECT_EQ(b.summary()["state"], "done");
    }
    // The trace shows whole seconds, so 12.5 is written as 12 although the leg really gets 12.5.
    // Only "inf" earns the extra line, as "abc" is not flagged unusable. netflix ends at once, so
    // the clock need not move.
    for (auto [value, traced, line] : {std::tuple{"12.5", "; 12 s per leg", false}, {"abc", "; 90 s per leg", false},
                                       {"inf", "; 90 s per leg", true}}) {
        Bench b(EnvMap{{WatchLinks::secondsVariable, value}});
        b.links->run("netflix");
        EXPECT_NE(b.trace().find(traced), std::string::npos) << value;
        EXPECT_EQ(b.trace().find("no whole number of seconds") != std::string::npos, line) << value;
    }
    {
        // 12.5 s: heartbeats at 5 and 10 only, the leg ends at 12.5.
        Bench b(EnvMap{{WatchLinks::secondsVariable, "12.5"}});
        b.links->run("disneyplus,hbomax");
        b.time->advance(12.4);
        EXPECT_EQ(b.reads.size(), 1u);
        b.time->advance(0.1);
        ASSERT_EQ(b.reads.size(), 2u);
        EXPECT_EQ(b.count("\u2026disneyplus still"), 2);
        // The abandoned leg answers while the next runs: ignored.
        b.reads[0].progress("reading the links");
        b.reads[0].completion(pickedFound("disneyplus", "https://late/play/1"));
        EXPECT_EQ(b.summary()["results"][0]["stage"], "timed out");
        // The late progress call must not touch the leg now running: a runner that applied it to
        // the current leg would show "reading the links" here.
        EXPECT_EQ(b.summary()["results"][1]["stage"], "loading");
        b.reads[1].completion(pickedFound("hbomax", "https://h/video/watch/2"));
        EXPECT_EQ(b.one("hbomax")["stage"], "done");
        EXPECT_EQ(b.one("hbomax")["url"], "https://h/video/watch/2");
        EXPECT_EQ(b.one("disneyplus")["url"], "");
    }
}

TEST(WatchLinksRun, EmptySpecAndUnsafeIdsAndLinks) {
    {
        Bench b;
        // No ids is still a run: it writes a summary and closes with 0 of 0 instead of being
        // refused.
        b.links->run(" , ,");
        EXPECT_EQ(b.summary()["state"], "done");
        EXPECT_EQ(b.summary()["planned"], 0);
        EXPECT_NE(b.trace().find("run starting: ; 90 s per leg"), std::string::npos);
        EXPECT_NE(b.trace().find("run done: 0 of 0 services gave a link"), std::string::npos);
    }
    {
        Bench b;
        // A link where the summary goes is replaced, not written through.
        auto victim = b.folder / "victim.txt";
        test::writeFile(victim, "keep");
        // Both links must be in place before run(), because the first write is the one that has to
        // meet them.
        std::filesystem::create_symlink(victim, b.folder / "orlen-watchlinks.json");
        // A link where the trace goes: the trace stays in the log only.
        auto traceVictim = b.folder / "trace-victim.txt";
        test::writeFile(traceVictim, "keep");
        std::filesystem::create_symlink(traceVictim, b.folder / "orlen-watchlinks-trace.txt");
        // An id that cannot be a file name still gets its leg, its log lines and its place in the
        // summary; only the per-channel file is left out. The last checks look for that file in
        // the folder and one level above.
        b.links->run("../x");
        EXPECT_EQ(test::slurp(victim), "keep");
        EXPECT_FALSE(std::filesystem::is_symlink(b.folder / "orlen-watchlinks.json"));
        EXPECT_EQ(b.summary()["state"], "done");
        EXPECT_EQ(test::slurp(traceVictim), "keep");
        EXPECT_NE(std::find(b.log.begin(), b.log.end(), "ORLEN_PROBE_WATCHLINKS leg 1/1 ../x: starting"), b.log.end());
        for (auto& e : std::filesystem::directory_iterator(b.folder))
            EXPECT_EQ(e.path().filename().string().find("x.json"), std::string::npos) << e.path();
        EXPECT_FALSE(std::filesystem::exists(b.folder.parent_path() / "x.json"));
    }
}

}  // namespace
}  // namespace orlen
