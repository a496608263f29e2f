// The update's check and its hand-over to the swap helper: the feed served
// over TLS by a server of the tests' own, a service over a home of the test's
// own, a recording shell in place of the application's quit path, and a swap
// helper that writes down the command line it was started with.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>

#include "Core/Base64.hpp"
#include "Core/Bytes.hpp"
#include "Core/Sha256.hpp"
#include "Platform/Process.hpp"
#include "ServiceRig.hpp"
#include "Updater/QXUpdate.hpp"
#include "UpdaterService/HandOver.hpp"
#include "UpdaterService/QXUpdateFlow.hpp"
#include "UpdaterService/UpdaterServiceSettings.hpp"
#include "support/FakeService.hpp"

using namespace updaterservicetest;
using qx::HandOver;
using qx::QXUpdateService;

namespace {

// Each request only adds a line to the event list and returns, so the process runs on after quit()
// and even after exit(). To the flow that looks like a refused quit, and the tests read the order
// of the calls from the positions of their lines.
class RecordingShell final : public qx::UpdateShell {
public:
    // Keeps a reference, so the Events object has to outlive the shell; in Bed the rig that owns
    // it is declared first.
    explicit RecordingShell(Events& events) : events_(events) {}
    void endModalSessions() override { events_.add("shell: end dialogs"); }
    void quit() override { events_.add("shell: quit"); }
    void willTerminate() override { events_.add("shell: will terminate"); }
    void exit(int status) override { events_.add("shell: exit " + std::to_string(status)); }

private:
    Events& events_;
};

// getline drops the newline but keeps blank lines, so an empty argument comes back as an empty
// string: "--team", "", "--pid" stay three entries. A file that does not open gives an empty list.
std::vector<std::string> lines(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A service and its flow over a home of their own; the helper at `helper`
// records its arguments, one a line, into the file `record`.
struct Bed {
    // The order of the members matters, since they are initialised from top to bottom: the store,
    // the shell and the paths draw on rig, and parts(), which runs as the initialiser of service,
    // uses ca, server, store, record, helper, key and flow. Keep service last and rig first.
    Rig rig;
    test::TestCA ca = test::TestCA::make(test::freshFolder("handover-ca"));
    test::FakeService server{&ca};
    std::unique_ptr<orlen::Defaults> store = rig.openStore();
    RecordingShell shell{rig.events};
    // Atomic because the test's thread sets them while the hooks that read them can be called from
    // the updater's queue.
    std::atomic<bool> liveWork{false}, defer{false};
    fs::path record = rig.folder / "helper-args";
    // The helper lives inside the installed bundle, so a test that deletes the bundle deletes this
    // helper with it.
    fs::path helper = rig.bundle / HandOver::kHelperRelative;
    qx::Seal::KeyPair key = qx::Seal::KeyPair::generate();
    // Flow and service need each other. The service is not constructed yet at this point, so the
    // flow may only bind the reference here and use it once the next member is built.
    qx::QXUpdateFlow flow{qx::QXUpdateFlow::Parts{
        .service = service, .shell = shell, .clock = rig.clock, .environment = rig.environment, .options = {}}};
    QXUpdateService service{parts()};

    // More than a getter: it creates the HTTP client, completes the rig's environment and writes
    // the helper script, all before the service is constructed from the result. It is meant to run
    // once for each Bed.
    QXUpdateService::Parts parts() {
        orlen::HttpClient::Options options;
        // The server's certificate comes from the test's own authority, which no system store
        // knows; without this file the TLS handshake would fail and no feed would be read.
        options.extraCAFile = ca.certificate();
        rig.http = std::make_unique<orlen::HttpClient>(options);
        rig.feedBase = server.origin();
        fs::create_directories(rig.folder / "run");
        // The helper's private copy goes under this folder, which is why
        // StartsThePrivateHelperAndQuits can count the copies by listing it.
        rig.environment["XDG_RUNTIME_DIR"] = (rig.folder / "run").string();
        rig.environment["HOME"] = rig.home.string();
        layHelper(helper);
        auto config = rig.config();
        // The team id and the accepted publisher key both come from `key`, the same pair publish()
        // seals and signs with. If they differed, the downloaded update would not be proved; the
        // id is also what the command line carries after --team.
        config.teamID = qx::Seal::keyID(key.publicKey);
        config.publisherKeys = {key.publicKey};
        config.stagingRoot = (rig.folder / "cache/Orlen Player/QXUpdate").string();
        return QXUpdateService::Parts{.config = config, .http = *rig.http, .store = *store, .q = rig.q,
                                      .environment = rig.environment, .clock = rig.clock, .sessionBus = nullptr,
                                      .flow = flow};
    }
    // The script writes its arguments to a .tmp file and renames it when that succeeded. A rename
    // within a folder is atomic, so once `record` exists it is complete and a polling test cannot
    // read half a list. The path stands between single quotes in the script and so must not
    // contain one.
    void layHelper(const fs::path& at) {
        test::writeFile(at,
                        "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".tmp' && mv '" + record.string() +
                            ".tmp' '" + record.string() + "'\n",
                        fs::perms(0755));
    }
    // Passing nullptr leaves the live-work hook undeclared, which is a different case from a hook
    // that answers false: only the undeclared one makes the flow write its note to the log.
    void hook(bool declareLiveWork = true) {
        if (declareLiveWork)
            service.connect("orlen-player", [this] { return liveWork.load(); });
        else
            service.connect("orlen-player", nullptr);
        service.installDialogs(rig.prompts);
        service.adopt([this] { return defer.load(); }, [this](const std::string& v) { rig.events.add("pending: " + v); },
                      nullptr);
        // The wrapper receives the handler that was there before and calls it first, so the
        // service's own status handling still happens; the line is then recorded with "status: "
        // in front.
        service.wrapOnStatus([this](std::function<void(const std::string&)> before) {
            return [this, before](const std::string& line) {
                before(line);
                rig.events.add("status: " + line);
            };
        });
    }
    // Runs after all the members are initialised, so hook() finds a finished service to connect
    // to.
    explicit Bed(bool declareLiveWork = true) { hook(declareLiveWork); }

    // The helper's arguments, once it has run.
    std::vector<std::string> helperArgs() {
        // The helper is a separate process, so its record appears some time after the hand-over
        // returns. On a timeout the expectation fails and the list comes back empty, which is why
        // callers check the size before they index into it.
        EXPECT_TRUE(test::pollFor([&] { return fs::exists(record); })) << "the helper never ran";
        return lines(record);
    }
    // Publishes 1.4.0 (57): a sealed copy packed with tar and zstd, signed.
    void publish() {
        // The steps build on each other: the folder is sealed first so that the seal travels
        // inside the archive, the archive is packed next, and the digest and signature are taken
        // from the finished archive.
        const fs::path release = rig.folder / "release";
        layInstallation(release / "Orlen Player", "1.4.0", "57");
        // seal() returns something that tests true on failure, hence ASSERT_FALSE.
        ASSERT_FALSE(qx::Seal::seal((release / "Orlen Player").string(), key));
        const fs::path archive = rig.folder / "update.tar.zst";
        // With -C and "." the archive holds paths relative to the release folder, so unpacking
        // gives "Orlen Player" at the top and not the test's temporary path.
        ASSERT_EQ(test::run({"/bin/tar", "--zstd", "-cf", archive.string(), "-C", release.string(), "."}).status, 0);
        // The served body, the sha256 and the signature all come from this one string. Packing
        // again for any of them could give other bytes and make the check reject the download.
        const std::string bytes = test::slurp(archive);
        server.route("/dl/update.tar.zst", test::FakeReply{200, {}, bytes});
        serveFeed(R"({"version":"1.4.0","build":57,"url":")" + server.origin() + R"(/dl/update.tar.zst","sha256":")" +
                  orlen::Sha256::hex(bytes) + R"(","signature":")" +
                  orlen::Base64::encode(orlen::asBytes(*qx::Seal::sign(key, bytes))) + "\"}");
    }
    // Touches just the three switches that fullyAutomatic() depends on; silentWhenActive keeps its
    // value.
    void setSwitches(bool on) {
        for (const char* key : {orlen::UpdaterServiceSettings::autoCheck.key(), orlen::UpdaterServiceSettings::autoDownload.key(), orlen::UpdaterServiceSettings::autoInstall.key()})
            store->set(key, on);
    }
    void serveFeed(const std::string& doc) { server.route("/orlen-player/appcast.json", test::FakeReply::json(doc)); }
    // One check on the updater's queue; the main loop runs meanwhile (the
    // confirmation is asked on it).
    void check(bool interactive) {
        // The flag is shared with the posted job, because a failed ASSERT below returns from this
        // function while the job may still be running and about to set it.
        auto done = std::make_shared<std::atomic<bool>>(false);
        // Posted, not run with sync(): sync() would block the main thread, and a confirmation
        // asked on the main loop would then never get its answer.
        rig.q.post([this, interactive, done] {
            flow.runCheck(interactive);
            *done = true;
        });
        ASSERT_TRUE(test::pollFor([&] { return done->load(); }));
        // The check may leave work posted to the main loop; running it now means the callers count
        // events that have all arrived.
        ASSERT_TRUE(test::drainPosted());
    }
    // A staged copy of 1.4.0 (57) at `name` in a staging folder.
    fs::path stage(const std::string& name = "Orlen Player") {
        // The folder name carries application, version and build, and has to agree with feed140().
        // Another `name` lets a test stage a copy whose final name differs from the installed one.
        fs::path at = rig.folder / "cache/QXUpdate-orlen-player-1.4.0-57" / name;
        layInstallation(at, "1.4.0", "57");
        return at;
    }
    qx::Appcast feed140() {
        qx::Appcast f;
        f.version = "1.4.0";
        f.build = 57;
        return f;
    }
};

// For checks that must stop before downloading: the address serves no archive and the digest
// merely has the right length of 64 hex digits. `more` is put straight after the digest's closing
// quote, so it has to begin with a comma, as in ,"min_glibc":"99.0".
std::string feedDoc(const std::string& version, int build, const std::string& more = "") {
    return R"({"version":")" + version + R"(","build":)" + std::to_string(build) +
           R"(,"url":"https://127.0.0.1:9/u.tar.zst","sha256":")" + std::string(64, 'a') + "\"" + more + "}";
}

}  // namespace

