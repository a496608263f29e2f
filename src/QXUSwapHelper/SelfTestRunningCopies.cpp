// The self-test's groups on running copies the final scan must still see: a
// copy that starts right after the final scan while the installation's
// shared lock has a holder is found on the extra pass that holder asks for;
// a copy started while an install or a restore waits at its record step,
// before the swap gate, is found by the final scan.
#include "QXUSwap/LockRoot.hpp"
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

}  // namespace qx
