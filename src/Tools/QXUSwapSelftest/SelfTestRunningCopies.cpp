// The self-test's groups on running copies the final scan must still see: a
// copy that starts right after the final scan while the installation's
// shared lock has a holder is found on the extra pass that holder asks for;
// programs whose files were deleted count by their kernel names, only when
// the name is one of the bundle's programs, and a live process that shows
// neither path nor name counts; a copy started while an install or a
// restore waits at its record step, before the swap gate, is found by the
// final scan.
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "Core/Uuid.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/ProcessStart.hpp"
#include "Platform/ProcessTable.hpp"
#include "QXUSwap/LockRoot.hpp"
#include "QXUSwapHelper/RunningCopies.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/InstallOperation.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"

namespace qx {

// Holds the installation's shared lock, lets a hook start a copy once the final scan is over, and
// expects the swap to be refused with build 1 still in place. The refusal must also mention the
// extra pass in the last report line, so a refusal for some other reason does not count as
// success.
void SelfTest::extraPassScenario() {
    const std::string dest = apps("XS");
    bundle(dest, "xs.app", "1.0", "1", helperCopy());
    bundle(apps(".XS.incoming"), "xs.app", "2.0", "2");
    // This is a full path. The lock file is opened by its last part alone, relative to the lock
    // root, while the full path is what goes into the set of created lock files.
    const std::string lock = SharedLock::lockPath(run_, dest);
    std::optional<orlen::FileLock> shared;
    if (sign(dest)) {
        auto opened = LockRoot::openLockFile(*lockRoot_, SwapPaths::lastPart(lock));
        if (opened.created) run_.createdLockFiles.insert(lock);
        // A result of 0 from tryLock means the lock was taken. Moving the open file into the outer
        // variable keeps the lock held past this block; if the open or the lock fails, the
        // variable stays empty and the case ends as not measured.
        if (opened.file && opened.file->tryLock(orlen::FileLock::Kind::shared) == 0) shared = std::move(opened.file);
    }
    if (!shared) {
        fail("NOT MEASURED: could not sign XS.app or hold its shared lock shared");
        return;
    }
    int copy = -1;
    run_.hooks.afterFinalScan = [&] {
        // The hook may run more than once, since an extra pass is expected. A copy that has
        // started is kept, and a failed start (still -1) is tried again on the next call.
        if (copy >= 0) return;
        copy = start({dest + "/bin/" + SwapPaths::lastPart(helperCopy()), "--sleep", "20"});
        // Gives the new process time to get going before the swap continues and looks for it.
        pause(0.3);
    };
    const Outcome outcome = swap(".XS.incoming", "XS", "2.0", "2", "xs.app");
    // The hook refers to locals of this method, so it is cleared before they go out of scope. The
    // copy is stopped and the lock released before the verdict, so neither outlives the scenario
    // whichever branch is taken.
    run_.hooks.afterFinalScan = nullptr;
    if (copy >= 0) stop(copy);
    shared->unlock();
    shared.reset();
    if (copy < 0)
        fail("NOT MEASURED: could not start a copy from XS.app after the final scan");
    else if (outcome != Outcome::refused || buildOf(dest) != "1" || last().find("extra pass") == std::string::npos)
        fail(std::string("decoy: a copy that started after the final scan went unseen although the shared lock's "
                         "holder asked for one more pass (") +
             caseName(outcome) + ", " + last() + ")");
}

// Both halves use the pause hook, which is called with a step's name, to start a copy at a chosen
// moment. The install's step is "record" and the restore's is "restore-record".
void SelfTest::recordStepCopyScenarios() {
    // H2: an install.
    {
        const std::string dest = apps("H2"), staged = scratch("QXUpdate-h2/H2");
        signedBuilds(dest, staged, "h2.app");
        // The folder's identity is taken before the install. Comparing it later shows that the
        // same folder still sits at the name, which a matching build number alone would not prove.
        const auto identity = apps_->idOf("H2");
        int copy = -1;
        bool tried = false;
        run_.hooks.pause = [&](const std::string& step) {
            // The flag is set before the attempt, so a failed start is not repeated should the
            // step be announced again. The case then ends as not measured.
            if (step == "record" && !tried) {
                tried = true;
                std::string why;
                copy = startCopy(dest, why);
            }
        };
        const Outcome outcome = installOp(run_, request(staged, dest, "", "h2.app"), run_.report);
        run_.hooks.pause = nullptr;
        if (copy >= 0) stop(copy);
        if (copy < 0) {
            fail("NOT MEASURED: H2: could not start a copy from H2.app at the record step");
        } else {
            // A refusal has to leave everything as it was: the same folder at H2 with build 1, the
            // staged bundle still a real folder, and no record file left behind.
            if (outcome != Outcome::refused || apps_->idOf("H2") != identity || buildOf(dest) != "1" ||
                kind(staged) != Kind::realFolder || apps_->kindOf(recordFileName("H2")) != Kind::missing)
                fail(std::string("decoy: a copy started while the install waited at its record step, before the swap "
                                 "gate, was not seen by the final scan (") +
                     caseName(outcome) + ", " + last() + ")");
            // Searching backwards from position 0 can match at the very start only, so this tests
            // that the last line begins with the phrase, not that it merely contains it.
            if (outcome == Outcome::refused && last().rfind("ended without installing", 0) != 0)
                fail("decoy: an install that installed nothing ended with the line \"" + last() + "\"");
        }
    }
    // H2r: a restore.
    {
        // Nothing is installed at H2r, so the copy has to run from the previous copy itself, the
        // folder the restore wants to move.
        const std::string old = apps("H2r.old");
        bundle(old, "h2r.app", "1.0", "1", helperCopy());
        // The result is not looked at here because startCopy verifies the seal before it starts
        // anything and reports an unsealed bundle as not measured.
        sign(old);
        int copy = -1;
        bool tried = false;
        run_.hooks.pause = [&](const std::string& step) {
            if (step == "restore-record" && !tried) {
                tried = true;
                std::string why;
                copy = startCopy(old, why);
            }
        };
        // The check below fails on a done outcome, where the install half insists on refused. What
        // it pins down is the folders: H2r still missing, H2r.old still real, and no record for
        // H2r.
        const Outcome outcome = restore("H2r.old", "H2r", "h2r.app", std::nullopt);
        run_.hooks.pause = nullptr;
        if (copy >= 0) stop(copy);
        if (copy < 0)
            fail("NOT MEASURED: H2: could not start a copy from H2r.old at the restore's record step");
        else if (outcome == Outcome::done || apps_->kindOf("H2r") != Kind::missing ||
                 apps_->kindOf("H2r.old") != Kind::realFolder || apps_->kindOf(recordFileName("H2r")) != Kind::missing)
            fail(std::string("decoy: a copy started while a restore waited at its record step, before the swap gate, "
                             "was not seen by the final scan (") +
                 caseName(outcome) + ", " + last() + ")");
    }
}

// Returns the pid of a live process whose program file has been deleted, or -1 with the reason in
// why. The file is a renamed copy of the helper, so the caller picks the name the kernel will
// show. On success the caller has to stop the process.
int SelfTest::unlinkedSleeper(const std::string& name, std::string& why) {
    namespace fs = std::filesystem;
    // A random folder for each call lets the same program name be used again; the copy below is
    // made without overwriting and would fail on an existing file.
    const std::string folder = scratch("H1-" + orlen::Uuid::random().text().substr(0, 8));
    const std::string path = folder + "/" + name;
    std::error_code ec;
    fs::create_directory(folder, ec);
    if (!ec) fs::copy_file(helperCopy(), path, fs::copy_options::none, ec);
    if (!ec) fs::permissions(path, fs::perms(0755), ec);
    if (ec) {
        why = "copy: " + ec.message();
        return -1;
    }
    const int pid = start({path, "--sleep", "60"});
    if (pid < 0) {
        why = "it could not be started";
        return -1;
    }
    // The file may be deleted only once the process is executing it. Removing it earlier could
    // make the exec fail, leaving no process to test.
    if (!runningAs(pid, name, why)) return -1;
    std::error_code unlinked;
    fs::remove(path, unlinked);
    const std::string unlinkText = " (unlink " + std::string(unlinked ? "-1" : "0") + ", errno " +
                                   std::to_string(unlinked.value()) + ")";
    int pathError = 0;
    const auto program = orlen::ProcessTable::program(pid, &pathError);
    // Liveness is checked before the path answer is used, because a process that has exited can
    // also have no readable program, and that would look like the state wanted here.
    if (!alive(pid)) {
        why = "it exited (" + std::to_string(orlen::ProcessStart::waitForExit(pid)) + ") before it was unlinked" +
              unlinkText;
        return -1;
    }
    // Two answers are acceptable: no program path at all, or a path marked as unlinked. A path
    // that still reads as present would let a scan find the process by location, so the name
    // matching would not be tested.
    if (program && !program->unlinked) {
        stop(pid);
        why = "its path still reads as " + program->path + " after the unlink" + unlinkText;
        return -1;
    }
    return pid;
}

// Polls every 20 ms, for up to 20 s, until the process carries the expected name. When this
// returns false the process has either ended or been stopped here, so callers have nothing left to
// clean up.
bool SelfTest::runningAs(int pid, const std::string& name, std::string& why) {
    // The exec has happened once the kernel names the process after its
    // program (the parent's name until then).
    const std::string cut = kernelForm(name);
    // A steady clock keeps the limit right even if the system time is changed during the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const auto named = kernelName(run_, pid);
        // Both names go through kernelForm, so a name too long for the kernel still compares equal
        // to its shortened form.
        if (named && kernelForm(*named) == cut) return true;
        if (!alive(pid)) {
            why = "it ended (" + std::to_string(orlen::ProcessStart::waitForExit(pid)) +
                  ") before it said it was running";
            return false;
        }
        if (std::chrono::steady_clock::now() >= until) {
            stop(pid);
            why = "it did not say it was running within 20 s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Starts the helper inside a bundle and returns its pid once it is seen running, or -1 with the
// reason in why. The bundle must already be sealed and hold the helper under bin. The caller stops
// the process.
int SelfTest::startCopy(const std::string& bundlePath, std::string& why) {
    // The seal is checked with no team asked for. An unsealed bundle is reported here as well as
    // through why, so the log names the bundle at fault besides the caller's own message.
    if (run_.seal.verify(bundlePath, std::nullopt) != Seal::kValid) {
        fail("NOT MEASURED: no copy was started from " + SwapPaths::lastPart(bundlePath) +
             ": the test bundle is not sealed (sign it when it is made)");
        why = "the test bundle is not sealed";
        return -1;
    }
    const std::string name = SwapPaths::lastPart(helperCopy());
    const int pid = start({bundlePath + "/bin/" + name, "--sleep", "30"});
    if (pid < 0) {
        why = "it could not be started";
        return -1;
    }
    if (!runningAs(pid, name, why)) return -1;
    return pid;
}

bool SelfTest::alive(int pid) const {
    // Failed starts are passed around as -1, so values that cannot be a single process are turned
    // away before any lookup.
    if (pid <= 0) return false;
    auto record = procRecord(pid, run_);
    return record && record->alive();
}

// The order matters. The last scenario starts its copy from the H1a bundle that the first one
// leaves installed, and scans the H1t folder that the second one creates.
void SelfTest::runningCopyScenarios() {
    deletedProgramScenarios();
    unlinkedNameScenarios();
    unreadableNameScenario();
}

void SelfTest::deletedProgramScenarios() {
    const std::string exeName = SwapPaths::lastPart(helperCopy());
    // H1a: an unrelated program whose file was deleted stops neither the
    // install nor its reopen.
    {
        const std::string dest = apps("H1a"), staged = scratch("QXUpdate-h1a/H1a");
        signedBuilds(dest, staged, "h1a.app");
        std::string why;
        // No program in the test bundle is called sleep-r7, so the deleted program must not be
        // taken for a copy of the app.
        const int sleeper = unlinkedSleeper("sleep-r7", why);
        if (sleeper < 0) {
            fail("NOT MEASURED: H1 (a): could not start a copy of an executable and unlink it with its path "
                 "unreadable: " + why);
        } else {
            bool reopened = false;
            // Notes that a reopen was asked for. The case needs this as well as the done outcome,
            // since a process wrongly counted as a copy could let the install through and still
            // hold back the reopen.
            run_.hooks.open = [&](const std::vector<std::string>&) { reopened = true; };
            InstallRequest r = request(staged, dest, "", "h1a.app");
            r.relaunch = Relaunch::background;
            r.copyWait = 1;
            const Outcome outcome = installOp(run_, r, run_.report);
            run_.hooks.open = nullptr;
            // Read before the stop below, which would make the answer meaningless. If the sleeper
            // died during the install, a successful result would say nothing about how deleted
            // programs are treated.
            const bool stayed = alive(sleeper);
            stop(sleeper);
            if (!stayed)
                fail("NOT MEASURED: H1 (a): the copy ended during the install (load), so the case proves nothing");
            else if (outcome != Outcome::done || buildOf(dest) != "2" || !reopened)
                fail(std::string("decoy: an unrelated process whose executable was deleted stopped an install or its "
                                 "reopen (") +
                     caseName(outcome) + ", reopened " + (reopened ? "true" : "false") + ", " + last() + ")");
        }
    }
    // H1b: a deleted program named like the bundle's executable is a copy.
    {
        const std::string dest = apps("H1b"), staged = scratch("QXUpdate-h1b/H1b");
        signedBuilds(dest, staged, "h1b.app");
        std::string why;
        // The same setup as H1a with one change, the program's name, which now equals the bundle's
        // executable. The expected result turns from done to refused.
        const int sleeper = unlinkedSleeper(exeName, why);
        if (sleeper < 0) {
            fail("NOT MEASURED: H1 (b): could not start a copy of an executable and unlink it with its path "
                 "unreadable: " + why);
        } else {
            const auto identity = apps_->idOf("H1b");
            // Remembers how many report lines exist already, so the later search covers this
            // install's lines and cannot be satisfied by an earlier case.
            const std::size_t from = run_.report.lines().size();
            const Outcome outcome = installOp(run_, request(staged, dest, "", "h1b.app"), run_.report);
            const bool stayed = alive(sleeper);
            stop(sleeper);
            if (!stayed)
                fail("NOT MEASURED: H1 (b): the copy ended during the install (load), so the case proves nothing");
            else if (outcome != Outcome::refused || apps_->idOf("H1b") != identity || buildOf(dest) != "1" ||
                     !saidSince(from, {"one of this bundle's executables"}))
                fail(std::string("decoy: a process named like the bundle's executable, whose executable was deleted, "
                                 "was not counted as a copy of the app (") +
                     caseName(outcome) + ", " + last() + ")");
        }
    }
    // H1c: a copy of the old build, seen only by its name once the install
    // removed that build, keeps the relaunch from opening a second copy.
    {
        const std::string dest = apps("H1c"), staged = scratch("QXUpdate-h1c/H1c");
        signedBuilds(dest, staged, "h1c.app");
        int copy = -1;
        bool tried = false, goneAtRelaunch = false;
        // Works at two moments of one install: at "exchange" it starts a copy from the bundle
        // still at the destination, and at "relaunch" it checks that this copy's path has since
        // become unreadable or unlinked. Without the second fact the copy could be found by path,
        // and the case would be reported as not measured.
        run_.hooks.pause = [&](const std::string& step) {
            if (step == "exchange" && !tried) {
                tried = true;
                std::string why;
                copy = startCopy(dest, why);
            } else if (step == "relaunch" && copy > 0) {
                const auto program = orlen::ProcessTable::program(copy);
                goneAtRelaunch = !program || program->unlinked;
            }
        };
        bool opened = false;
        // Must stay false here, the reverse of H1a. The install itself is still expected to end as
        // done, with a last line saying the app was not reopened.
        run_.hooks.open = [&](const std::vector<std::string>&) { opened = true; };
        // The copy starts after the final scan on purpose: a stall rescan
        // before the move must not catch it on a loaded machine.
        run_.hooks.stallAfter = 600;
        InstallRequest r = request(staged, dest, "", "h1c.app");
        r.relaunch = Relaunch::background;
        const Outcome outcome = installOp(run_, r, run_.report);
        run_.hooks.pause = nullptr;
        run_.hooks.open = nullptr;
        run_.hooks.stallAfter.reset();
        if (copy > 0) stop(copy);
        if (copy < 0 || !goneAtRelaunch)
            fail("NOT MEASURED: H1 (c): no copy ran from the old bundle, or its path was still readable once the bundle "
                 "was removed");
        else if (outcome != Outcome::done || opened || last().find("not reopened") == std::string::npos)
            fail(std::string("decoy: a copy whose old bundle the install removed (its path unreadable, its name the "
                             "app's) went unseen, so the relaunch opened a second copy (") +
                 caseName(outcome) + ", opened " + (opened ? "true" : "false") + ", " + last() + ")");
    }
}

void SelfTest::unreadableNameScenario() {
    // H1 L2: a live process whose path and kernel name cannot be read counts
    // as running from any bundle; with another program's kernel name it does
    // not.
    std::string why;
    // The copy runs from H1a while the scans below ask about H1t, so its real location gives no
    // reason to count it. Its hidden path and the name supplied by the hook decide the answer.
    const int copy = startCopy(apps("H1a"), why);
    if (copy < 0) {
        fail("NOT MEASURED: H1: could not start a copy from H1a.app");
        return;
    }
    const std::string t = apps("H1t");
    std::optional<std::string> answer;
    run_.hooks.unreadablePathPid = copy;
    // The two optional layers mean different things. An empty outer value leaves other processes
    // to their real names; a filled outer value with an empty inner one says that this copy's name
    // cannot be read.
    run_.hooks.kernelName = [&](std::int32_t pid) -> std::optional<std::optional<std::string>> {
        if (pid != copy) return std::nullopt;
        // Building in place fills the outer layer even when answer is empty. Otherwise an
        // unreadable name could be mistaken for no override.
        return std::optional<std::optional<std::string>>(std::in_place, answer);
    };
    // The hook holds answer by reference, so changing the variable between the two scans changes
    // the name reported without installing a new hook.
    answer = std::nullopt;
    const auto first = runningFromWhy(run_, t);
    answer = "unrelated-r7";
    const auto second = runningFromWhy(run_, t);
    run_.hooks.unreadablePathPid = 0;
    run_.hooks.kernelName = nullptr;
    stop(copy);
    if (!first)
        fail("decoy: a live process whose path and kernel name could not be read did not count as running (L2)");
    // The second scan may rightly report some other process, so an answer alone is not a failure;
    // it has to mention this copy's pid.
    if (second && second->find("pid " + std::to_string(copy)) != std::string::npos)
        fail("decoy: a live process with an unreadable path and another program's kernel name counted as running (" +
             *second + ")");
}

void SelfTest::unlinkedNameScenarios() {
    namespace fs = std::filesystem;
    // H1t: a long executable name, matched on the kernel's 15 bytes.
    const std::string t = apps("H1t");
    {
        std::error_code ec;
        fs::create_directories(t + "/bin", ec);
        // The file is never run; it gives the bundle a program of this name with an executable
        // mode. The process itself comes from a helper copy in the scratch folder.
        orlen::AtomicFile::write(t + "/bin/LongExecutableName-r7", "x", 0755);
        std::string why;
        // The name has 21 characters. Cut to the kernel's 15 bytes it reads LongExecutableN, so
        // comparing the full file name with the process name would miss it.
        const int pid = unlinkedSleeper("LongExecutableName-r7", why);
        if (pid < 0) {
            fail("NOT MEASURED: H1: could not start a long-named copy of an executable and unlink it: " + why);
        } else {
            const auto answer = runningFromWhy(run_, t);
            // A name that can still be read after the scan shows the process was there throughout,
            // so an empty answer is a real miss and not the result of an early exit.
            const bool alive = kernelName(run_, pid).has_value();
            stop(pid);
            if (!alive)
                fail("NOT MEASURED: H1 long name: the copy ended during the scan (load)");
            else if (!answer)
                fail("decoy: a process whose deleted executable carries this bundle's long executable name (cut to "
                     "15 bytes by the kernel) went unseen");
        }
    }
    // H1n: a helper's and a nested program's executables.
    const std::string n = apps("H1n");
    // Places programs at three depths: directly in bin, directly in libexec, and two folders
    // further down. The scan has to collect names from all of them, not just from bin.
    for (const auto& file : {"bin/main-r7", "libexec/helper-r7", "libexec/orlen-player/inner/inner-r7"}) {
        std::error_code ec;
        fs::create_directories(fs::path(n + "/" + file).parent_path(), ec);
        orlen::AtomicFile::write(n + "/" + file, "x", 0755);
    }
    // The main program is left out of this loop because H1b already covers a match on the bundle's
    // own executable.
    for (const std::string name : {"helper-r7", "inner-r7"}) {
        std::string why;
        const int pid = unlinkedSleeper(name, why);
        if (pid < 0) {
            fail("NOT MEASURED: H1: could not start a copy of an executable named " + name + " and unlink it: " + why);
            // A failed start gives up this name alone; the remaining one is still tried.
            continue;
        }
        const auto answer = runningFromWhy(run_, n);
        const bool alive = kernelName(run_, pid).has_value();
        stop(pid);
        if (!alive)
            fail("NOT MEASURED: H1 " + name + ": the copy ended during the scan (load)");
        else if (!answer)
            fail("decoy: a process whose deleted executable is " + name +
                 ", a helper or a nested app of the bundle, went unseen");
    }
}

}  // namespace qx