// These are pure functions of their arguments, so no Bed is needed.
TEST(HandOverRules, FolderKeyFinalNameAndCommandLines) {
    EXPECT_EQ(HandOver::folderKey("orlen-player"), "orlen-player.");
    EXPECT_EQ(HandOver::folderKey("Orlen Player"), "orlenplayer.");
    // Nothing in this name survives the filter, and the result is then empty rather than a lone
    // ".", which would be a useless prefix for a folder name.
    EXPECT_EQ(HandOver::folderKey("é !"), "");
    struct Row {
        const char* staged;
        // The final path is the staged copy's last component placed beside the installed folder. A
        // hidden name or one ending in ".old" is not taken over, and the installed name is kept:
        // ".old" is the name under which a swap keeps the previous copy.
        const char* final;
    } rows[] = {
        {"/c/QX/Orlen Player", "/h/.local/opt/Orlen Player"},
        {"/c/QX/Orlen Player 2", "/h/.local/opt/Orlen Player 2"},
        {"/c/QX/.hidden", "/h/.local/opt/Orlen Player"},
        {"/c/QX/Orlen Player.old", "/h/.local/opt/Orlen Player"},
    };
    for (auto& row : rows) EXPECT_EQ(HandOver::finalPath("/h/.local/opt/Orlen Player", row.staged), row.final) << row.staged;

    // The pid is 0 although a start time of "1.5" is given. The start time only qualifies a pid,
    // so the expected arguments have no --pid-start.
    HandOver::Restore restore{"/o/A.old", "/o/A", "com.x", "T", "/l", 0, std::string("1.5")};
    EXPECT_EQ(HandOver::restoreArguments(restore),
              (std::vector<std::string>{"restore", "--old", "/o/A.old", "--dest", "/o/A", "--id", "com.x", "--team", "T",
                                        "--pid", "0", "--wait", "0", "--log", "/l", "--cleanup"}))
        << "no start time without a pid";

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // Five past midnight on the current day covers two rules at once: a time from today is shown
    // without a date, and hour 0 is written as 12 on the twelve-hour clock.
    local.tm_hour = 0;
    local.tm_min = 5;
    const double today = static_cast<double>(std::mktime(&local));
    EXPECT_EQ(HandOver::publishedPart(today, now), ", published 12:05am");
    std::tm march{};
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 2 stand for March 2025.
    march.tm_year = 2025 - 1900;
    march.tm_mon = 2;
    march.tm_mday = 5;
    march.tm_hour = 14;
    march.tm_min = 3;
    // A negative value makes mktime work out whether summer time applies. The zero left by the
    // initialiser would claim it does not, which could move the result by an hour in some time
    // zones.
    march.tm_isdst = -1;
    EXPECT_EQ(HandOver::publishedPart(static_cast<double>(std::mktime(&march)), now), ", published Mar 5, 2:03pm");
    // Without a date the whole part is empty, comma included, so it can be appended to a sentence
    // unconditionally.
    EXPECT_EQ(HandOver::publishedPart(std::nullopt, now), "");
}

