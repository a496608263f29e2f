// The permission memory: which copy may write and log, what a launch may
// believe about earlier grants, the record file with its lock and held-once
// set, and the decision log with its bound, its lock and its file mode. Real
// files under a home of the test's own; real second processes for the locks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

#include "Core/Json.hpp"
#include "MemoryFixture.hpp"
#include "PermissionKit/QXSurvivalCore.hpp"
#include "Platform/Log.hpp"
#include "support/TestEnv.hpp"

namespace fs = std::filesystem;
using namespace memoryfixture;
using qx::QXDecisionFile;
using qx::QXPermissionState;
using qx::QXSurvivalCore;
using Kind = QXSurvivalCore::WriterKind;
using Ids = std::set<std::string>;

namespace {

// Gives the whole file byte for byte. A file that can't be opened gives empty text, since an
// iterator over a failed stream is at its end at once, so callers can't tell a missing file from
// an empty one.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Splits on newlines with getline, so a closing newline adds no empty last entry: "a\nb\n" gives
// two lines, and so does "a\nb".
std::vector<std::string> linesOf(const fs::path& path) {
    std::vector<std::string> out;
    std::istringstream in(slurp(path));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Masks off the file type and keeps the permission bits together with the set-id and sticky bits.
// Zero stands for a file that stat could not find; the inotify test relies on that to pass over
// names that have already gone.
unsigned modeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

fs::path recordOf(const fs::path& home) { return home / ".orlen-player" / "permissions.json"; }
fs::path logOf(const fs::path& home) { return home / ".orlen-player" / "permission-decisions.jsonl"; }

// Collects the log lines written while it lives.
struct LogLines {
    // Guards `lines`, because the sink may be called from a thread other than the one asking
    // `has`.
    std::mutex lock;
    std::vector<std::string> lines;
    // The sink is a plain function with a context pointer, so the lambda captures nothing and gets
    // this object back through `self`. The object must therefore stay at its address while
    // registered; its mutex member already rules out copying.
    LogLines() {
        orlen::Log::setSink(
            [](std::string_view line, void* self) {
                auto* me = static_cast<LogLines*>(self);
                std::lock_guard<std::mutex> hold(me->lock);
                me->lines.emplace_back(line);
            },
            this);
    }
    // Unhooks the sink before the members are destroyed, so that no later line is sent to a dead
    // object. It clears the sink and restores no earlier one, so two of these must not overlap.
    ~LogLines() { orlen::Log::setSink(nullptr, nullptr); }
    // Matches a whole line exactly; a prefix or a part of a line does not count.
    bool has(const std::string& line) {
        std::lock_guard<std::mutex> hold(lock);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// A child of the test: started with a pipe on its standard output.
struct Child {
    // Positive only while there is a process to reap. `wait` sets it back to -1, which tells the
    // destructor to leave the pid alone, as the system may have given that number to another
    // process by then.
    pid_t pid = -1;
    int out = -1;
    explicit Child(const std::vector<std::string>& args) {
        int pipeFds[2];
        // Both ends close on exec, so a second child doesn't inherit the first one's pipe. The
        // copy that dup2 makes on descriptor 1 does not carry the flag and stays open in the new
        // program.
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
        // The pointers lead into the strings of `args`, which outlive the fork, and the array is
        // built before it, so the child only has to call dup2, execv and _exit. An exec that fails
        // shows up as exit code 127.
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(pipeFds[1], 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        // The parent keeps only the read end. With its own write end closed, a read returns 0 once
        // the child has ended, instead of blocking for good.
        out = pipeFds[0];
    }
    // The first line it writes (waiting at most `seconds`).
    std::string firstLine(double seconds) {
        std::string text;
        pollfd p{out, POLLIN, 0};
        while (text.find('\n') == std::string::npos && ::poll(&p, 1, static_cast<int>(seconds * 1000)) > 0) {
            char buf[64];
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        // Without a newline this is whatever arrived before the silence or the end of the pipe,
        // possibly nothing. The callers compare the full text, newline included, so a partial line
        // fails the comparison.
        return text;
    }
    // Follows the shell's convention: a normal exit gives its code, a death by signal gives 128
    // plus the signal, so SIGKILL reads as 137 and can't be taken for success.
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Kills a child nobody waited for. The lock holder pauses forever, so without this it would
    // outlive its test and keep the lock. The waitpid after the kill leaves no zombie behind.
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }
};

// Path of the helper program, handed in as a macro by the build.
const std::string kChild = PERMISSION_MEMORY_CHILD;

}  // namespace

// ------------------------------------------------------------ writer kinds

TEST(QXSurvivalCore, WriterKindsOfLinuxCopies) {
    const std::string home = "/home/tester";
    const std::string build = "/home/tester/src/orlen/build/bin/orlen-player";
    // `resolved` is where the started path really leads, for instance through a symbolic link;
    // nullopt means there is nothing to add to the path itself.
    struct Case {
        std::string path;
        std::vector<std::string> args;
        std::optional<std::string> resolved;
        Kind kind;
    };
    // The resolved path wins over the started one: /usr/local/bin/orlen-player is installed when
    // it leads to /opt/orlen-player and a build copy when it leads into a build tree. Only folder
    // names mark a build, so an executable itself called "build" is merely `other`. Tool arguments
    // count at any position, as with "film.mkv --selftest", while the two arguments a desktop may
    // add on launch change nothing.
    const std::vector<Case> cases = {
        {build, {}, std::nullopt, Kind::buildCopy},
        {"/home/tester/src/orlen/build_release/bin/orlen-player", {}, std::nullopt, Kind::buildCopy},
        {"/home/tester/orlen/dist/bin/orlen-player", {}, std::nullopt, Kind::buildCopy},
        {"/home/tester/wt/w1/bin/orlen-player", {}, std::nullopt, Kind::buildCopy},
        {"/home/tester/orlen-x-wt/bin/orlen-player", {}, std::nullopt, Kind::buildCopy},
        {"/home/tester/src/cmake-build-debug/bin/orlen-player", {}, std::nullopt, Kind::buildCopy},
        {"/home/tester/src/.build/bin/orlen-player", {}, std::nullopt, Kind::buildCopy},
        {"/opt/build/bin/orlen-player", {}, std::nullopt, Kind::buildCopy},
        {"/tmp/orlen/bin/orlen-player", {}, std::nullopt, Kind::buildCopy},
        {"/opt/other/libexec/orlen-player/bin/orlen-player", {}, std::nullopt, Kind::buildCopy},
        {"/usr/share/orlen-player/bin/orlen-player", {}, std::nullopt, Kind::buildCopy},
        {"", {}, std::nullopt, Kind::buildCopy},
        {"/usr/local/bin/orlen-player", {}, build, Kind::buildCopy},
        {"/home/tester/Downloads/orlen-player/bin/orlen-player", {}, std::nullopt, Kind::other},
        {"/media/usb/orlen-player/bin/orlen-player", {}, std::nullopt, Kind::other},
        {"/opt/orlen-player/bin/orlen", {}, std::nullopt, Kind::other},
        {"/opt/orlen-player/bin/build", {}, std::nullopt, Kind::other},
        {"/opt/orlen-player/bin/orlen-player", {}, std::nullopt, Kind::installed},
        {"/usr/bin/orlen-player", {}, std::nullopt, Kind::installed},
        {"/usr/local/bin/orlen-player", {}, "/opt/orlen-player/bin/orlen-player", Kind::installed},
        {"/home/tester/.local/bin/orlen-player", {"--gapplication-service"}, std::nullopt, Kind::installed},
        {"/usr/bin/orlen-player", {"-psn_0_1234"}, std::nullopt, Kind::installed},
        {"/usr/bin/orlen-player", {"--permission-check"}, std::nullopt, Kind::toolRun},
        {"/opt/orlen-player/bin/orlen-player", {"film.mkv", "--selftest"}, std::nullopt, Kind::toolRun},
        {"/home/other/.local/bin/orlen-player", {}, std::nullopt, Kind::other},
    };
    for (const auto& c : cases) {
        // The argument list starts with the program path, as in a real argv, and the case's own
        // arguments follow it.
        std::vector<std::string> args = {c.path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(QXSurvivalCore::writerKind(c.path, c.resolved, args, home), c.kind)
            << c.path << " resolved " << c.resolved.value_or("-");
        // Ties the two functions together: permission to write the record must follow from the
        // kind `installed` and from no other.
        EXPECT_EQ(QXSurvivalCore::mayWriteRecord(c.path, c.resolved, args, home), c.kind == Kind::installed) << c.path;
    }
    EXPECT_EQ(QXSurvivalCore::writerKind("/home/tester/.local/bin/orlen-player", std::nullopt,
                                         {"/home/tester/.local/bin/orlen-player"}, "/home/tester/"),
              Kind::installed)
        << "a home with a trailing slash";
    // Each kind must survive the trip to its text and back, since that text is what the record and
    // the log store.
    for (Kind kind : {Kind::installed, Kind::buildCopy, Kind::toolRun, Kind::other})
        EXPECT_EQ(QXSurvivalCore::writerKind(QXSurvivalCore::rawValue(kind)), kind);
    EXPECT_EQ(std::string(QXSurvivalCore::rawValue(Kind::buildCopy)), "build-copy");
    EXPECT_EQ(std::string(QXSurvivalCore::rawValue(Kind::toolRun)), "tool-run");
    // Reading a kind back is case-sensitive, and an unknown or empty text gives no kind rather
    // than a default one.
    EXPECT_FALSE(QXSurvivalCore::writerKind("Installed"));
    EXPECT_FALSE(QXSurvivalCore::writerKind(""));
}

// ------------------------------------------------------------ prior reading

TEST(QXSurvivalCore, PriorReadingCases) {
    const std::string T = "ABCDEFGHJK";
    const std::string both = R"({"bundle_id":"a.b","team_id":")" + T +
                             R"(","held_once":["accessibility","screen"],"permissions":[{"id":"accessibility","capability_probe":true},{"id":"screen","capability_probe":true}]})";
    // Same identity and same held_once as `both`, but each probe reads false. It shows that a
    // grant once held counts even when the latest readings are off.
    const std::string heldButOff = R"({"bundle_id":"a.b","team_id":")" + T +
                                   R"(","held_once":["accessibility","screen"],"permissions":[{"id":"accessibility","capability_probe":false},{"id":"screen","capability_probe":false}]})";
    const std::vector<std::string> declared = {"accessibility", "screen"};
    const Ids all = {"accessibility", "screen"};
    using Mirror = std::optional<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::optional<std::string> record;
        // For the bundle and the team, nullopt means the identity is unknown, and an unknown
        // identity can't contradict the record. An empty team is a known value, namely no key, and
        // does contradict a record written under one.
        std::optional<std::string> bundle;
        std::optional<std::string> team;
        bool launchedBefore;
        // The held-once list kept in the settings, used when the record gives none. No mirror and
        // an empty mirror differ: the first falls back on whether the app was launched before, the
        // second is a firm answer that nothing was held.
        Mirror mirror;
        // What the launch acts on. When nothing is known but the app has run before, this is the
        // full declared list, on the cautious side.
        Ids decision;
        // What was really read from the record or the mirror. It stays empty when `decision` is
        // only assumed, so a guess never passes for a stored fact: "no record, launched" decides
        // on both ids and stores none.
        Ids stored;
        std::string reason;
    };
    // The order of belief shows in the rows: another identity ends the matter, then a well-formed
    // held_once, then the readings of an older record, then the mirror, then the launch history.
    // In "older record" only "accessibility" counts: "screen" reads false, one entry has no id,
    // and "x" has the text "true" where a boolean is needed. The mebibyte row is valid JSON naming
    // "screen", yet its size alone makes it unreadable.
    const std::vector<Case> cases = {
        {"own team", both, "a.b", T, true, std::nullopt, all, all, "held once: accessibility,screen"},
        {"held while reading off", heldButOff, "a.b", T, true, std::nullopt, all, all, "held once: accessibility,screen"},
        {"no record, launched", std::nullopt, "a.b", T, true, std::nullopt, all, {},
         "record missing on an app that has launched before: unknown, treated as held"},
        {"no record, first", std::nullopt, "a.b", T, false, std::nullopt, {}, {},
         "record missing and no earlier launch: first run"},
        {"no record, mirror", std::nullopt, "a.b", T, true, Mirror({"screen"}), {"screen"}, {"screen"},
         "record missing: held once from the settings copy, screen"},
        {"empty mirror", std::nullopt, "a.b", T, true, Mirror(std::vector<std::string>{}), {}, {},
         "record missing: held once from the settings copy, "},
        {"not json", "{not json", "a.b", T, true, std::nullopt, all, {},
         "record unreadable on an app that has launched before: unknown, treated as held"},
        {"an array", R"(["a",1])", "a.b", T, false, std::nullopt, {}, {},
         "record unreadable and no earlier launch: first run"},
        {"held_once a text", R"({"bundle_id":"a.b","held_once":"screen"})", "a.b", T, true, std::nullopt, all, {},
         "held_once malformed on an app that has launched before: unknown, treated as held"},
        {"held_once mixed", R"({"bundle_id":"a.b","held_once":["a",1]})", "a.b", T, false, Mirror({"a"}), {"a"},
         {"a"}, "held_once malformed: held once from the settings copy, a"},
        {"no team_id", R"({"bundle_id":"a.b","held_once":["screen"]})", "a.b", T, true, std::nullopt, {"screen"},
         {"screen"}, "held once: screen"},
        {"team_id a number", R"({"bundle_id":"a.b","team_id":5,"held_once":["screen"]})", "a.b", T, true,
         std::nullopt, {"screen"}, {"screen"}, "held once: screen"},
        {"empty held_once", R"({"bundle_id":"a.b","held_once":[]})", "a.b", T, true, std::nullopt, {}, {},
         "held once: "},
        {"other bundle", both, "c.d", T, true, std::nullopt, {}, {},
         "record written by a.b, another identity: first run for this one"},
        {"other team", both, "a.b", "ZZZZZZZZZZ", true, std::nullopt, {}, {},
         "record written under team " + T + ", another identity: first run for this one"},
        {"no key in this build", both, "a.b", "", true, std::nullopt, {}, {},
         "record written under team " + T + ", another identity: first run for this one"},
        {"key unknown", both, "a.b", std::nullopt, true, std::nullopt, all, all, "held once: accessibility,screen"},
        {"bundle unknown", both, std::nullopt, T, true, std::nullopt, all, all, "held once: accessibility,screen"},
        {"older record",
         R"({"bundle_id":"a.b","permissions":[{"id":"accessibility","capability_probe":true},{"id":"screen","capability_probe":false},{"capability_probe":true},{"id":"x","capability_probe":"true"}]})",
         "a.b", T, true, std::nullopt, {"accessibility"}, {"accessibility"},
         "record from before held_once: last readings accessibility"},
        {"another format", R"({"bundle_id":"a.b","permissions":{"accessibility":true}})", "a.b", T, false,
         std::nullopt, {}, {}, "record in another writer's format and no earlier launch: first run"},
        {"a list of non-objects", R"({"permissions":["accessibility"]})", "a.b", T, true, std::nullopt, all, {},
         "record in another writer's format on an app that has launched before: unknown, treated as held"},
        {"over a mebibyte", R"({"held_once":["screen"],"pad":")" + std::string(1 << 20, 'x') + "\"}", "a.b", T,
         false, std::nullopt, {}, {}, "record unreadable and no earlier launch: first run"},
    };
    for (const auto& c : cases) {
        const auto prior = QXSurvivalCore::prior(c.record, c.bundle, c.team, c.launchedBefore, declared, c.mirror);
        EXPECT_EQ(prior.decision, c.decision) << c.name;
        EXPECT_EQ(prior.stored, c.stored) << c.name;
        EXPECT_EQ(prior.reason, c.reason) << c.name;
    }
}

