// The launch gate in this process: the swap gate wait against a real helper
// process holding the gate, and the decision table with the identity queries
// answered by the test.
#include <gtest/gtest.h>

#include <atomic>

#include <cerrno>
#include <cstdlib>

#include "QXUSwap/SwapPaths.hpp"
#include "UpdaterTestSupport.hpp"

using namespace qx;
using namespace updatertest;
using RT = QXUpdate::RelaunchTarget;

namespace {

// One home folder shared by several tests below, and nothing here empties it between them. Each
// test therefore installs under names of its own, and the one that looks a copy up by identifier
// uses an identifier no other test installs.
fs::path home() { return fs::path(test::root()) / "home"; }

// Builds the answers launchCheck asks for, so a test can set identities that differ without
// replacing a real executable. The lambdas copy their values and outlive the arguments, but
// started is kept as a bare pointer: the vector must live until launchCheck has returned.
QXUpdate::GateQueries queries(std::optional<QXUpdate::ExecutableID> mapped,
                              std::pair<std::optional<QXUpdate::ExecutableID>, int> atLaunch,
                              std::optional<std::string> mappedPath, bool relauncherStarts,
                              std::vector<RT>* started = nullptr) {
    QXUpdate::GateQueries q;
    q.mappedID = [mapped] { return mapped; };
    q.mappedPath = [mappedPath] { return mappedPath; };
    q.launchPath = [atLaunch] { return atLaunch; };
    q.startRelauncher = [relauncherStarts, started](const RT& t) {
        // Recorded before the result is given, so an attempt that is told it failed still counts
        // as an attempt.
        if (started) started->push_back(t);
        return relauncherStarts;
    };
    // No bundle in these tests has this path, so none of them is taken for the main bundle.
    q.mainBundlePath = "/elsewhere/main";
    return q;
}

// The same first number with a different second one, so the two count as different only if the
// second number is compared. Log lines and notes write them as 64769:100 and 64769:200.
const QXUpdate::ExecutableID kOld{64769, 100};
const QXUpdate::ExecutableID kNew{64769, 200};

}  // namespace

// A flag counts at any position after the first argument and only as a whole string:
// "--selftest-helpx" does not match "--selftest-help". An empty argument list must give false
// rather than read a first element.
TEST(LaunchGate, SkippedOnlyForToolFlagsAfterTheProgramPath) {
    std::set<std::string> flags = {"--selftest-help", "--selftest-updater-location"};
    struct Case {
        std::vector<std::string> args;
        bool skipped;
    } cases[] = {
        {{"--selftest-help"}, false},  // the program path itself is never compared
        {{"/bin/orlen-player"}, false},
        {{"/bin/orlen-player", "orlen://home"}, false},
        {{"/bin/orlen-player", "--selftest-helpx"}, false},
        {{"/bin/orlen-player", "orlen://home", "--selftest-help"}, true},
        {{"/bin/orlen-player", "--selftest-updater-location"}, true},
        {{}, false},
    };
    for (auto& c : cases) EXPECT_EQ(QXUpdate::launchGateSkipped(c.args, flags), c.skipped) << c.args.size();
}