// What a check says, for a table of feeds, copies on disk and switches.
TEST(UpdateCheck, ReportsWithoutDownloadingWhenNothingIsToBeInstalled) {
    // The running copy is 1.3.9 (139). The version is compared before the build: 1.3.0 (200) is
    // older despite its higher build, and 1.4.0 (57) is newer despite its lower one. The build
    // decides only when the versions are equal, as with 1.3.9 (100).
    struct Row {
        const char* what;
        std::string doc;
        bool interactive;
        std::vector<std::pair<std::string, orlen::Defaults::Value>> prefs;
        const char* diskBuild;  // the copy on disk replaced by 1.4.0 of this build
        std::string status;
        const char* notice;
    } rows[] = {
        {"lower version, higher build", feedDoc("1.3.0", 200), true, {}, nullptr,
         " \u00B7 up to date \u00B7 build 139 is the newest published", "You're up to date"},
        {"same version, lower build", feedDoc("1.3.9", 100), true, {}, nullptr,
         " \u00B7 build 139 is newer than the published build 100", "This computer is ahead of the update feed"},
        {"the disk holds it", feedDoc("1.4.0", 57), false, {}, "57",
         " \u00B7 a newer build is installed (v1.4.0); relaunch to use it", nullptr},
        {"paused after failed swaps", feedDoc("1.4.0", 57), false,
         {{orlen::UpdaterServiceSettings::swapFailVersion.key(), "1.4.0"}, {orlen::UpdaterServiceSettings::swapFailCount.key(), 3}}, nullptr,
         " \u00B7 v1.4.0 could not be installed. Automatic retries are paused", nullptr},
        {"no download consent", feedDoc("1.4.0", 57), false, {{orlen::UpdaterServiceSettings::autoDownload.key(), false}}, nullptr,
         " \u00B7 v1.4.0 available", nullptr},
        {"the glibc floor", feedDoc("1.4.0", 57, R"(,"min_glibc":"99.0")"), true, {}, nullptr,
         " \u00B7 v1.4.0 needs glibc 99.0", "Update needs a newer system"},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh Bed for each row keeps events, preferences and the copy on disk from leaking
        // into the next one.
        Bed bed;
        // While this object lives, log lines go into the same event list with "log: " in front, so
        // they can be counted like the shell's and the status lines.
        LogInto log(bed.rig.events);
        bed.serveFeed(row.doc);
        for (auto& [k, v] : row.prefs) bed.store->set(k, v);
        // Done after the service was built: the process still counts as build 139 while the disk
        // already holds 1.4.0, the state after an update that has not been relaunched.
        if (row.diskBuild) layInstallation(bed.rig.bundle, "1.4.0", row.diskBuild);
        bed.check(row.interactive);
        // The text between "checked " and the outcome is left out of the comparison; only the
        // start and the end of the line are fixed.
        const int at = bed.rig.events.indexOf("status: checked ");
        ASSERT_GE(at, 0);
        const std::string line = bed.rig.events.all()[at];
        EXPECT_TRUE(line.ends_with(row.status)) << line;
        EXPECT_EQ(bed.rig.events.count("status: downloading"), 0);
        // This count covers notices of any title, so together with the next one it proves that the
        // expected notice came and no other did.
        EXPECT_EQ(bed.rig.events.count("notice: "), row.notice ? 1 : 0);
        if (row.notice) { EXPECT_EQ(bed.rig.events.count(std::string("notice: ") + row.notice), 1); }
        // Keyed on the row's name: renaming "no download consent" changes what is expected here.
        EXPECT_EQ(bed.rig.events.count("pending: 1.4.0"), std::string(row.what) == "no download consent" ? 1 : 0);
        EXPECT_TRUE(bed.store->number(orlen::UpdaterServiceSettings::lastCheck.key())) << "every check stamps its start";
    }
    Bed bed;
    // Only the date is looked for, because the hour shown depends on the time zone of the machine.
    bed.serveFeed(feedDoc("1.3.0", 200, R"(,"pubdate":"2025-03-05T14:03:00Z")"));
    bed.check(true);
    EXPECT_NE(bed.rig.prompts.last.find(", published Mar 5, "), std::string::npos) << bed.rig.prompts.last;
}