TEST(QXSurvivalCore, MergeSettleAndTrim) {
    // The result is the union of the first two sets without the third. In the last line {a} and
    // {b} make {a, b}, the loss of a leaves {b}, and the loss of c, which nobody held, does
    // nothing.
    EXPECT_EQ(QXSurvivalCore::mergeHeldOnce({"accessibility", "screen"}, {}, {"screen"}), Ids{"accessibility"});
    EXPECT_EQ(QXSurvivalCore::mergeHeldOnce({"accessibility", "screen"}, {}, {}), (Ids{"accessibility", "screen"}));
    EXPECT_EQ(QXSurvivalCore::mergeHeldOnce({"a"}, {"b"}, {"a", "c"}), Ids{"b"});

    // The first argument is the time since login, the second the time since boot. Either one being
    // recent, or the login being unknown, picks the long window of 180; the short one of 60 needs
    // both to be old. The login border lies at 600, with 599 still counted as fresh.
    EXPECT_EQ(QXSurvivalCore::settleWindow(std::nullopt, 5000), 180) << "an unknown login is a fresh one";
    EXPECT_EQ(QXSurvivalCore::settleWindow(599, 5000), 180);
    EXPECT_EQ(QXSurvivalCore::settleWindow(600, 5000), 60);
    EXPECT_EQ(QXSurvivalCore::settleWindow(5000, 30), 180) << "a machine just booted";

    std::string text;
    for (int n = 0; n < 5; ++n) text = QXSurvivalCore::trimmed(text, "{\"n\":" + std::to_string(n) + "}", 3);
    EXPECT_EQ(text, "{\"n\":2}\n{\"n\":3}\n{\"n\":4}\n");
    EXPECT_EQ(QXSurvivalCore::trimmed("\n\na\n\n\nb", "c", 3), "a\nb\nc\n") << "blank lines are not counted";
    // A bound of zero drops the new line too and leaves no stray newline.
    EXPECT_EQ(QXSurvivalCore::trimmed("a\nb\n", "c", 0), "");
}

