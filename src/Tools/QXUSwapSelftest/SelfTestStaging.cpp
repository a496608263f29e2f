// The self-test's staging group: an install refuses a staging beside the
// destination, in a folder not named "QXUpdate-", above the installation or
// inside the installed bundle or the one at the final name, making nothing
// beside the destination and leaving the staging; it refuses a seal whose
// tree changed and a seal of another team, saying why; versions compare as
// numbers of any length and not at all with a line feed; and a ".old" copy
// beside another application at the final name stays.
#include <functional>
#include <optional>

#include "Platform/AtomicFile.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/InstallOperation.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"
#include "QXUSwapHelper/VersionOrder.hpp"

namespace qx {

namespace {

bool anyAdded(const std::vector<std::string>& lines, std::size_t from, const std::vector<std::string>& parts,
              bool atStart = false) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        bool all = true;
        for (const auto& part : parts)
            all = all && (atStart ? lines[i].rfind(part, 0) == 0 : lines[i].find(part) != std::string::npos);
        if (all) return true;
    }
    return false;
}

}  // namespace

void SelfTest::stagingScenarios() {
    // An install of build 2 staged at `staged` onto `installed` (build 1):
    // refused and untouched, and no incoming copy beside the destination.
    struct Place {
        std::string installed, staged, final, id, line;
    };
    auto refusedPlace = [this](const Place& p, const std::function<bool()>& more = nullptr) {
        bundle(p.installed, p.id, "1.0", "1", helperCopy());
        bundle(p.staged, p.id, "2.0", "2", helperCopy());
        sign(p.staged);
        const auto before = fileID(p.installed, false);
        const std::string incoming =
            SwapPaths::parentOf(p.installed) + "/." + SwapPaths::lastPart(p.installed) + ".incoming";
        const Outcome outcome = installOp(run_, request(p.staged, p.installed, p.final, p.id), run_.report);
        if (outcome == Outcome::done || buildOf(p.installed) != "1" || kind(p.staged) != Kind::realFolder ||
            kind(incoming) != Kind::missing || !before || fileID(p.installed, false) != before || (more && !more()))
            fail(p.line + caseName(outcome) + ")");
    };

    // 1: beside the destination.
    refusedPlace({scratch("I2/I2"), scratch("I2/Staged"), "", "i2.app",
                  "decoy: an install whose staging sits beside the destination went ahead ("});
    // 2: in a folder not named QXUpdate-.
    refusedPlace({apps("T2a"), scratch("T2a-staging/T2a"), "", "t2a.app",
                  "decoy: an install staged in a folder not named QXUpdate-* went ahead ("});
    // 3: beside the destination in a QXUpdate- folder.
    refusedPlace({scratch("QXUpdate-t2b/T2b"), scratch("QXUpdate-t2b/Staged"), "", "t2b.app",
                  "decoy: an install staged beside the destination in a QXUpdate-* installation folder went ahead ("});
    // 4: in a QXUpdate- folder above the installation's folder.
    refusedPlace({scratch("QXUpdate-anc/Apps/T2c"), scratch("QXUpdate-anc/Staged"), "", "t2c.app",
                  "decoy: an install staged in a QXUpdate-* folder above the installation's folder went ahead ("});
    // 5: inside the installed bundle.
    refusedPlace({apps("I7"), apps("I7/share/QXUpdate-i7/I7"), "", "i7.app",
                  "decoy: an install staged inside the installed bundle went ahead ("});
    // 6: inside the bundle at the final name.
    {
        const std::string next = apps("I7b Next");
        bundle(next, "i7b.app", "1.0", "1", helperCopy());
        refusedPlace({apps("I7b"), next + "/share/QXUpdate-i7b/I7b Next", next, "i7b.app",
                      "decoy: an install staged inside the final bundle (not the destination) went ahead ("},
                     [this] { return last().find("is inside the bundle") != std::string::npos; });
    }

    // 7: a sealed resource changed after sealing.
    {
        const std::string installed = apps("I3"), staged = scratch("QXUpdate-i3/I3");
        bundle(installed, "i3.app", "1.0", "1", helperCopy());
        bundle(staged, "i3.app", "2.0", "2", helperCopy());
        orlen::AtomicFile::write(staged + "/share/data.txt", "signed");
        if (!sign(staged)) {
            fail("NOT MEASURED: the I3 test bundle could not be sealed");
        } else {
            orlen::AtomicFile::write(staged + "/share/data.txt", "changed");
            const std::size_t from = run_.report.lines().size();
            const Outcome outcome = installOp(run_, request(staged, installed, "", "i3.app"), run_.report);
            if (outcome == Outcome::done || buildOf(installed) != "1" || kind(apps(".I3.incoming")) != Kind::missing)
                fail(std::string("decoy: a copy with a changed signed resource was swapped in (") + caseName(outcome) +
                     ")");
            if (!anyAdded(run_.report.lines(), from, {"no --team given"}, true))
                fail("decoy: an install with no team did not say its signature check was validity only");
        }
    }

    // 8: sealed, but not by the team asked for.
    {
        const std::string installed = apps("T3"), staged = scratch("QXUpdate-t3/T3");
        bundle(installed, "t3.app", "1.0", "1", helperCopy());
        bundle(staged, "t3.app", "2.0", "2", helperCopy());
        if (!sign(staged)) {
            fail("NOT MEASURED: the T3 test bundle could not be sealed");
        } else {
            InstallRequest r = request(staged, installed, "", "t3.app");
            r.team = "ABCDE12345";
            const std::size_t from = run_.report.lines().size();
            const Outcome outcome = installOp(run_, r, run_.report);
            if (outcome == Outcome::done || buildOf(installed) != "1" || kind(apps(".T3.incoming")) != Kind::missing)
                fail(std::string("decoy: a copy not signed by the given team was swapped in (") + caseName(outcome) +
                     ")");
            else if (!anyAdded(run_.report.lines(), from, {"does not verify as team ABCDE12345", "the copy is removed"}))
                fail("decoy: the copy's team check did not produce the refusal (no reason line naming team "
                     "ABCDE12345: " +
                     last() + ")");
        }
    }

    // 9: versions.
    if (vcmp(std::string("18446744073709551616"), std::string("1")) != 1)
        fail("decoy: a version part past Int's range compared as older (18446744073709551616 against 1)");
    if (vcmp(std::string("1\n"), std::string("2")) != std::nullopt ||
        vcmp(std::string("2"), std::string("1\n")) != std::nullopt)
        fail("decoy: a version with a trailing newline compared as a number (\"1\\n\" against 2)");
    {
        struct Case {
            const char *a, *b;
            int want;
        };
        bool right = true;
        for (const Case& c : {Case{"1.10", "1.9", 1}, Case{"2.0", "2", 0}, Case{"010", "9", 1}, Case{"1.2", "1.10", -1}})
            right = right && vcmp(std::string(c.a), std::string(c.b)) == c.want;
        if (!right) fail("control: dotted versions did not compare as numbers");
    }

    // 10: a .old copy beside another application at the final name.
    {
        const std::string installed = apps("I6"), next = apps("I6 Next"), staged = scratch("QXUpdate-i6/I6 Next");
        bundle(installed, "i6.app", "1.0", "1", helperCopy());
        bundle(next, "other.app", "1.0", "1");
        bundle(apps("I6 Next.old"), "i6.app", "0.9", "0");
        bundle(staged, "i6.app", "2.0", "2", helperCopy());
        sign(staged);
        installOp(run_, request(staged, installed, next, "i6.app"), run_.report);
        if (kind(apps("I6 Next.old")) != Kind::realFolder || idOf(next) != "other.app")
            fail("decoy: a .old copy beside another app at the name was removed");
    }
}

}  // namespace qx