// The hand-over: the helper's private copy runs with the install command line
// in its order, the shell is asked to quit, and a refused quit ends in the
// will-terminate news and exit 0. A second hand-over starts nothing more.
TEST(SwapHandOver, StartsThePrivateHelperAndQuits) {
    Bed bed;
    LogInto log(bed.rig.events);
    // Staged under a name other than the installed one, so that --dest (the folder to replace) and
    // --final (the name it ends up with) differ on the command line.
    const fs::path staged = bed.stage("Orlen Player 2");
    std::expected<void, qx::QXUpdate::Error> done;
    // The hand-over runs on the updater's queue. sync() returns only when the job is done, so
    // capturing `done` by reference and reading it afterwards is sound.
    bed.rig.q.sync([&] { done = bed.flow.swapAndRelaunch(staged.string(), true, false); });
    ASSERT_TRUE(done) << done.error().description;
    const std::string dest = qx::QXUpdate::canonicalBundlePath(bed.rig.bundle.string());
    // A pid can be given to another process once its owner has ended; together with the start time
    // it names exactly this process, which the helper waits for.
    auto start = qx::QXUpdate::processStartText(orlen::Process::id());
    ASSERT_TRUE(start);
    // Compared as a whole, order included. The `true` passed to swapAndRelaunch shows up as
    // "--relaunch background"; the same call with `false` gives "none".
    EXPECT_EQ(bed.helperArgs(),
              (std::vector<std::string>{"install", "--pid", std::to_string(orlen::Process::id()), "--wait", "180",
                                        "--staged", staged.string(), "--dest", dest, "--final",
                                        (fs::path(dest).parent_path() / "Orlen Player 2").string(), "--app-id",
                                        "com.marivone.orlen", "--staged-id", "com.marivone.orlen", "--team",
                                        qx::Seal::keyID(bed.key.publicKey), "--relaunch", "background", "--log", qx::QXUpdate::logPath(),
                                        "--cleanup", "--pid-start", *start}));
    EXPECT_EQ(bed.rig.events.count("swap helper spawned: waits for pid " + std::to_string(orlen::Process::id()) +
                                   ", then " + bed.rig.bundle.string() + " <- " + staged.string() + " (renamed to "),
              1);
    EXPECT_TRUE(bed.flow.swapScheduled());
    // The helper ran from a private folder in the runtime folder (its own
    // --cleanup is what removes it).
    int copies = 0;
    for (auto& e : fs::directory_iterator(bed.rig.folder / "run")) {
        EXPECT_TRUE(e.path().filename().string().starts_with("qxu-swap.orlen-player.")) << e.path();
        EXPECT_EQ(fs::status(e.path() / "qxu-swap").permissions(), fs::perms(0755));
        ++copies;
    }
    EXPECT_EQ(copies, 1);

    // The quit request reaches the shell through the main loop, after swapAndRelaunch has
    // returned, so it has to be waited for.
    ASSERT_TRUE(test::waitFor([&] { return bed.rig.events.count("shell: quit") == 1; }));
    EXPECT_LT(bed.rig.events.indexOf("shell: end dialogs"), bed.rig.events.indexOf("shell: quit"));
    EXPECT_EQ(bed.rig.events.count("shell: exit"), 0);
    // The clock is the test's own, so the grace for the quit ends only when it is advanced. Up to
    // here no exit may have been recorded; after it the will-terminate news has to come before
    // exit 0.
    bed.rig.clock.advance(3);
    EXPECT_EQ(bed.rig.events.count("quit was refused"), 1);
    EXPECT_LT(bed.rig.events.indexOf("shell: will terminate"), bed.rig.events.indexOf("shell: exit 0"));

    // Clearing the first helper's record turns the file's absence at the end into proof that no
    // second helper wrote one.
    fs::remove(bed.record);
    // The shell did not end the process, so the first swap is still scheduled. The second call
    // reports success, but it only asks to quit again.
    bed.rig.q.sync([&] { done = bed.flow.swapAndRelaunch(staged.string(), true, false); });
    EXPECT_TRUE(done);
    EXPECT_EQ(bed.rig.events.count("re-asking to quit rather than spawning a second swapper"), 1);
    ASSERT_TRUE(test::waitFor([&] { return bed.rig.events.count("shell: quit") == 2; }));
    EXPECT_FALSE(fs::exists(bed.record)) << "a second helper ran";
}

