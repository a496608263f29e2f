// The self-test's groups on the swap record beside an install folder: it is
// never rewritten or emptied in place; another account's settled record that
// cannot be removed stays, naming its owner, and in a folder that lets it
// goes; it is created 0600 (0640 in a group-writable folder); records that
// cannot be read, whose identities do not parse, that name paths outside the
// folder or contradict themselves stay in doubt and the install touches
// nothing; a removal and a write go to the folder that was opened, never to
// one put at its path since; and the record, the install lock and the swap
// gate all sit beside the bundle.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Core/Base64.hpp"
#include "Core/Bytes.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/FileSystem.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/InstallOperation.hpp"
#include "QXUSwapHelper/Leftovers.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"

namespace qx {

namespace fs = std::filesystem;

namespace {

std::string octalBits(unsigned mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%o", mode & 07777);
    return text;
}

bool presentAt(const std::string& path) { return kind(path) != Kind::missing; }

std::string recordIDText(const std::optional<FileID>& id) { return id ? id->description() : std::string("missing"); }

// The entries of a folder, sorted, as an array of names prints.
std::string entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    std::string text = "[";
    for (const auto& name : names) text += (text.size() > 1 ? ", \"" : "\"") + name + "\"";
    return text + "]";
}

std::string readText(const std::string& path) { return orlen::AtomicFile::read(path).value_or(""); }

}  // namespace

