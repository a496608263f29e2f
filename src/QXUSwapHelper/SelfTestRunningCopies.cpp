// The self-test's groups on running copies the final scan must still see: a
// copy that starts right after the final scan while the installation's
// shared lock has a holder is found on the extra pass that holder asks for.
#include "QXUSwap/LockRoot.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/SelfTest.hpp"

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

}  // namespace qx