// ------------------------------------------------------------ the record

class PermissionRecord : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so this runs again before each of them
    // and no test starts from another one's record.
    fs::path home = orlen::test::freshFolder("record-home");
    // Every copy made here gets the same store path under the same home, so a second one stands
    // for a later launch of the app.
    std::unique_ptr<Memory> copy(orlen::AppIdentity who) {
        return std::make_unique<Memory>(std::move(who), home / "store");
    }
    // A missing or unparsable file becomes JSON null. Tests that go on to look up keys check
    // is_object first, so that a failed write reports itself clearly.
    orlen::json::Value record() { return orlen::json::parse(slurp(recordOf(home))).value_or(nullptr); }
};

TEST_F(PermissionRecord, CarriesEveryKeyWithNoPermissions) {
    auto m = copy(copyAt(installed, home));
    ASSERT_EQ(m->state.write({}, {}), QXPermissionState::WriteOutcome::written);
    const auto r = record();
    ASSERT_TRUE(r.is_object());
    // Compares the full key list, so a key added to or dropped from the record fails here. The two
    // lists in the record are expected as empty arrays, not left out, because a reader treats a
    // record without a permissions array as another writer's.
    std::vector<std::string> keys;
    for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"app_path", "bundle_id", "held_once", "permissions", "product", "team_id",
                                              "writer_kind", "written_at"}));
    EXPECT_EQ(r["permissions"], orlen::json::Value::array());
    EXPECT_EQ(r["held_once"], orlen::json::Value::array());
    EXPECT_EQ(r["app_path"], installed);
    EXPECT_EQ(r["bundle_id"], "com.marivone.orlen");
    EXPECT_EQ(r["product"], "Orlen Player");
    EXPECT_EQ(r["team_id"], "") << "a build without a publisher key";
    EXPECT_EQ(r["writer_kind"], "installed");
    // This is 1,700,000,000 seconds after the epoch, the time at which the test clock starts; the
    // decision log tests count from the same instant.
    EXPECT_EQ(r["written_at"], "2023-11-14T22:13:20Z");
    EXPECT_NE(slurp(recordOf(home)).find("\n  \"app_path\""), std::string::npos) << "pretty-printed";
    EXPECT_EQ(modeOf(home / ".orlen-player"), 0700u);
    // The lock lives in a file of its own beside the record, and the stuck-holder test below takes
    // it by this very name.
    EXPECT_EQ(modeOf(recordOf(home).string() + ".lock"), 0600u);
}