void SelfTest::recordScenarios() {
    // 1: a folder this account cannot write.
    {
        const std::string ro = scratch("ro");
        bundle(ro + "/T", "t.app", "1.0", "1");
        bundle(ro + "/.T.incoming", "t.app", "2.0", "2");
        orlen::AtomicFile::write(ro + "/" + recordFileName("X"), "keep", 0644);
        auto folder = Folder::open(ro);
        if (!folder) {
            fail("NOT MEASURED: could not open the test folder " + ro);
        } else {
            std::error_code ignored;
            const Marker first{"swap", folder->path(), "T", ".T.incoming", folder->idOf("T"),
                               folder->idOf(".T.incoming")};
            const bool written = writeMarker(run_, *folder, "T", first, nullptr).kind == RecordWrite::Kind::written;
            fs::permissions(ro, fs::perms(0555), ignored);

            // 1.2: neither rewritten nor emptied in place.
            const Marker second{"move", folder->path(), "X", "X.old", std::nullopt, folder->idOf("T")};
            const bool rewritten = writeMarker(run_, *folder, "X", second, nullptr).kind == RecordWrite::Kind::written;
            const bool cleared = clearMarker(run_, *folder, "X");
            const std::string now = readText(ro + "/" + recordFileName("X"));
            if (!modesHold("a record that could not be replaced or removed whole")) {
            } else if (rewritten || cleared || now != "keep")
                fail("decoy: a record that could not be replaced or removed whole was rewritten or emptied in place "
                     "(now '" +
                     now.substr(0, 24) + "')");

            // 1.3: another account's settled record that cannot be removed names its owner.
            run_.hooks.recordOwner = 1;
            const MarkerState state = resolveMarker(run_, *folder, "T");
            run_.hooks.recordOwner.reset();
            if (!written) {
                fail("NOT MEASURED: the record in " + ro + " could not be written");
            } else if (!modesHold("another account's settled record that this account cannot remove")) {
            } else if (state.kind != MarkerState::Kind::doubt || state.text.find("uid 1)") == std::string::npos ||
                       state.text.find("removing the file settles it") == std::string::npos ||
                       !presentAt(ro + "/" + recordFileName("T"))) {
                fail("decoy: another account's settled record that this account cannot remove was not named with its "
                     "owner (" +
                     printed(state) + ")");
            }
            fs::permissions(ro, fs::perms(0755), ignored);
        }
    }

    // 2: a new record is open to no more accounts than the folder's rule.
    const std::string r2 = apps("R2");
    bundle(r2, "r2.app", "1.0", "1", helperCopy());
    bundle(apps(".R2.incoming"), "r2.app", "1.0", "1");
    {
        const Marker marker{"swap", apps_->path(), "R2", ".R2.incoming", apps_->idOf("R2"),
                            apps_->idOf(".R2.incoming")};
        writeMarker(run_, *apps_, "R2", marker, nullptr);
        const unsigned want = (apps_->mode() & 0020) ? 0640 : 0600;
        const auto st = orlen::FileStatus::ofEntry(apps(recordFileName("R2")));
        if (!st || (st->mode & 07777) != want)
            fail("decoy: a record is open to more accounts than the folder's rule allows (mode " +
                 octalBits(st ? st->mode : 0) + ", want " + octalBits(want) + ")");
    }

    // 3: another account's record is settled by identity where the folder lets it.
    {
        const std::string staged = scratch("QXUpdate-r2/R2");
        bundle(staged, "r2.app", "2.0", "2", helperCopy());
        sign(staged);
        const std::size_t from = run_.report.lines().size();
        run_.hooks.recordOwner = 1;
        const Outcome outcome = installOp(run_, request(staged, r2, "", "r2.app"), run_.report);
        run_.hooks.recordOwner.reset();
        bool said = false;
        for (std::size_t i = from; i < run_.report.lines().size(); ++i)
            said = said || (run_.report.lines()[i].find("never moved anything") != std::string::npos &&
                            run_.report.lines()[i].find("R2") != std::string::npos);
        if (outcome != Outcome::done || buildOf(r2) != "2" || presentAt(apps(recordFileName("R2"))) || !said)
            fail(std::string("decoy: another account's record beside the app was left instead of settled by "
                             "identity (") +
                 caseName(outcome) + ", " + last() + ")");
    }

    // 4: a record this account cannot read.
    bundle(apps("R3"), "r3.app", "1.0", "1");
    {
        const Marker marker{"move", apps_->path(), "R3", "R3.old", std::nullopt, apps_->idOf("R3")};
        writeMarker(run_, *apps_, "R3", marker, nullptr);
        const std::string path = apps(recordFileName("R3"));
        std::error_code ignored;
        fs::permissions(path, fs::perms::none, ignored);
        if (modesHold("a record this account cannot read") &&
            (resolveMarker(run_, *apps_, "R3").kind != MarkerState::Kind::doubt || !presentAt(path)))
            fail("decoy: a record this account cannot read was taken as absent or settled");
        fs::permissions(path, fs::perms(0644), ignored);
        clearMarker(run_, *apps_, "R3");
    }

    // 5 to 8: records that must stay in doubt when resolved.
    auto staysInDoubt = [this](const std::string& name, const std::string& line) {
        if (resolveMarker(run_, *apps_, name).kind != MarkerState::Kind::doubt ||
            !presentAt(apps(recordFileName(name))))
            fail(line);
        clearMarker(run_, *apps_, name);
    };
    rawRecord("Q", {{"op", "swap"},
                    {"folder", appsPath_},
                    {"dest", "Q"},
                    {"other", ".Q.incoming"},
                    {"dest-id", "garbage"},
                    {"other-id", "x:y"}});
    staysInDoubt("Q", "decoy: a record with identities that do not parse was settled as landed");

    {
        std::error_code ignored;
        fs::create_directory(scratch("x"), ignored);
        fs::create_directory(scratch("y"), ignored);
    }
    rawRecord("X", {{"op", "swap"},
                    {"folder", appsPath_},
                    {"dest", "../x"},
                    {"other", "../y"},
                    {"dest-id", recordIDText(fileID(scratch("x"), false))},
                    {"other-id", recordIDText(fileID(scratch("y"), false))}});
    staysInDoubt("X", "decoy: a record naming ../x was acted on");

    bundle(apps("T1a"), "t1a.app", "1.0", "1");
    rawRecord("T1a", {{"op", "swap"},
                      {"folder", appsPath_},
                      {"dest", "T1a"},
                      {"other", ".T1a.incoming"},
                      {"dest-id", "missing"},
                      {"other-id", recordIDText(apps_->idOf("T1a"))}});
    staysInDoubt("T1a", "decoy: a swap record with no identity at its destination was settled");

    bundle(apps("T1b"), "t1b.app", "1.0", "1");
    bundle(apps("T1b.old"), "t1b.app", "0.9", "0");
    rawRecord("T1b", {{"op", "move"},
                      {"folder", appsPath_},
                      {"dest", "T1b"},
                      {"other", "T1b.old"},
                      {"dest-id", recordIDText(apps_->idOf("T1b"))},
                      {"other-id", recordIDText(apps_->idOf("T1b.old"))}});
    staysInDoubt("T1b", "decoy: a move record naming an identity at its destination was settled");
}