// A held update: live work holds it and the retry comes back every period;
// once the work ends it installs in the background. A helper that is missing
// three times in a row gives up, and no failed hand-over leaves the mark of a
// swap behind.
TEST(SwapHandOver, HeldInstallRetriesAndGivesUp) {
    Bed bed;
    LogInto log(bed.rig.events);
    bed.service.hold(bed.stage().string(), bed.feed140());
    bed.liveWork = true;
    bed.rig.q.sync([&] { bed.flow.armLiveWorkRetry(); });
    ASSERT_TRUE(test::waitFor([&] { return bed.rig.clock.waiting() == 1; }));
    // Advancing by the retry period of 300 seconds fires the timer at once, without real waiting.
    bed.rig.clock.advance(300);
    // The queue is serial, so an empty sync() returns only after the retry job that was queued
    // before it has finished.
    bed.rig.q.sync([] {});
    ASSERT_TRUE(test::waitFor([&] { return bed.rig.clock.waiting() == 1; })) << "live work re-arms the retry";
    EXPECT_FALSE(fs::exists(bed.record));

    // The helper goes missing: three failed hand-overs, then no more retries.
    fs::remove(bed.helper);
    bed.liveWork = false;
    // Each turn waits for exactly one armed timer, fires it, lets the queue finish and then runs
    // the main loop. The third failure arms no new timer, which the count of 0 waiting below
    // confirms.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(test::waitFor([&] { return bed.rig.clock.waiting() == 1; })) << i;
        bed.rig.clock.advance(300);
        bed.rig.q.sync([] {});
        ASSERT_TRUE(test::drainPosted());
    }
    EXPECT_EQ(bed.rig.events.count("status: installing v1.4.0\u2026 (no longer in use)"), 3);
    EXPECT_EQ(bed.rig.events.count("log: [QXUpdate] held install failed: the swap helper (libexec/orlen-player/qxu-swap) "
                                   "is missing or could not be staged; nothing was installed"),
              3);
    EXPECT_EQ(bed.rig.events.count("status: v1.4.0 could not start installing; it installs at the next check or on quit"),
              1);
    EXPECT_EQ(bed.rig.clock.waiting(), 0u);
    // justUpdatedTo tells the next start that a swap took place. Left behind by a failed
    // hand-over, it would announce an update that was never installed.
    EXPECT_FALSE(bed.store->string(orlen::UpdaterServiceSettings::justUpdatedTo.key())) << "a hand-over that never happened is no swap";
    // Giving up ends only the retries: the staged copy stays held, so a later check or a quit can
    // still install it.
    EXPECT_TRUE(bed.service.hasPendingUpdate());
    EXPECT_FALSE(bed.flow.swapScheduled());

    // Back again: the held update installs, relaunching in the background.
    bed.layHelper(bed.helper);
    // Putting the helper back wakes nothing by itself, because the retries have stopped; the timer
    // has to be armed again.
    bed.rig.q.sync([&] { bed.flow.armLiveWorkRetry(); });
    ASSERT_TRUE(test::waitFor([&] { return bed.rig.clock.waiting() == 1; }));
    bed.rig.clock.advance(300);
    bed.rig.q.sync([] {});
    auto args = bed.helperArgs();
    ASSERT_GE(args.size(), 19u);
    EXPECT_EQ(args[17], "--relaunch");
    EXPECT_EQ(args[18], "background");
    EXPECT_EQ(bed.store->string(orlen::UpdaterServiceSettings::justUpdatedTo.key()), std::optional<std::string>("1.4.0"));
    // A hand-over that succeeds sets the count of failures back to zero, so later trouble gets its
    // full three attempts.
    EXPECT_EQ(bed.flow.heldInstallFailures(), 0);
}

