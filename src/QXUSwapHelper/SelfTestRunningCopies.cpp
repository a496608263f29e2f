// The self-test's groups on running copies the final scan must still see: a
// copy that starts right after the final scan while the installation's
// shared lock has a holder is found on the extra pass that holder asks for;
// a copy started while an install or a restore waits at its record step,
// before the swap gate, is found by the final scan.
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "Platform/AtomicFile.hpp"
#include "QXUSwap/LockRoot.hpp"
#include "QXUSwapHelper/RunningCopies.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/InstallOperation.hpp"
#include "QXUSwapHelper/SelfTest.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"

namespace qx {

void SelfTest::extraPassScenario() {
    const std::string dest = apps("XS");
    bundle(dest, "xs.app", "1.0", "1", helperCopy());
    bundle(apps(".XS.incoming"), "xs.app", "2.0", "2");
    const std::string lock = SharedLock::lockPath(run_, dest);
    std::optional<orlen::FileLock> shared;
    if (sign(dest)) {
        auto opened = LockRoot::openLockFile(*lockRoot_, SwapPaths::lastPart(lock));
        if (opened.created) run_.createdLockFiles.insert(lock);
        if (opened.file && opened.file->tryLock(orlen::FileLock::Kind::shared) == 0) shared = std::move(opened.file);
    }
    if (!shared) {
        fail("NOT MEASURED: could not sign XS.app or hold its shared lock shared");
        return;
    }
    int copy = -1;
    run_.hooks.afterFinalScan = [&] {
        if (copy >= 0) return;
        copy = start({dest + "/bin/" + SwapPaths::lastPart(helperCopy()), "--sleep", "20"});
        pause(0.3);
    };
    const Outcome outcome = swap(".XS.incoming", "XS", "2.0", "2", "xs.app");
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

void SelfTest::recordStepCopyScenarios() {
    // H2: an install.
    {
        const std::string dest = apps("H2"), staged = scratch("QXUpdate-h2/H2");
        bundle(dest, "h2.app", "1.0", "1", helperCopy());
        bundle(staged, "h2.app", "2.0", "2", helperCopy());
        sign(dest);
        sign(staged);
        const auto identity = apps_->idOf("H2");
        int copy = -1;
        run_.hooks.pause = [&](const std::string& step) {
            if (step == "record" && copy < 0)
                copy = start({dest + "/bin/" + SwapPaths::lastPart(helperCopy()), "--sleep", "30"});
        };
        const Outcome outcome = installOp(run_, request(staged, dest, "", "h2.app"), run_.report);
        run_.hooks.pause = nullptr;
        if (copy >= 0) stop(copy);
        if (copy < 0) {
            fail("NOT MEASURED: H2: could not start a copy from H2.app at the record step");
        } else {
            if (outcome != Outcome::refused || apps_->idOf("H2") != identity || buildOf(dest) != "1" ||
                kind(staged) != Kind::realFolder || apps_->kindOf(recordFileName("H2")) != Kind::missing)
                fail(std::string("decoy: a copy started while the install waited at its record step, before the swap "
                                 "gate, was not seen by the final scan (") +
                     caseName(outcome) + ", " + last() + ")");
            if (outcome == Outcome::refused && last().rfind("ended without installing", 0) != 0)
                fail("decoy: an install that installed nothing ended with the line \"" + last() + "\"");
        }
    }
    // H2r: a restore.
    {
        const std::string old = apps("H2r.old");
        bundle(old, "h2r.app", "1.0", "1", helperCopy());
        sign(old);
        int copy = -1;
        run_.hooks.pause = [&](const std::string& step) {
            if (step == "restore-record" && copy < 0)
                copy = start({old + "/bin/" + SwapPaths::lastPart(helperCopy()), "--sleep", "30"});
        };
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

int SelfTest::unlinkedSleeper(const std::string& name, std::string& why) {
    namespace fs = std::filesystem;
    const std::string folder = scratch("sleepers-" + std::to_string(++sleepers_));
    const std::string path = folder + "/" + name;
    std::error_code ec;
    fs::create_directory(folder, ec);
    fs::copy_file(helperCopy(), path, fs::copy_options::none, ec);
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
    // Until the kernel names it after the program (the exec has happened).
    const std::string cut = name.substr(0, std::min<std::size_t>(name.size(), 15));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (kernelName(run_, pid) != cut && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fs::remove(path, ec);
    if (kernelName(run_, pid) != cut || ec) {
        stop(pid);
        why = "it exited or was not unlinked (unlink " + (ec ? ec.message() : std::string("ok")) + ")";
        return -1;
    }
    return pid;
}

void SelfTest::unlinkedNameScenarios() {
    namespace fs = std::filesystem;
    // H1t: a long executable name, matched on the kernel's 15 bytes.
    const std::string t = apps("H1t");
    {
        std::error_code ec;
        fs::create_directories(t + "/bin", ec);
        orlen::AtomicFile::write(t + "/bin/LongExecutableName-r7", "x", 0755);
        std::string why;
        const int pid = unlinkedSleeper("LongExecutableName-r7", why);
        if (pid < 0) {
            fail("NOT MEASURED: H1: could not start a long-named copy of an executable and unlink it: " + why);
        } else {
            const auto answer = runningFromWhy(run_, t);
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
    for (const auto& file : {"bin/main-r7", "libexec/helper-r7", "libexec/orlen-player/inner/inner-r7"}) {
        std::error_code ec;
        fs::create_directories(fs::path(n + "/" + file).parent_path(), ec);
        orlen::AtomicFile::write(n + "/" + file, "x", 0755);
    }
    for (const std::string name : {"helper-r7", "inner-r7"}) {
        std::string why;
        const int pid = unlinkedSleeper(name, why);
        if (pid < 0) {
            fail("NOT MEASURED: H1: could not start a copy of an executable named " + name + " and unlink it: " + why);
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
