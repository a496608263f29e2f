// The self-test's groups on settling what an interrupted swap left: a record
// whose incoming copy is gone with the destination unchanged never moved
// anything; a landed swap whose record could not be removed keeps the
// previous bundle at the incoming path until the next install settles it as
// landed; a record whose folder was renamed after the cut is settled by
// identity and says the path it was written under; a doubt that arises after
// the move keeps the record byte for byte and both bundles, for an install
// and a restore alike; and a landed exchange whose record could not be
// removed waits at its name until the next run completes the rename to the
// final name with the swap gate held.
#include <optional>
#include <string>

#include "Platform/AtomicFile.hpp"
#include "Platform/FileLock.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/InstallOperation.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"

namespace qx {

namespace {

// What a record holds now beside what was captured before the move.
std::string recordWord(const std::optional<std::string>& captured, const std::optional<std::string>& now) {
    if (!now) return "gone";
    return captured && *captured == *now ? "kept" : "rewritten";
}

// The record of a swap of `other` onto `dest` in `folder`, both identities as they are now.
Marker intentOf(const Folder& folder, const std::string& dest, const std::string& other) {
    return Marker{"swap", folder.path(), dest, other, folder.idOf(dest), folder.idOf(other)};
}

}  // namespace

void SelfTest::neverMovedScenario() {
    bundle(apps("NV"), "nv.app", "1.0", "1");
    bundle(apps(".NV.incoming"), "nv.app", "2.0", "2");
    writeMarker(run_, *apps_, "NV", intentOf(*apps_, "NV", ".NV.incoming"), nullptr);
    removePath(apps(".NV.incoming"));
    const MarkerState state = resolveMarker(run_, *apps_, "NV");
    if (state.kind != MarkerState::Kind::resolved || state.text.find("never moved anything") == std::string::npos)
        fail("decoy: a swap record whose destination still holds its recorded identity, with the incoming copy gone, "
             "was not settled as never moved (" +
             printed(state) + ")");
    clearMarker(run_, *apps_, "NV");
}

void SelfTest::leftRecordScenario() {
    const std::string dest = apps("CL");
    bundle(dest, "cl.app", "1.0", "1", helperCopy());
    const std::string staged = scratch("QXUpdate-cl/CL");
    bundle(staged, "cl.app", "2.0", "2", helperCopy());
    sign(staged);
    run_.hooks.recordUnlinkFailures = 1;
    Outcome outcome = installOp(run_, request(staged, dest, "", "cl.app"), run_.report);
    run_.hooks.recordUnlinkFailures = 0;
    const std::string incomingBuild = buildOf(apps(".CL.incoming"));
    const Kind record = apps_->kindOf(recordFileName("CL"));
    if (outcome != Outcome::done || buildOf(dest) != "2" || incomingBuild != "1" || record == Kind::missing)
        fail(std::string("decoy: after a landed swap whose record could not be removed, the previous bundle at the "
                         "incoming path was removed (") +
             caseName(outcome) + ", incoming build " + (incomingBuild.empty() ? "gone" : incomingBuild) + ", record " +
             kindName(record) + ")");

    removePath(staged);
    bundle(staged, "cl.app", "3.0", "3", helperCopy());
    sign(staged);
    const std::size_t from = run_.report.lines().size();
    outcome = installOp(run_, request(staged, dest, "", "cl.app"), run_.report);
    if (outcome != Outcome::done || buildOf(dest) != "3" || apps_->kindOf(".CL.incoming") != Kind::missing ||
        !saidSince(from, {"had landed before its helper could report"}))
        fail(std::string("control: a landed swap's record left behind was not settled as landed by the next install (") +
             caseName(outcome) + ", " + last() + ")");
}

void SelfTest::renamedFolderScenario() {
    const std::string before = scratch("S8a"), after = scratch("S8b");
    bundle(before + "/S8", "s8.app", "1.0", "1", helperCopy());
    bundle(before + "/.S8.incoming", "s8.app", "2.0", "2", helperCopy());
    if (auto folder = Folder::open(before)) {
        // A swap cut off right after its exchange.
        writeMarker(run_, *folder, "S8", intentOf(*folder, "S8", ".S8.incoming"), nullptr);
        folder->move(".S8.incoming", "S8", Folder::Move::exchange);
    }
    movePath(before, after);
    const std::string staged = scratch("QXUpdate-s8/S8");
    bundle(staged, "s8.app", "3.0", "3", helperCopy());
    sign(staged);
    const std::size_t from = run_.report.lines().size();
    const Outcome outcome = installOp(run_, request(staged, after + "/S8", "", "s8.app"), run_.report);
    if (outcome != Outcome::done || buildOf(after + "/S8") != "3" ||
        !saidSince(from, {"had landed before its helper could report", "it was written when this folder was"}))
        fail(std::string("decoy: a record whose folder was renamed after a cut was not settled by identity (") +
             caseName(outcome) + ", " + last() + ")");
}

void SelfTest::afterMoveScenarios() {
    // Around the move: the record is captured before it, and after it the
    // bundle is put aside and every later folder sync fails.
    std::optional<std::string> captured;
    auto around = [&](const std::string& dest) {
        captured.reset();
        run_.hooks.beforeMove = [this, &captured, dest] {
            captured = orlen::AtomicFile::read(apps(recordFileName(dest)));
        };
        run_.hooks.afterMove = [this, dest] {
            apps_->move(dest, dest + ".aside", Folder::Move::noReplace);
            run_.hooks.folderSyncErrno = 5;
        };
    };
    auto clearHooks = [this] {
        run_.hooks.beforeMove = nullptr;
        run_.hooks.afterMove = nullptr;
        run_.hooks.folderSyncErrno.reset();
    };

    // H4: an in-place swap.
    {
        bundle(apps("H4"), "h4.app", "1.0", "1");
        bundle(apps(".H4.incoming"), "h4.app", "2.0", "2");
        around("H4");
        const Outcome outcome = swap(".H4.incoming", "H4", "2.0", "2", "h4.app");
        clearHooks();
        const auto now = orlen::AtomicFile::read(apps(recordFileName("H4")));
        const MarkerState next = resolveMarker(run_, *apps_, "H4");
        if (outcome != Outcome::doubt || !captured || !now || *captured != *now ||
            apps_->kindOf("H4.aside") != Kind::realFolder || apps_->kindOf(".H4.incoming") != Kind::realFolder ||
            next.kind != MarkerState::Kind::doubt || next.text.find("H4") == std::string::npos ||
            next.text.find(".H4.incoming") == std::string::npos)
            fail(std::string("decoy: a doubt after the move rewrote or lost the record written before it, or a bundle (") +
                 caseName(outcome) + ", record " + recordWord(captured, now) + ", next run: " + printed(next) + ")");
        clearMarker(run_, *apps_, "H4");
    }

    // H4r: a restore.
    {
        bundle(apps("H4r.old"), "h4r.app", "1.0", "1", helperCopy());
        sign(apps("H4r.old"));
        around("H4r");
        const Outcome outcome = restore("H4r.old", "H4r", "h4r.app", std::nullopt);
        clearHooks();
        const auto now = orlen::AtomicFile::read(apps(recordFileName("H4r")));
        if (outcome != Outcome::doubt || !captured || !now || *captured != *now ||
            apps_->kindOf("H4r.aside") != Kind::realFolder)
            fail(std::string("decoy: a restore's doubt after the move rewrote or lost the record written before it (") +
                 caseName(outcome) + ", record " + recordWord(captured, now) + ")");
        clearMarker(run_, *apps_, "H4r");
    }
}

void SelfTest::postponedRenameScenario() {
    const std::string dest = apps("H5"), final = apps("H5 Final");
    bundle(dest, "h5.app", "1.0", "1", helperCopy());
    const std::string staged = scratch("QXUpdate-h5/H5");
    bundle(staged, "h5.app", "2.0", "2", helperCopy());
    sign(staged);
    const InstallRequest r = request(staged, dest, final, "h5.app");

    run_.hooks.recordUnlinkFailures = 1;
    Outcome outcome = installOp(run_, r, run_.report);
    run_.hooks.recordUnlinkFailures = 0;
    const Kind atFinal = apps_->kindOf("H5 Final");
    const Kind record = apps_->kindOf(recordFileName("H5"));
    if (outcome != Outcome::done || buildOf(dest) != "2" || atFinal != Kind::missing || record == Kind::missing)
        fail(std::string("decoy: a landed exchange whose record could not be removed was renamed away from the name "
                         "its record names (") +
             caseName(outcome) + ", H5 " + describe(info(dest)) + ", H5 Final " + kindName(atFinal) + ", record " +
             kindName(record) + ")");

    removePath(staged);
    bundle(staged, "h5.app", "2.0", "2", helperCopy());
    sign(staged);
    // Whether another descriptor could take the swap gate at each step: "true"
    // (free), "false" (held), "unseen" (the step never came).
    std::string beforeRename = "unseen", afterRename = "unseen";
    const std::string gate = SwapPaths::recordName("H5", SwapPaths::kGateSuffix);
    run_.hooks.pause = [&](const std::string& step) {
        if (step != "rename-move" && step != "renamed") return;
        bool free = true;
        if (auto probe = orlen::FileLock::openIn(apps_->handle(), gate, {.followLinks = false}))
            free = probe->tryLock(orlen::FileLock::Kind::exclusive) == 0;
        (step == "rename-move" ? beforeRename : afterRename) = free ? "true" : "false";
    };
    outcome = installOp(run_, r, run_.report);
    run_.hooks.pause = nullptr;
    if (outcome != Outcome::done || last().rfind("done", 0) != 0)
        fail(std::string("decoy: a run that completed a postponed rename did not end as done (") + caseName(outcome) +
             ", " + last() + ")");
    if (beforeRename != "false" || afterRename != "false")
        fail("decoy: the postponed rename ran with the swap gate free (before the move " + beforeRename +
             ", after it " + afterRename + ")");
    if (buildOf(final) != "2" || apps_->kindOf("H5") != Kind::missing ||
        apps_->kindOf(recordFileName("H5")) != Kind::missing || apps_->kindOf(".H5.incoming") != Kind::missing)
        fail(std::string("control: the run after a postponed rename did not settle the record and rename (") +
             caseName(outcome) + ", " + last() + ")");
}

}  // namespace qx