TEST_F(PermissionRecord, EntriesAndTheHeldOnceSetShrinkOnlyByAConfirmedLoss) {
    bool pointer = true;
    auto m = copy(copyAt(installed, home));
    // The first probe captures `pointer` by reference, so changing the variable changes what the
    // next write reads without building a new list.
    const std::vector<qx::QXPermission> list = {permission("accessibility", [&] { return pointer; }),
                                                permission("input-monitoring", [] { return false; })};
    // The second argument names the skipped ids, which come back as "skipped" in the matching
    // entry. Only the id that read true enters held_once; a skipped one doesn't.
    ASSERT_EQ(m->state.write(list, {"input-monitoring"}), QXPermissionState::WriteOutcome::written);
    auto r = record();
    EXPECT_EQ(r["permissions"][0],
              orlen::json::Value({{"capability_probe", true}, {"id", "accessibility"}, {"optional", true},
                                  {"rows_to_tick", {"Orlen Player"}}, {"skipped", false}, {"title", "Pointer control"}}));
    EXPECT_EQ(r["permissions"][1]["skipped"], true);
    EXPECT_EQ(r["held_once"], orlen::json::Value({"accessibility"}));

    pointer = false;  // a later false reading is a loss only once confirmed
    ASSERT_EQ(m->state.write(list, {}), QXPermissionState::WriteOutcome::written);
    EXPECT_EQ(record()["held_once"], orlen::json::Value({"accessibility"}));
    EXPECT_EQ(m->store.value("QXPermissionWizard.heldOnce.orlen-player"), orlen::json::Value({"accessibility"}));

    // A new launch that read nothing before still finds it in the file.
    auto next = copy(copyAt(installed, home));
    // The probe still reads false in this launch, so "accessibility" can only have come from what
    // the earlier launch left behind.
    ASSERT_EQ(next->state.write(list, {}), QXPermissionState::WriteOutcome::written);
    EXPECT_EQ(next->state.heldOnce(), Ids{"accessibility"});
    // Confirming a loss takes effect on disk with the next write, which then empties the record,
    // the stored set and the settings copy together. Were the settings copy left as it was, a
    // later launch with no record would believe in the grant again.
    next->state.confirmLost("accessibility");
    ASSERT_EQ(next->state.write(list, {}), QXPermissionState::WriteOutcome::written);
    EXPECT_EQ(record()["held_once"], orlen::json::Value::array());
    EXPECT_EQ(next->state.storedHeldOnce(), Ids{});
    EXPECT_EQ(next->store.value("QXPermissionWizard.heldOnce.orlen-player"), orlen::json::Value::array());
}

