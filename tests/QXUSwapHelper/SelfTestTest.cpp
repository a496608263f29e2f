// The swap helper's built-in self-test ("qxu-swap --selftest"), run as the
// built program by the unprivileged accounts scripts/setup makes and by root
// (which sets aside what lets it ignore file modes): it passes, it leaves no
// scratch folder and no lock file of its own, two runs at once by two
// accounts both pass, and the rehearsal build's two-renames switch makes its
// first exchange control fail.
#include <algorithm>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QXUSwapSelftest/SelfTest.hpp"
#include "SwapTestSupport.hpp"
#include "support/EnvScope.hpp"

namespace {
namespace fs = std::filesystem;
using namespace swaptest;

constexpr const char* kLockRoot = "/var/tmp/QXUpdate/locks";

struct Account {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;  // supplementary, the primary group left out
};

std::optional<Account> account(const std::string& name) {
    const passwd* pw = ::getpwnam(name.c_str());
    if (!pw) return std::nullopt;
    Account a{name, pw->pw_uid, pw->pw_gid, {}};
    int count = 32;
    std::vector<gid_t> all(static_cast<std::size_t>(count));
    if (::getgrouplist(name.c_str(), pw->pw_gid, all.data(), &count) < 0) return std::nullopt;
    for (int i = 0; i < count; ++i)
        if (all[static_cast<std::size_t>(i)] != pw->pw_gid) a.groups.push_back(all[static_cast<std::size_t>(i)]);
    return a;
}

// The command prefix that runs a program as `a` in its two groups.
std::vector<std::string> dropTo(const Account& a) {
    std::string groups;
    for (gid_t g : a.groups) groups += (groups.empty() ? "" : ",") + std::to_string(g);
    return {"/usr/bin/setpriv", "--reuid=" + std::to_string(a.uid), "--regid=" + std::to_string(a.gid),
            "--groups=" + groups, "--"};
}

std::string quoted(const std::vector<std::string>& argv) {
    std::string line;
    for (const auto& arg : argv) line += (line.empty() ? "'" : " '") + arg + "'";
    return line;
}

// A started command whose output is read when it is collected.
struct Started {
    FILE* pipe = nullptr;
    std::string output;
    int status = -1;
    void collect() {
        if (!pipe) return;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        const int raw = ::pclose(pipe);
        pipe = nullptr;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
    }
};

Started startCommand(const std::vector<std::string>& argv) {
    Started s;
    s.pipe = ::popen((quoted(argv) + " 2>/dev/null").c_str(), "r");
    return s;
}

Started runCommand(const std::vector<std::string>& argv) {
    auto s = startCommand(argv);
    s.collect();
    return s;
}

// Why a command under `drop` would not run as `a` (nullopt when it would):
// the same drop runs id(1) first.
std::optional<std::string> notDropped(const std::vector<std::string>& drop, const Account& a) {
    auto argv = drop;
    argv.insert(argv.end(), {"/usr/bin/id", "-u"});
    auto id = runCommand(argv);
    while (!id.output.empty() && id.output.back() == '\n') id.output.pop_back();
    if (id.status == 0 && id.output == std::to_string(a.uid)) return std::nullopt;
    return "the self-test was not dropped to the account " + a.name + " (it would run as uid " +
           (id.output.empty() ? std::string("nothing") : id.output) + ")";
}

// The lock files of the shared lock folder that belong to `uid`.
std::set<std::string> lockFilesOf(uid_t uid) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(kLockRoot, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        struct stat st{};
        if (::lstat(it->path().c_str(), &st) == 0 && st.st_uid == uid) out.insert(it->path().string());
    }
    return out;
}

// A folder the account runs the program from: the program copied in (so no
// folder above the build tree needs to let the account in) and a private
// temporary folder of the account's own on this ext4 disk.
struct RunFolder {
    fs::path top, program, tmp;
    RunFolder(const Account& a, const std::string& source) {
        char pattern[] = "/var/tmp/qxu-selftest-run-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        top = pattern;
        fs::permissions(top, fs::perms(0755));
        program = top / fs::path(source).filename();
        fs::copy_file(source, program);
        fs::permissions(program, fs::perms(0755));
        tmp = top / "tmp";
        fs::create_directory(tmp);
        if (::chown(tmp.c_str(), a.uid, a.gid) != 0) throw std::runtime_error("chown failed");
        fs::permissions(tmp, fs::perms(0700));
    }
    ~RunFolder() {
        std::error_code ignored;
        fs::remove_all(top, ignored);
    }
    std::vector<std::string> command(const Account& a, const std::vector<std::string>& env = {}) const {
        auto argv = dropTo(a);
        argv.insert(argv.end(), {"/usr/bin/env", "TMPDIR=" + tmp.string(), "HOME=" + tmp.string()});
        argv.insert(argv.end(), env.begin(), env.end());
        argv.insert(argv.end(), {program.string(), "--selftest"});
        return argv;
    }
    bool tmpEmpty() const {
        std::error_code ec;
        return fs::is_empty(tmp, ec) && !ec;
    }
};

