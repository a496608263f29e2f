// The self-test's groups on the install locks of the second block: with the
// shared lock folder unusable an install relies on its process checks (it
// lands when no copy runs and says why, and stays put while one runs); an
// install lock held by another descriptor beside the final name, the
// destination or the destination's ".old" name stops the install with
// nothing changed.

#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/InstallOperation.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"

namespace qx {

void SelfTest::unusableLockFolderScenarios() {
    // The lock folder is a plain file in a sticky shared folder.
    const std::string shared = unusableLockRoot("shared-root");
    run_.hooks.lockFolders = std::make_pair(shared, shared + "/locks");

    // RR: no copy runs, so the install lands and says what it relied on.
    {
        const std::string dest = apps("RR"), staged = scratch("QXUpdate-rr/RR");
        signedBuilds(dest, staged, "rr.app");
        const std::size_t from = run_.report.lines().size();
        const Outcome outcome = installOp(run_, request(staged, dest, "", "rr.app"), run_.report);
        if (outcome != Outcome::done || buildOf(dest) != "2" ||
            !saidSince(from, {"relying on the process checks", "not a folder"}))
            fail(std::string("decoy: with the shared lock folder refused, an install stopped or did not say it "
                             "relied on the process checks (") +
                 caseName(outcome) + ", " + last() + ")");
    }

    // RR2: a copy runs from the bundle, so the install stays put.
    {
        const std::string dest = apps("RR2"), staged = scratch("QXUpdate-rr2/RR2");
        bundle(dest, "rr2.app", "1.0", "1", helperCopy());
        bundle(staged, "rr2.app", "2.0", "2", helperCopy());
        sign(staged);
        if (!sign(dest)) {
            fail("NOT MEASURED: could not sign the RR2 test bundle");
        } else if (const int copy = start({dest + "/bin/" + SwapPaths::lastPart(helperCopy()), "--sleep", "20"});
                   copy < 0) {
            fail("NOT MEASURED: could not start a process from the RR2 test bundle");
        } else {
            pause(0.3);
            const Outcome outcome = installOp(run_, request(staged, dest, "", "rr2.app"), run_.report);
            stop(copy);
            if (outcome == Outcome::done || buildOf(dest) != "1")
                fail(std::string("decoy: with the shared lock folder refused, an install went ahead while a copy "
                                 "ran from the bundle (") +
                     caseName(outcome) + ")");
        }
    }
    run_.hooks.lockFolders.reset();
}

void SelfTest::heldFinalLockScenarios() {
    struct Row {
        std::string dest, final, held, id;
    };
    for (const Row& row : {Row{"G6", "G6x", "G6x", "g6.app"}, Row{"H6", "H6x", "H6", "h6.app"}}) {
        const std::string dest = apps(row.dest), staged = scratch("QXUpdate-" + row.dest + "/" + row.final);
        bundle(dest, row.id, "1.0", "1", helperCopy());
        bundle(staged, row.id, "2.0", "2", helperCopy());
        sign(staged);
        const auto identity = apps_->idOf(row.dest);
        auto held = holdBeside("." + row.held + ".qxu-lock", orlen::FileLock::Kind::exclusive);
        if (!held) {
            fail("NOT MEASURED: could not hold the install lock beside " + row.held);
            continue;
        }
        const Outcome outcome = installOp(run_, request(staged, dest, apps(row.final), row.id), run_.report);
        held.reset();
        if (outcome == Outcome::timedOut) waited(0.5);  // the install lock's wait ran out
        if (outcome != Outcome::timedOut || apps_->idOf(row.dest) != identity ||
            apps_->kindOf(row.final) != Kind::missing || kind(staged) != Kind::realFolder ||
            apps_->kindOf(recordFileName(row.dest)) != Kind::missing)
            fail("decoy: an install went ahead while another held the install lock beside " + row.held +
                 ", one of its bundles (" + caseName(outcome) + ", " + last() + ")");
    }
}

void SelfTest::heldOldLockScenario() {
    const std::string old = apps("O6.old"), staged = scratch("QXUpdate-o6/O6");
    bundle(old, "o6.app", "1.0", "1", helperCopy());
    bundle(staged, "o6.app", "2.0", "2", helperCopy());
    if (!sign(staged) || !sign(old)) {
        fail("NOT MEASURED: could not sign the O6 test bundle");
        return;
    }
    auto held = holdBeside(".O6.old.qxu-lock", orlen::FileLock::Kind::exclusive);
    if (!held) {
        fail("NOT MEASURED: could not hold the install lock beside O6.old");
        return;
    }
    const std::size_t from = run_.report.lines().size();
    const Outcome outcome = installOp(run_, request(staged, apps("O6"), "", "o6.app"), run_.report);
    held.reset();
    if (outcome == Outcome::done || apps_->kindOf("O6") != Kind::missing || apps_->kindOf("O6.old") != Kind::realFolder ||
        !saidSince(from, {"install lock beside", "O6.old"}))
        fail(std::string("decoy: an install went ahead while another held the install lock beside O6.old, one of its "
                         "bundles (") +
             caseName(outcome) + ", " + last() + ")");
}

void SelfTest::dataVolumeScenarios() {
    // There is no Data-volume alias of the root on Linux: a staging folder
    // reached through another spelling of a folder above the install is
    // refused by identity, which the helper's suite proves with a bind mount.
    note("S7: not applicable: no Data-volume alias on Linux");
    note("S7i: not applicable: no Data-volume alias on Linux");
}

}  // namespace qx
