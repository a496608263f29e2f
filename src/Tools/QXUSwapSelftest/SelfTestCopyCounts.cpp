// The self-test's third block, on what counts as a running copy: a process
// named like the app whose program was deleted keeps the app closed when it
// ran before the install (stale: reopened once) or after it began (parked on
// its gate: not reopened); a pid that ends before its kernel name is read
// does not count; a copy of the old build whose program the new build renamed
// keeps the relaunch from opening a second one; a bundle with a folder that
// cannot be listed has no known names; nested programs count, names that
// only share a prefix do not, either Unicode spelling does, and a long name
// is matched on the kernel's 15 bytes.
#include <chrono>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>

#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Process.hpp"
#include "Platform/DirectoryHandle.hpp"
#include "Platform/ProcessStart.hpp"
#include "Platform/ProcessTable.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/InstallOperation.hpp"
#include "QXUSwapHelper/RunningCopies.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"

namespace qx {

namespace fs = std::filesystem;

namespace {

// Whole seconds on the clock process start times are counted on (since boot).
std::uint64_t bootSeconds() {
    // The cast drops the fraction: with a wall time of 1000.7 and a boot time of 400.2 the result
    // is 600. Callers comparing it with a start time need to allow for the lost part of a second.
    return static_cast<std::uint64_t>(orlen::Clock::system()->wall() - orlen::Clock::bootWall());
}

// The content is a single letter, so the file cannot run as a real program; the cases using it
// need just an executable file of that name at that place. Missing parent folders are made, which
// nested paths such as "libexec/svc/bin/" rely on.
void writeProgram(const std::string& path) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    orlen::AtomicFile::write(path, "x", 0755);
}

// Whether the folder can be listed by this account.
bool listable(const std::string& path) {
    // Opening and listing can fail separately, and either gives false. An account that bypasses
    // modes gets true even at mode 000, which callers use to recognise a case that cannot be
    // measured.
    auto folder = orlen::DirectoryHandle::open(path);
    return folder && folder->names().has_value();
}

}  // namespace

// Scans for copies of `bundle` but answers for one pid, so other matching processes on the machine
// do not sway the result. Returns the scan's reason for that pid, or nullopt if it was not
// counted.
std::optional<std::string> SelfTest::runningWhy(const std::string& bundle, int pid) {
    for (const auto& match : runningScan(run_, bundle, std::set<std::string>{}))
        if (match.pid == pid) return match.why();
    return std::nullopt;
}

std::string SelfTest::fate(int pid) {
    // A live process is answered without calling waitForExit(), which is kept for one that has
    // ended.
    if (alive(pid)) return "its kernel record reads exists true, exiting false";
    const int status = orlen::ProcessStart::waitForExit(pid);
    return "it ended with exit status " + std::to_string(status);
}