// Walks one gate path through four states in which waitForSwapGate has to return at once: absent,
// a folder, a link, and a file nobody locks. Each state is removed before the next is made,
// because they all use the same name.
TEST(SwapGate, NothingToWaitForGivesNoWaitAndNoLine) {
    fs::path bundle = installTree(home(), "Quiet");
    std::string gate = QXUpdate::swapGatePath(bundle.string());
    // The gate lies beside the install folder, not inside it, so replacing the folder leaves the
    // gate where it is. The folder "Quiet" gives ".Quiet.qxu-gate".
    EXPECT_EQ(gate, (home() / ".local/opt/.Quiet.qxu-gate").string());
    // Taken before the first state, so the single log check at the end covers all four waits.
    size_t mark = logMark();
    auto expectFree = [&](const char* what) {
        auto w = QXUpdate::waitForSwapGate(bundle.string(), 5);
        EXPECT_EQ(w.waited, 0) << what;
        EXPECT_FALSE(w.reachedLimit) << what;
    };
    expectFree("no gate file");
    fs::create_directories(gate);
    expectFree("a folder of that name");
    fs::remove(gate);
    // The link's target is really locked. Were the link followed, the wait would run towards its 5
    // s limit and both expectations in expectFree would fail.
    LockHolder elsewhere(home() / "target-of-link");
    ASSERT_TRUE(elsewhere.held());
    fs::create_symlink(home() / "target-of-link", gate);
    expectFree("a link to a held file is not followed");
    // Removes the link itself; the held file it points to stays.
    fs::remove(gate);
    writeFile(gate, "");
    expectFree("a free gate");
    // Trace lines reach the file in call order, so once this one is written, a gate line from the
    // waits above would be there too. Without it the absence checked next could just mean a line
    // still on its way.
    QXUpdate::traceSync("barrier");
    EXPECT_EQ(logSince(mark).find(".qxu-gate"), std::string::npos) << logSince(mark);
}