void SelfTest::removalScenarios() {
    // 9: a removal after the folder was replaced at its path.
    const std::string i1 = scratch("I1"), fresh = scratch("I1-new"), aside = scratch("I1-checked");
    std::error_code ignored;
    fs::create_directories(i1 + "/.Z.incoming/share", ignored);
    fs::create_directories(fresh + "/.Z.incoming/share", ignored);
    orlen::AtomicFile::write(fresh + "/.Z.incoming/share/keep", "keep");
    auto folder = Folder::open(i1);
    if (!folder) {
        fail("NOT MEASURED: could not open the test folder " + i1);
        return;
    }
    run_.hooks.beforeClear = [i1, fresh, aside] {
        movePath(i1, aside);
        movePath(fresh, i1);
    };
    clearOrStop(run_, *folder, ".Z.incoming", run_.report);
    run_.hooks.beforeClear = nullptr;
    if (!presentAt(i1 + "/.Z.incoming/share/keep") || presentAt(aside + "/.Z.incoming"))
        fail("decoy: a removal after the folder was replaced deleted from the replacement");
}

void SelfTest::nameScenarios() {
    // 10: the record, the install lock and the swap gate sit beside the bundle.
    const std::string t = apps("T");
    const std::string record = SwapPaths::markerPath(t, ".qxu-record"), lock = SwapPaths::markerPath(t, ".qxu-lock"),
                      gate = SwapPaths::markerPath(t, ".qxu-gate");
    if (record != appsPath_ + "/.T.qxu-record" || lock != appsPath_ + "/.T.qxu-lock" ||
        gate != appsPath_ + "/.T.qxu-gate")
        fail("control: the record, the install lock and the swap gate are not beside the bundle (" + record + ", " +
             lock + ", " + gate + ")");
}

void SelfTest::keptAsDoubt(const std::string& name, const std::string& label,
                           const std::optional<std::string>& bytes, const std::string& reason,
                           const std::vector<std::string>& objects) {
    if (!bytes) {
        fail("NOT MEASURED: the record for " + label + " could not be made");
        return;
    }
    const std::string recordPath = apps(recordFileName(name));
    orlen::AtomicFile::write(recordPath, *bytes, 0600);
    const std::string staged = scratch("QXUpdate-d5d-" + name + "/" + name);
    bundle(staged, "d5d.app", "2.0", "2", helperCopy());
    sign(staged);

    std::vector<std::string> watched{apps(name)};
    watched.insert(watched.end(), objects.begin(), objects.end());
    auto take = [&] {
        auto lines = snapshot(watched);
        const auto record = orlen::FileSystem::readRegular(recordPath, 1 << 16);
        lines.push_back("record " + (record ? orlen::Base64::encode(orlen::asBytes(*record)) : std::string("none")));
        return lines;
    };
    const auto before = take();
    const std::size_t from = run_.report.lines().size();
    const Outcome outcome = installOp(run_, request(staged, apps(name), "", "d5d.app"), run_.report);
    const auto after = take();

    const bool kept = outcome != Outcome::done && before == after &&
                      orlen::FileSystem::readRegular(recordPath, 1 << 16) == bytes;
    bool said = false;
    for (std::size_t i = from; i < run_.report.lines().size(); ++i)
        said = said || run_.report.lines()[i].find(reason) != std::string::npos;
    if (kept && said) return;
    if (kept) {
        fail("decoy: " + label + " was kept, but not for its own reason ('" + reason + "' missing: " + last() + ")");
        return;
    }
    std::string differs = last();
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (before[i] != after[i]) {
            differs = before[i] + " -> " + after[i];
            break;
        }
    fail("decoy: " + label + " was settled or acted on (" + caseName(outcome) + ", " + differs + ")");
}

