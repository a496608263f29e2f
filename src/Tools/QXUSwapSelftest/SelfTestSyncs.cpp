// The self-test's groups on writing the swap record: an install sweeps the
// temporary record files of its names that are older than an hour and keeps
// younger ones (another run's write in progress); a folder sync that fails
// after the record's rename stops the move and takes the record back (EIO),
// or is said and let pass on a volume that cannot sync folders (EINVAL); a
// record that cannot be written, or whose temporary file cannot be synced,
// stops the move and leaves no temporary file; the install after a refused
// sync lands without reading doubt; a record that can neither be synced nor
// removed keeps the incoming copy it names; and a second sweep through one
// opened folder lists it afresh.
#include "QXUSwapHelper/InstallOperation.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"

namespace qx {

namespace {

constexpr double kHour = 3600;

}  // namespace

void SelfTest::recordTempScenario() {
    const std::string dest = apps("TS");
    bundle(dest, "ts.app", "1.0", "1", helperCopy());
    plantRecordTemp("TS", "0LDOLDOLDOLD", true);
    plantRecordTemp("TS", "NEWNEWNEWNEW", false);
    const std::string staged = scratch("QXUpdate-ts/TS");
    bundle(staged, "ts.app", "2.0", "2", helperCopy());
    sign(staged);
    const Outcome outcome = installOp(run_, request(staged, dest, "", "ts.app"), run_.report);
    if (outcome != Outcome::done)
        fail(std::string("control: the install beside the temporary record files did not land (") + caseName(outcome) +
             ", " + last() + ")");
    if (apps_->kindOf(recordFileName("TS") + ".tmp.0LDOLDOLDOLD") != Kind::missing)
        fail("decoy: an install left a temporary record file older than an hour beside the bundle");
    if (apps_->kindOf(recordFileName("TS") + ".tmp.NEWNEWNEWNEW") == Kind::missing)
        fail("decoy: an install removed a fresh temporary record file (another run's write in progress)");
}

void SelfTest::folderSyncScenario() {
    const std::string dest = apps("FS");
    bundle(dest, "fs.app", "1.0", "1");
    bundle(apps(".FS.incoming"), "fs.app", "2.0", "2");
    const auto destID = apps_->idOf("FS");
    const auto incomingID = apps_->idOf(".FS.incoming");

    // EIO: nothing moves and the record goes.
    run_.hooks.folderSyncErrno = 5;
    Outcome outcome = swap(".FS.incoming", "FS", "2.0", "2", "fs.app");
    run_.hooks.folderSyncErrno.reset();
    if (outcome != Outcome::refused || apps_->idOf("FS") != destID || apps_->idOf(".FS.incoming") != incomingID)
        fail(std::string("decoy: a move went ahead although its record's folder could not be synced (EIO) (") +
             caseName(outcome) + ")");
    if (apps_->kindOf(recordFileName("FS")) != Kind::missing)
        fail("decoy: a record whose folder could not be synced was left after the refused move");

    // EINVAL: the volume cannot sync folders; the move goes ahead and says so.
    std::size_t from = run_.report.lines().size();
    run_.hooks.folderSyncErrno = 22;
    outcome = swap(".FS.incoming", "FS", "2.0", "2", "fs.app");
    run_.hooks.folderSyncErrno.reset();
    if (outcome != Outcome::done || buildOf(dest) != "2" ||
        !saidSince(from, {"could not be synced after its record (errno " + std::to_string(22) + ")"}))
        fail(std::string("control: a folder that cannot be synced on this volume (EINVAL) stopped the move or went "
                         "unsaid (") +
             caseName(outcome) + ")");

    // A failed write: the incoming copy now holds build 1, restated as build 3.
    bundle(apps(".FS.incoming"), "fs.app", "3.0", "3");
    run_.hooks.recordWriteFails = true;
    outcome = swap(".FS.incoming", "FS", "3.0", "3", "fs.app");
    run_.hooks.recordWriteFails = false;
    const std::string temps = recordTemps("FS");
    if (outcome != Outcome::refused || buildOf(dest) != "2" || apps_->kindOf(recordFileName("FS")) != Kind::missing ||
        temps != "[]")
        fail(std::string("decoy: a failed record write left its temporary file or let the move go ahead (") +
             caseName(outcome) + ", temporary files " + temps + ")");
}

void SelfTest::failedSyncScenarios() {
    // EIO: the install after one refused on a failed folder sync.
    {
        const std::string dest = apps("EIO");
        bundle(dest, "eio.app", "1.0", "1", helperCopy());
        const std::string staged = scratch("QXUpdate-eio/EIO");
        bundle(staged, "eio.app", "2.0", "2", helperCopy());
        sign(staged);
        const InstallRequest r = request(staged, dest, "", "eio.app");
        run_.hooks.folderSyncErrno = 5;
        const Outcome first = installOp(run_, r, run_.report);
        run_.hooks.folderSyncErrno.reset();
        const Kind record = apps_->kindOf(recordFileName("EIO"));
        const std::size_t from = run_.report.lines().size();
        const Outcome second = installOp(run_, r, run_.report);
        if (first != Outcome::refused || second != Outcome::done || buildOf(dest) != "2" || saidSince(from, {"in doubt"}))
            fail(std::string("decoy: after an install refused on a folder sync EIO (") + caseName(first) + ", record " +
                 kindName(record) + "), the next install did not land or read doubt (" + caseName(second) + ", " +
                 last() + ")");
    }

    // EIS: a record that can neither be synced nor removed.
    {
        const std::string dest = apps("EIS");
        bundle(dest, "eis.app", "1.0", "1", helperCopy());
        const std::string staged = scratch("QXUpdate-eis/EIS");
        bundle(staged, "eis.app", "2.0", "2", helperCopy());
        sign(staged);
        const InstallRequest r = request(staged, dest, "", "eis.app");
        run_.hooks.folderSyncErrno = 5;
        run_.hooks.recordUnlinkFailures = 1;
        Outcome outcome = installOp(run_, r, run_.report);
        run_.hooks.folderSyncErrno.reset();
        run_.hooks.recordUnlinkFailures = 0;
        const Kind incoming = apps_->kindOf(".EIS.incoming");
        const Kind record = apps_->kindOf(recordFileName("EIS"));
        if (outcome != Outcome::doubt || incoming != Kind::realFolder || record == Kind::missing || buildOf(dest) != "1")
            fail(std::string("decoy: a record that could not be synced or removed lost the incoming copy it names (") +
                 caseName(outcome) + ", incoming " + kindName(incoming) + ", record " + kindName(record) + ")");

        const std::size_t from = run_.report.lines().size();
        outcome = installOp(run_, r, run_.report);
        if (outcome != Outcome::done || buildOf(dest) != "2" || !saidSince(from, {"never moved anything"}))
            fail(std::string("control: after a record stuck on a failed sync, the next install did not settle it as "
                             "never moved and land (") +
                 caseName(outcome) + ", " + last() + ")");
    }
}

void SelfTest::tempSyncScenario() {
    const std::string dest = apps("TF");
    bundle(dest, "tf.app", "1.0", "1");
    bundle(apps(".TF.incoming"), "tf.app", "2.0", "2");
    run_.hooks.tempSyncFails = true;
    const Outcome outcome = swap(".TF.incoming", "TF", "2.0", "2", "tf.app");
    run_.hooks.tempSyncFails = false;
    const std::string temps = recordTemps("TF");
    if (outcome != Outcome::refused || buildOf(dest) != "1" || apps_->kindOf(recordFileName("TF")) != Kind::missing ||
        temps != "[]")
        fail(std::string("decoy: a move went ahead although its record's temporary file could not be synced (") +
             caseName(outcome) + ", temporary files " + temps + ")");
}

void SelfTest::sweepScenario() {
    auto folder = Folder::open(appsPath_);
    if (!folder) {
        fail("NOT MEASURED: could not open " + appsPath_ + " for the two sweeps");
        return;
    }
    sweepRecordTemps(*folder, {"SW"}, kHour);
    plantRecordTemp("SW", "0LDOLDOLDOLD", true);
    sweepRecordTemps(*folder, {"SW"}, kHour);
    if (apps_->kindOf(recordFileName("SW") + ".tmp.0LDOLDOLDOLD") != Kind::missing)
        fail("decoy: a second sweep on the same folder read no entries (a temporary record file older than an hour "
             "stayed)");
}

}  // namespace qx
