// The main window's start-up work and the hook frame on a manual time line:
// the order of the service steps and the hook arming, the arming forms, the
// delays, the settings render that starts nothing, the reports of the warm
// plans and the sign-in jar check, the Netflix history report with a stand-in,
// the life limit, and reports that never follow a planted link.
#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/stat.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "Channels/ChannelWebView.hpp"
#include "CommandsVerify/CommandsVerify.hpp"
#include "SettingsVerify/SettingsVerify.hpp"
#include "Commands/StartupHooks.hpp"
#include "Commands/StartupWork.hpp"
#include "CommandsFixture.hpp"
#include "Platform/AtomicFile.hpp"
#include "Shell/LifeLimit.hpp"
#include "ShellVerify/ShellVerify.hpp"
#include "Shell/VerificationHooks.hpp"
#include "support/QuietPool.hpp"
#include "support/BuiltinChannel.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

class StartupWorkTest : public ::testing::Test {
protected:
    // A frame over `env` whose every hook member records its number.
    struct Run {
        // Wires a recorder into each hook of the table and each slot of the work, so one trace
        // shows how the two interleave. The trace is held by reference and must outlive the Run,
        // while numbers and names are copied into the lambdas because the loop variables are gone
        // when they run.
        Run(EnvMap env, std::shared_ptr<ManualTimeline> time, fs::path folder, std::vector<std::string>& trace)
            : hooks(env, time, VerificationHooks::Setup{folder, [&trace](const std::string& l) { trace.push_back(l); }}),
              work(CommandsVerify::read(env).settingsRender, hooks,
                   StartupWork::Handlers{[&trace, limit = ShellVerify::read(env).lifeLimit] {
                                             if (limit) trace.push_back("life limit");
                                         },
                                         [&trace](const std::string& owner) { trace.push_back("not built: " + owner); }}) {
            for (const auto& r : VerificationHooks::table())
                hooks.setMember(r.number, [&trace, n = r.number] { trace.push_back("hook " + std::to_string(n)); });
            for (const auto& s : work.slots()) work.set(s.step, [&trace, name = s.name] { trace.push_back(name); });
        }
        // Must stay above work, whose initialiser is handed the hooks.
        VerificationHooks hooks;
        StartupWork work;
    };

    // Shared with the hooks, so advancing it in a test fires what they have scheduled; no real
    // time passes.
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    fs::path folder = test::freshFolder("reports");
    std::vector<std::string> trace;
};

TEST_F(StartupWorkTest, StepsAndHooksRunInTheirOrder) {
    EnvMap env;
    // Gives each hook a value its arming form accepts: "x" for nonEmpty, and "1" for the others,
    // where it counts as the exact one, as present and as the alternative to photo.
    for (const auto& r : VerificationHooks::table()) env[r.variable] = r.arming == VerificationHooks::Arming::nonEmpty ? "x" : "1";
    Run run(env, time, folder, trace);
    ASSERT_TRUE(run.work.run());
    // At once: the service steps and the hooks that start inside the action.
    const std::vector<std::string> atOnce = {
        "the remote control host", "the link router", "the playback automation", "the Siri Remote input",
        "the household mesh and watch progress", "the Dropbox source", "the channel view pool's adapting", "idle quit",
        "the shortcut actions", "hook 6", "hook 7", "hook 8", "hook 9", "hook 11", "hook 12", "hook 13",
        "life limit", "hook 17", "the Sonos rooms", "the shortcut store's key monitor", "hook 19",
    };
    // The time line has not moved yet, so this is what runs inside run() itself. The life limit,
    // hook 17 and hook 19 have fixed places among the steps, and hook 17 comes before the Sonos
    // rooms.
    EXPECT_EQ(trace, atOnce);
    trace.clear();
    // Then the delayed ones at their moments; hook 2 repeats every second.
    time->advance(22);
    const std::vector<std::string> later = {
        "hook 2",  // 1 s
        "hook 2",  // 2 s
        "hook 1", "hook 3", "hook 4", "hook 21", "hook 2",  // 3 s (table order at one moment)
        "hook 10", "hook 20", "hook 2",                      // 4 s
        "hook 5", "hook 2",                                  // 5 s
        "hook 3",                                            // 5.5 s
    };
    // Guards the range below, which would otherwise reach past the end of a shorter trace. Just
    // the beginning is compared, as hook 2 goes on after 5.5 s.
    ASSERT_GE(trace.size(), later.size());
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + static_cast<long>(later.size())), later);
    auto count = [&](const std::string& s) { return std::count(trace.begin(), trace.end(), s); };
    // Once a second from 1 s to 22 s, both included, makes 22.
    EXPECT_EQ(count("hook 2"), 22);
    for (auto n : {14, 15, 16, 18}) EXPECT_EQ(count("hook " + std::to_string(n)), 1) << n;
}