TEST_F(PermissionRecord, OnlyAnInstalledCopyOutsideTheToolsWrites) {
    const std::vector<qx::QXPermission> list = {permission("accessibility", [] { return true; })};
    // One copy for each way to be refused: a build folder, a download folder, a tool argument on
    // an installed path, and an installed path that leads into a build tree. The probe reads true,
    // so a write let through by mistake would leave a visible trace.
    for (const auto& who : {copyAt("/home/x/src/build/bin/orlen-player", home),
                            copyAt("/home/x/Downloads/o/bin/orlen-player", home),
                            copyAt(installed, home, {"--permission-check"}),
                            copyAt("/usr/local/bin/orlen-player", home, {}, "/home/x/build/bin/orlen-player")}) {
        auto m = copy(who);
        EXPECT_EQ(m->state.write(list, {}), QXPermissionState::WriteOutcome::notThisCopy) << who.bundlePath;
        EXPECT_EQ(m->state.storedHeldOnce(), Ids{}) << "a refused write changes nothing";
        EXPECT_FALSE(m->store.has("QXPermissionWizard.heldOnce.orlen-player"));
    }
    auto asked = copy(copyAt(installed, home));
    // The flag is set after construction, so it has to be read at the time of the write. This copy
    // is installed and is refused for the flag alone.
    asked->wizard.cli = true;
    EXPECT_EQ(asked->state.write(list, {}), QXPermissionState::WriteOutcome::notThisCopy);
    EXPECT_FALSE(fs::exists(recordOf(home)));

    // Without a home folder there is no record, and nothing lands where the process started.
    Memory homeless(copyAt(installed, ""), home / "store");
    // The outcome is `failed` and not `notThisCopy`: this copy has the right to write but no place
    // to do it. The log drops its line quietly and its flush still reports success.
    EXPECT_EQ(homeless.state.write(list, {}), QXPermissionState::WriteOutcome::failed);
    homeless.log.append("nowhere to go", {});
    EXPECT_TRUE(homeless.log.flush());
    EXPECT_FALSE(fs::exists(fs::current_path() / ".orlen-player"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "permission-decisions.jsonl"));

    // An overridden location is written by any copy, with no mirror.
    const fs::path elsewhere = home / "elsewhere.json";
    Memory overridden(copyAt("/home/x/src/build/bin/orlen-player", home), home / "store", elsewhere);
    EXPECT_EQ(overridden.state.write(list, {}), QXPermissionState::WriteOutcome::written);
    EXPECT_TRUE(fs::exists(elsewhere));
    EXPECT_FALSE(overridden.store.has("QXPermissionWizard.heldOnce.orlen-player"));
}

TEST_F(PermissionRecord, AnotherIdentitysRecordAddsNothingAndIsReplaced) {
    fs::create_directories(recordOf(home).parent_path());
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the copy below reads it.
    std::ofstream(recordOf(home)) << R"({"bundle_id":"org.other.app","held_once":["input-monitoring"],"permissions":[]})";
    auto m = copy(copyAt(installed, home));
    EXPECT_EQ(m->state.recordWrittenByOtherIdentity(), "org.other.app");
    EXPECT_FALSE(m->state.defaultFileHeldByAnotherWriter()) << "an empty array of permissions is ours in form";
    ASSERT_EQ(m->state.write({permission("accessibility", [] { return false; })}, {}),
              QXPermissionState::WriteOutcome::written);
    // The other app's "input-monitoring" must not be merged in, and our only probe reads false, so
    // nothing is held. After this write the record bears our bundle id and no longer counts as
    // another identity's.
    EXPECT_EQ(record()["held_once"], orlen::json::Value::array());
    EXPECT_EQ(record()["bundle_id"], "com.marivone.orlen");
    EXPECT_FALSE(m->state.recordWrittenByOtherIdentity());

    std::ofstream(recordOf(home), std::ios::trunc) << R"({"permissions":{"a":true}})";
    EXPECT_TRUE(m->state.defaultFileHeldByAnotherWriter());
    Memory renamed(copyAt(installed, home), home / "store");
    // Built from the parts of an ordinary Memory with nothing but the file name changed, so the
    // differing answer can come only from the name.
    EXPECT_FALSE(QXPermissionState({renamed.identity, renamed.store, renamed.wizard, renamed.clock, "permissions-wizard.json"})
                     .defaultFileHeldByAnotherWriter())
        << "only the default name collides";
}

