// The self-test's group on the install lock and the swap gate along one
// install: the install lock is held from the exchange to the relaunch; the
// gate is held exactly across the exchange and the rename, free while the
// bundle is copied and its record written, free while the previous bundle
// and the staging are removed, and free when the application is reopened.
// While one install waits at any of its steps, a second install (a child
// process of the helper copy) refuses as another install and changes nothing.
#include <map>

#include "Core/Base64.hpp"
#include "Platform/FileSystem.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"
#include <thread>

#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/InstallOperation.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"

namespace qx {

namespace {

// Whether another descriptor could take the file `name` in `folder` now; a
// file that cannot be opened counts as free.
bool takeable(const Folder& folder, const std::string& name) {
    auto file = orlen::FileLock::openIn(folder.handle(), name, {.followLinks = false});
    if (!file) return true;
    // Only a try, never a wait: the install being watched stands still in this same process while
    // its hook runs, so it could not let go of a lock that the probe waited for.
    if (file->tryLock(orlen::FileLock::Kind::exclusive) != 0) return false;
    // Given back at once, or the probe itself would keep the install from taking the lock at a
    // later step.
    file->unlock();
    return true;
}

}  // namespace

// Runs one whole install and only collects what was free at each step; the judging comes after it
// has ended. A step that was never reached has no entry, and the checks count that as a failure
// too.
void SelfTest::gateTimelineScenario() {
    const std::string dest = apps("S3"), staged = scratch("QXUpdate-s3/S3");
    signedBuilds(dest, staged, "s3.app");
    const std::string lockName = SwapPaths::recordName("S3", SwapPaths::kLockSuffix);
    const std::string gateName = SwapPaths::recordName("S3", SwapPaths::kGateSuffix);
    // True means that the probe could take the lock, so nobody held it at that step.
    struct Free {
        bool install = false, gate = false;
    };
    std::map<std::string, Free> seen;
    // Stays empty if the open hook is not called, and the last check then has nothing to judge.
    std::optional<bool> gateAtOpen;
    run_.hooks.pause = [&](const std::string& step) {
        if (step == "removal") {
            // The gate is probed at the start of the removal and again after the half second. Only
            // the presence of the "removal-early" entry counts, not its values: it says that the
            // gate was still held at the first look.
            if (!takeable(*apps_, gateName)) seen["removal-early"] = {false, false};
            pause(0.5);  // a slow removal
        }
        seen[step] = {takeable(*apps_, lockName), takeable(*apps_, gateName)};
    };
    run_.hooks.open = [&](const std::vector<std::string>&) { gateAtOpen = takeable(*apps_, gateName); };
    InstallRequest r = request(staged, dest, "", "s3.app");
    // request() asks for no relaunch; this gives the open hook a reopening to watch.
    r.relaunch = Relaunch::background;
    const Outcome outcome = installOp(run_, r, run_.report);
    // Both hooks refer to locals of this function, so they have to go before it returns.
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
    // Pointers into the map, null for a step not seen; nothing is added to the map from here on,
    // and each check tests for null before it reads.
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

// The installs build on each other: `dest` starts at build 1, and the rounds bring 2 at copy, 3 at
// record, 4 at exchange and 5 at relaunch. The second install always offers build 99, so a landing
// of its own would stand out.
void SelfTest::secondInstallScenarios() {
    const std::string dest = apps("T8");
    bundle(dest, "t8.app", "1.0", "1", helperCopy(), true);
    const std::vector<std::string> steps{"copy", "record", "exchange", "relaunch"};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string& step = steps[i];
        const std::string build = std::to_string(i + 2);
        const std::string first = scratch("QXUpdate-t8-" + step + "/T8"), second = scratch("QXUpdate-t8b-" + step + "/T8");
        bundle(first, "t8.app", build + ".0", build, helperCopy(), true);
        sign(first);
        bundle(second, "t8.app", "99.0", "99", helperCopy(), true);
        sign(second);
        // Covers all that a second install could touch here: the destination, the incoming name,
        // both staged bundles and the bytes of the swap record. The first install stands still
        // between the two calls, so a difference comes from the child.
        auto fingerprint = [&] {
            std::string joined;
            for (const auto& line : snapshot({dest, apps(".T8.incoming"), first, second}))
                joined += (joined.empty() ? "" : "; ") + line;
            const auto record = orlen::FileSystem::readRegular(apps_->at(recordFileName("T8")), 1 << 16);
            return joined + " record " + (record ? orlen::Base64::encode(orlen::asBytes(*record)) : std::string("none"));
        };
        // Starts as a failure and is cleared only by a child that refused as expected, so a step
        // that is never reached fails the scenario as well.
        std::string message = "the pause was never reached";
        run_.hooks.pause = [&](const std::string& at) {
            // The hook is called at other steps too; the child runs only at the one this round is
            // about.
            if (at != step) return;
            const std::string before = fingerprint();
            auto args = installArgs(second, dest, "t8.app");
            args.insert(args.end(), {"--lock-wait", "0.5"});
            // Run to its end inside the hook, so the first install still holds its locks all that
            // time. The 10 s limit lies far above the child's lock wait of 0.5 s and ends only a
            // child that hangs.
            const auto child = captureWithin(10, helperCopy(), args, childEnv());
            waited(0.5);  // the child's lock wait
            const std::string after = fingerprint();
            if (!child.killed && child.status == 3 &&
                child.output.find("another install holds the install lock beside") != std::string::npos &&
                before == after && kind(second) == Kind::realFolder)
                message.clear();
            else
                message = "exit " + std::to_string(child.status) + (child.killed ? " (killed)" : "") + ", " +
                          (before == after ? std::string("nothing changed") : "changed: " + after) + ": " +
                          child.output.substr(0, 160);
        };
        // The first install must still land after the pause, since the next round starts from the
        // bundle it leaves.
        const Outcome outcome = installOp(run_, request(first, dest, "", "t8.app"), run_.report);
        run_.hooks.pause = nullptr;
        if (!message.empty() || outcome != Outcome::done)
            fail("decoy: a second install did not refuse as another install, or changed something, while the first "
                 "waited at its " +
                 step + " step (" + caseName(outcome) + ": " + message + ")");
    }
}

}  // namespace qx
