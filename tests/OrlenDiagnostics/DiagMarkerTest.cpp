// The session marker on real files: sessions of child processes killed with
// SIGKILL, the lock across processes, the ledger, the breaker, the retry list
// and the fault switches that break each.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Core/Json.hpp"
#include "FolderWatch.hpp"
#include "OrlenDiagnostics/DiagMarker.hpp"
#include "OrlenDiagnostics/UsageCounters.hpp"
#include "support/FileBytes.hpp"
#include "FileMode.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Session = DiagMarker::Session;
using Previous = DiagMarker::Previous;

constexpr double t0 = 1'700'000'000.0;
const DiagIdentity identity{"2.3.1", "412", "6.1.0", "Test,1"};

// A child process running the marker; killed with SIGKILL, or left to end
// when its input closes.
class MarkerChild {
public:
    MarkerChild(const fs::path& folder, double now, bool consent, std::optional<double> heartbeat = std::nullopt) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> args = {DIAG_MARKER_CHILD, folder.string(), std::to_string(now), consent ? "1" : "0"};
        if (heartbeat) args.push_back(std::to_string(*heartbeat));
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~MarkerChild() {
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // The child's "ready" line, once it has begun.
    std::string ready() {
        std::string line;
        char c;
        pollfd p{output_, POLLIN, 0};
        while (::poll(&p, 1, 30'000) > 0 && ::read(output_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    void kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

struct Launch {
    DiagMarker::Start start;
    std::vector<Previous> offered;
};

// One launch of the marker in this process, the spooling callback answering
// `accept`; the marker is dropped afterwards, which frees the lock.
Launch launch(const fs::path& folder, double now, bool consent, bool accept = true, bool stopBefore = true,
              DiagSabotage sabotage = {}) {
    DiagMarker marker(folder, sabotage);
    Launch out;
    out.start = marker.begin(now, identity, consent, [&](const Previous& p) {
        out.offered.push_back(p);
        return accept;
    }, stopBefore);
    return out;
}

std::optional<Previous> previousOf(const DiagMarker::Start& start) {
    auto* started = std::get_if<DiagMarker::Started>(&start);
    return started ? started->previous : std::nullopt;
}

std::optional<DiagMarker::Ledger> ledgerIn(const fs::path& folder) {
    auto doc = json::parse(test::slurp(folder / DiagMarker::ledgerFile));
    return doc ? DiagMarker::Ledger::from(*doc) : std::nullopt;
}

std::optional<Session> sessionIn(const fs::path& folder) {
    auto doc = json::parse(test::slurp(folder / DiagMarker::sessionFile));
    return doc ? Session::from(*doc) : std::nullopt;
}

std::vector<std::string> unsentIds(const fs::path& folder) {
    std::vector<std::string> ids;
    auto doc = json::parse(test::slurp(folder / DiagMarker::unsentFile));
    if (doc && doc->is_array())
        for (const auto& s : *doc) ids.push_back(s.at("id").get<std::string>());
    return ids;
}

Session unclean(const std::string& id, double at) { return Session{id, at, at + 60, false, "2.3.1", "412"}; }

void writeJson(const fs::path& file, const json::Value& value) { test::writeFile(file, json::canonical(value)); }

TEST(DiagMarker, AKilledRunIsReportedOnceADay) {
    const fs::path folder = test::freshFolder("diagnostics") / "diagnostics";

    // A run begins with consent, heartbeats 300 s in and is killed.
    std::string firstId;
    {
        MarkerChild child(folder, t0, true, t0 + 300);
        EXPECT_EQ(child.ready(), "ready started");
        firstId = sessionIn(folder).value().id;
        child.kill();
    }
    auto next = launch(folder, t0 + 1000, true);
    ASSERT_EQ(next.offered.size(), 1u);
    EXPECT_EQ(next.offered[0].held, std::nullopt);
    EXPECT_EQ(next.offered[0].session.id, firstId);
    EXPECT_EQ(next.offered[0].session.aliveAt - next.offered[0].session.startedAt, 300.0);
    EXPECT_EQ(next.offered[0].length(), SessionLength::under10Minutes);
    EXPECT_EQ(previousOf(next.start), next.offered[0]);
    EXPECT_EQ(ledgerIn(folder), (DiagMarker::Ledger{{firstId}, t0 + 1000}));

    // A second kill less than a day later: held by the breaker.
    {
        MarkerChild child(folder, t0 + 2000, true);
        EXPECT_EQ(child.ready(), "ready started");
        child.kill();
    }
    auto held = launch(folder, t0 + 1000 + 86'399, true);
    EXPECT_TRUE(held.offered.empty());
    EXPECT_EQ(previousOf(held.start)->held, "breaker");
    EXPECT_EQ(ledgerIn(folder)->handled.size(), 2u);

    // A third one exactly a day after the last report: reported.
    {
        MarkerChild child(folder, t0 + 3000, true);
        EXPECT_EQ(child.ready(), "ready started");
        child.kill();
    }
    auto reported = launch(folder, t0 + 1000 + 86'400, true);
    ASSERT_EQ(reported.offered.size(), 1u);
    EXPECT_EQ(ledgerIn(folder)->lastAutoReportAt, t0 + 1000 + 86'400);

    // Without consent: "switch-off", and the session is never reported later.
    {
        MarkerChild child(folder, t0 + 4000, true);
        EXPECT_EQ(child.ready(), "ready started");
        child.kill();
    }
    auto refused = launch(folder, t0 + 500'000, false);
    EXPECT_TRUE(refused.offered.empty());
    EXPECT_EQ(previousOf(refused.start)->held, "switch-off");
    EXPECT_EQ(ledgerIn(folder)->lastAutoReportAt, t0 + 1000 + 86'400) << "a refusal is no report";
    auto later = launch(folder, t0 + 900'000, true);
    EXPECT_TRUE(later.offered.empty());
    EXPECT_EQ(previousOf(later.start)->held, "already-handled");
}

TEST(DiagMarker, ASecondProcessTouchesNothing) {
    const fs::path folder = test::freshFolder("diagnostics") / "diagnostics";
    MarkerChild owner(folder, t0, true);
    ASSERT_EQ(owner.ready(), "ready started");
    writeJson(folder / DiagMarker::unsentFile, json::Value::array({unclean("K", t0 - 100).document()}));

    auto listing = [&] {
        std::map<std::string, fs::file_time_type> out;
        for (const auto& e : fs::directory_iterator(folder)) out[e.path().filename()] = e.last_write_time();
        return out;
    };
    const auto before = listing();
    const std::string session = test::slurp(folder / DiagMarker::sessionFile);
    DiagMarker second(folder, {});
    int offered = 0;
    auto start = second.begin(t0 + 10, identity, true, [&](const Previous&) { return ++offered, true; }, false);
    EXPECT_EQ(start, DiagMarker::Start(DiagMarker::SecondInstance{}));
    EXPECT_EQ(DiagMarker::text(start), "secondInstance");
    EXPECT_FALSE(second.holdsLock());
    EXPECT_EQ(offered, 0);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(test::slurp(folder / DiagMarker::sessionFile), session);

    // Once the owner is gone (killed), the lock is free again.
    owner.kill();
    DiagMarker third(folder, {});
    EXPECT_TRUE(std::holds_alternative<DiagMarker::Started>(third.begin(t0 + 20, identity, true, {}, true)));
    EXPECT_TRUE(third.holdsLock());
    third.release();
    EXPECT_FALSE(third.holdsLock());
}

TEST(DiagMarker, FirstLaunchMakesAPrivateFolderAndACleanEndIsNoReport) {
    const fs::path folder = test::freshFolder("diagnostics") / "support" / "diagnostics";
    DiagMarker marker(folder, {});
    marker.heartbeat(t0);  // before begin: nothing
    EXPECT_FALSE(fs::exists(folder));
    auto start = marker.begin(t0, identity, true, {}, false);
    EXPECT_EQ(start, DiagMarker::Start(DiagMarker::Started{}));
    EXPECT_EQ(test::fileMode(folder), 0700u);
    EXPECT_EQ(test::fileMode(folder / DiagMarker::lockFile), 0600u);
    EXPECT_EQ(test::fileMode(folder / DiagMarker::sessionFile), 0600u);
    EXPECT_FALSE(fs::exists(folder / DiagMarker::ledgerFile));
    EXPECT_FALSE(fs::exists(folder / DiagMarker::unsentFile));
    const Session current = marker.current().value();
    EXPECT_EQ(current.id.size(), 36u);
    EXPECT_EQ(current, (Session{current.id, t0, t0, false, "2.3.1", "412"}));
    EXPECT_EQ(sessionIn(folder), current);
    EXPECT_EQ(test::slurp(folder / DiagMarker::sessionFile),
              R"({"aliveAt":1700000000.0,"appBuild":"412","appVersion":"2.3.1","clean":false,"id":")" + current.id +
                  R"(","startedAt":1700000000.0})");

    marker.heartbeat(t0 + 300);
    EXPECT_EQ(sessionIn(folder)->aliveAt, t0 + 300);
    marker.markClean(t0 + 400);
    EXPECT_EQ(sessionIn(folder), (Session{current.id, t0, t0 + 400, true, "2.3.1", "412"}));
    marker.release();
    marker.heartbeat(t0 + 500);
    EXPECT_EQ(sessionIn(folder)->aliveAt, t0 + 400) << "after release nothing is written";

    // The next launch finds a clean session: nothing offered, no ledger read.
    test::writeFile(folder / DiagMarker::ledgerFile, "garbage");
    auto next = launch(folder, t0 + 1000, true);
    EXPECT_EQ(next.start, DiagMarker::Start(DiagMarker::Started{}));
    EXPECT_TRUE(next.offered.empty());
    EXPECT_EQ(test::slurp(folder / DiagMarker::ledgerFile), "garbage");

    // A folder made wider earlier is tightened.
    fs::permissions(folder, fs::perms(0755));
    launch(folder, t0 + 2000, true);
    EXPECT_EQ(test::fileMode(folder), 0700u);

    // A ledger that does not read is kept aside when it is needed (the last
    // session did not end cleanly), and so is a marker that does not read:
    // neither is written over.
    launch(folder, t0 + 3000, true, true, false);  // a session that never ends cleanly
    launch(folder, t0 + 4000, true);
    EXPECT_EQ(test::slurp(folder / (std::string("refused-") + DiagMarker::ledgerFile)), "garbage");
    test::writeFile(folder / DiagMarker::sessionFile, "torn");
    launch(folder, t0 + 5000, true, true, false);
    EXPECT_EQ(test::slurp(folder / (std::string("refused-") + DiagMarker::sessionFile)), "torn");
    EXPECT_TRUE(sessionIn(folder)) << "a new marker is written in its place";
}

TEST(DiagMarker, FailingCallbacksKeepTheLastFourAndTheLedgerKeepsThirtyTwo) {
    const fs::path folder = test::freshFolder("diagnostics");
    // Four kept sessions and an unclean last one, every spool failing.
    json::Value kept = json::Value::array();
    for (const char* id : {"K1", "K2", "K3", "K4"}) kept.push_back(unclean(id, t0 - 1000).document());
    writeJson(folder / DiagMarker::unsentFile, kept);
    writeJson(folder / DiagMarker::sessionFile, unclean("LAST", t0 - 500).document());
    auto failed = launch(folder, t0, true, false);
    EXPECT_EQ(failed.offered.size(), 5u);
    EXPECT_EQ(previousOf(failed.start)->held, "unsent");
    EXPECT_EQ(unsentIds(folder), (std::vector<std::string>{"K2", "K3", "K4", "LAST"}));
    EXPECT_FALSE(fs::exists(folder / DiagMarker::ledgerFile)) << "no id entered the ledger";

    // The next launch: the first kept one is spooled, the rest meet the
    // breaker, and the kept list goes.
    auto retried = launch(folder, t0 + 10, true);
    EXPECT_EQ(retried.offered.size(), 1u);
    EXPECT_EQ(retried.offered[0].session.id, "K2");
    EXPECT_EQ(previousOf(retried.start)->held, "breaker");
    EXPECT_FALSE(fs::exists(folder / DiagMarker::unsentFile));
    EXPECT_EQ(ledgerIn(folder)->handled, (std::vector<std::string>{"K2", "K3", "K4", "LAST"}));

    // A 33rd id drops the oldest.
    DiagMarker::Ledger full;
    for (int i = 0; i < 32; ++i) full.handled.push_back("H" + std::to_string(i));
    writeJson(folder / DiagMarker::ledgerFile, full.document());
    writeJson(folder / DiagMarker::sessionFile, unclean("NEW", t0).document());
    launch(folder, t0 + 100, true);
    auto ledger = ledgerIn(folder).value();
    EXPECT_EQ(ledger.handled.size(), 32u);
    EXPECT_EQ(ledger.handled.front(), "H1");
    EXPECT_EQ(ledger.handled.back(), "NEW");
}

TEST(DiagMarker, DecisionRows) {
    struct Row {
        const char* what;
        DiagMarker::Ledger ledger;
        bool consent;
        std::optional<std::string> held;
        DiagSabotage sabotage = {};
    };
    const Row rows[] = {
        {"handled already", {{"S"}, std::nullopt}, true, "already-handled"},
        {"dedupe off", {{"S"}, std::nullopt}, true, std::nullopt, *DiagSabotage::named("dedupe-off")},
        {"an hour after the last report", {{}, t0 - 3600}, true, "breaker"},
        {"breaker off", {{}, t0 - 3600}, true, std::nullopt, *DiagSabotage::named("breaker-off")},
        {"the last report in the future", {{}, t0 + 3600}, true, std::nullopt},
        {"no consent", {{}, std::nullopt}, false, "switch-off"},
    };
    for (const Row& row : rows) {
        const fs::path folder = test::freshFolder("diagnostics");
        writeJson(folder / DiagMarker::ledgerFile, row.ledger.document());
        writeJson(folder / DiagMarker::sessionFile, unclean("S", t0 - 100).document());
        const std::string ledgerBefore = test::slurp(folder / DiagMarker::ledgerFile);
        auto result = launch(folder, t0, row.consent, true, true, row.sabotage);
        EXPECT_EQ(previousOf(result.start)->held, row.held) << row.what;
        EXPECT_EQ(result.offered.size(), row.held ? 0u : 1u) << row.what;
        if (row.held == "already-handled") {
            EXPECT_EQ(test::slurp(folder / DiagMarker::ledgerFile), ledgerBefore) << "nothing changed, nothing written";
        }
    }
}

TEST(DiagMarker, UnreadableFilesCountAsAbsentAndTheSwitchesBreakTheirGuarantee) {
    const fs::path folder = test::freshFolder("diagnostics");
    // A session without "clean", and one with a wrong type: no report, replaced.
    for (const char* text : {R"({"aliveAt":1,"appBuild":"1","appVersion":"1","id":"X","startedAt":1})",
                             R"({"aliveAt":"1","appBuild":"1","appVersion":"1","clean":false,"id":"X","startedAt":1})"}) {
        test::writeFile(folder / DiagMarker::sessionFile, text);
        DiagMarker marker(folder, {});
        int offered = 0;
        EXPECT_EQ(marker.begin(t0, identity, true, [&](const Previous&) { return ++offered, true; }, false),
                  DiagMarker::Start(DiagMarker::Started{}));
        EXPECT_EQ(offered, 0);
        EXPECT_EQ(sessionIn(folder), marker.current());
    }

    // A session kept and also in "session.json" is offered once.
    writeJson(folder / DiagMarker::unsentFile, json::Value::array({unclean("SAME", t0 - 50).document()}));
    writeJson(folder / DiagMarker::sessionFile, unclean("SAME", t0 - 50).document());
    EXPECT_EQ(launch(folder, t0, true).offered.size(), 1u);

    // A session that went back in time has no known length.
    Session backwards{"B", t0, t0 - 10, false, "1", "1"};
    EXPECT_EQ((Previous{backwards, std::nullopt}.length()), SessionLength::unknown);

    // unsent-session-not-kept: a failed spool is lost.
    const fs::path lost = test::freshFolder("diagnostics");
    writeJson(lost / DiagMarker::sessionFile, unclean("L", t0 - 50).document());
    launch(lost, t0, true, false, false, *DiagSabotage::named("unsent-session-not-kept"));
    EXPECT_FALSE(fs::exists(lost / DiagMarker::unsentFile));
    for (const auto& offered : launch(lost, t0 + 10, true, false).offered) EXPECT_NE(offered.session.id, "L");

    // marker-cleanup-broken: markClean leaves the session unclean.
    const fs::path broken = test::freshFolder("diagnostics");
    {
        DiagMarker marker(broken, *DiagSabotage::named("marker-cleanup-broken"));
        marker.begin(t0, identity, true, {}, false);
        marker.markClean(t0 + 5);
    }
    EXPECT_EQ(launch(broken, t0 + 10, true).offered.size(), 1u);

    // spool-permissions-default: the folder and files keep the default modes.
    const fs::path loose = test::freshFolder("diagnostics") / "d";
    launch(loose, t0, true, true, false, *DiagSabotage::named("spool-permissions-default"));
    EXPECT_NE(test::fileMode(loose), 0700u);
    EXPECT_NE(test::fileMode(loose / DiagMarker::sessionFile), 0600u);

    // stopBeforeNewSession: dealt with, no new session, nothing written later.
    const fs::path stop = test::freshFolder("diagnostics");
    writeJson(stop / DiagMarker::sessionFile, unclean("P", t0 - 50).document());
    DiagMarker marker(stop, {});
    auto start = marker.begin(t0, identity, true, [](const Previous&) { return true; }, true);
    EXPECT_EQ(previousOf(start)->session.id, "P");
    EXPECT_FALSE(marker.current());
    marker.markClean(t0 + 1);
    EXPECT_EQ(sessionIn(stop)->id, "P");
}

TEST(DiagMarker, UnavailableSentences) {
    const fs::path base = test::freshFolder("diagnostics");
    // A file where the folder should be.
    test::writeFile(base / "blocked", "x");
    auto noFolder = launch(base / "blocked" / "diagnostics", t0, true);
    EXPECT_EQ(DiagMarker::text(noFolder.start), "unavailable(\"cannot create the diagnostics folder\")");
    // A folder where the lock file should be.
    fs::create_directories(base / "d" / DiagMarker::lockFile);
    auto noLock = launch(base / "d", t0, true);
    EXPECT_EQ(DiagMarker::text(noLock.start), "unavailable(\"cannot open the lock file (errno 21)\")");
    // A folder where the marker should be: the lock stays held.
    fs::create_directories(base / "e" / DiagMarker::sessionFile / "x");
    DiagMarker marker(base / "e", {});
    EXPECT_EQ(DiagMarker::text(marker.begin(t0, identity, true, {}, false)),
              "unavailable(\"cannot write the session marker\")");
    EXPECT_TRUE(marker.holdsLock());
    EXPECT_FALSE(marker.current());
}

TEST(DiagMarker, ACleanExitWritesTheCountsBeforeTheMarker) {
    const fs::path folder = test::freshFolder("diagnostics");
    DiagMarker marker(folder, {});
    ASSERT_TRUE(std::holds_alternative<DiagMarker::Started>(marker.begin(t0, identity, true, {}, false)));
    auto counters = UsageCounters::make(folder / UsageCounters::fileName, true, [] { return t0; }, {});
    counters->record(UsageEvent::appLaunch);
    test::FolderWatch watch(folder);
    // The order of the application's orderly end: counts first, then the mark.
    counters->flush();
    marker.markClean(t0 + 10);
    auto first = watch.next();
    auto second = watch.next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name, UsageCounters::fileName);
    EXPECT_EQ(second->name, DiagMarker::sessionFile);
}

}  // namespace
}  // namespace orlen