TEST(PermissionRecordReaders, ForeignRecordsAndGrantedIds) {
    // Foreign means a JSON object whose "permissions" is absent or is not an array of objects. An
    // empty array passes as ours. Text that doesn't parse, or whose top level is not an object, is
    // not called foreign, as it shows no other writer's format.
    EXPECT_FALSE(QXPermissionState::isForeignRecord(R"({"permissions":[]})"));
    EXPECT_TRUE(QXPermissionState::isForeignRecord(R"({"permissions":{}})"));
    EXPECT_TRUE(QXPermissionState::isForeignRecord(R"({"held_once":[]})"));
    EXPECT_TRUE(QXPermissionState::isForeignRecord(R"({"permissions":[1]})"));
    EXPECT_FALSE(QXPermissionState::isForeignRecord("{not json"));
    EXPECT_FALSE(QXPermissionState::isForeignRecord("[]"));

    const std::string rec =
        R"({"bundle_id":"a.b","permissions":[{"id":"accessibility","capability_probe":true},{"id":"screen","capability_probe":false}]})";
    // Only entries whose probe read true are returned, and only if the record's bundle matches the
    // one asked for. An unknown bundle skips that check, while another bundle or unreadable text
    // gives the empty set.
    EXPECT_EQ(QXPermissionState::grantedIDs(rec, "a.b"), Ids{"accessibility"});
    EXPECT_EQ(QXPermissionState::grantedIDs(rec, std::nullopt), Ids{"accessibility"});
    EXPECT_EQ(QXPermissionState::grantedIDs(rec, "c.d"), Ids{});
    EXPECT_EQ(QXPermissionState::grantedIDs(R"({"permissions":[{"id":"a","capability_probe":true},2]})", "a.b"), Ids{});
    EXPECT_EQ(QXPermissionState::grantedIDs("{not json", "a.b"), Ids{});
}

TEST_F(PermissionRecord, TwoProcessesWritingAtOnceLeaveTheUnion) {
    // Both children are started before either is waited for, so their writes overlap. Each one
    // knows only its own id, so the union survives only if a writer reads the file under the lock
    // and carries the other's id along. A child may skip busy rounds but exits with 0 only if at
    // least one write went through.
    Child a({kChild, "write", home.string(), "50", "alpha"});
    Child b({kChild, "write", home.string(), "50", "beta"});
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    const auto r = record();
    ASSERT_TRUE(r.is_object()) << slurp(recordOf(home));
    // The exact comparison also shows that the "-never" ids, which read false in the children,
    // have not slipped in.
    EXPECT_EQ(r["held_once"], orlen::json::Value({"alpha", "beta"}));
}

TEST_F(PermissionRecord, AStuckLockHolderCostsHalfASecondAndOneLine) {
    // The child creates the lock file when it is missing, but not the folder around it.
    fs::create_directories(recordOf(home).parent_path());
    Child holder({kChild, "hold", recordOf(home).string() + ".lock"});
    // Waiting for this line makes sure that the lock is taken before the write starts; otherwise
    // the write could win the race and succeed.
    ASSERT_EQ(holder.firstLine(10), "held\n");
    LogLines log;
    auto m = copy(copyAt(installed, home));
    const auto from = std::chrono::steady_clock::now();
    EXPECT_EQ(m->state.write({permission("accessibility", [] { return true; })}, {}),
              QXPermissionState::WriteOutcome::busy);
    // Half a second of trying; the holder never lets go, so a writer that waited for it would not return.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count(), 5);
    EXPECT_TRUE(log.has("permissions: record busy; not written"));
    EXPECT_FALSE(fs::exists(recordOf(home)));
}

// ------------------------------------------------------------ the decision log

class DecisionLog : public ::testing::Test {
protected:
    fs::path home = orlen::test::freshFolder("log-home");
    // One JSON value for each line of the log. A line that does not parse becomes null and still
    // counts, so a torn line shows up in the size or in the lookups of the tests.
    std::vector<orlen::json::Value> entries() {
        std::vector<orlen::json::Value> out;
        for (const auto& line : linesOf(logOf(home))) out.push_back(orlen::json::parse(line).value_or(nullptr));
        return out;
    }
};

TEST_F(DecisionLog, InstalledAndOtherCopiesLogAndNoOtherDoes) {
    // The log is open to more copies than the record: a copy of kind `other` may log though it may
    // not write the record. A build copy, a tool run, a command-line run and an overridden record
    // location each keep the log closed.
    struct Case {
        orlen::AppIdentity who;
        bool cli;
        bool overridden;
        bool logs;
    };
    const std::vector<Case> cases = {
        {copyAt(installed, home), false, false, true},
        {copyAt("/media/usb/o/bin/orlen-player", home), false, false, true},
        {copyAt("/home/x/src/build/bin/orlen-player", home), false, false, false},
        {copyAt(installed, home, {"--selftest"}), false, false, false},
        {copyAt(installed, home), true, false, false},
        {copyAt(installed, home), false, true, false},
    };
    for (const auto& c : cases) {
        // Removes the previous case's log, so that its existence afterwards speaks for this case
        // alone. Flush must succeed for the silent copies as well.
        fs::remove(logOf(home));
        std::optional<fs::path> override;
        if (c.overridden) override = home / "override.json";
        Memory m(c.who, home / "store", override);
        m.wizard.cli = c.cli;
        m.log.append("wizard: presented", {{"accessibility", false}});
        ASSERT_TRUE(m.log.flush());
        EXPECT_EQ(fs::exists(logOf(home)), c.logs) << c.who.bundlePath << " cli " << c.cli << " override " << c.overridden;
    }
}