void SelfTest::staleAndParkedScenarios() {
    const std::string exeName = SwapPaths::lastPart(helperCopy());
    // R8s: running since before this helper began: reopened once, named by pid.
    // R8p: started after it began: parked on its gate, not reopened.
    for (const bool stale : {true, false}) {
        const std::string name = stale ? "R8s" : "R8p";
        const std::string tag = stale ? "NOT MEASURED: H1 (round 8) stale: " : "NOT MEASURED: H1 (round 8) parked: ";
        const auto app = r8app(name);
        std::string why;
        const int sleeper = unlinkedSleeper(exeName, why);
        if (sleeper < 0) {
            fail(tag + why);
            continue;
        }
        int opens = 0;
        // Counts the requests to open the app instead of launching it. It refers to `opens`, a
        // local of this turn of the loop, and is cleared before that goes out of scope.
        run_.hooks.open = [&](const std::vector<std::string>&) { ++opens; };
        // Shifts the helper's supposed start past the sleeper's. If the sleeper started at second
        // 600 after boot and this runs in the same second, the helper counts as started at 602, so
        // rounding to whole seconds cannot reverse the order. In the parked case the real start is
        // kept, which is already earlier than the sleeper's.
        if (stale) run_.hooks.helperStart = ProcStart{bootSeconds() + 2, 0};
        // Taken before the install, so that a refusal can be shown to have left the very same
        // folder in place and not a replacement with the same build number.
        const auto identity = apps_->idOf(name);
        InstallRequest r = request(app.staged, app.dest, "", app.id);
        r.relaunch = Relaunch::background;
        r.copyWait = 1;
        const Outcome outcome = installOp(run_, r, run_.report);
        run_.hooks.open = nullptr;
        run_.hooks.helperStart.reset();
        // Whether the sleeper lived, and how it ended if not, must be read before stop(), which
        // would otherwise be the cause of the end.
        const bool stayed = alive(sleeper);
        const std::string gone = stayed ? std::string() : fate(sleeper);
        stop(sleeper);
        // The sleeper never quits, so the copy wait ran its full length.
        if (stayed) waited(r.copyWait);
        const std::string line = last();
        const std::string printedOutcome =
            std::string(caseName(outcome)) + ", opens " + std::to_string(opens) + ", " + line + ")";
        if (!stayed) {
            fail(tag + "the copy ended during the install (" + gone + ")" +
                 (stale ? ", so the case proves nothing" : ""));
        } else if (stale) {
            // The stale process still blocks the swap: the folder, its build and the staged copy
            // must be untouched. What differs is the relaunch, which must happen exactly once,
            // with the message naming the sleeper's pid.
            if (outcome != Outcome::refused || apps_->idOf(name) != identity || buildOf(app.dest) != "1" ||
                kind(app.staged) != Kind::realFolder || opens != 1 ||
                line.find("pid " + std::to_string(sleeper)) == std::string::npos ||
                line.find("not reopened") != std::string::npos)
                fail("decoy: a process running since before the install began, named like the app with its executable "
                     "deleted, kept the app closed or was swapped under (" +
                     printedOutcome);
        } else if (outcome != Outcome::refused || buildOf(app.dest) != "1" || opens != 0 ||
                   line.find("not reopened") == std::string::npos) {
            fail("decoy: a process named like the app that started after the install began (a copy parked on its "
                 "gate) was taken for a stale one and the app reopened beside it (" +
                 printedOutcome);
        }
    }
}