// At launch: a place that holds only the ".old" copy gets a restore helper
// (here, for a copy that runs from elsewhere under the same name); when this
// process is that ".old" copy it is the one the helper waits for; a place
// holding both copies is left alone.
TEST(SwapHandOver, CutOffSwapIsRestoredAtLaunch) {
    struct Row {
        const char* what;
        bool keepInstalled;
        bool runFromOld;
    } rows[] = {{"only the .old", false, false}, {"running from the .old", false, true}, {"both", true, false}};
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        Bed bed;
        LogInto log(bed.rig.events);
        const fs::path old = bed.rig.bundle.string() + ".old";
        layInstallation(old, "1.3.8", "138");
        // With the installed folder gone only the ".old" copy is left, the state of a swap cut off
        // between moving the old copy away and putting the new one in place.
        if (!row.keepInstalled) fs::remove_all(bed.rig.bundle);
        // The helper sits where the running copy's does.
        auto config = bed.rig.config();
        // Kept outside the bundle and passed through swapHelper, because two of the three rows
        // have just deleted the bundle and the helper inside it.
        const fs::path helper = bed.rig.folder / "helper/qxu-swap";
        bed.layHelper(helper);
        orlen::SerialQueue q{"qx.update.restore"};
        const fs::path elsewhere = bed.rig.home / "Downloads/Orlen Player";
        if (!row.runFromOld) layInstallation(elsewhere, "1.3.9", "139");
        // This path is what the service takes for the running copy; it decides whether the process
        // counts as the ".old" copy itself or as one started from elsewhere.
        config.bundlePath = row.runFromOld ? old.string() : elsewhere.string();
        qx::QXUpdateFlow* flowRef = nullptr;
        struct Pair {
            qx::QXUpdateFlow flow;
            QXUpdateService service;
        };
        // Both members are built in place inside `pair`, so the references they take to each other
        // name the final objects. The flow comes first and must not use the service before the
        // service is constructed.
        Pair pair{qx::QXUpdateFlow{qx::QXUpdateFlow::Parts{.service = pair.service, .shell = bed.shell,
                                                           .clock = bed.rig.clock, .environment = bed.rig.environment,
                                                           .options = {.swapHelper = helper.string()}}},
                  QXUpdateService{QXUpdateService::Parts{.config = config, .http = *bed.rig.http, .store = *bed.store,
                                                         .q = q, .environment = bed.rig.environment,
                                                         .clock = bed.rig.clock, .sessionBus = nullptr,
                                                         .flow = pair.flow}}};
        flowRef = &pair.flow;
        pair.service.connect("orlen-player", [] { return false; });
        flowRef->restoreCutOffSwapAtLaunch();
        if (row.keepInstalled) {
            // Lets posted work run first; otherwise a helper about to be started could go
            // unnoticed and the checks for its absence would pass too early.
            ASSERT_TRUE(test::drainPosted());
            EXPECT_FALSE(fs::exists(bed.record));
            EXPECT_EQ(bed.rig.events.count("restore helper"), 0);
            continue;
        }
        const std::string P = qx::QXUpdate::canonicalBundlePath(bed.rig.bundle.string());
        // Pid 0 means there is no process to wait for, as the running copy is not the one that
        // gets moved.
        const std::string pid = row.runFromOld ? std::to_string(orlen::Process::id()) : "0";
        // The team is empty because this config comes straight from the rig, without the key id
        // that Bed::parts() adds to its own.
        std::vector<std::string> want{"restore", "--old", P + ".old", "--dest", P, "--id", "com.marivone.orlen",
                                      "--team", "", "--pid", pid, "--wait", "0", "--log", qx::QXUpdate::logPath(),
                                      "--cleanup"};
        // The start time follows only a real pid, the same rule the table of command lines checks
        // for restoreArguments().
        if (row.runFromOld) want.insert(want.end(), {"--pid-start", *qx::QXUpdate::processStartText(orlen::Process::id())});
        EXPECT_EQ(bed.helperArgs(), want);
        EXPECT_EQ(bed.rig.events.count(row.runFromOld ? "which a cut-off swap left there; restore helper (pid "
                                                      : "with no app at " + P + "; restore helper (pid "),
                  1);
    }
}

