// The self-test's sixth group: an exchange is judged by the identities that
// traded places, never by reading versions back; an incoming copy replaced
// after the checks is refused; an equal copy put at the path right after the
// exchange leaves it in doubt, and the next install leaves that exchange's
// incoming copy alone; an exchange whose helper stopped right after the move
// is settled by the next install as landed; an install under a new name
// waits for the application's process; the record read just before a move
// names it; and processes that cannot be read count as running, or as
// another process when their start changes.
#include <chrono>
#include <filesystem>

#include "Platform/Process.hpp"
#include "Platform/ProcessStart.hpp"
#include "QXUSwapHelper/InstallOperation.hpp"
#include "QXUSwapHelper/ProcRecord.hpp"
#include "QXUSwapHelper/RunningCopies.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"

namespace qx {

namespace {

bool anyLine(const std::vector<std::string>& lines, std::size_t from, const std::string& part, bool atStart) {
    for (std::size_t i = from; i < lines.size(); ++i)
        if (atStart ? lines[i].rfind(part, 0) == 0 : lines[i].find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

void SelfTest::landingScenarios() {
    const std::string e = apps("E"), eIn = apps(".E.incoming");

    // 3: two folders with equal metadata, exchanged and read as done by identity.
    bundle(e, "e.app", "5.0", "5");
    bundle(eIn, "e.app", "5.0", "5");
    {
        const auto before = apps_->idOf("E"), incomingBefore = apps_->idOf(".E.incoming");
        if (swap(".E.incoming", "E", "5.0", "5", "e.app") != Outcome::done || apps_->idOf("E") != incomingBefore ||
            apps_->idOf(".E.incoming") != before)
            fail("control: two bundles with equal metadata were not exchanged and read as done by identity");
    }

    // 4: the incoming copy replaced by a twin after the checks.
    bundle(scratch("E-twin"), "e.app", "6.0", "6");
    removePath(eIn);
    bundle(eIn, "e.app", "6.0", "6");
    run_.hooks.beforeMove = [this, eIn] {
        removePath(eIn);
        movePath(scratch("E-twin"), eIn);
    };
    if (swap(".E.incoming", "E", "6.0", "6", "e.app") != Outcome::refused || buildOf(e) != "5")
        fail("decoy: an incoming copy replaced after the checks was exchanged");
    run_.hooks.beforeMove = nullptr;

    // 5: an equal copy put at the path right after the exchange.
    bundle(scratch("E-third"), "e.app", "6.0", "6");
    run_.hooks.afterMove = [this, e] {
        apps_->move("E", "E.moved", Folder::Move::noReplace);
        movePath(scratch("E-third"), e);
    };
    if (swap(".E.incoming", "E", "6.0", "6", "e.app") != Outcome::doubt)
        fail("decoy: an equal-metadata bundle put at the path right after the exchange read as done");
    run_.hooks.afterMove = nullptr;

    // 6: the next install leaves the incoming copy of that exchange alone.
    const std::string stagedE = scratch("QXUpdate-e/E");
    bundle(stagedE, "e.app", "7.0", "7", helperCopy());
    {
        const auto incomingBefore = apps_->idOf(".E.incoming");
        if (readMarker(run_, *apps_, "E").kind != MarkerRead::Kind::complete)
            fail("decoy: an exchange in doubt left no record");
        const Outcome outcome = installOp(run_, request(stagedE, e, "", "e.app"), run_.report);
        if (outcome == Outcome::done || !incomingBefore || apps_->idOf(".E.incoming") != incomingBefore ||
            buildOf(e) != "6")
            fail("decoy: an install cleared the incoming copy of an exchange in doubt (or swapped)");
        clearMarker(run_, *apps_, "E");
        removePath(e);
        removePath(apps("E.moved"));
        removePath(eIn);
    }

    // 7: an exchange whose helper stopped right after the move.
    bundle(e, "e.app", "5.0", "5");
    bundle(eIn, "e.app", "6.0", "6");
    {
        const Marker marker{"swap", apps_->path(), "E", ".E.incoming", apps_->idOf("E"), apps_->idOf(".E.incoming")};
        if (writeMarker(run_, *apps_, "E", marker, nullptr).kind != RecordWrite::Kind::written) {
            fail("NOT MEASURED: the record could not be written");
        } else {
            apps_->move(".E.incoming", "E", Folder::Move::exchange);
            removePath(stagedE);
            bundle(stagedE, "e.app", "7.0", "7", helperCopy());
            sign(stagedE);
            const std::size_t from = run_.report.lines().size();
            const Outcome outcome = installOp(run_, request(stagedE, e, "", "e.app"), run_.report);
            if (outcome != Outcome::done || buildOf(e) != "7" ||
                !anyLine(run_.report.lines(), from, "had landed before its helper could report", false))
                fail(std::string("control: an exchange whose helper stopped after the move was not settled as landed "
                                 "by the next install (") +
                     caseName(outcome) + ", " + last() + ")");
            if (readMarker(run_, *apps_, "E").kind == MarkerRead::Kind::complete)
                fail("control: a settled record was left behind");
        }
    }

    // 8: an install under a new name once the application's process has exited.
    {
        const std::string n = apps("N"), staged = scratch("QXUpdate-n/N Next"), next = apps("N Next");
        bundle(n, "n.app", "1.0", "1", helperCopy());
        bundle(staged, "n.app", "2.0", "2", helperCopy());
        sign(n);
        sign(staged);
        if (const int app = start({helperCopy(), "--sleep", "1"}); app < 0) {
            fail("NOT MEASURED: could not start a process to stand in for the app being replaced");
        } else {
            InstallRequest r = request(staged, n, next, "n.app");
            r.pid = app;
            if (auto record = procRecord(app, run_); record && record->exists) r.pidStart = record->start;
            r.wait = 10;
            const std::size_t from = run_.report.lines().size();
            const auto begun = std::chrono::steady_clock::now();
            const Outcome outcome = installOp(run_, r, run_.report);
            orlen::ProcessStart::waitForExit(app);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begun;
            waited(1);
            if (outcome != Outcome::done || buildOf(next) != "2" || kind(n) != Kind::missing ||
                kind(apps(".N.incoming")) != Kind::missing || kind(staged) != Kind::missing || took.count() < 0.5 ||
                !anyLine(run_.report.lines(), from, "renamed ", true))
                fail(std::string("control: an install under a new name after the app's pid exited did not land "
                                 "cleanly (") +
                     caseName(outcome) + ", " + last() + ")");
            if (readMarker(run_, *apps_, "N").kind == MarkerRead::Kind::complete)
                fail("control: a finished install left its record behind");
        }
    }

    // 9 and 10: the record read just before a move names it.
    auto recordBeforeMove = [this](const std::string& dest, const std::string& id, const std::string& v,
                                   const std::string& b, const std::string& op) {
        std::string box = "not read";
        run_.hooks.beforeMove = [this, &box, dest] { box = recordBox(dest); };
        const Outcome outcome = swap("." + dest + ".incoming", dest, v, b, id);
        run_.hooks.beforeMove = nullptr;
        if (outcome != Outcome::done || box != op)
            fail("decoy: a move was made with no complete record of it (" + op + ": " + box + ")");
    };
    bundle(apps("L"), "l.app", "1.0", "1");
    bundle(apps(".L.incoming"), "l.app", "2.0", "2");
    recordBeforeMove("L", "l.app", "2.0", "2", "swap");
    bundle(apps(".LM.incoming"), "lm.app", "1.0", "1");
    recordBeforeMove("LM", "lm.app", "1.0", "1", "move");

    // 11: init always runs; read as unreadable it counts as running from anything.
    run_.hooks.unreadablePid = 1;
    if (!runningFrom(run_, scratch("Nothing")))
        fail("decoy: a live process whose path and record could not be read did not count as running");
    run_.hooks.unreadablePid = 0;

    // 12: after an unreadable first sample, a pid whose start changes is another process.
    const std::int32_t self = orlen::Process::id();
    if (auto own = procRecord(self, run_); !own || !own->exists) {
        fail("NOT MEASURED: this process's own record could not be read");
    } else {
        int calls = 0;
        const ProcRecord truth = *own;
        run_.hooks.procRecord = [&calls, truth, self](std::int32_t pid) -> std::optional<std::optional<ProcRecord>> {
            if (pid != self) return std::nullopt;
            ++calls;
            if (calls == 1) return std::optional<ProcRecord>{};
            if (calls == 2) return std::optional<ProcRecord>{truth};
            ProcRecord later = truth;
            later.exists = true;
            later.zombie = false;
            later.start.sec += 9;
            return std::optional<ProcRecord>{later};
        };
        const auto begun = std::chrono::steady_clock::now();
        const bool gone = waitGone(run_, self, std::nullopt, 3);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begun;
        run_.hooks.procRecord = nullptr;
        if (!gone || took.count() > 2) fail("decoy: a pid reused after an unreadable first sample held the pid wait");
    }
}

}  // namespace qx
