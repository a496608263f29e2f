// The self-test's fifth group: an installed folder a process runs from is
// never swapped, and the restore of a previous copy (S.old, made and sealed
// by the copies group) onto its installed name: refused for a team that did
// not seal it, a team text with quotes, another identifier, a name already
// taken, a volume without an exclusive move, a gate held by a starting copy,
// a copy replaced after the checks, an unsealed copy and a link; and put back,
// with its record written before the move, when everything holds.
#include <filesystem>
#include <system_error>

#include "Platform/DirectoryHandle.hpp"
#include "Platform/FileLock.hpp"
#include "Platform/TreeCopy.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"

namespace qx {

void SelfTest::restoreScenarios() {
    const std::string exeName = SwapPaths::lastPart(helperCopy());
    const std::string oldPath = apps("S.old"), s = apps("S");

    // 1: a swap never moves an installed folder a process runs from.
    if (restoreCopySigned_) {
        const std::string r = apps("R");
        bundle(r, "r.app", "1.0", "1", helperCopy());
        bundle(apps(".R.incoming"), "r.app", "2.0", "2");
        if (!sign(r)) {
            fail("NOT MEASURED: codesign could not sign the busy test bundle");
        } else if (const int busy = start({r + "/bin/" + exeName, "--sleep", "20"}); busy < 0) {
            fail("NOT MEASURED: could not start a process from the busy test bundle");
        } else {
            pause(0.3);
            if (swap(".R.incoming", "R", "2.0", "2", "r.app") != Outcome::refused || buildOf(r) != "1")
                fail("decoy: a swap moved an app a process runs from");
            stop(busy);
        }
    }

    if (restoreCopySigned_) {
        // 2.1: the team asked for did not seal the copy (its seal names no team).
        if (restore("S.old", "S", "s.app", Seal::keyID(publisher_.publicKey)) != Outcome::refused ||
            kind(s) != Kind::missing)
            fail("decoy: a copy not signed by the team was restored");

        // 2.2: a team text that would close and reopen a quoted string.
        if (restore("S.old", "S", "s.app", Seal::keyID(publisher_.publicKey) + "\" or \"") != Outcome::refused ||
            kind(s) != Kind::missing)
            fail("decoy: a team id with quotes reached the requirement");

        // 2.3: another identifier than the one asked for.
        if (restore("S.old", "S", "other.id", std::nullopt) != Outcome::refused || kind(s) != Kind::missing)
            fail("decoy: a copy with another bundle id was restored");

        // 2.4: an application already at the installed name.
        bundle(s, "s.app", "9", "9");
        if (restore("S.old", "S", "s.app", std::nullopt) != Outcome::refused || buildOf(s) != "9")
            fail("decoy: a restore replaced an app already at the path");
        removePath(s);

        // 2.5: a volume without an exclusive move.
        run_.hooks.noExchange = true;
        if (restore("S.old", "S", "s.app", std::nullopt) != Outcome::refused || kind(s) != Kind::missing ||
            kind(oldPath) != Kind::realFolder || last().find("no exclusive move") == std::string::npos)
            fail("decoy: a restore on a volume without an exclusive move fell back to a plain rename");
        run_.hooks.noExchange = false;

        // 2.6: a copy in its launch check holds the swap gate beside the copy.
        {
            auto gate = holdBeside(".S.old.qxu-gate", orlen::FileLock::Kind::shared);
            if (!gate) {
                fail("NOT MEASURED: could not hold the swap gate beside S.old shared");
            } else {
                const Outcome outcome = restore("S.old", "S", "s.app", std::nullopt);
                waited(0.5);
                if (outcome != Outcome::refused || kind(s) != Kind::missing ||
                    last().find("is starting") == std::string::npos)
                    fail("decoy: a restore went ahead while a copy in its launch check held the swap gate beside the "
                         "copy (" +
                         last() + ")");
                gate->unlock();
            }
        }

        // 2.7: the copy swapped for an identical twin between the checks and the move.
        {
            if (auto scratchFolder = orlen::DirectoryHandle::open(scratch_))
                orlen::TreeCopy::copyInto(oldPath, *scratchFolder, "S.twin");
            run_.hooks.beforeMove = [this, oldPath] {
                apps_->move("S.old", "S.checked", Folder::Move::noReplace);
                movePath(scratch("S.twin"), oldPath);
            };
            if (restore("S.old", "S", "s.app", std::nullopt) != Outcome::refused || kind(s) != Kind::missing)
                fail("decoy: a copy replaced after the checks (same metadata, another folder) was restored");
            run_.hooks.beforeMove = nullptr;
            removePath(oldPath);
        }

        // 2.8: the sealed copy goes back, its record written before the move.
        {
            apps_->move("S.checked", "S.old", Folder::Move::noReplace);
            std::string box = "not read";
            run_.hooks.beforeMove = [this, &box] { box = recordBox("S"); };
            if (restore("S.old", "S", "s.app", std::nullopt) != Outcome::done || idOf(s) != "s.app" ||
                kind(oldPath) != Kind::missing)
                fail("control: a signed copy at .old was not put back (" + last() + ")");
            run_.hooks.beforeMove = nullptr;
            if (box != "restore") fail("decoy: a move was made with no complete record of it (restore: " + box + ")");
        }
    }

    // 2.9: an unsealed copy.
    bundle(apps("U.old"), "u.app", "1.0", "1");
    if (restore("U.old", "U", "u.app", std::nullopt) != Outcome::refused || kind(apps("U")) != Kind::missing)
        fail("decoy: an unsigned copy was restored");

    // 2.10: a link at the previous copy's name.
    {
        std::error_code ignored;
        std::filesystem::create_directory_symlink(oldPath, apps("L.old"), ignored);
    }
    if (restore("L.old", "L", "s.app", std::nullopt) != Outcome::refused || kind(apps("L")) != Kind::missing)
        fail("decoy: a link at .old was followed");
}

}  // namespace qx
