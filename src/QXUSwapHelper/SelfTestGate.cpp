// The self-test's group on the install lock and the swap gate along one
// install: the install lock is held from the exchange to the relaunch; the
// gate is held exactly across the exchange and the rename, free while the
// bundle is copied and its record written, free while the previous bundle
// and the staging are removed, and free when the application is reopened.
#include <map>
#include <thread>

#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/InstallOperation.hpp"
#include "QXUSwapHelper/SelfTest.hpp"

namespace qx {

namespace {

// Whether another descriptor could take the file `name` in `folder` now; a
// file that cannot be opened counts as free.
bool takeable(const Folder& folder, const std::string& name) {
    auto file = orlen::FileLock::openIn(folder.handle(), name, {.followLinks = false});
    if (!file) return true;
    if (file->tryLock(orlen::FileLock::Kind::exclusive) != 0) return false;
    file->unlock();
    return true;
}

}  // namespace

void SelfTest::gateTimelineScenario() {
    const std::string dest = apps("S3"), staged = scratch("QXUpdate-s3/S3");
    bundle(dest, "s3.app", "1.0", "1", helperCopy());
    bundle(staged, "s3.app", "2.0", "2", helperCopy());
    sign(dest);
    sign(staged);
    const std::string lockName = SwapPaths::recordName("S3", SwapPaths::kLockSuffix);
    const std::string gateName = SwapPaths::recordName("S3", SwapPaths::kGateSuffix);
    struct Free {
        bool install = false, gate = false;
    };
    std::map<std::string, Free> seen;
    std::optional<bool> gateAtOpen;
    run_.hooks.pause = [&](const std::string& step) {
        if (step == "removal") {
            if (!takeable(*apps_, gateName)) seen["removal-early"] = {false, false};
            pause(0.5);  // a slow removal
        }
        seen[step] = {takeable(*apps_, lockName), takeable(*apps_, gateName)};
    };
    run_.hooks.open = [&](const std::vector<std::string>&) { gateAtOpen = takeable(*apps_, gateName); };
    InstallRequest r = request(staged, dest, "", "s3.app");
    r.relaunch = Relaunch::background;
    const Outcome outcome = installOp(run_, r, run_.report);
    run_.hooks.pause = nullptr;
    run_.hooks.open = nullptr;
    if (outcome != Outcome::done) {
        fail(std::string("control: the S3 install did not land (") + caseName(outcome) + ", " + last() + ")");
        return;
    }
    auto at = [&](const std::string& step) -> const Free* {
        auto it = seen.find(step);
        return it == seen.end() ? nullptr : &it->second;
    };
    auto gateWord = [&](const std::string& step) -> std::string {
        const Free* f = at(step);
        return !f ? "unseen" : f->gate ? "true" : "false";
    };
    const Free *exchange = at("exchange"), *relaunch = at("relaunch"), *copy = at("copy"), *record = at("record"),
               *rename = at("rename"), *removal = at("removal");
    if (!exchange || exchange->install)
        fail("decoy: another descriptor took the install lock while an install was at its exchange");
    if (!relaunch || relaunch->install)
        fail("decoy: another descriptor took the install lock while an install was at its relaunch step");
    if (!exchange || exchange->gate) fail("decoy: another descriptor took the swap gate while an install was at its exchange");
    if (!copy || !record || !copy->gate || !record->gate)
        fail("decoy: the swap gate was held at the copy or record step, so a copy launched then would wait (copy " +
             gateWord("copy") + ", record " + gateWord("record") + ")");
    if (!relaunch || !relaunch->gate) fail("decoy: the swap gate was still held at the relaunch step");
    if (!rename || rename->gate)
        fail("decoy: the swap gate was free at the rename step, so a copy launched then could run while its bundle is "
             "renamed away (" +
             gateWord("rename") + ")");
    if (!removal || !removal->gate || at("removal-early"))
        fail("decoy: the swap gate was held while the previous bundle and the staging were removed, so a slow removal "
             "holds a launching copy");
    if (!removal || removal->install)
        fail("decoy: another descriptor took the install lock while an install removed the previous bundle");
    if (gateAtOpen && !*gateAtOpen)
        fail("decoy: the installer's relaunch opened the app while it still held the swap gate (true)");
}

}  // namespace qx