void SelfTest::doubtScenarios() {
    // 11: the fingerprint sees a change inside a bundle.
    {
        const std::string control = scratch("T4Control");
        bundle(control, "t4.app", "1.0", "1", std::nullopt, true);
        const auto first = snapshot({control});
        orlen::AtomicFile::write(control + "/share/orlen-player/sentinel", "changed\n");
        if (snapshot({control}) == first)
            fail("NOT MEASURED: a changed sentinel did not change the snapshot, so T8 and T9 cannot see a change "
                 "inside a bundle");
    }

    // 12: records that must stay in doubt, the install touching nothing.
    for (const char* name : {"D5d1", "D5d1x", ".D5d1x.incoming", "D5d2", "D5d3", "D5d4", "D5d5", ".D5d5.incoming"})
        bundle(apps(name), "d5d.app", "1.0", "1", helperCopy(), true);
    {
        std::error_code ignored;
        fs::create_directory(scratch("D5d3y"), ignored);
    }
    auto id = [this](const std::string& path) { return recordIDText(fileID(path, false)); };
    keptAsDoubt("D5d1", "a record beside one bundle naming another as its destination",
                recordJSON("D5d1x", ".D5d1x.incoming", id(apps("D5d1x")), id(apps(".D5d1x.incoming"))),
                "beside D5d1 names D5d1x", {apps("D5d1x"), apps(".D5d1x.incoming"), apps(".D5d1.incoming")});
    keptAsDoubt("D5d2", "a record naming its bundle as both of its objects",
                recordJSON("D5d2", "D5d2", id(apps("D5d2")), id(apps("D5d2"))), "beside D5d2 names D5d2 and D5d2",
                {apps(".D5d2.incoming")});
    keptAsDoubt("D5d3", "a record with ../ in its other name",
                recordJSON("D5d3", "../D5d3y", id(apps("D5d3")), id(scratch("D5d3y"))), "which are not plain names",
                {scratch("D5d3y"), apps(".D5d3.incoming")});
    {
        std::string cut = recordJSON("D5d4", ".D5d4.incoming", id(apps("D5d4")), id(apps("D5d4")));
        cut.resize(cut.size() > 12 ? cut.size() - 12 : 0);
        keptAsDoubt("D5d4", "a truncated record", cut, "its JSON does not parse", {apps(".D5d4.incoming")});
    }
    keptAsDoubt("D5d5", "a record whose identities match neither outcome",
                recordJSON("D5d5", ".D5d5.incoming", id(apps("D5d5")), id(apps("D5d1"))), "is in doubt: D5d5 is now",
                {apps(".D5d5.incoming"), apps("D5d1")});

    // 13: a record is written through the folder that was opened.
    {
        const std::string d5e = scratch("D5e"), aside = scratch("D5e-aside");
        std::error_code ignored;
        fs::create_directory(d5e, ignored);
        auto folder = Folder::open(d5e);
        if (!folder) {
            fail("NOT MEASURED: could not open the test folder " + d5e);
            return;
        }
        movePath(d5e, aside);
        fs::create_directory(d5e, ignored);
        const Marker marker{"move", folder->path(), "B", "B.old", std::nullopt, folder->id()};
        const bool written = writeMarker(run_, *folder, "B", marker, nullptr).kind == RecordWrite::Kind::written;
        const std::string movedAside = entriesOf(aside), fresh = entriesOf(d5e);
        if (!written || movedAside != "[\"" + recordFileName("B") + "\"]" || fresh != "[]")
            fail("decoy: a record was written by path into a folder put at the path after it was opened (moved aside: " +
                 movedAside + ", new: " + fresh + ")");
    }
}

}  // namespace qx