void SelfTest::endedBeforeNameScenario() {
    // H2 (round 8): a pid that ends between the listing and its kernel-name read.
    std::string why;
    // The copy is started from H1a but the scan below asks about H1t, so its real path gives no
    // ground for a match.
    const int copy = startCopy(apps("H1a"), why);
    if (copy < 0) {
        fail("NOT MEASURED: H2 (round 8): could not start a copy from H1a");
        return;
    }
    bool reached = false;
    // Hides the copy's path so that the scan has to turn to its kernel name, the read this case is
    // about.
    run_.hooks.unreadablePathPid = copy;
    // The outer optional says whether the hook answers at all, the inner one what it answers.
    // Other pids get an empty outer value and go on to the real read. For the copy, in_place
    // builds a filled outer value holding nullopt, meaning "the name could not be read"; a plain
    // nullopt would mean "no answer from the hook".
    run_.hooks.kernelName = [copy](std::int32_t pid) -> std::optional<std::optional<std::string>> {
        if (pid != copy) return std::nullopt;
        return std::optional<std::optional<std::string>>(std::in_place, std::nullopt);
    };
    // Ends the copy at the exact point between listing and name read, then waits up to two
    // seconds, in steps of 10 ms, until it is seen as gone. `reached` limits this to one run and
    // later proves that the scan got this far.
    run_.hooks.beforeKernelName = [&](std::int32_t pid) {
        if (pid != copy || reached) return;
        reached = true;
        orlen::Process::kill(copy);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (alive(copy) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    const auto answer = runningWhy(apps("H1t"), copy);
    run_.hooks.unreadablePathPid = 0;
    run_.hooks.kernelName = nullptr;
    run_.hooks.beforeKernelName = nullptr;
    stop(copy);
    // Checked first: if the scan did not come to the name read, finding nothing would look like a
    // pass without having tested anything.
    if (!reached)
        fail("NOT MEASURED: H2 (round 8): the scan never reached the copy's kernel-name read (" +
             answer.value_or("nothing found") + ")");
    else if (answer)
        fail("decoy: a pid that ended before its kernel name was read counted as running (" + *answer + ")");
}

void SelfTest::renamedOldBuildScenario() {
    // R8x: the new build's program has another name than the old one's.
    const std::string renamed = scratch("R8x-exe/R8x-renamed");
    std::error_code ec;
    fs::create_directories(scratch("R8x-exe"), ec);
    fs::copy_file(helperCopy(), renamed, fs::copy_options::overwrite_existing, ec);
    // The second argument gives the new build the renamed program, while the process started below
    // runs from the old build.
    const auto app = r8app("R8x", renamed);
    int copy = -1;
    bool tried = false, pathGone = false;
    // Drives the case by the install's own steps. At the first "exchange" the old build is still
    // at the destination, so that is where the copy is started; `tried` prevents a second start.
    // At "relaunch" it notes whether the copy's program has gone from disk, without which the case
    // would not be the one intended.
    run_.hooks.pause = [&](const std::string& step) {
        if (step == "exchange" && !tried) {
            tried = true;
            std::string why;
            copy = startCopy(app.dest, why);
        } else if (step == "relaunch" && copy > 0) {
            const auto program = orlen::ProcessTable::program(copy);
            pathGone = !program || program->unlinked;
        }
    };
    int opens = 0;
    run_.hooks.open = [&](const std::vector<std::string>&) { ++opens; };
    // The copy starts after the final scan on purpose: a stall rescan before
    // the move must not catch it on a loaded machine.
    run_.hooks.stallAfter = 600;
    InstallRequest r = request(app.staged, app.dest, "", app.id);
    r.relaunch = Relaunch::background;
    const Outcome outcome = installOp(run_, r, run_.report);
    run_.hooks.pause = nullptr;
    run_.hooks.open = nullptr;
    run_.hooks.stallAfter.reset();
    const bool ran = alive(copy);
    stop(copy);
    auto yes = [](bool b) { return b ? "true" : "false"; };
    // All three must hold for the case to count: the copy started, it was still alive after the
    // install, and its file had gone by the relaunch.
    if (copy < 0 || !ran || !pathGone)
        fail(std::string("NOT MEASURED: H5 (round 8): no copy of the old build ran with its bundle removed at the "
                         "relaunch (copy ") +
             yes(copy > 0) + ", path gone " + yes(pathGone) + ", alive " + yes(ran) + ")");
    else if (outcome != Outcome::done || opens != 0 || last().find("not reopened") == std::string::npos)
        fail(std::string("decoy: a copy of the old build parked on the gate, whose executable the new build renamed, "
                         "went unseen, so the relaunch opened a second copy (") +
             caseName(outcome) + ", opens " + std::to_string(opens) + ", " + last() + ")");
}

void SelfTest::unlistableFolderScenarios() {
    // R8u: a program folder that cannot be listed leaves the names unknown.
    struct Row {
        const char* bundle;
        const char* folder;
    };
    // The rows close bin, libexec, a folder directly below libexec and one a level deeper. Each
    // bundle gets the same three programs, so the closed folder is what sets a row apart.
    for (const Row row : {Row{"R8u1", "bin"}, Row{"R8u2", "libexec"}, Row{"R8u3", "libexec/login/inner"},
                          Row{"R8u4", "libexec/login"}}) {
        const std::string b = apps(row.bundle);
        bundle(b, std::string(row.bundle) + ".app", "1.0", "1");
        for (const char* file : {"bin/main-r8", "libexec/helper-r8", "libexec/login/inner/inner-r8"})
            writeProgram(b + "/" + file);
        const std::string s = b + "/" + row.folder;
        std::error_code ec;
        fs::permissions(s, fs::perms(0), ec);
        if (!modesHold(std::string("H6 (round 8): ") + row.folder + " of " + row.bundle + " at mode 000")) {
        } else if (listable(s)) {
            fail(std::string("NOT MEASURED: H6 (round 8): ") + row.folder + " of " + row.bundle +
                 " stayed readable at mode 000");
        } else if (auto got = kernelNames(b)) {
            fail(std::string("decoy: the executable names of a bundle read as known with its ") + row.folder +
                 " unreadable (" + std::to_string(got->size()) + " names)");
        }
        // Reopened at the end of each row, whichever branch was taken, so the folder can be used
        // and cleaned up again. The scan below closes R8u2's libexec once more by itself.
        fs::permissions(s, fs::perms(0755), ec);
    }
    // The scan: a live process whose path cannot be read counts against it.
    std::string why;
    const int copy = startCopy(apps("H1a"), why);
    if (copy < 0) {
        fail("NOT MEASURED: H6 (round 8) scan: could not start a copy from H1a");
        return;
    }
    const std::string helpers = apps("R8u2/libexec");
    std::error_code ec;
    fs::permissions(helpers, fs::perms(0), ec);
    run_.hooks.unreadablePathPid = copy;
    // Gives the copy a readable name that belongs to none of the bundle's programs. A match by
    // path or name is thus ruled out for it, and it can count only because the bundle's own names
    // are unknown.
    run_.hooks.kernelName = [copy](std::int32_t pid) -> std::optional<std::optional<std::string>> {
        if (pid != copy) return std::nullopt;
        return std::optional<std::optional<std::string>>(std::in_place, "unrelated-r8");
    };
    // The scan stops at the first live process whose path cannot be read:
    // with the names unknown, any such process counts, this copy or another.
    const auto answer = runningFromWhy(run_, apps("R8u2"));
    run_.hooks.unreadablePathPid = 0;
    run_.hooks.kernelName = nullptr;
    fs::permissions(helpers, fs::perms(0755), ec);
    // Noted after the scan and before stop(). A copy that died during the scan could not have been
    // counted, so its absence would prove nothing.
    const bool stayed = alive(copy);
    stop(copy);
    if (!modesHold("H6 (round 8) scan: a libexec folder of mode 000")) {
    } else if (!stayed) {
        fail("NOT MEASURED: H6 (round 8) scan: the copy ended during the scan (load)");
    } else if (!answer || answer->find("cannot be listed") == std::string::npos) {
        fail("decoy: with a bundle's libexec folder unreadable, a live process with an unreadable path did not count (" +
             answer.value_or("nothing found") + ")");
    }
}

void SelfTest::nestedProgramScenarios() {
    // R8n: programs nested below libexec count as the bundle's.
    const std::string n = apps("R8n");
    // The two programs below libexec lie in subfolders of their own, so a listing of libexec alone
    // would not find them.
    for (const char* file : {"bin/main-r8n", "libexec/svc/bin/xpc-r8", "libexec/ext/bin/appex-r8"})
        writeProgram(n + "/" + file);
    for (const std::string name : {"xpc-r8", "appex-r8"}) {
        std::string why;
        const int pid = unlinkedSleeper(name, why);
        if (pid < 0) {
            fail("NOT MEASURED: APPONLY: could not start a copy named " + name + ": " + why);
            continue;
        }
        // The sleeper's file is deleted, so its path cannot tie it to the bundle. A match has to
        // come from the nested program's name.
        const auto answer = runningWhy(n, pid);
        const bool stayed = alive(pid);
        stop(pid);
        if (!stayed)
            fail("NOT MEASURED: APPONLY: the copy named " + name + " ended during the scan (load)");
        else if (!answer)
            fail("decoy: a process whose deleted executable is " + name + ", a nested program of the bundle, went unseen");
    }
}

void SelfTest::prefixNameScenarios() {
    // PREFIX: a name that merely starts like the program's, or that the program's starts like.
    struct Row {
        const char* bundle;
        const char* exe;
        const char* process;
    };
    // Tried in both directions, so a comparison that accepts either string as the start of the
    // other is caught. The longer name has 10 bytes, below the kernel's limit of 15, so cutting
    // plays no part and the names must match whole.
    for (const Row row : {Row{"R8f1", "pfx", "pfx-r8-cli"}, Row{"R8f2", "pfx-r8-cli", "pfx"}}) {
        writeProgram(apps(row.bundle) + "/bin/" + row.exe);
        std::string why;
        const int pid = unlinkedSleeper(row.process, why);
        if (pid < 0) {
            fail(std::string("NOT MEASURED: PREFIX: could not start a copy named ") + row.process + ": " + why);
            continue;
        }
        const auto answer = runningWhy(apps(row.bundle), pid);
        const bool stayed = alive(pid);
        stop(pid);
        if (!stayed)
            fail(std::string("NOT MEASURED: PREFIX: the copy named ") + row.process + " ended during the scan (load)");
        else if (answer)
            fail(std::string("decoy: a process named ") + row.process +
                 " counted as running from a bundle whose executable is " + row.exe + " (a prefix match: " + *answer +
                 ")");
    }
}

void SelfTest::unicodeFormScenario() {
    // NONORM: the program stored in one Unicode form, the process started from the other.
    const std::string composed = "caf\xC3\xA9-r8", decomposed = "cafe\xCC\x81-r8";
    std::string line = "NOT MEASURED: NONORM: no arrangement gave a kernel name in another Unicode form than the "
                       "listed name";
    // `line` carries the state of the loop. While it starts with "NOT MEASURED" the other
    // arrangement is still worth trying; an empty line means a pass and a "decoy" line a failure,
    // and both end the loop.
    for (int i = 0; i < 2 && line.rfind("NOT MEASURED", 0) == 0; ++i) {
        const std::string listed = i == 0 ? composed : decomposed, started = i == 0 ? decomposed : composed;
        const std::string b = apps("R8nf" + std::to_string(i));
        std::error_code ec;
        fs::create_directories(b + "/bin", ec);
        orlen::AtomicFile::write(b + "/bin/" + listed, "", 0644);
        // The program is started from a scratch folder outside the bundle, so its path cannot give
        // it away and just the name is left to match.
        const std::string folder = scratch("R8nf" + std::to_string(i)), program = folder + "/" + started;
        fs::create_directories(folder, ec);
        fs::copy_file(helperCopy(), program, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::permissions(program, fs::perms(0755), ec);
        if (ec) continue;
        const int pid = start({program, "--sleep", "60"});
        std::string why = "it could not be started";
        if (pid < 0 || !runningAs(pid, started, why)) {
            line = "NOT MEASURED: NONORM: could not start a copy from a path in the other Unicode form: " + why;
            continue;
        }
        // Deleted only after runningAs() has confirmed the name, because starting the program
        // needs its file.
        fs::remove(program, ec);
        if (!alive(pid)) {
            line = "NOT MEASURED: NONORM: the copy ended when its file was deleted, after it said it was running";
        } else {
            const auto kernel = kernelName(run_, pid);
            std::optional<std::string> first;
            // The name is read back from the folder instead of taken from `listed`, since a file
            // system may return another Unicode form than the one written. The folder holds one
            // file, so the first entry is the right one.
            if (auto listing = orlen::DirectoryHandle::open(b + "/bin"))
                if (auto entries = listing->names(); entries && !entries->empty()) first = kernelForm(entries->front());
            const auto path = orlen::ProcessTable::program(pid);
            // The case counts only if both names could be read, the program's path is gone, and
            // the two names still differ. If the system has brought them to the same form there is
            // nothing to compare, and `line` keeps its "NOT MEASURED" text.
            if (kernel && first && (!path || path->unlinked) && kernelForm(*kernel) != *first) {
                const auto answer = runningWhy(b, pid);
                if (answer)
                    line.clear();
                else if (alive(pid))
                    line = "decoy: a process started from a path in one Unicode form went unseen against a bundle "
                           "whose executable is stored in the other (" +
                           answer.value_or("nothing found") + ")";
                else
                    line = "NOT MEASURED: NONORM: the copy ended during the scan (load)";
            }
        }
        orlen::Process::kill(pid);
        orlen::ProcessStart::waitForExit(pid);
    }
    if (!line.empty()) fail(line);
}

void SelfTest::longAndHelperNameScenarios() {
    // R8i: a helper's program and a long main program, through an install and a restore.
    struct Row {
        const char* tag;
        const char* folder;
        const char* exe;
        const char* label;
    };
    for (const Row row : {Row{"helper", "libexec", "helper-r8i", "a helper of the bundle"},
                          Row{"long", "bin", "LongMainName-r8-install", "its long main name, cut by the kernel"}}) {
        const std::string tag = row.tag, exe = row.exe;
        const auto app = r8app("R8i" + tag);
        const std::string oldName = "R8ir" + tag + ".old", destName = "R8ir" + tag;
        const std::string old = apps(oldName), oldID = "r8ir" + tag + ".app";
        bundle(old, oldID, "1.0", "1", helperCopy());
        for (const std::string& b : {app.dest, old}) {
            std::error_code ec;
            fs::create_directories(b + "/" + row.folder, ec);
            fs::copy_file(helperCopy(), b + "/" + row.folder + "/" + exe, fs::copy_options::overwrite_existing, ec);
            // Signed after the extra program is copied in, so that the signature is made over the
            // bundle in its final state.
            sign(b);
        }
        std::string why;
        // One sleeper serves both the install and the restore, as both bundles contain a program
        // of its name.
        const int sleeper = unlinkedSleeper(exe, why);
        if (sleeper < 0) {
            fail("NOT MEASURED: " + tag + " through an install: " + why);
            continue;
        }
        // The kernel keeps 15 bytes, so "LongMainName-r8-install" appears as "LongMainName-r8",
        // while "helper-r8i" with its 10 bytes stays whole.
        const std::string note = "kernel name '" + exe.substr(0, 15) + "'";
        const Outcome installed = installOp(run_, request(app.staged, app.dest, "", app.id), run_.report);
        const std::string installLast = last();
        const auto& lines = run_.report.lines();
        bool noted = false;
        // Looks at the last six lines, as the note need not be in the very last one. With 10 lines
        // it starts at index 4; with fewer than six it starts at 0, since the unsigned subtraction
        // would wrap round. This has to run before the restore adds lines of its own.
        for (std::size_t i = lines.size() >= 6 ? lines.size() - 6 : 0; i < lines.size(); ++i)
            noted = noted || lines[i].find(note) != std::string::npos;
        const Outcome restored = restore(oldName, destName, oldID, std::nullopt);
        const std::string restoreLast = last();
        const bool stayed = alive(sleeper);
        const std::string gone = stayed ? std::string() : fate(sleeper);
        stop(sleeper);
        if (!stayed) {
            fail("NOT MEASURED: " + tag + " through an install: the copy ended during the install (" + gone + ")");
            clearMarker(run_, *apps_, destName);
            continue;
        }
        // A refusal with build 1 still in place is the right result, but it counts only if the
        // report names the sleeper's kernel name. Otherwise the install was refused for some other
        // reason and the case is reported as not measured.
        if (installed == Outcome::refused && buildOf(app.dest) == "1") {
            if (!noted)
                fail("NOT MEASURED: " + tag + " through an install: refused, but not for the copy (" + installLast + ")");
        } else {
            fail("decoy: an install went ahead while a process named " + exe + " (" + row.label +
                 ") with its executable deleted ran (" + caseName(installed) + ", " + installLast + ")");
        }
        // For the restore, the destination must still be missing as well as the outcome not being
        // done, so a move that took place but was reported otherwise is caught too.
        if (restored != Outcome::done && apps_->kindOf(destName) == Kind::missing) {
            if (restoreLast.find(note) == std::string::npos)
                fail("NOT MEASURED: " + tag + " through a restore: refused, but not for the copy (" + restoreLast + ")");
        } else {
            fail("decoy: a restore went ahead while a process named " + exe + " (" + row.label +
                 ") with its executable deleted ran (" + caseName(restored) + ", " + restoreLast + ")");
        }
        // Also done on the early exit above, so that no record for this destination is left for
        // later scenarios.
        clearMarker(run_, *apps_, destName);
    }
}

}  // namespace qx
