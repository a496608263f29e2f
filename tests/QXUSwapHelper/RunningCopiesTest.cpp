// The checks for running copies, against real processes: sleeping children
// started from copies of a program inside temporary install folders, copies
// whose program file was then unlinked, zombies, another account's view of
// the process list, and a /proc that hides other accounts' processes.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <csignal>
#include <cstring>

#include "QXUSwapHelper/ProcRecord.hpp"
#include "QXUSwapHelper/RunningCopies.hpp"
#include "QXUSwapHelper/SwapRun.hpp"
#include "LockTestSupport.hpp"
#include "MoveTestSupport.hpp"

using namespace qx;
using namespace swaptest;

namespace {

// Gives a fresh run at every call, so hooks set on one run do not reach another.
SwapRun scanRun() { return SwapRun({}, Seal({}), RehearsalSwitches{}, std::nullopt); }

// Joins the reasons of all matches with " | " for failure messages; no match gives an empty
// string.
std::string whys(const std::vector<RunMatch>& found) {
    std::string out;
    for (const auto& m : found) out += (out.empty() ? "" : " | ") + m.why();
    return out;
}

}  // namespace

TEST(RunningCopies, SentencesOfEveryMatch) {
    const std::string b = "/opt/T";
    // A kernel name is raw bytes: the \xff in one case is not valid UTF-8 and is shown as the
    // replacement character, EF BF BD. The last flag of namedAs adds that the process was running
    // before this run began.
    struct Case {
        RunMatch match;
        std::string why;
    } cases[] = {
        {RunMatch::listed("the process list could not be read"), "the process list could not be read"},
        {RunMatch::atPath(7, "/opt/T/bin/x"), "pid 7 runs /opt/T/bin/x"},
        {RunMatch::of(RunMatch::Kind::unreadable, 7), "pid 7 has neither a readable executable path nor a readable process record"},
        {RunMatch::of(RunMatch::Kind::unnamed, 7), "pid 7's executable path cannot be read, nor its kernel name"},
        {RunMatch::unlistableAt(7, "orlen\xff", b),
         "pid 7 (kernel name 'orlen\xEF\xBF\xBD') has an executable path that cannot be read, and the executables of "
         "/opt/T cannot be listed"},
        {RunMatch::namedAs(7, "orlen-player", ProcStart{1, 2}, false),
         "pid 7 (kernel name 'orlen-player', one of this bundle's executables) runs an executable whose path cannot be "
         "read (deleted or replaced)"},
        {RunMatch::namedAs(7, "orlen-player", ProcStart{1, 2}, true),
         "pid 7 (kernel name 'orlen-player', one of this bundle's executables, running since before this run began) "
         "runs an executable whose path cannot be read (deleted or replaced)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.match.why(), c.why);
        // A list match is about the process list as a whole and names no process. Its sentences
        // therefore say that a running process cannot be ruled out, where the others state that
        // one runs.
        if (c.match.kind == RunMatch::Kind::list) {
            EXPECT_EQ(c.match.line("runs from", b),
                      "the process list could not be read, so a process that runs from /opt/T cannot be ruled out");
            EXPECT_EQ(startedLine(c.match, b, true),
                      "the process list could not be read on the extra pass the shared lock's holder asks for, so a "
                      "process that started from /opt/T cannot be ruled out");
            EXPECT_EQ(startedLine(c.match, b, false),
                      "the process list could not be read, so a process that started from /opt/T cannot be ruled out");
        } else {
            EXPECT_EQ(c.match.line("runs from", b), "a process runs from /opt/T (" + c.why + ")");
            // The flag says whether the match came from the extra pass; it changes the wording and
            // leaves the reason as it is.
            EXPECT_EQ(startedLine(c.match, b, true),
                      "a process started from /opt/T (seen on the extra pass the shared lock's holder asks for: " + c.why + ")");
            EXPECT_EQ(startedLine(c.match, b, false), "a process started from /opt/T (" + c.why + ")");
        }
    }
}

// The kernel keeps 15 bytes of a program's name, cut in the middle of a
// UTF-8 character when it falls there; the compared form cuts the same way.
TEST(RunningCopies, TheKernelFormKeepsFifteenBytesWhereverTheCutFalls) {
    struct Case {
        std::string name, form, why;
    };
    // Worked through for the long names below: "Caf" with the composed accent takes 5 bytes, which
    // leaves 10 for "-long-name". With the decomposed one it takes 6, which leaves 9 for
    // "-long-nam". The same visible name thus has two different kernel forms.
    const std::string e = "\xC3\xA9";   // é, composed: two bytes
    const std::string nfd = "e\xCC\x81";  // é, decomposed: three bytes
    for (const Case& c : std::vector<Case>{
             {"Fourteen-bytes", "fourteen-bytes", "14 bytes: whole"},
             {"Fifteen-bytes-x", "fifteen-bytes-x", "15 bytes: whole"},
             {"Sixteen-bytes-xy", "sixteen-bytes-x", "16 bytes: the last one cut"},
             {"abcdefghijklmn" + e, "abcdefghijklmn\xC3", "a two-byte character across byte 15: its first byte kept"},
             {"abcdefghijklm" + e + "z", "abcdefghijklm" + e, "a two-byte character ending at byte 15: whole"},
             {"Caf" + e + "-long-name-r7", "caf" + e + "-long-name", "composed: 2 bytes for the accent"},
             {"Caf" + nfd + "-long-name-r7", "caf" + nfd + "-long-nam", "decomposed: 3 bytes for the accent"},
         })
        EXPECT_EQ(kernelForm(c.name), c.form) << c.why;
    // What the scan compares against holds both spellings of such a program.
    Scratch s;
    writeFile(s / "T/bin/Caf\xC3\xA9-long-name-r7", "", fs::perms(0755));
    // One file yields two names, because a process may have been started under either spelling and
    // the kernel keeps the bytes it was given.
    const auto names = kernelNames((s / "T").string());
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(*names, (std::set<std::string>{"caf" + e + "-long-name", "caf" + nfd + "-long-nam"}));
}

TEST(RunningCopies, KernelNamesAreTheBundlesProgramsCutAsTheKernelCutsThem) {
    // Letters are lowered and the rest is cut: "longexecutable" is 14 bytes, so one more letter
    // fits.
    EXPECT_EQ(kernelForm("LongExecutableName-r7"), "longexecutablen");
    EXPECT_EQ(kernelForm("\xC3\x89X"), "\xC3\x89x") << "only ASCII letters are lowered";

    Scratch s;
    const fs::path b = s / "T";
    // An empty set and no value mean different things. The empty set says there is no program to
    // match; no value says the programs could not be listed, so a process with an unreadable path
    // cannot be cleared by its name.
    EXPECT_EQ(kernelNames(b.string()), std::set<std::string>{}) << "not there: no names";
    writeFile(s / "file", "");
    EXPECT_EQ(kernelNames((s / "file").string()), std::set<std::string>{});
    fs::create_directory(b);
    EXPECT_EQ(kernelNames(b.string()), std::nullopt) << "no bin folder to list";
    writeFile(b / "bin/Orlen-Player", "", fs::perms(0755));
    writeFile(b / "bin/Caf\xC3\xA9", "", fs::perms(0755));
    // The link and the file in bin/sub must add no name, so the set below holds orlen-player and
    // the two spellings of the accented one.
    fs::create_symlink("/usr/bin/env", b / "bin/linked");
    fs::create_directory(b / "bin/sub");
    writeFile(b / "bin/sub/deeper", "");
    EXPECT_EQ(kernelNames(b.string()),
              (std::set<std::string>{"orlen-player", "caf\xC3\xA9", "cafe\xCC\x81"}))
        << "bin's own files, in both forms; no links, nothing below it";
    // Unlike bin, libexec is followed into its subfolders. Its two programs bring the count from 3
    // to 5.
    writeFile(b / "libexec/orlen-player/qxu-swap", "", fs::perms(0755));
    writeFile(b / "libexec/orlen-player/tools/orlen-access-helper", "", fs::perms(0755));
    EXPECT_EQ(kernelNames(b.string())->size(), 5u);
    // "orlen-access-helper" is 19 bytes long and is kept as its first 15.
    EXPECT_TRUE(kernelNames(b.string())->contains("orlen-access-he"));
}

TEST(RunningCopies, ProcMountOptionsThatHideOtherAccounts) {
    // Builds one line in the layout of /proc/self/mountinfo: the fifth field is the mount point,
    // and the type and the mount's own options follow the lone dash.
    auto line = [](const std::string& point, const std::string& type, const std::string& options) {
        return "21 27 0:20 / " + point + " rw,relatime shared:12 - " + type + " proc " + options + "\n";
    };
    // Hiding comes from hidepid, given as a number or a word, or from subset=pid. hidepid=off
    // hides nothing, and a proc mounted at another place does not count.
    EXPECT_FALSE(procHidesOthers(line("/proc", "proc", "rw")));
    EXPECT_TRUE(procHidesOthers(line("/proc", "proc", "rw,hidepid=2")));
    EXPECT_TRUE(procHidesOthers(line("/proc", "proc", "rw,hidepid=invisible")));
    EXPECT_TRUE(procHidesOthers(line("/proc", "proc", "rw,hidepid=noaccess,gid=4")));
    EXPECT_TRUE(procHidesOthers(line("/proc", "proc", "rw,subset=pid")));
    EXPECT_FALSE(procHidesOthers(line("/proc", "proc", "rw,hidepid=off")));
    EXPECT_FALSE(procHidesOthers(line("/other", "proc", "rw,hidepid=2")));
    EXPECT_FALSE(procHidesOthers(line("/proc", "proc", "rw,hidepid=2") + line("/proc", "proc", "rw")))
        << "the last mount at /proc is the one in effect";

    Scratch s;
    fs::create_directories(s / "home/T");
    EXPECT_TRUE(reachableByOthers((s / "home/T").string()));
    ::chmod((s / "home").c_str(), 0700);
    // The mode of T itself has not changed; a closed folder above it is enough to make it
    // unreachable.
    EXPECT_FALSE(reachableByOthers((s / "home/T").string()));
    ::chmod((s / "home").c_str(), 0710);
    // 0710 gives the group search permission alone, without listing. That lets its members through
    // to T, so the folder counts as reachable.
    EXPECT_TRUE(reachableByOthers((s / "home/T").string()));
}

TEST(RunningCopies, AProgramRunningFromTheBundleIsFoundByItsPath) {
    Scratch s;
    const fs::path real = s / "real/T";
    copyProgram(real / "bin/qxu-scan-test-program");
    // The same bundle gets a second path through a link. The kernel reports a running program by
    // its resolved path, so the scan has to resolve the bundle's path before comparing.
    fs::create_directory_symlink(s / "real", s / "link");
    Sleeper child(real / "bin/qxu-scan-test-program");
    SwapRun run = scanRun();
    // The expected match names the real path in both rounds, also when the bundle is given through
    // the link.
    const RunMatch want = RunMatch::atPath(child.pid(), (real / "bin/qxu-scan-test-program").string());
    for (const fs::path& b : {real, s / "link/T"})
        EXPECT_EQ(runningScan(run, b.string(), std::set<std::string>{}), std::vector<RunMatch>{want}) << b;
    EXPECT_EQ(runningFromWhy(run, real.string()), "pid " + std::to_string(child.pid()) + " runs " + want.text);

    // Elsewhere nothing runs; a folder named like it but another one neither.
    fs::create_directories(s / "other/T/bin");
    EXPECT_FALSE(runningFrom(run, (s / "other/T").string()));
    EXPECT_FALSE(runningFrom(run, (s / "real/T2").string()));

    // A zombie runs nothing, and a scan's one-shot hook runs once.
    int calls = 0;
    run.hooks.inScan = [&] { ++calls; };
    child.kill();
    EXPECT_EQ(runningScan(run, real.string(), std::set<std::string>{}), std::vector<RunMatch>{});
    EXPECT_FALSE(runningFrom(run, real.string()));
    // Two scans have run since the hook was set, yet it was called once: the first scan clears it.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(run.hooks.inScan);

    // A list that cannot be read must come back as a match. An empty result would say that nothing
    // runs from the bundle.
    run.hooks.listFails = true;
    auto failing = runningScan(run, real.string(), std::set<std::string>{});
    ASSERT_EQ(failing.size(), 1u);
    EXPECT_EQ(failing[0].line("runs from", real.string()),
              "the process list could not be read, so a process that runs from " + real.string() + " cannot be ruled out");
}

TEST(RunningCopies, AnUnlinkedProgramIsFoundByItsKernelName) {
    // The program is started outside the bundle and then unlinked, so its path cannot tie it to
    // the bundle. What remains is its kernel name, compared with the names of the files now in
    // T/bin.
    struct Case {
        // "x) Z 1 1" imitates the text after the name in /proc/<pid>/stat; a reader that stopped
        // at the first ")" would take the process for a zombie. "Tool" against "ToolHelper" shows
        // that a short name must match whole, not as a prefix.
        std::string started, inBundle;
        // Given as the kernel reports it: "LongExecutableN" keeps its capitals here, although the
        // comparison lowers them.
        std::optional<std::string> kernel;  // the name matched, or no match
    } cases[] = {
        {"LongExecutableName-r7", "LongExecutableName-r7", "LongExecutableN"},
        {"x) Z 1 1", "x) Z 1 1", "x) Z 1 1"},
        {"Caf\xC3\xA9", "Cafe\xCC\x81", "Caf\xC3\xA9"},
        {"other-prog", "qxu-scan-test-program", std::nullopt},
        {"Tool", "ToolHelper", std::nullopt},
    };
    for (const auto& c : cases) {
        Scratch s;
        const fs::path b = s / "T";
        copyProgram(s / "start" / c.started);
        writeFile(b / "bin" / c.inBundle, "the update's program", fs::perms(0755));
        Sleeper child(s / "start" / c.started);
        // Removed once the process is running, which leaves it with a deleted executable.
        fs::remove(s / "start" / c.started);
        SwapRun run = scanRun();
        // The greatest possible number of seconds as this run's start makes the child older than
        // the run, which brings in the words "running since before this run began".
        run.hooks.helperStart = ProcStart{~0ull, 0};
        auto found = runningScan(run, b.string(), std::set<std::string>{});
        if (!c.kernel) {
            EXPECT_EQ(found, std::vector<RunMatch>{}) << c.started << ": " << whys(found);
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.started << ": " << whys(found);
        EXPECT_EQ(found[0].why(), "pid " + std::to_string(child.pid()) + " (kernel name '" + *c.kernel +
                                      "', one of this bundle's executables, running since before this run began) runs "
                                      "an executable whose path cannot be read (deleted or replaced)");
        // The match carries the process's start time as well as its pid, since a pid can be
        // reused; waitGone below takes such a start to tell two processes apart.
        EXPECT_EQ(found[0].start, procRecord(child.pid(), run)->start);
    }
}

TEST(RunningCopies, AProcessThatEndsBeforeItsNameIsReadDoesNotCount) {
    Scratch s;
    copyProgram(s / "T/bin/qxu-scan-test-program");
    auto child = std::make_unique<Sleeper>(s / "T/bin/qxu-scan-test-program");
    // The update replaces the program file under the running copy.
    fs::remove(s / "T/bin/qxu-scan-test-program");
    // The new file has the old one's name, but the running copy still executes the unlinked file.
    // The scan must therefore go by its kernel name, which would match if the process lived on.
    writeFile(s / "T/bin/qxu-scan-test-program", "new", fs::perms(0755));
    SwapRun run = scanRun();
    const pid_t pid = child->pid();
    std::vector<std::int32_t> asked;
    // The hook ends the child after the scan has picked it up and before its name is read, a
    // moment that timing alone would rarely hit.
    run.hooks.beforeKernelName = [&](std::int32_t p) {
        asked.push_back(p);
        if (p == pid) child->end();
    };
    EXPECT_EQ(runningScan(run, (s / "T").string(), std::set<std::string>{}), std::vector<RunMatch>{});
    // Shows that the scan did get as far as asking for this child's name. Without this check, the
    // empty result could mean that the child was overlooked.
    EXPECT_NE(std::find(asked.begin(), asked.end(), pid), asked.end());
}

TEST(RunningCopies, AnotherAccountSeesOthersProgramsOnlyByName) {
    if (!canActAsOthers()) GTEST_SKIP() << "needs root to act as another account";
    Scratch s;
    const fs::path b = s / "T";
    // Names no other process of the machine has.
    writeFile(b / "bin/qxu-scan-test-program", "", fs::perms(0755));
    writeFile(b / "libexec/qxu-scan-test/qxu-scan-test-helper", "", fs::perms(0755));
    // The scan runs in a child process under the other account, so this process stays root and can
    // change modes between scans. Just the text of the first match comes back.
    auto scanAs = [&] {
        return inChild(
            [&] {
                SwapRun run = scanRun();
                auto found = runningScan(run, b.string(), std::set<std::string>{});
                return found.empty() ? std::string("none") : found[0].why();
            },
            kOtherUid, {kGroupB});
    };
    // Every other process's path is closed to it: their names do not match.
    EXPECT_EQ(scanAs(), "none");
    ::chmod((b / "libexec").c_str(), 0);
    // With libexec closed, that account cannot list all the bundle's programs. A name that does
    // not match now proves nothing, so a process with an unreadable path becomes a match.
    const std::string seen = scanAs();
    // Which process is met first depends on the machine, so the check covers the sentence's
    // beginning and end and leaves out the pid and name.
    EXPECT_EQ(seen.rfind("pid ", 0), 0u) << seen;
    const std::string tail = "has an executable path that cannot be read, and the executables of " + b.string() +
                             " cannot be listed";
    // The smaller size keeps the subtraction from wrapping below zero when the sentence is shorter
    // than the expected end.
    EXPECT_EQ(seen.substr(seen.size() - std::min(seen.size(), tail.size())), tail) << seen;
}

TEST(RunningCopies, WaitGoneEndsOnlyWhenTheProcessHasEnded) {
    SwapRun run = scanRun();
    auto t0 = std::chrono::steady_clock::now();
    // Linux pids stop far below this number, so no process can have it. Pid 0 in the next call
    // counts as gone too.
    EXPECT_TRUE(waitGone(run, 99999999, std::nullopt, 5));
    EXPECT_TRUE(waitGone(run, 0, std::nullopt, 5));
    // Each would wait its 5 s for a process that is still there; a busy machine needs far less than that.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));

    t0 = std::chrono::steady_clock::now();
    // This process is plainly still there, so the wait must use up its whole half second before it
    // answers no.
    EXPECT_FALSE(waitGone(run, ::getpid(), std::nullopt, 0.5));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    const ProcStart own = procRecord(::getpid(), run)->start;
    // The matching start changes nothing: same pid and same start is the same process. One second
    // more in the next call makes it another one, and the answer comes without any wait.
    EXPECT_FALSE(waitGone(run, ::getpid(), own, 0.2));
    EXPECT_TRUE(waitGone(run, ::getpid(), ProcStart{own.sec + 1, own.usec}, 0)) << "a reused pid is another process";

    // Unreadable first, then its start, then another start.
    int reads = 0;
    // The hook's answer has two layers. An empty outer value means it has nothing to say about
    // that pid; an outer value holding an empty one means the record could not be read.
    run.hooks.procRecord = [&](std::int32_t pid) -> std::optional<std::optional<ProcRecord>> {
        if (pid != ::getpid()) return std::nullopt;
        ++reads;
        if (reads == 1) return std::optional<ProcRecord>();
        // The first read is unreadable, reads 2 and 3 give start 1, and read 4 gives start 2. The
        // wait must not take the unreadable record for an ended process; it learns the start from
        // a later read and stops at the fourth, when the start differs.
        return std::optional<ProcRecord>(ProcRecord{true, false, {reads < 4 ? 1u : 2u, 0}});
    };
    EXPECT_TRUE(waitGone(run, ::getpid(), std::nullopt, 0));
    EXPECT_EQ(reads, 4);
    // Cleared so that the last check reads real process records again.
    run.hooks.procRecord = nullptr;

    // A killed child is gone while still a zombie.
    Scratch s;
    copyProgram(s / "T/bin/orlen-player");
    Sleeper child(s / "T/bin/orlen-player");
    child.kill();
    // The allowed wait is 0, so the zombie has to be recognised at once; until its parent collects
    // it, its pid still exists.
    EXPECT_TRUE(waitGone(run, child.pid(), std::nullopt, 0));
}

// As root in a private mount and pid namespace whose /proc hides other
// accounts: an install folder others can reach cannot be cleared, one in a
// private home is scanned as usual.
TEST(RunningCopies, AProcThatHidesOtherAccountsRefusesOnlyReachableFolders) {
    if (!canActAsOthers()) GTEST_SKIP() << "needs root for a private mount and pid namespace";
    Scratch s;
    // Two bundles with the same content differ in who can reach them: open/T can be entered by
    // other accounts, while home is closed to them with mode 0700.
    writeFile(s / "open/T/bin/orlen-player", "", fs::perms(0755));
    fs::create_directories(s / "home");
    ::chmod((s / "home").c_str(), 0700);
    writeFile(s / "home/T/bin/orlen-player", "", fs::perms(0755));
    const std::string answer = inChild([&]() -> std::string {
        // The new pid namespace applies to children created from now on and not to the caller,
        // which is why the scan runs in a second, nested child.
        if (::unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) return std::string("skip: unshare: ") + std::strerror(errno);
        // Mounts are often shared between namespaces. Making them private first keeps the /proc
        // mounted below from spreading to the rest of the machine.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("skip: private mount: ") + std::strerror(errno);
        return inChild([&]() -> std::string {
            if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") != 0)
                return std::string("skip: mount proc: ") + std::strerror(errno);
            SwapRun run = scanRun();
            auto open = runningScan(run, (s / "open/T").string(), std::set<std::string>{});
            auto home = runningScan(run, (s / "home/T").string(), std::set<std::string>{});
            // The pid is part of the answer: 1 shows that the scan ran as the first process of the
            // new namespace.
            return "open: " + whys(open) + "\nhome: " + whys(home) + "\nself: " + std::to_string(::getpid());
        });
    });
    // A setup step refused by the system, as in a restricted container, skips the test with its
    // reason instead of failing it.
    if (answer.rfind("skip: ", 0) == 0) GTEST_SKIP() << answer;
    // Hidden processes of other accounts could be running from open/T, so its scan cannot be
    // trusted to be complete. Those accounts cannot pass through the 0700 home, so an empty result
    // there stands.
    EXPECT_EQ(answer,
              "open: the process list could not be read whole (processes of other accounts are hidden)\nhome: \nself: 1");
}