TEST_F(DecisionLog, ALineHoldsTheFactsSortedWithSlashesEscaped) {
    Memory m(copyAt(installed, home), home / "store");
    m.wizard.prior = "held once: accessibility";
    m.wizard.testMachine = true;
    m.state.setStoredHeldOnce({"input-monitoring", "accessibility"});
    m.log.append("wizard: presented", {{"accessibility", true}, {"input-monitoring", false}});
    // The clock moves before the flush, so the two lines come out right only if the facts are
    // taken at the append and not when the queue is written.
    m.clock.advance(12.7);
    m.log.append("wizard: closed", {});
    ASSERT_TRUE(m.log.flush());
    const auto lines = linesOf(logOf(home));
    ASSERT_EQ(lines.size(), 2u);
    // A search from position 0 that returns 0 means "starts with". The head and the tail of the
    // raw text are checked because parsing would hide the key order and the escaped slashes.
    EXPECT_EQ(lines[0].rfind("{\"at\":\"2023-11-14T22:13:20Z\",\"build\":\"3.2 (417)\",", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("\"path\":\"\\/opt\\/orlen-player\\/bin\\/orlen-player\""), std::string::npos);
    // The expected ending is 26 characters long: 13 for the quoted key, 1 for the colon, 11 for
    // the quoted value and 1 for the brace.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 26), "\"writer_kind\":\"installed\"}");
    const auto first = orlen::json::parse(lines[0]).value();
    EXPECT_EQ(first["held_once"], orlen::json::Value({"accessibility", "input-monitoring"}));
    EXPECT_EQ(first["readings"], orlen::json::Value({{"accessibility", true}, {"input-monitoring", false}}));
    EXPECT_EQ(first["prior"], "held once: accessibility");
    EXPECT_EQ(first["pid"], ::getpid());
    EXPECT_EQ(first["s_since_start"], 30);
    EXPECT_EQ(first["s_since_build_first_seen"], 0);
    EXPECT_EQ(first["test_mac"], true);
    EXPECT_TRUE(first["s_uptime"].is_number_integer());
    EXPECT_FALSE(first.contains("s_since_login")) << "no login time is known";
    // The exact count catches a fact added without a test. A known login time would make it 14.
    EXPECT_EQ(first.size(), 13u);
    const auto second = orlen::json::parse(lines[1]).value();
    EXPECT_EQ(second["s_since_build_first_seen"], 12) << "whole seconds, cut toward zero";
    EXPECT_EQ(second["readings"], orlen::json::Value::object());
    // The key ends in the build number, 417 from "3.2 (417)", so each build has a sighting of its
    // own. The value is the time of the first append; the second, 12.7 seconds later, did not move
    // it.
    EXPECT_EQ(m.store.number("QXPermissionWizard.buildFirstSeen.orlen-player.417"), 1'700'000'000.0)
        << "an installed copy fixes the build's first sighting";
    EXPECT_EQ(modeOf(logOf(home)), 0600u);
}

TEST_F(DecisionLog, OnlyAnInstalledCopyFixesTheFirstSighting) {
    Memory other(copyAt("/media/usb/o/bin/orlen-player", home), home / "store");
    other.wizard.testMachine = false;
    // Lies 1000 seconds before the test clock's start, which is the 1000 expected in the first
    // line. A copy that may not store a sighting still uses one it finds.
    other.store.set("QXPermissionWizard.buildFirstSeen.orlen-player.417", 1'699'999'000.0);
    other.log.append("earlier sighting kept", {});
    ASSERT_TRUE(other.log.flush());
    other.store.remove("QXPermissionWizard.buildFirstSeen.orlen-player.417");
    // A separate store without any sighting. The copy counts from its own first use, so the line
    // says 0 even though the clock is 5 seconds on, and nothing is stored for later launches.
    Memory fresh(copyAt("/media/usb/o/bin/orlen-player", home), home / "fresh-store");
    fresh.clock.advance(5);
    fresh.log.append("own first use", {});
    ASSERT_TRUE(fresh.log.flush());
    const auto lines = entries();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["s_since_build_first_seen"], 1000);
    EXPECT_EQ(lines[1]["s_since_build_first_seen"], 0);
    // A false test-machine flag leaves the key out instead of writing false.
    EXPECT_FALSE(lines[0].contains("test_mac"));
    EXPECT_FALSE(fresh.store.has("QXPermissionWizard.buildFirstSeen.orlen-player.417"));
    EXPECT_FALSE(fresh.log.thisCopyMayStore());
}

TEST_F(DecisionLog, KeepsTheNewestLinesAndWholeCharacters) {
    Memory m(copyAt(installed, home), home / "store", std::nullopt, 3);
    for (int n = 0; n < 5; ++n) m.log.append(std::to_string(n), {});
    ASSERT_TRUE(m.log.flush());
    std::vector<std::string> kept;
    for (const auto& e : entries()) kept.push_back(e["decision"]);
    EXPECT_EQ(kept, (std::vector<std::string>{"2", "3", "4"}));
    EXPECT_EQ(slurp(logOf(home)).back(), '\n');

    // Without this the line "4" would still be there and the count below would be three.
    fs::remove(logOf(home));
    // These 18 bytes form a single visible character. Added to 999 letters it is number 1000, the
    // last one allowed, so it must stay complete while "tail" is cut. Counting bytes or code
    // points would split it.
    const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    m.log.append(std::string(999, 'a') + family + "tail", {});
    m.log.append(std::string(1200, 'b'), {});
    ASSERT_TRUE(m.log.flush());
    const auto lines = entries();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["decision"], std::string(999, 'a') + family) << "the emoji at character 1000 is kept whole";
    EXPECT_EQ(lines[1]["decision"], std::string(1000, 'b'));
}

TEST_F(DecisionLog, NeverWiderThanOwnerOnly) {
    Memory m(copyAt(installed, home), home / "store");
    m.log.append("first", {});  // makes the folder
    ASSERT_TRUE(m.log.flush());
    const fs::path folder = logOf(home).parent_path();
    // Non-blocking, so that a read with no events left returns at once and ends the loop in
    // `look`.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Watching the folder, and not the log alone, also catches a temporary file when it is created
    // and when it is renamed into place, the moments at which a wide mode could show for a short
    // while.
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    int seen = 0;
    auto look = [&] {
        // The buffer is read as inotify_event structures, so it needs their alignment. Its size
        // leaves room for many events in one read.
        alignas(inotify_event) char buf[8192];
        for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                // An event about the folder itself carries no name and has a length of zero.
                if (e->len > 0) {
                    const std::string name = e->name;
                    const unsigned mode = modeOf(folder / name);
                    // Mode 0 means the file was renamed or removed between the event and the stat.
                    // The search for a part of the name takes in companion files whose names
                    // contain the log's.
                    if (mode != 0 && name.find("permission-decisions") != std::string::npos) {
                        ++seen;
                        // The mask picks the group and other bits; a mode of 0640 would leave 040
                        // and fail.
                        EXPECT_EQ(mode & 077, 0u) << name << " mode " << std::oct << mode;
                    }
                }
                // Events vary in size: the fixed header is followed by `len` bytes of name,
                // padding included.
                p += sizeof(inotify_event) + e->len;
            }
    };
    // Looking after each append samples the folder while lines may still be on their way to the
    // file. The look after the flush picks up the rest.
    for (int i = 0; i < 20; ++i) {
        m.log.append("line " + std::to_string(i), {});
        look();
    }
    ASSERT_TRUE(m.log.flush());
    look();
    ::close(watch);
    // If no event had matched, the mode check would never have run and the test would pass without
    // proving anything.
    EXPECT_GT(seen, 0);
    EXPECT_EQ(modeOf(logOf(home)), 0600u);
}