// The wait runs on this thread while a second thread lets the helper process go. The log line
// announcing the wait is the signal between them, so no fixed sleep is needed.
TEST(SwapGate, WaitsWhileHeldAndReportsTheRelease) {
    fs::path bundle = installTree(home(), "Held");
    std::string gate = QXUpdate::swapGatePath(bundle.string());
    size_t mark = logMark();
    auto holder = std::make_unique<LockHolder>(gate);
    ASSERT_TRUE(holder->held());
    // The holder lets go once the wait has begun (it has said so in the log);
    // the wait must end after that, and well before its limit.
    std::atomic<bool> released{false};
    // Letting go before the wait has begun would leave a free gate and nothing to measure. If the
    // line never shows up, the expectation fails but the release still follows, so join cannot
    // hang on it.
    std::thread releaser([&] {
        EXPECT_TRUE(pollFor([&] { return logSince(mark).find("this launch waits for it") != std::string::npos; }));
        // Set before the release. The other way round, the wait could end and the check on the
        // main thread could run while the flag was still false.
        released = true;
        holder->release();
    });
    auto w = QXUpdate::waitForSwapGate(bundle.string(), 10);
    // Has to come before join: afterwards the flag is true in any case and the check would prove
    // nothing.
    EXPECT_TRUE(released) << "the wait ended while the gate was still held";
    releaser.join();
    EXPECT_FALSE(w.reachedLimit);
    EXPECT_GT(w.waited, 0.0);
    QXUpdate::traceSync("barrier");
    std::string log = logSince(mark);
    EXPECT_EQ(countOf(log, "app: an install holds " + gate + "; this launch waits for it, at most 10 s\n"), 1) << log;
    char secs[16];
    // The log gives the time with one decimal, so the returned value is formatted alike to find
    // the exact line; 0.24 would be looked up as "0.2 s".
    std::snprintf(secs, sizeof secs, "%.1f", w.waited);
    EXPECT_NE(log.find("app: the install let go of " + gate + " after " + secs + " s\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("reached its limit"), std::string::npos);
}

// The helper never lets go, so each wait can end only by its limit. A limit of zero or less still
// tries the lock and still reports reachedLimit, but with no time waited.
TEST(SwapGate, GivesUpAtTheLimit) {
    fs::path bundle = installTree(home(), "Stuck");
    std::string gate = QXUpdate::swapGatePath(bundle.string());
    LockHolder holder(gate);
    ASSERT_TRUE(holder.held());
    // whole is the limit as the log prints it, without decimals and never below zero: 0.4 and -3
    // both read "0", 1.2 reads "1".
    struct Case {
        double limit;
        const char* whole;
    } cases[] = {{0.4, "0"}, {0, "0"}, {-3, "0"}, {1.2, "1"}};
    for (auto& c : cases) {
        // A new mark for each limit, since the same gate path is logged in every round and the
        // counts below expect one line each.
        size_t mark = logMark();
        auto w = QXUpdate::waitForSwapGate(bundle.string(), c.limit);
        EXPECT_TRUE(w.reachedLimit) << c.limit;
        // Exactly zero, not merely small: with no time to spend, the wait must not sleep even
        // once.
        if (c.limit <= 0) EXPECT_EQ(w.waited, 0) << c.limit;
        else EXPECT_NEAR(w.waited, c.limit, 0.35) << c.limit;
        QXUpdate::traceSync("barrier");
        std::string log = logSince(mark);
        EXPECT_EQ(countOf(log, "an install holds " + gate), 1) << log;
        EXPECT_EQ(countOf(log, "the wait for " + gate + " reached its limit of " + c.whole + " s; the launch goes on"), 1)
            << log;
    }
}

// Runs launchCheck on an installation in place whose gate is free, so the outcome depends on the
// identities, the relaunch mark, mayRelaunch and the relauncher's answer. Each row fixes the
// decision, the note, the target and the one event line.
TEST(LaunchCheck, DecisionTable) {
    fs::path bundle = installTree(home(), "Orlen Player");
    fs::path exe = bundle / "bin/orlen-player";
    struct Case {
        const char* name;
        std::optional<QXUpdate::ExecutableID> mapped;
        // The number is the errno that goes with a missing identity. EACCES here means the query
        // failed and the launch goes on as usual; ENOENT is handled differently, as a bundle that
        // moved away.
        std::pair<std::optional<QXUpdate::ExecutableID>, int> atLaunch;
        bool marked, mayRelaunch, relauncherStarts;
        QXUpdate::LaunchDecision decision;
        std::string note, event;
        // Left empty by the rows that do not relaunch, which then expect no target.
        std::optional<RT> target{};
    } cases[] = {
        {"same", kOld, {kOld, 0}, false, true, true, QXUpdate::LaunchDecision::launch, "",
         "decision=launch failed-query=none reason=same"},
        {"differs", kOld, {kNew, 0}, false, true, true, QXUpdate::LaunchDecision::relaunch, "relauncher waiting",
         "decision=relaunch failed-query=none reason=differs", RT::path(bundle.string())},
        {"marked", kOld, {kNew, 0}, true, true, true, QXUpdate::LaunchDecision::launch, "marked",
         "decision=launch failed-query=none reason=marked"},
        {"test instance", kOld, {kNew, 0}, false, false, true, QXUpdate::LaunchDecision::launch, "test instance",
         "decision=launch failed-query=none reason=test-instance"},
        {"relauncher fails", kOld, {kNew, 0}, false, true, false, QXUpdate::LaunchDecision::launch,
         "relauncher failed", "decision=launch failed-query=none reason=relauncher-failed"},
        {"mapped unreadable", std::nullopt, {kNew, 0}, false, true, true, QXUpdate::LaunchDecision::launch,
         "the launch check could not read the executable's identity (mapped unknown, at the launch path 64769:200); "
         "launching normally",
         "decision=unknown failed-query=mapped reason=query-failed"},
        {"both unreadable", std::nullopt, {std::nullopt, EACCES}, false, true, true, QXUpdate::LaunchDecision::launch,
         "the launch check could not read the executable's identity (mapped unknown, at the launch path unknown); "
         "launching normally",
         "decision=unknown failed-query=both reason=query-failed"},
        {"launch path unreadable", kOld, {std::nullopt, EACCES}, false, true, true, QXUpdate::LaunchDecision::launch,
         "the launch check could not read the executable's identity (mapped 64769:100, at the launch path unknown); "
         "launching normally",
         "decision=unknown failed-query=launch-path reason=query-failed"},
    };
    for (auto& c : cases) {
        if (c.marked) ::setenv("QXU_RELAUNCHED", "", 1);  // counts even when empty
        std::vector<RT> started;
        size_t mark = logMark();
        auto r = QXUpdate::launchCheck(bundle.string(), 1, c.mayRelaunch, home().string(), "com.marivone.orlen",
                                       queries(c.mapped, c.atLaunch, exe.string(), c.relauncherStarts, &started));
        // launchCheck takes the mark out of the environment, so it affects one launch only and is
        // not passed on to child processes or to the next row.
        EXPECT_EQ(std::getenv("QXU_RELAUNCHED"), nullptr) << c.name;
        EXPECT_EQ(r.decision, c.decision) << c.name;
        EXPECT_EQ(r.note, c.note) << c.name;
        EXPECT_EQ(r.target, c.target) << c.name;
        EXPECT_EQ(r.waited, 0) << c.name;
        // Read without a traceSync first: the event line has to be in the file by the time
        // launchCheck returns.
        std::string log = logSince(mark);
        EXPECT_EQ(countOf(log, "launch-check event: " + c.event + "\n"), 1) << c.name << "\n" << log;
        // Together with the count above, this rules out a second event line with other contents.
        EXPECT_EQ(countOf(log, "launch-check event"), 1) << c.name << "\n" << log;
        // Two known identities that differ. A row with an unreadable identity is not stale,
        // however its other half looks, so nothing is started for it.
        bool stale = c.mapped && c.atLaunch.first && !(*c.mapped == *c.atLaunch.first);
        // The relauncher is tried once in "differs" and once in "relauncher fails", and not at all
        // in the marked and test instance rows, though those are stale as well.
        EXPECT_EQ(started.size(), stale && !c.marked && c.mayRelaunch ? 1u : 0u) << c.name;
        if (std::string(c.name) == "same") { EXPECT_EQ(countOf(log, " app: "), 1) << log; }  // only the event line
        // The mismatch is logged for each stale row, including those that go on to launch.
        if (stale) {
            EXPECT_NE(log.find("the executable this copy runs (64769:100, " + exe.string() +
                               ") is no longer the one at its launch path (64769:200)"),
                      std::string::npos)
                << log;
        }
    }
}

// Reaching the limit ends the waiting, not the check: identities that differ still lead to a
// relaunch.
TEST(LaunchCheck, AGateHeldPastTheLimitStillComparesTheIdentities) {
    fs::path bundle = installTree(home(), "Slow Swap");
    LockHolder holder(QXUpdate::swapGatePath(bundle.string()));
    ASSERT_TRUE(holder.held());
    auto r = QXUpdate::launchCheck(bundle.string(), 0.3, true, home().string(), "com.marivone.orlen",
                                   queries(kOld, {kNew, 0}, std::nullopt, true));
    EXPECT_TRUE(r.reachedLimit);
    EXPECT_NEAR(r.waited, 0.3, 0.25);
    EXPECT_EQ(r.reason, "differs");
    EXPECT_EQ(r.decision, QXUpdate::LaunchDecision::relaunch);
    // Without a mapped path the note says so.
    EXPECT_EQ(r.target, RT::path(bundle.string()));
}

// The gate is held, the identities differ and the relaunch mark is set, so a wait or a comparison
// would show. The folder's place alone has to decide before either happens.
TEST(LaunchCheck, OutsideAnInstallationNeverWaitsNorRelaunches) {
    fs::path top = test::freshFolder("dev-build");
    fs::path bundle = top / "build";
    fs::create_directories(bundle / "bin");
    LockHolder holder(QXUpdate::swapGatePath(bundle.string()));
    ASSERT_TRUE(holder.held());
    ::setenv("QXU_RELAUNCHED", "1", 1);
    std::vector<RT> started;
    size_t mark = logMark();
    auto r = QXUpdate::launchCheck(bundle.string(), 5, true, home().string(), "com.marivone.orlen",
                                   queries(kOld, {kNew, 0}, std::nullopt, true, &started));
    // The mark is removed on this early way out too.
    EXPECT_EQ(std::getenv("QXU_RELAUNCHED"), nullptr);
    EXPECT_EQ(r.decision, QXUpdate::LaunchDecision::launch);
    EXPECT_EQ(r.note, "not an installation in place");
    // With the gate held and a limit of 5 s, zero shows that the gate was not waited for.
    EXPECT_EQ(r.waited, 0);
    EXPECT_TRUE(started.empty());
    std::string log = logSince(mark);
    EXPECT_NE(log.find("launch-check event: decision=launch failed-query=none reason=not-in-place\n"),
              std::string::npos);
    EXPECT_EQ(log.find("an install holds"), std::string::npos);
}

TEST(LaunchCheck, MovedBundleOpensTheCopyThatTookItsPlace) {
    fs::path apps = home() / ".local/opt";
    // It does not exist but would lie directly inside .local/opt, and a missing path is judged by
    // its place, so the check is not cut short as not in place.
    fs::path gone = apps / "Moved Away";  // the launch path's bundle no longer exists
    std::pair<std::optional<QXUpdate::ExecutableID>, int> missing{std::nullopt, ENOENT};
    // Where the running program is said to be now. Nothing is created there, so it yields no
    // identifier either.
    std::string mappedPath = (fs::path(test::root()) / "Trash/Moved Away/bin/orlen-player").string();

    // One installed copy with the identifier: opened by its path.
    fs::path only = installTree(home(), "Moved Only", "com.example.moved");
    std::vector<RT> started;
    auto r = QXUpdate::launchCheck(gone.string(), 0, true, home().string(), "com.example.moved",
                                   queries(kOld, missing, mappedPath, true, &started));
    EXPECT_EQ(r.decision, QXUpdate::LaunchDecision::relaunch);
    EXPECT_EQ(r.target, RT::path(only.string()));
    EXPECT_EQ(r.reason, "moved");

    // Two copies with the identifier: the desktop resolves it.
    installTree(home(), "Moved Twin", "com.example.moved");
    size_t mark = logMark();
    r = QXUpdate::launchCheck(gone.string(), 0, true, home().string(), "com.example.moved",
                              queries(kOld, missing, mappedPath, true, &started));
    // With two matches no single path can be chosen, so the target carries the identifier instead.
    EXPECT_EQ(r.target, RT::bundleID("com.example.moved"));
    EXPECT_NE(logSince(mark).find("is no longer at its launch path (moved, bundle id com.example.moved)"),
              std::string::npos);

    // No identifier anywhere.
    mark = logMark();
    // Neither the missing bundle nor the mapped path has an identity file, and no identifier is
    // passed in, so there is nothing to look a copy up by.
    r = QXUpdate::launchCheck(gone.string(), 0, true, home().string(), std::nullopt,
                              queries(kOld, missing, mappedPath, true));
    EXPECT_EQ(r.decision, QXUpdate::LaunchDecision::launch);
    EXPECT_EQ(r.note,
              "the bundle this copy was launched from is gone from its launch path and its id is unknown; launching "
              "normally");
    // The event says "unknown" although the decision returned is launch: it records that the check
    // could not tell.
    EXPECT_NE(logSince(mark).find("launch-check event: decision=unknown failed-query=bundle-id reason=id-unknown"),
              std::string::npos);
}

// The order is the bundle's own identity file, the one in the mapped program's install folder, the
// main bundle's identifier, then the compiled one. An empty string counts as none.
TEST(LaunchCheck, BundleIdentifierComesFromTheFirstSourceThatHasOne) {
    fs::path top = test::freshFolder("ids");
    fs::path withID = top / "With";
    writeFile(withID / BundleIdentity::kRelativePath, BundleIdentity{"id.bundle"}.json());
    fs::path mapped = top / "Mapped";
    writeFile(mapped / BundleIdentity::kRelativePath, BundleIdentity{"id.mapped"}.json());
    fs::path notApp = top / "mapped-folder";
    writeFile(notApp / BundleIdentity::kRelativePath, BundleIdentity{"id.not-app"}.json());
    // Never created, so the rows that use it fall through to the later sources.
    std::string bare = (top / "Bare").string();
    std::string mappedExe = (mapped / "bin/orlen-player").string();
    struct Case {
        std::string bundle;
        std::optional<std::string> mappedPath, mainID, compiled, expected;
    } cases[] = {
        {withID.string(), mappedExe, "id.main", "id.compiled", "id.bundle"},
        {bare, mappedExe, "id.main", "id.compiled", "id.mapped"},
        // A program that is not <folder>/bin/orlen-player names no install folder.
        {bare, (notApp / "libexec/orlen-player").string(), "id.main", "id.compiled", "id.main"},
        {bare, std::nullopt, std::nullopt, "id.compiled", "id.compiled"},
        {bare, std::nullopt, "", "", std::nullopt},
        {bare, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    // bare is passed as the main bundle's path too, which is what lets "id.main" count in these
    // rows. In the third, libexec is not bin, so "id.not-app" is passed over and "id.main" is the
    // answer.
    for (auto& c : cases)
        EXPECT_EQ(QXUpdate::resolveBundleID(c.bundle, c.mappedPath, bare, c.mainID, c.compiled), c.expected)
            << c.bundle << " " << c.mappedPath.value_or("-");
    // The main bundle's identifier counts only for the main bundle.
    EXPECT_EQ(QXUpdate::resolveBundleID(bare, std::nullopt, "/other", "id.main", std::nullopt), std::nullopt);
}

// Five entries carry the identifier "two", but the dot name, the ".old" copy, the link and the
// folder without a program are passed over, which leaves Real as the single match.
TEST(LaunchCheck, InstalledCopyIsTheSingleRealFolderWithTheIdentifier) {
    fs::path top = test::freshFolder("copies");
    auto make = [&](const std::string& name, const std::string& id) { installTree(top, name, id); };
    fs::path opt = top / ".local/opt";
    make("A", "one");
    make(".Hidden", "two");
    make("Real", "two");
    make("Real.old", "two");  // the previous copy kept beside it
    fs::create_symlink(opt / "Real", opt / "Link");
    writeFile(opt / "Half" / BundleIdentity::kRelativePath, BundleIdentity{"two"}.json());  // no program
    EXPECT_EQ(QXUpdate::installedCopy(opt.string(), "one"), (opt / "A").string());
    EXPECT_EQ(QXUpdate::installedCopy(opt.string(), "two"), (opt / "Real").string());
    EXPECT_EQ(QXUpdate::installedCopy(opt.string(), "ONE"), std::nullopt);  // identifiers are case-sensitive
    // A second copy makes "one" ambiguous, and the answer becomes none rather than a pick between
    // A and B. The lookup that found A has to run before this line.
    make("B", "one");
    EXPECT_EQ(QXUpdate::installedCopy(opt.string(), "one"), std::nullopt);
    // A folder that does not exist gives no copy instead of an exception.
    EXPECT_EQ(QXUpdate::installedCopy((top / "missing").string(), "one"), std::nullopt);
}

TEST(LaunchCheck, ReasonsOutsideTheSetAreWrittenAsOther) {
    // The tests above meet nine reasons: same, differs, marked, test-instance, relauncher-failed,
    // query-failed, not-in-place, moved and id-unknown. Adding one to the set means changing this
    // count.
    EXPECT_EQ(QXUpdate::launchReasons().size(), 9u);
    size_t mark = logMark();
    QXUpdate::traceLaunchEvent("launch", "none", "surprise");
    EXPECT_NE(logSince(mark).find("launch-check event: decision=launch failed-query=none reason=other\n"),
              std::string::npos);
}

// Uses the real queries instead of prepared answers. The program file is not replaced while it
// runs, so what is mapped and what lies at the launch path must be the same file.
TEST(LaunchCheck, LiveIdentitiesOfThisProcessAgree) {
    auto mapped = QXUpdate::mappedExecutableID();
    auto [atLaunch, err] = QXUpdate::launchPathExecutable();
    ASSERT_TRUE(mapped.has_value());
    ASSERT_TRUE(atLaunch.has_value()) << err;
    EXPECT_EQ(*mapped, *atLaunch);
    EXPECT_EQ(fs::path(*QXUpdate::mappedExecutablePath()), fs::canonical("/proc/self/exe"));
    // The test programs live in <build>/tests, so the build tree is their install folder.
    EXPECT_EQ(fs::path(QXUpdate::mainBundlePath()), fs::canonical(test::binaryDir()));
}
