// The self-test's third block, on the files beside a bundle: a refused
// restore whose record cannot be removed ends in doubt naming the record; a
// gate or record made in a foreign group ends in the folder's group (0640),
// or 0600 when the group cannot be set; a file whose mode cannot be set, does
// not read back, or reads back in another group is not used; another
// account's gate in a sticky folder and a lock file this account cannot open
// are refused, naming the owner and offering its mode ("chmod") as the fix.
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <vector>

#include "Platform/AtomicFile.hpp"
#include "Platform/DescriptorCalls.hpp"
#include "Platform/DirectoryHandle.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Process.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/BesideLocks.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"

namespace qx {

namespace fs = std::filesystem;

namespace {

// Passed as both wait arguments of takeBesideLocks in the H9 case. A file of mode 000 does not
// become openable by waiting, so a short value costs that case nothing.
constexpr double kBesideLockWait = 0.5;

// Returns a bare file name, not a path. Callers join it to a folder's path or pass it through
// folder->at() before touching the file system.
std::string gateOf(const std::string& bundle) { return SwapPaths::recordName(bundle, SwapPaths::kGateSuffix); }
std::string lockOf(const std::string& bundle) { return SwapPaths::recordName(bundle, SwapPaths::kLockSuffix); }

// The folder's group and the foreign group the group cases use: the
// account's first two supplementary groups (root may use any, so 20 and 80).
std::optional<std::pair<unsigned, unsigned>> testGroups() {
    if (orlen::Process::effectiveUserID() == 0) return std::pair{20u, 80u};
    // An account with fewer than two supplementary groups gives nullopt. groupFolder() then
    // returns without a folder, and the group cases report themselves as not measured. In the
    // pair, the first is the folder's group and the second the foreign one.
    const auto others = orlen::Process::supplementaryGroups();
    if (others.size() < 2) return std::nullopt;
    return std::pair{others[0], others[1]};
}

// An empty file of `mode` named `name` in a fresh folder of mode `folderMode`.
void plantFile(const std::string& folder, unsigned folderMode, const std::string& name, unsigned mode) {
    // Errors are dropped here. If planting fails, the caller notices when Folder::open fails or
    // when its own check does not hold. create_directory accepts a folder that is already there.
    std::error_code ec;
    fs::create_directory(folder, ec);
    fs::permissions(folder, fs::perms(folderMode), ec);
    orlen::AtomicFile::write(folder + "/" + name, "", 0600);
    // The mode is set in a second step because permissions() replaces the mode bits exactly,
    // whereas a mode given at creation is filtered by the umask. It also lets the file be written
    // normally before a mode such as 000 closes it.
    fs::permissions(folder + "/" + name, fs::perms(mode), ec);
}

void setMode(const std::string& path, unsigned mode) {
    std::error_code ignored;
    fs::permissions(path, fs::perms(mode), ignored);
}

// Call this while `opened.file` still holds the file. After a reset the same result would print
// its reason, as though the opening had been refused.
std::string openedText(const BesideLocks::Opened& opened, const char* taken) {
    return opened.file ? std::string(taken) : opened.reason;
}

}  // namespace

// A doubt outcome alone is not enough: the last message must carry both the record's file name and
// the failure to remove it. As this reads last(), call it straight after the restore being judged.
bool SelfTest::doubtNamingRecord(Outcome outcome, const std::string& name) const {
    return outcome == Outcome::doubt && last().find(recordFileName(name)) != std::string::npos &&
           last().find("could not be removed") != std::string::npos;
}

std::string SelfTest::printed(const RecordWrite& write) {
    switch (write.kind) {
        case RecordWrite::Kind::written: return "written";
        case RecordWrite::Kind::notWritten: return "notWritten";
        // `stuck` leaves the switch so that its text can be added below. The text is printed for
        // that kind alone; callers expecting `notWritten` pass a Report and print its last line
        // beside this.
        case RecordWrite::Kind::stuck: break;
    }
    return "stuck(\"" + write.text + "\")";
}

// Makes the folder the group cases work in. A result with an empty `folder` means it could not be
// had; `group` and `foreign` are filled in as soon as the groups are known, so callers can still
// name the group in their message. Two scenarios call this on the same scratch path, so the second
// call meets the first one's folder and must use other file names.
SelfTest::GroupFolder SelfTest::groupFolder() {
    GroupFolder made;
    const auto groups = testGroups();
    if (groups) std::tie(made.group, made.foreign) = *groups;
    const std::string path = scratch("H7");
    std::error_code ec;
    fs::create_directory(path, ec);
    // Set explicitly because a umask such as 022 would strip the group write bit at creation,
    // leaving 0755 instead of 0775.
    setMode(path, 0775);
    auto handle = orlen::DirectoryHandle::open(path);
    if (!groups || !handle || orlen::DescriptorCalls::setGroup(handle->descriptor(), made.group) != 0) return made;
    // Opened after the group and mode are set, so that gid() and mode() describe the finished
    // folder. The next line then checks both, 020 being the group write bit, and drops the folder
    // if either did not take effect.
    made.folder = Folder::open(path);
    if (made.folder && (made.folder->gid() != made.group || !(made.folder->mode() & 020))) made.folder.reset();
    return made;
}

// Writes a record for a move that is not carried out. No "<name>.old" folder is made for it, so
// `otherID` borrows the folder's own id. `report` may be null when the caller does not need the
// reason for a failure.
RecordWrite SelfTest::testRecord(const Folder& folder, const std::string& name, Report* report) {
    Marker marker;
    marker.op = "move";
    marker.folder = folder.path();
    marker.dest = name;
    marker.other = name + ".old";
    marker.otherID = folder.id();
    return writeMarker(run_, folder, name, marker, report);
}

void SelfTest::unremovableRecordScenario() {
    // H6s: a restore refused for want of an exclusive move.
    const std::string old = apps("H6s.old");
    bundle(old, "h6s.app", "1.0", "1", helperCopy());
    sign(old);
    // Read before the restore, because the failure message has to show what stood at the
    // destination beforehand.
    const std::string before = "H6s " + std::string(kindName(apps_->kindOf("H6s"))) + " " + describe(info(apps("H6s")));
    // Two hooks act together: the first gets the restore refused, the second makes the removal of
    // its record fail. Both are put back before anything is judged, so that clearMarker at the end
    // works without them and later scenarios start clean.
    run_.hooks.noExchange = true;
    run_.hooks.recordUnlinkFailures = 1;
    const Outcome outcome = restore("H6s.old", "H6s", "h6s.app", std::nullopt);
    run_.hooks.noExchange = false;
    run_.hooks.recordUnlinkFailures = 0;
    // H6s.old must also still be a real folder: the doubt concerns the leftover record, not a
    // half-finished move.
    if (!doubtNamingRecord(outcome, "H6s") || apps_->kindOf("H6s.old") != Kind::realFolder)
        fail(std::string("decoy: a refused restore whose record could not be removed did not end in doubt naming the "
                         "record (") +
             caseName(outcome) + ", " + last() + "; before it: " + before + ")");
    clearMarker(run_, *apps_, "H6s");
}

void SelfTest::groupModeScenarios() {
    const auto made = groupFolder();
    if (!made.folder) {
        // The prefixes tell two results apart. "NOT MEASURED" means the setup could not be made,
        // so nothing was learned about the helper; "decoy" means the case ran and the helper did
        // the wrong thing. Both go through fail(), so neither passes unnoticed.
        fail("NOT MEASURED: H7: could not make a group-writable folder of group " + std::to_string(made.group) + " at " +
             scratch("H7"));
        return;
    }
    const Folder* folder = made.folder.get();
    const unsigned folderGroup = made.group, foreign = made.foreign;
    const std::string g = std::to_string(folderGroup), f = std::to_string(foreign);
    auto statusText = [](const std::optional<orlen::FileStatus>& st, const char* what) {
        return std::string(what) + " group " + (st ? std::to_string(st->group) : std::string("-")) + " mode " +
               (st ? modeText(st->mode & 0777) : std::string("-"));
    };
    // H7: a gate and a record started in the foreign group.
    {
        // Covers the creation of both the gate and the record, and is reset before the results are
        // read.
        run_.hooks.createdGid = foreign;
        auto gate = BesideLocks::openBesideLock(run_, *folder, gateOf("H7"));
        const RecordWrite written = testRecord(*folder, "H7", nullptr);
        run_.hooks.createdGid.reset();
        const bool opened = gate.file.has_value();
        // The text is taken first, then the gate is let go, and the files are read afterwards by
        // name. What is judged is therefore what stays in the folder.
        const std::string gateText = openedText(gate, "gate taken");
        gate.file.reset();
        const auto gateSt = orlen::FileStatus::ofEntry(folder->at(gateOf("H7")));
        const auto recordSt = orlen::FileStatus::ofEntry(folder->at(recordFileName("H7")));
        // An entry that is missing gives an empty status and fails. The mode must match exactly,
        // so 0600 is as wrong here as 0660.
        auto right = [&](const std::optional<orlen::FileStatus>& st) {
            return st && st->group == folderGroup && (st->mode & 0777) == 0640;
        };
        if (!opened || written.kind != RecordWrite::Kind::written || !right(gateSt) || !right(recordSt))
            fail("decoy: a gate or record started in group " + f + " beside a group-writable folder of group " + g +
                 " did not end in the folder's group, mode 640 (" + statusText(gateSt, "gate") + ", " +
                 statusText(recordSt, "record") + ", " + gateText + ", " + printed(written) +
                 ")");
        clearMarker(run_, *folder, "H7");
    }
    // H7f: the group cannot be set, so no group read.
    {
        // With the file stuck in the foreign group, 0640 would let that group read it. The gate
        // must still open, but without the 040 bit: 0640 becomes 0600. The group itself is printed
        // and not checked, since it cannot be corrected here.
        run_.hooks.createdGid = foreign;
        run_.hooks.fchownFails = true;
        auto gate = BesideLocks::openBesideLock(run_, *folder, gateOf("H7f"));
        run_.hooks.createdGid.reset();
        run_.hooks.fchownFails = false;
        const bool opened = gate.file.has_value();
        const std::string gateText = openedText(gate, "taken");
        gate.file.reset();
        const auto st = orlen::FileStatus::ofEntry(folder->at(gateOf("H7f")));
        if (!opened || !st || (st->mode & 0777) != 0600)
            fail("decoy: a file beside a bundle whose group could not be set to the folder's kept group read (mode " +
                 (st ? modeText(st->mode & 0777) : std::string("-")) + ", group " +
                 (st ? std::to_string(st->group) : std::string("-")) + ", " + gateText + ")");
    }
    // H7m, H7r: a mode that cannot be set, or does not read back.
    BesideLocks::Opened failedMode, ignoredMode;
    Report helperReport(std::nullopt, "helper");
    RecordWrite written;
    {
        // A umask of 077 makes the test bite: a file created with 0640 gets 0640 & ~077 = 0600, so
        // a later mode change that fails or is ignored leaves a mode that is really different.
        // Under a looser umask the file could have the right mode from the start. The umask
        // belongs to the whole process, hence the prompt restore.
        const unsigned previous = orlen::FileSystem::setUmask(077);
        run_.hooks.fchmodFails = true;
        failedMode = BesideLocks::openBesideLock(run_, *folder, lockOf("H7m"));
        written = testRecord(*folder, "H7m", &helperReport);
        run_.hooks.fchmodFails = false;
        run_.hooks.fchmodIgnored = true;
        ignoredMode = BesideLocks::openBesideLock(run_, *folder, lockOf("H7r"));
        run_.hooks.fchmodIgnored = false;
        orlen::FileSystem::setUmask(previous);
    }
    // Whether each lock opened is noted before the files are reset, since has_value() is false
    // from then on. The `reason` strings outlive the reset and are searched below.
    const bool mOpened = failedMode.file.has_value(), rOpened = ignoredMode.file.has_value();
    const std::string lockText = openedText(failedMode, "taken");
    failedMode.file.reset();
    const std::string ignoredText = openedText(ignoredMode, "taken");
    ignoredMode.file.reset();
    const auto& lines = helperReport.lines();
    const std::string said = lines.empty() ? std::string("nothing said") : lines.back();
    // For H7m, the lock must be refused and the record not written, both must give the errno, and
    // no record file may be left under its final name.
    if (mOpened || failedMode.reason.find("errno") == std::string::npos || written.kind != RecordWrite::Kind::notWritten ||
        said.find("errno") == std::string::npos || kind(folder->at(recordFileName("H7m"))) != Kind::missing)
        fail("decoy: a lock or record whose mode could not be set was used, or its errno went unsaid (lock: " +
             lockText + "; record " + printed(written) + ": " + said + ")");
    if (rOpened || ignoredMode.reason.find("reads back") == std::string::npos)
        fail("decoy: a lock whose mode read back other than the one set was used (" + ignoredText + ")");
}

void SelfTest::stickyGateScenario() {
    stickyForeignFile("H7s", BesideLock::gate,
                      "decoy: another account's swap gate in a sticky folder was used instead of refused naming its "
                      "owner (");
}

void SelfTest::unopenableLockScenario() {
    const std::string path = scratch("H9");
    // Mode 000 in an ordinary 0755 folder: the file can be found and its owner read, yet not
    // opened by an account that is subject to modes.
    plantFile(path, 0755, lockOf("H9"), 0);
    auto folder = Folder::open(path);
    if (!folder) {
        fail("NOT MEASURED: could not open " + path);
    } else {
        HeldLocks held(run_);
        const auto taken = BesideLocks::takeBesideLocks(run_, *folder, {"H9"}, BesideLock::lock, kBesideLockWait,
                                                        kBesideLockWait, held);
        // Released whatever the outcome, before judging, so that a lock taken by mistake is not
        // kept.
        held.release();
        // The empty branch is deliberate: where modesHold() says no, a file of mode 000 shows
        // nothing about the refusal, so the case is not judged.
        if (!modesHold("H9: a lock file of mode 000")) {
        } else if (taken.kind != LockWait::Kind::unavailable ||
            taken.text.find("its mode lets this account open it") == std::string::npos ||
            taken.text.find("removing") != std::string::npos)
            fail("decoy: a lock file this account cannot open was refused without its mode as the fix, or with its "
                 "removal as the fix (" +
                 printed(taken) + ")");
    }
    // Runs on the skipped and failed paths too, so no file of mode 000 is left in the scratch
    // folder.
    setMode(path + "/" + lockOf("H9"), 0600);
}

void SelfTest::refusedRestoreRecordScenarios() {
    // R8q: refused at its gate, which another swap holds.
    {
        const std::string old = apps("R8q.old");
        bundle(old, "r8q.app", "1.0", "1", helperCopy());
        sign(old);
        // The test itself plays the other swap. It must hold the gate through the whole restore,
        // and lets go only after the outcome is known.
        auto gate = holdBeside(gateOf("R8q"), orlen::FileLock::Kind::exclusive);
        if (!gate) {
            fail("NOT MEASURED: H6 (round 8) gate: could not hold the swap gate beside R8q");
        } else {
            run_.hooks.recordUnlinkFailures = 1;
            const Outcome outcome = restore("R8q.old", "R8q", "r8q.app", std::nullopt);
            run_.hooks.recordUnlinkFailures = 0;
            gate.reset();
            if (!doubtNamingRecord(outcome, "R8q"))
                fail(std::string("decoy: a restore refused at its gate, whose record could not be removed, did not end "
                                 "in doubt naming it (") +
                     caseName(outcome) + ", " + last() + ")");
        }
        clearMarker(run_, *apps_, "R8q");
    }
    // R8c: refused because an install folder stood at the destination after the checks.
    {
        const std::string old = apps("R8c.old");
        bundle(old, "r8c.app", "1.0", "1", helperCopy());
        sign(old);
        // Puts an install folder with another id at the destination just before the move, when the
        // restore has already found the place free. The hook is cleared right after the restore so
        // that later moves do not plant it again.
        run_.hooks.beforeMove = [this] { bundle(apps("R8c"), "other-r8c.app", "1.0", "1"); };
        run_.hooks.recordUnlinkFailures = 1;
        const Outcome outcome = restore("R8c.old", "R8c", "r8c.app", std::nullopt);
        run_.hooks.beforeMove = nullptr;
        run_.hooks.recordUnlinkFailures = 0;
        if (!doubtNamingRecord(outcome, "R8c"))
            fail(std::string("decoy: a restore refused because something changed before its move, whose record could "
                             "not be removed, did not end in doubt naming it (") +
                 caseName(outcome) + ", " + last() + ")");
        clearMarker(run_, *apps_, "R8c");
    }
}

void SelfTest::groupReadBackScenarios() {
    const auto made = groupFolder();
    if (!made.folder) {
        fail("NOT MEASURED: GIDREAD and the record's read-back: no group-writable folder of group " +
             std::to_string(made.group) + " at " + scratch("H7"));
        return;
    }
    const Folder* folder = made.folder.get();
    const unsigned foreign = made.foreign;
    // GIDREAD: the file moved into the foreign group right after its mode was set.
    {
        std::optional<unsigned> readGroup;
        // Runs between setting the mode and reading it back. `readGroup` is filled only if the
        // group change worked and the descriptor could be read again, so it proves that the
        // situation really arose. The lambda refers to locals of this block and must be cleared
        // before the block ends.
        run_.hooks.afterSetMode = [&](int descriptor) {
            if (orlen::DescriptorCalls::setGroup(descriptor, foreign) != 0) return;
            if (auto st = orlen::FileStatus::ofDescriptor(descriptor)) readGroup = st->group;
        };
        auto gate = BesideLocks::openBesideLock(run_, *folder, gateOf("R8gid"));
        run_.hooks.afterSetMode = nullptr;
        const bool opened = gate.file.has_value();
        const std::string gateText = openedText(gate, "taken");
        gate.file.reset();
        // An empty `readGroup` compares unequal to any number, so a hook that did not run, or
        // could not change the group, also lands here and not in the check below.
        if (readGroup != foreign)
            fail("NOT MEASURED: GIDREAD: could not move a file beside a bundle into group " + std::to_string(foreign) +
                 " (group " + (readGroup ? std::to_string(*readGroup) : std::string("unread")) + ")");
        else if (opened || gate.reason.find("reads back in group " + std::to_string(foreign)) == std::string::npos)
            fail("decoy: a file beside a bundle that read back in group " + std::to_string(foreign) +
                 " with group read set, in a folder of group " + std::to_string(made.group) + ", was used (" +
                 gateText + ")");
    }
    // R8rb: the record's temporary file reads back in another mode.
    {
        Report helperReport(std::nullopt, "helper");
        // Same need as for H7m: under 077 the temporary file starts as 0600, so an ignored mode
        // change shows up on reading back.
        const unsigned previous = orlen::FileSystem::setUmask(077);
        run_.hooks.fchmodIgnored = true;
        const RecordWrite written = testRecord(*folder, "R8rb", &helperReport);
        run_.hooks.fchmodIgnored = false;
        orlen::FileSystem::setUmask(previous);
        const auto& lines = helperReport.lines();
        const std::string said = lines.empty() ? std::string("nothing said") : lines.back();
        // The final name must be missing as well, which shows that the temporary file was not
        // moved into place before the refusal.
        if (written.kind != RecordWrite::Kind::notWritten || said.find("reads back") == std::string::npos ||
            kind(folder->at(recordFileName("R8rb"))) != Kind::missing)
            fail("decoy: a record whose temporary file's mode read back other than the one set was written (" +
                 printed(written) + ", " + said + ")");
        clearMarker(run_, *folder, "R8rb");
    }
}

void SelfTest::foreignLockOwnerScenario() {
    const std::string path = scratch("R8own");
    plantFile(path, 0755, lockOf("R8o"), 0);
    auto folder = Folder::open(path);
    if (!folder) {
        fail("NOT MEASURED: could not open " + path);
    } else {
        // Makes the helper see uid 1 as the owner. The file on disk was planted by this account,
        // which is why setMode at the end can still change it.
        run_.hooks.besideOwner = 1;
        auto opened = BesideLocks::openBesideLock(run_, *folder, lockOf("R8o"));
        run_.hooks.besideOwner.reset();
        if (!modesHold("H7 (round 8) owner: a lock file of mode 000")) {
            opened.file.reset();
        } else if (opened.file) {
            opened.file.reset();
            fail("NOT MEASURED: H7 (round 8) owner: a lock file of mode 000 opened (this account bypasses modes)");
        } else if (opened.reason.find("uid 1)") == std::string::npos || opened.reason.find("chmod") == std::string::npos ||
                   opened.reason.find("removing") != std::string::npos) {
            fail("decoy: a lock file this account cannot open was refused without naming whose file it is (" +
                 opened.reason + ")");
        }
    }
    setMode(path + "/" + lockOf("R8o"), 0600);
}

}  // namespace qx