// What a check does with a downloaded update, by the switches, the live work
// and the defer rule: held, asked about, or installed.
TEST(UpdateCheck, ADownloadedUpdateIsHeldAskedAboutOrInstalled) {
    // `pending` is whether the update is announced, `retry` whether a timer is left to try again.
    // They are independent: live work with silent installs holds the update and retries without
    // announcing it, while a declined question announces it and sets no timer.
    struct Row {
        const char* what;
        bool interactive;
        std::vector<std::pair<std::string, orlen::Defaults::Value>> prefs;
        bool liveWork, defer;
        std::string status;
        bool pending, retry, installs;
    } rows[] = {
        {"asked, Later", true, {}, false, false, "v1.4.0 ready to install", true, false, false},
        {"no install consent", false, {{orlen::UpdaterServiceSettings::autoInstall.key(), false}}, false, false, "v1.4.0 ready to install",
         true, false, false},
        {"live work, silent installs", false, {{orlen::UpdaterServiceSettings::silentWhenActive.key(), true}}, true, false,
         "v1.4.0 ready. Holding while this computer is in use", false, true, false},
        {"live work", false, {}, true, false, "v1.4.0 ready. Holding while this computer is in use", true, true, false},
        {"the defer rule", false, {}, false, true, "v1.4.0 ready. Installs on its own when you're not using the app",
         true, true, false},
        {"asked with silent installs on", true, {{orlen::UpdaterServiceSettings::silentWhenActive.key(), true}}, false, false,
         "installing v1.4.0\u2026", false, false, true},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        Bed bed;
        LogInto log(bed.rig.events);
        // Unlike the tables built with feedDoc(), these rows need a real archive, since the check
        // downloads, proves and stages it before it decides.
        bed.publish();
        for (auto& [k, v] : row.prefs) bed.store->set(k, v);
        bed.liveWork = row.liveWork;
        bed.defer = row.defer;
        bed.check(row.interactive);
        EXPECT_EQ(bed.rig.events.count("status: " + row.status), 1);
        // Only the first row may ask. The last one is interactive too, but with silent installs on
        // it goes ahead without a question.
        EXPECT_EQ(bed.rig.events.count("confirm: A new version is available"),
                  std::string(row.what) == "asked, Later" ? 1 : 0);
        EXPECT_EQ(bed.rig.events.count("pending: 1.4.0"), row.pending ? 1 : 0);
        // An update that is not installed is held in every row, also in the one where nothing is
        // announced.
        EXPECT_EQ(bed.service.hasPendingUpdate(), !row.installs);
        ASSERT_TRUE(test::drainPosted());
        // The held-install retry waits; an install leaves the refused quit's grace.
        EXPECT_EQ(bed.rig.clock.waiting(), row.retry || row.installs ? 1u : 0u);
        if (row.installs) {
            EXPECT_EQ(bed.rig.events.count("shell: quit"), 1);
            // helperArgs() waits for the record, so the rest of this block also proves that the
            // helper really started.
            auto args = bed.helperArgs();
            ASSERT_GE(args.size(), 19u);
            EXPECT_EQ(args[18], "background") << "a silent install comes back in the background";
            EXPECT_EQ(bed.store->string(orlen::UpdaterServiceSettings::justUpdatedTo.key()), std::optional<std::string>("1.4.0"));
        }
    }
}