std::string summaryOf(const std::string& output) {
    auto lines = linesOf(output);
    return lines.empty() ? std::string() : lines.back();
}

// The self-test works in the machine's shared lock folder, which every run
// on the machine shares: two suites run side by side on one machine (a soak
// beside a build's own run) would see each other's lock files and decoys.
// Each case holds this machine-wide lock, so such runs take turns.
class MachineTurn {
public:
    MachineTurn() : fd_(::open("/var/tmp/orlen-swap-selftest.turn", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~MachineTurn() {
        if (fd_ >= 0) ::close(fd_);  // the lock goes with the descriptor
    }
    MachineTurn(const MachineTurn&) = delete;
    MachineTurn& operator=(const MachineTurn&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

class SwapSelfTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the self-test is dropped to its accounts from root";
        turn.emplace();
        ASSERT_TRUE(turn->held()) << "the machine-wide turn file in /var/tmp could not be opened";
        a = account("qxu-selftest");
        b = account("qxu-selftest-b");
        ASSERT_TRUE(a && b) << "the accounts qxu-selftest and qxu-selftest-b are missing: scripts/setup makes them";
        ASSERT_EQ(a->groups.size(), 2u) << "qxu-selftest is not in two supplementary groups";
        ASSERT_EQ(notDropped(dropTo(*a), *a), std::nullopt);
    }
    std::optional<MachineTurn> turn;
    std::optional<Account> a, b;
};

TEST_F(SwapSelfTest, PassesAsAnAccountAndLeavesNoScratchFolderOrLockFileBehind) {
    const auto before = lockFilesOf(a->uid);
    RunFolder folder(*a, helperProgram());
    auto run = runCommand(folder.command(*a));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(summaryOf(run.output), "qxu-swap selftest: PASS (0 failures)") << run.output;
    // The Data-volume spellings do not apply on Linux: said once each, never failed.
    for (const std::string name : {"S7", "S7i"}) {
        const std::string line = "NOTE: " + name + ": not applicable: no Data-volume alias on Linux";
        EXPECT_EQ(std::ranges::count(linesOf(run.output), line), 1) << line << "\n" << run.output;
    }
    EXPECT_TRUE(folder.tmpEmpty()) << "the scratch folder was left in " << folder.tmp;
    EXPECT_EQ(lockFilesOf(a->uid), before) << "a lock file the run made was left in " << kLockRoot;
}

TEST_F(SwapSelfTest, TwoRunsAtOnceUnderTwoAccountsBothPass) {
    RunFolder first(*a, helperProgram()), second(*b, helperProgram());
    auto one = startCommand(first.command(*a));
    auto two = startCommand(second.command(*b));
    one.collect();
    two.collect();
    EXPECT_EQ(one.status, 0) << one.output;
    EXPECT_EQ(summaryOf(one.output), "qxu-swap selftest: PASS (0 failures)") << one.output;
    EXPECT_EQ(two.status, 0) << two.output;
    EXPECT_EQ(summaryOf(two.output), "qxu-swap selftest: PASS (0 failures)") << two.output;
    EXPECT_TRUE(first.tmpEmpty());
    EXPECT_TRUE(second.tmpEmpty());
}

TEST_F(SwapSelfTest, TheTwoRenamesRehearsalFailsTheFirstExchangeControl) {
    RunFolder folder(*a, (test::binaryDir() / "tests/qxu-swap-rehearsal").string());
    auto run = runCommand(folder.command(*a, {"QXU_REHEARSAL_TWO_RENAMES=1"}));
    EXPECT_EQ(run.status, 1) << run.output;
    const auto lines = linesOf(run.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(),
              "FAIL: control: the exchange did not leave build 2 at the path and build 1 at the incoming path");
    const std::string summary = lines.back();
    EXPECT_EQ(summary.rfind("qxu-swap selftest: FAIL (", 0), 0u) << summary;
    EXPECT_NE(summary.find(" failures); rehearsal switches compiled in"), std::string::npos) << summary;
    EXPECT_TRUE(folder.tmpEmpty());
}

// Root reads and opens files whatever their modes. Started as root, the
// self-test sets aside the capabilities that let it, for itself and for the
// helpers it starts, so the cases built on a file of mode 000 are measured:
// among them a lock file of mode 000 (taken, or said to prove nothing),
// program folders of mode 000 (still listable) and a file of mode 000 at the
// shared lock path met by an install. Where the helpers it starts cannot be
// started without them (no CAP_SETPCAP to narrow their bounding set), their
// cases say NOT MEASURED as notes and the run still passes. It runs only when
// the suite runs as root (otherwise it is skipped, saying why).
TEST_F(SwapSelfTest, RunAsRootItPassesWithTheModeCasesMeasured) {
    struct Case {
        const char* what;
        std::vector<std::string> prefix;
        std::string setAside;
        long notMeasured;  // the NOT MEASURED notes
    };
    const Case cases[] = {
        {"root", {}, "NOTE: started as root: the capabilities that pass over file modes are set aside for the run and "
                     "the helpers it starts", 0},
        {"root that cannot narrow what it starts",
         {"/usr/bin/setpriv", "--bounding-set=-setpcap", "--"},
         "NOTE: started as root: the capabilities that pass over file modes are set aside for the run; the helpers "
         "it starts keep them (setpriv could not narrow them)",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char pattern[] = "/var/tmp/qxu-selftest-root-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        const fs::path tmp = pattern;
        auto argv = c.prefix;
        argv.insert(argv.end(), {"/usr/bin/env", "TMPDIR=" + tmp.string(), helperProgram(), "--selftest"});
        auto run = runCommand(argv);
        std::error_code ignored;
        const bool left = !fs::is_empty(tmp, ignored);
        fs::remove_all(tmp, ignored);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(summaryOf(run.output), "qxu-swap selftest: PASS (0 failures)") << run.output;
        const auto lines = linesOf(run.output);
        EXPECT_EQ(std::ranges::count(lines, c.setAside), 1) << run.output;
        const auto notMeasured = std::ranges::count_if(
            lines, [](const std::string& l) { return l.rfind("NOTE: NOT MEASURED: ", 0) == 0; });
        EXPECT_EQ(notMeasured, c.notMeasured) << run.output;
        EXPECT_FALSE(left) << "the root run left its scratch folder in " << tmp;
    }
}

TEST_F(SwapSelfTest, ARunThatWasNotDroppedIsReportedAsSuchInsteadOfPassing) {
    // With no drop at all the command runs as root: the check says so.
    auto report = notDropped({}, *a);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(*report, "the self-test was not dropped to the account qxu-selftest (it would run as uid 0)");
    // And a drop to the other account is not a drop to this one.
    EXPECT_TRUE(notDropped(dropTo(*b), *a).has_value());
}

// The frame, in process: a lock folder that cannot be prepared ends the run
// at once with its one line, and the scratch folder it made is gone again.
TEST(SwapSelfTestFrame, ALockFolderThatCannotBePreparedEndsTheRunAtOnceAndLeavesNothing) {
    const fs::path top = test::freshFolder("selftest-frame");
    const fs::path tmp = top / "tmp";
    fs::create_directory(tmp);
    fs::permissions(tmp, fs::perms(0700));
    writeFile(top / "not-a-folder", "a file where the shared folder goes\n");
    test::EnvScope tmpdir("TMPDIR", tmp.c_str());

    qx::SwapRun program({"--selftest"}, qx::Seal({}), {}, std::nullopt);
    program.sharedRoot = (top / "not-a-folder").string();
    program.lockRoot = program.sharedRoot + "/locks";
    qx::SelfTest selftest(program);
    const auto result = selftest.run();
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].rfind("NOT MEASURED: the lock folder cannot be prepared: ", 0), 0u)
        << result.failures[0];
    EXPECT_TRUE(result.notes.empty());
    EXPECT_TRUE(fs::is_empty(tmp)) << "the scratch folder was left behind";
    EXPECT_TRUE(selftest.groupTimes().empty()) << "a scenario ran after the frame ended";
}

}  // namespace