// A step nobody owns is reported by name in its place, every run; a work
// made without either handler is refused, naming the one missing.
TEST_F(StartupWorkTest, AnUnownedStepIsReportedAndHandlersAreRequired) {
    // With an empty environment no hook is armed and there is no life limit, so the trace holds
    // the service steps alone.
    Run run({}, time, folder, trace);
    // An empty function takes the recorder out of the slot again, leaving the step without an
    // owner.
    run.work.set(StartupWork::Step::dropbox, {});
    run.work.set(StartupWork::Step::sonosRooms, {});
    for (int round = 0; round < 2; ++round) {
        trace.clear();
        ASSERT_TRUE(run.work.run());
        const std::vector<std::string> expected = {
            "the remote control host", "the link router", "the playback automation", "the Siri Remote input",
            "the household mesh and watch progress", "not built: the Dropbox source",
            "the channel view pool's adapting", "idle quit", "the shortcut actions", "not built: the Sonos rooms",
            "the shortcut store's key monitor",
        };
        EXPECT_EQ(trace, expected) << "round " << round;
    }

    VerificationHooks hooks({}, time, VerificationHooks::Setup{folder, [](const std::string&) {}});
    // Turns the constructor's outcome into text: the exception's message, or "accepted" when
    // nothing was thrown, so a failing comparison says which of the two happened.
    auto refusal = [&](StartupWork::Handlers handlers) -> std::string {
        try {
            StartupWork work(false, hooks, std::move(handlers));
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return "accepted";
    };
    EXPECT_EQ(refusal({{}, [](const std::string&) {}}), "StartupWork: the armLifeLimit handler is empty");
    EXPECT_EQ(refusal({[] {}, {}}), "StartupWork: the notBuilt handler is empty");
}

TEST_F(StartupWorkTest, SettingsRenderStartsNothing) {
    // The jar variable is set as well, to show that the render holds back the hooks too. Hook 18
    // would otherwise be waiting on the time line.
    EnvMap env = {{SettingsVerify::settingsRenderVariable, "general"}, {"ORLEN_VERIFY_JAR", "1"}};
    Run run(env, time, folder, trace);
    EXPECT_FALSE(run.work.run());
    time->advance(60);
    EXPECT_TRUE(trace.empty());
    // An empty trace could also mean that something is due after the 60 seconds; zero waiting
    // entries rule that out.
    EXPECT_EQ(time->waiting(), 0u);
    // An empty value asks for nothing.
    Run plain({{SettingsVerify::settingsRenderVariable, ""}}, time, folder, trace);
    EXPECT_TRUE(plain.work.run());
}

TEST_F(StartupWorkTest, ArmingFormsAreExact) {
    using A = VerificationHooks::Arming;
    struct Case {
        A arming;
        // nullopt is a variable that is not set, and an empty string one that is set to nothing.
        // The present form takes the second and refuses the first, while nonEmpty refuses both.
        std::optional<std::string> value;
        bool armed;
    } cases[] = {
        {A::one, "1", true},         {A::one, "true", false},     {A::one, "01", false},
        {A::one, "", false},         {A::one, std::nullopt, false}, {A::present, "", true},
        {A::present, std::nullopt, false}, {A::nonEmpty, "", false}, {A::nonEmpty, "a", true},
        {A::oneOrPhoto, "photo", true}, {A::oneOrPhoto, "1", true}, {A::oneOrPhoto, "Photo", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(VerificationHooks::armed(c.arming, c.value), c.armed)
            << static_cast<int>(c.arming) << " " << c.value.value_or("(unset)");

    VerificationHooks hooks({{"ORLEN_PROBE_JUMP", ""}, {"ORLEN_PROBE_WATCHLINKS", ""}, {"ORLEN_VERIFY_WARMPLAN", "true"}},
                            time, VerificationHooks::Setup{folder, [this](const std::string& l) { trace.push_back(l); }});
    // No member was set on these hooks, yet the armed one is returned by its number, with a log
    // line beside it. The empty watch links value and "true" for the warm plan arm nothing, so
    // neither gets a number or a line.
    EXPECT_EQ(hooks.arm(1, 21), std::vector<int>{5});
    EXPECT_EQ(trace, std::vector<std::string>{"ORLEN_VERIFY: ORLEN_PROBE_JUMP is set, but its hook is not part of this build"});

    // The text must be a number as a whole: "2s" is not read as 2 but falls back to 3, like the
    // empty value. "0" is a number and stays 0.
    for (auto [value, delay] : std::vector<std::pair<std::string, double>>{{"7.5", 7.5}, {"", 3}, {"2s", 3}, {"0", 0}})
        EXPECT_EQ(VerificationHooks::shortcutDelay({{"ORLEN_VERIFY_SHORTCUT_AT", value}}), delay) << value;
}

TEST_F(StartupWorkTest, LifeLimitArmsOnlyForTestInstancesWithAPositiveLimit) {
    struct Case {
        EnvMap env;
        std::optional<double> limit;
    } cases[] = {
        {{}, std::nullopt},                                            // not a test instance
        {{{"ORLEN_PROBE_TVMODE", "1"}}, 240},                          // a probe alone makes one
        {{{"ORLEN_VERIFY_JAR", "1"}, {"ORLEN_MAXLIFE", "0"}}, std::nullopt},
        {{{"ORLEN_VERIFY_JAR", "1"}, {"ORLEN_MAXLIFE", "-3"}}, std::nullopt},
        {{{"ORLEN_VERIFY_JAR", "1"}, {"ORLEN_VERIFY_MAXLIFE", "45"}}, 45},
    };
    for (auto& c : cases) {
        std::vector<std::string> lines;
        int quits = 0;
        std::vector<double> watchdogs;
        // The quit and the watchdog are replaced by recorders, so the test survives reaching the
        // limit. The result is the limit that was armed, or nullopt when there is none.
        auto armed = LifeLimit::arm(ShellVerify::read(c.env).lifeLimit, [&] { ++quits; }, time,
                                    LifeLimit::Setup{[&](const std::string& l) { lines.push_back(l); },
                                                     [&](double s) { watchdogs.push_back(s); }});
        EXPECT_EQ(armed, c.limit);
        if (!c.limit) {
            EXPECT_TRUE(lines.empty());
            EXPECT_TRUE(watchdogs.empty());
            continue;
        }
        EXPECT_EQ(lines, std::vector<std::string>{LifeLimit::armedLine(*c.limit)});
        // The watchdog gets 20 seconds more than the limit, so the polite quit has its chance
        // first: 45 gives 65, and 240 gives 260.
        EXPECT_EQ(watchdogs, std::vector<double>{*c.limit + 20});
        // Stops half a second early to show that nothing fires too soon; the next half second
        // lands exactly on the limit. The time line is shared by the cases, but the steps are
        // relative, so earlier cases do not matter.
        time->advance(*c.limit - 0.5);
        EXPECT_EQ(quits, 0);
        time->advance(0.5);
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(lines.back(), "ORLEN_VERIFY: max life reached, quitting so no test window is left behind");
    }
    EXPECT_EQ(LifeLimit::armedLine(240), "ORLEN_VERIFY: this instance ends itself in 240 s");
    EXPECT_EQ(LifeLimit::watchdogLine(21), "ORLEN_VERIFY: watchdog at 21 s; the polite quit never ran, exiting cleanly");
}

class PoolHooksTest : public StartupWorkTest, public test::CommandsFixture {
protected:
    void SetUp() override {
        // The memory size and the number of visible channels are passed in as fixed values, made
        // in SetUp() so each test gets a pool of its own.
        pool = std::make_unique<ChannelViewPool>(
            objects.services, test::quietPoolSetup(*defaults, WarmConditions{.physicalGiB = 16, .visibleChannels = 6}));
    }
    // A report that cannot be read comes back as "(none)", which lets a test state that nothing
    // has been written yet.
    std::string report(const std::string& name) { return AtomicFile::read(folder / name).value_or("(none)"); }
    std::unique_ptr<ChannelViewPool> pool;
};

TEST_F(PoolHooksTest, WarmPlanReportHasItsFourLines) {
    VerificationHooks hooks({{"ORLEN_VERIFY_WARMPLAN", "1"}}, time, VerificationHooks::Setup{folder, {}});
    StartupHooks::install(hooks, *pool, {});
    hooks.arm(13, 13);
    // Hook 13 writes on arming, so the time line is not advanced. Of five wanted channels the
    // first line picks two, the second picks none and the third one. A line without a pick still
    // ends in the arrow and its space.
    EXPECT_EQ(report("orlen-warmplan.txt"),
              "active=disneyplus wanted=marvel,netflix,pixar,hulu,hbomax -> netflix,hbomax\n"
              "active=netflix present=disneyplus wanted=marvel,netflix,pixar -> \n"
              "active=netflix wanted=marvel,pixar -> marvel\n"
              "state=done\n");
    struct stat st {};
    ASSERT_EQ(stat((folder / "orlen-warmplan.txt").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may read and write,
    // group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PoolHooksTest, JarCheckBeforeAndAfterPagesExist) {
    VerificationHooks hooks({{"ORLEN_VERIFY_JAR", "1"}}, time, VerificationHooks::Setup{folder, {}});
    StartupHooks::install(hooks, *pool, {});
    hooks.arm(18, 18);
    time->advance(9.9);
    EXPECT_EQ(report("orlen-jar.txt"), "(none)") << "it waits ten seconds";
    time->advance(0.1);
    EXPECT_EQ(report("orlen-jar.txt"),
              "NOT MEASURED: sharedState=nil youtube=ok youtubemusic=ok netflix=ok\nstate=done\n");

    // Before this call the pool has no shared state, and the report says so. Arming the same hook
    // again then starts a new wait of ten seconds from the present moment and replaces the earlier
    // report.
    pool->follow(channels);
    hooks.arm(18, 18);
    time->advance(10);
    // YouTube Music uses the youtube jar, so opening it releases the YouTube page, while Netflix
    // has a jar of its own and stays. That is why the two lists differ in one name.
    EXPECT_EQ(report("orlen-jar.txt"),
              "jars: youtube=youtube youtubemusic=youtube netflix=netflix\n"
              "after opening youtube + netflix: [\"netflix\", \"youtube\"]\n"
              "after opening youtubemusic:      [\"netflix\", \"youtubemusic\"]\n"
              "youtube released = true (expected true)\n"
              "netflix kept     = true (expected true, it is a different sign-in)\n"
              "state=done\n");
}

TEST_F(PoolHooksTest, HistoryReportWithAStandInAndLinksNeverFollowed) {
    std::function<void(StartupHooks::History)> pending;
    VerificationHooks hooks({{"ORLEN_PROBE_NETFLIX_HISTORY", "1"}}, time, VerificationHooks::Setup{folder, {}});
    StartupHooks::install(hooks, *pool,
                          StartupHooks::Automation{[&](auto done) { pending = std::move(done); }, {},
                                                   CommandsVerify::netflixHistoryVariable, CommandsVerify::watchLinksVariable});
    // A link planted at the report's name, pointing at a file of the user's.
    fs::path victim = folder / "victim.txt";
    // The write returns an error value, so false means that it succeeded.
    ASSERT_FALSE(AtomicFile::write(victim, "keep me\n"));
    fs::create_symlink(victim, folder / "orlen-netflix-history.json");
    hooks.arm(6, 6);
    // Arming has asked for the history and nothing has been answered yet. Calling an empty
    // std::function would throw, so the test stops here if the hook never asked.
    ASSERT_TRUE(pending);
    pending({true, "12 rows", std::string("[{\"title\":\"x\"}]")});
    EXPECT_EQ(report("orlen-netflix-history.json"), "ok=true\nnote=12 rows\n[{\"title\":\"x\"}]");
    EXPECT_FALSE(fs::is_symlink(folder / "orlen-netflix-history.json")) << "the link was replaced";
    EXPECT_EQ(report("victim.txt"), "keep me\n") << "and not followed";
    // Without rows the report ends after the note, with its line break; with rows, as above, their
    // text follows unchanged and no break is added.
    EXPECT_EQ(StartupHooks::historyReport({false, "signed out", std::nullopt}), "ok=false\nnote=signed out\n");

    // The appended report refuses a link altogether.
    fs::create_symlink(victim, folder / "orlen-tvkey.txt");
    // Appending opens what is already there, so unlike the replaced report it cannot just put a
    // new file in the link's place. It returns false and writes nothing.
    EXPECT_FALSE(hooks.appendReport("tvkey", "press\n"));
    EXPECT_EQ(report("victim.txt"), "keep me\n");
    fs::remove(folder / "orlen-tvkey.txt");
    // With the link gone the first call creates the file and the second adds to it, which gives
    // the two lines below.
    EXPECT_TRUE(hooks.appendReport("tvkey", "press\n"));
    EXPECT_TRUE(hooks.appendReport("tvkey", "press\n"));
    EXPECT_EQ(report("orlen-tvkey.txt"), "press\npress\n");
}

}  // namespace
}  // namespace orlen