// With no live-work hook a background install says so once per process.
TEST(UpdateCheck, AnUndeclaredLiveWorkHookIsNotedOnce) {
    Bed bed(false);
    LogInto log(bed.rig.events);
    bed.publish();
    bed.check(false);
    // The recording shell ignored the first quit, so the same process can check twice. The second
    // check finds the swap already scheduled and only asks to quit again, yet the note about the
    // hook still appears just once.
    bed.check(false);
    EXPECT_EQ(bed.rig.events.count("log: [QXUpdate] live-work hook UNDECLARED for orlen-player: "), 1);
    EXPECT_EQ(bed.rig.events.count("re-asking to quit rather than spawning a second swapper"), 1);
    EXPECT_EQ(bed.helperArgs()[18], "background");
}

// In a service unit the helper goes into a scope of its own only where the
// user's service manager runs; without one it is started directly, never lost.
TEST(SwapHandOver, InAServiceWithoutAUserManagerTheHelperStartsDirectly) {
    Bed bed;
    // systemd sets INVOCATION_ID for the processes of a unit, so its presence is enough to make
    // the copy report a service unit.
    bed.rig.environment["INVOCATION_ID"] = "0123456789abcdef";
    qx::SwapHelperCopy copy(bed.rig.environment);
    EXPECT_TRUE(copy.inServiceUnit());
    EXPECT_FALSE(copy.userManagerRuns());
    std::expected<void, qx::QXUpdate::Error> done;
    // The first `false` asks for no relaunch, which reaches the helper as "--relaunch none".
    bed.rig.q.sync([&] { done = bed.flow.swapAndRelaunch(bed.stage().string(), false, false); });
    ASSERT_TRUE(done) << done.error().description;
    auto args = bed.helperArgs();
    ASSERT_GE(args.size(), 19u);
    EXPECT_EQ(args[0], "install");
    EXPECT_EQ(args[18], "none");
}

// Where the helper's private folder goes, and the three automatic switches.
TEST(SwapHandOver, PrivateFolderPlaceAndTheAutomaticSwitches) {
    Bed bed;
    const std::string run = (bed.rig.folder / "run").string();
    // The places are tried in order: the runtime folder as it is, then "Orlen Player" under the
    // cache folder, then the same under ~/.cache. An empty or relative XDG_RUNTIME_DIR counts as
    // unset, so "relative" with a cache of /c gives /c/Orlen Player.
    struct Row {
        orlen::EnvMap env;
        std::string root;
    } rows[] = {
        {{{"XDG_RUNTIME_DIR", run}, {"HOME", "/h"}}, run},
        {{{"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}}, "/c/Orlen Player"},
        {{{"XDG_RUNTIME_DIR", ""}, {"HOME", "/h"}}, "/h/.cache/Orlen Player"},
        {{{"XDG_RUNTIME_DIR", "relative"}, {"XDG_CACHE_HOME", "/c"}}, "/c/Orlen Player"},
    };
    for (auto& row : rows) EXPECT_EQ(qx::SwapHelperCopy(row.env).folderRoot(), row.root);

    // Nothing has been stored yet, so this shows that the three switches count as on by default.
    EXPECT_TRUE(bed.flow.fullyAutomatic());
    for (const char* key : {orlen::UpdaterServiceSettings::autoCheck.key(), orlen::UpdaterServiceSettings::autoDownload.key(), orlen::UpdaterServiceSettings::autoInstall.key()}) {
        // All three go on before one goes off, so each pass proves that this single switch is
        // enough to end the automatic mode.
        bed.setSwitches(true);
        bed.store->set(key, false);
        EXPECT_FALSE(bed.flow.fullyAutomatic()) << key;
    }
    // Set to the opposite of what comes next, as a witness: if setFullyAutomatic(true) wrote this
    // key as well, the check below would see it turn true.
    bed.store->set(orlen::UpdaterServiceSettings::silentWhenActive.key(), false);
    bed.flow.setFullyAutomatic(true);
    EXPECT_TRUE(bed.flow.fullyAutomatic());
    EXPECT_EQ(bed.store->boolean(orlen::UpdaterServiceSettings::autoDownload.key()), std::optional<bool>(true));
    EXPECT_EQ(bed.store->boolean(orlen::UpdaterServiceSettings::silentWhenActive.key()), std::optional<bool>(false)) << "not one of them";
    // Turning the mode off has to store false for each switch. Merely removing the keys would
    // bring back the default, which is on.
    bed.flow.setFullyAutomatic(false);
    for (const char* key : {orlen::UpdaterServiceSettings::autoCheck.key(), orlen::UpdaterServiceSettings::autoDownload.key(), orlen::UpdaterServiceSettings::autoInstall.key()})
        EXPECT_EQ(bed.store->boolean(key), std::optional<bool>(false)) << key;
}