TEST_F(DecisionLog, TwoProcessesAppendingAtOnceLoseNoLine) {
    // Each child waits for its own queue to drain and exits with 0 only if that worked, so a
    // shortfall below means a line lost between the two processes.
    Child a({kChild, "append", home.string(), "200", "alpha"});
    Child b({kChild, "append", home.string(), "200", "beta"});
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    const auto lines = entries();
    EXPECT_EQ(lines.size(), 400u);
    std::size_t alpha = 0;
    // Adds 1 for each decision that starts with "alpha". With 400 lines in total and 200 of them
    // alpha, the other 200 are beta's, so neither process overwrote the other.
    for (const auto& e : lines) alpha += e["decision"].get<std::string>().rfind("alpha", 0) == 0;
    EXPECT_EQ(alpha, 200u);
}

TEST_F(DecisionLog, ALineAppendedBeforeTheQuitIsKept) {
    // The child leaves through _Exit straight after a flush limited to one second, so the line can
    // reach the file only through that flush.
    Child quitting({kChild, "append-exit", home.string()});
    EXPECT_EQ(quitting.wait(), 0);
    const auto lines = entries();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["decision"], "quitting");
}

TEST_F(DecisionLog, AnUnreadableLogIsSetAside) {
    fs::create_directories(logOf(home).parent_path());
    // The bytes 0xFF and 0xFE never occur in valid UTF-8, so the file can't be read as text
    // although its braces and quotes are in order.
    const std::string bad = "{\"decision\":\"\xff\xfe\"}\n";
    std::ofstream(logOf(home), std::ios::binary) << bad;
    Memory m(copyAt(installed, home), home / "store");
    m.log.append("after", {});
    ASSERT_TRUE(m.log.flush());
    // The old file is kept byte for byte under the new name, and the log starts afresh with only
    // the line just appended.
    EXPECT_EQ(slurp(logOf(home).parent_path() / "permission-decisions.jsonl.unreadable"), bad);
    const auto lines = entries();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["decision"], "after");

    // A log grown past a mebibyte is unreadable too.
    std::ofstream(logOf(home), std::ios::binary | std::ios::trunc) << std::string((1 << 20) + 1, '\n');
    // The file holds 1,048,577 newlines, one byte over the mebibyte. Blank lines don't count
    // toward the line bound, so it is the size that gets it set aside. The size check below also
    // shows that it took the place of the earlier set-aside file.
    m.log.append("after the big one", {});
    ASSERT_TRUE(m.log.flush());
    EXPECT_EQ(fs::file_size(logOf(home).parent_path() / "permission-decisions.jsonl.unreadable"), (1u << 20) + 1);
    EXPECT_EQ(entries().size(), 1u);
}
