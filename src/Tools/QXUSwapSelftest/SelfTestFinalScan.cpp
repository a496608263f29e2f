// The self-test's third block, on the final process scan: a copy started in
// a stall after the scan, inside it or between it and the move is found on
// the scan the stall forces ("stalled"); the swap gate is held during every
// final scan of an install and of a restore and across the rename to the
// final name; with the shared lock only a hint the rename still scans; and a
// process list that cannot be read refuses for that reason alone.

#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/InstallOperation.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"

namespace qx {

namespace {

// The size test comes first because the subtraction after it would wrap for a text shorter than
// the tail. With the tail "/R8g", a path ending in "/R8g" matches and one ending in "/R8g.old"
// does not.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Changes ASCII letters and leaves other bytes alone, whatever the locale. The scenarios build
// bundle ids with it, so "R8tr" gives "r8tr.app" both when the bundle is written and when the
// restore is asked for.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

// Sets up an install that is ready to run: build 1 at the destination and build 2 staged under the
// same id, so a caller can tell from the build number which copy ended up where. Both are signed
// after their contents are written. Without stagedExe the staged copy gets the same helper
// executable as the installed one.
SelfTest::R8App SelfTest::r8app(const std::string& name, const std::optional<std::string>& stagedExe) {
    R8App app{apps(name), scratch("QXUpdate-" + name + "/" + name), lowered(name) + ".app"};
    bundle(app.dest, app.id, "1.0", "1", helperCopy());
    bundle(app.staged, app.id, "2.0", "2", stagedExe.value_or(helperCopy()));
    sign(app.dest);
    sign(app.staged);
    return app;
}

// Probes the gate by trying to take it: a nonzero result from the try reads as held, and a lock
// that is obtained is given back at once so that the probe does not keep the gate itself. A gate
// file that cannot be opened reads as free, which makes the calling scenarios fail instead of
// passing unnoticed.
bool SelfTest::gateHeld(const std::string& name) {
    auto file = orlen::FileLock::openIn(apps_->handle(), SwapPaths::recordName(name, SwapPaths::kGateSuffix),
                                        {.followLinks = false});
    if (!file) return false;
    if (file->tryLock(orlen::FileLock::Kind::exclusive) != 0) return true;
    file->unlock();
    return false;
}

void SelfTest::postScanStallScenario() {
    // H8: the helper's own 5 s bound, against a 6 s stall.
    const std::string dest = apps("H8"), staged = scratch("QXUpdate-h8/H8");
    signedBuilds(dest, staged, "h8.app");
    const auto identity = apps_->idOf("H8");
    // Remembers where this run's report begins, so that a "stalled" line from an earlier scenario
    // cannot satisfy the check below.
    const std::size_t from = run_.report.lines().size();
    int copy = -1;
    bool tried = false;
    run_.hooks.pause = [&](const std::string& step) {
        // Acts on the first "exchange" step alone. If the step is reached again after the forced
        // scan, neither a second copy nor another stall is added.
        if (step != "exchange" || tried) return;
        tried = true;
        std::string why;
        copy = startCopy(dest, why);
        pause(6);
    };
    const Outcome outcome = installOp(run_, request(staged, dest, "", "h8.app"), run_.report);
    // The hook holds references to locals of this function, so it has to be cleared before they go
    // out of scope and before another scenario runs an install.
    run_.hooks.pause = nullptr;
    stop(copy);
    // Checked first because a refusal proves nothing unless a copy was running. The value stays at
    // -1 when the "exchange" step was not reached at all.
    if (copy < 0)
        fail("NOT MEASURED: H8: could not start a copy from H8 during the stall");
    else if (outcome != Outcome::refused || apps_->idOf("H8") != identity || !saidSince(from, {"stalled"}))
        fail(std::string("decoy: a copy started while the install stalled 6 s after its final scan was exchanged "
                         "under (") +
             caseName(outcome) + ", " + last() + ")");
}

void SelfTest::gateDuringScanScenarios() {
    // R8g: an install; R8gr: a restore. From the record step to the move,
    // every scan of the moved folder must find the gate held.
    for (const bool restoring : {false, true}) {
        const std::string name = restoring ? "R8gr" : "R8g";
        // The folder that moves differs: an install is scanned at its destination "R8g", a restore
        // at its source "R8gr.old". The gate is still looked up under the destination name in both
        // passes.
        const std::string scanned = restoring ? name + ".old" : name;
        std::optional<R8App> app;
        if (restoring) {
            bundle(apps(scanned), "r8gr.app", "1.0", "1", helperCopy());
            sign(apps(scanned));
        } else {
            app = r8app(name);
        }
        bool up = false;
        // Both counts are needed, since zero free scans would also be the result if no scan had
        // been seen. Three scans with one free fail as "1 of 3"; zero scans fail too.
        int scans = 0, free = 0;
        run_.hooks.pause = [&](const std::string& step) {
            if (step == (restoring ? "restore-record" : "record")) up = true;
        };
        // Closes the window opened at the record step, so scans made after the move are not held
        // against the gate.
        run_.hooks.afterMove = [&] { up = false; };
        run_.hooks.scanning = [&](const std::string& path) {
            if (!up || !endsWith(path, "/" + scanned)) return;
            ++scans;
            if (!gateHeld(name)) ++free;
        };
        // The optional app is filled in the install pass alone, and this choice dereferences it in
        // that pass alone.
        const Outcome outcome = restoring ? restore(scanned, name, "r8gr.app", std::nullopt)
                                          : installOp(run_, request(app->staged, app->dest, "", app->id), run_.report);
        run_.hooks.pause = nullptr;
        run_.hooks.afterMove = nullptr;
        run_.hooks.scanning = nullptr;
        const std::string what = restoring ? "restore" : "swap";
        if (outcome != Outcome::done)
            fail("control: the " + name + (restoring ? " restore" : " install") + " did not land (" +
                 caseName(outcome) + ", " + last() + ")");
        else if (scans < 1 || free > 0)
            fail("decoy: the " + what + "'s final process scan ran with the swap gate free (" + std::to_string(free) +
                 " of " + std::to_string(scans) + " scans from the record step to the move)");
        if (restoring) clearMarker(run_, *apps_, name);
    }
}

void SelfTest::inScanStallScenarios() {
    // R8t: a stall inside the install's final scan.
    {
        const auto app = r8app("R8t");
        const std::size_t from = run_.report.lines().size();
        int copy = -1;
        bool tried = false;
        // Lowers the bound to 1, so the 1.5 s pause below already exceeds it and the scenario need
        // not wait out the helper's own 5 s.
        run_.hooks.stallAfter = 1;
        run_.hooks.pause = [&](const std::string& step) {
            if (step != "record" || tried) return;
            tried = true;
            // The scan hook is armed from within the record step, so that scans made before it
            // pass without a stall and the copy starts inside the final one.
            run_.hooks.inScan = [&] {
                std::string why;
                copy = startCopy(app.dest, why);
                pause(1.5);
            };
        };
        const Outcome outcome = installOp(run_, request(app.staged, app.dest, "", app.id), run_.report);
        run_.hooks.pause = nullptr;
        run_.hooks.stallAfter.reset();
        run_.hooks.inScan = nullptr;
        // Sampled before the copy is stopped, as it would be gone afterwards. It shows that the
        // copy lasted through the whole install and was there to be found.
        const bool ran = alive(copy);
        stop(copy);
        if (!ran)
            fail("NOT MEASURED: H3 (round 8) swap: no copy ran from R8t through the install");
        else if (outcome != Outcome::refused || buildOf(app.dest) != "1" || !saidSince(from, {"stalled"}))
            fail(std::string("decoy: a stall inside the swap's final scan did not count, so a copy started in it was "
                             "exchanged under (") +
                 caseName(outcome) + ", " + last() + ")");
    }
    // R8tr: the same inside the restore's final scan; R8m: between its scan and its move.
    for (const bool inside : {true, false}) {
        const std::string name = inside ? "R8tr" : "R8m";
        const std::string old = apps(name + ".old");
        // Only the ".old" folder is created. With nothing at the plain name beforehand, finding
        // that name still missing afterwards shows that the restore did not move the folder.
        bundle(old, lowered(name) + ".app", "1.0", "1", helperCopy());
        sign(old);
        int copy = -1;
        bool tried = false;
        run_.hooks.stallAfter = 1;
        run_.hooks.pause = [&](const std::string& step) {
            if (tried) return;
            if (inside && step == "restore-record") {
                tried = true;
                run_.hooks.inScan = [&] {
                    std::string why;
                    copy = startCopy(old, why);
                    pause(1.5);
                };
            } else if (!inside && step == "restore-move") {
                // By this step the final scan is over, so the copy is started and the stall made
                // right here instead of through the scan hook.
                tried = true;
                std::string why;
                copy = startCopy(old, why);
                pause(1.5);
            }
        };
        const Outcome outcome = restore(name + ".old", name, lowered(name) + ".app", std::nullopt);
        run_.hooks.pause = nullptr;
        run_.hooks.stallAfter.reset();
        run_.hooks.inScan = nullptr;
        const bool ran = alive(copy);
        stop(copy);
        if (inside) {
            if (!ran)
                fail("NOT MEASURED: H3 (round 8) restore: no copy ran from R8tr.old through the restore");
            else if (outcome == Outcome::done || apps_->kindOf(name) != Kind::missing ||
                     last().find("stalled") == std::string::npos)
                fail(std::string("decoy: a stall inside the restore's final scan did not count, so a copy started in "
                                 "it was moved under (") +
                     caseName(outcome) + ", " + last() + ")");
        } else {
            // Unlike the case above, this one does not look for "stalled" in the last line: any
            // outcome other than done passes, as long as nothing appeared at the destination.
            if (!ran)
                fail("NOT MEASURED: H8R: no copy ran from R8m.old through the restore");
            else if (outcome == Outcome::done || apps_->kindOf(name) != Kind::missing)
                fail(std::string("decoy: a restore stalled past the bound between its final scan and its move did not "
                                 "scan again (") +
                     caseName(outcome) + ", " + last() + ")");
        }
        clearMarker(run_, *apps_, name);
    }
}

void SelfTest::renameGateScenario() {
    // R8r: the gate across the rename to the final name.
    const auto app = r8app("R8r");
    // Left empty until their step is seen. An empty optional compares unequal to false, so a step
    // that was not reached fails the check below just as a free gate does, and is reported as
    // "unseen".
    std::optional<bool> beforeFree, afterFree;
    run_.hooks.pause = [&](const std::string& step) {
        if (step == "rename-move") beforeFree = !gateHeld("R8r");
        if (step == "renamed") afterFree = !gateHeld("R8r");
    };
    // The third argument of the request asks for a rename once the new build is in place; the
    // scenarios that pass an empty string there skip that stage.
    const Outcome outcome = installOp(run_, request(app.staged, app.dest, apps("R8r Final"), app.id), run_.report);
    run_.hooks.pause = nullptr;
    auto said = [](const std::optional<bool>& free) { return free ? (*free ? "true" : "false") : "unseen"; };
    if (outcome != Outcome::done || buildOf(apps("R8r Final")) != "2")
        fail(std::string("control: the R8r install did not land and rename (") + caseName(outcome) + ", " + last() +
             ")");
    else if (beforeFree != false || afterFree != false)
        fail(std::string("decoy: the swap gate was free across the rename itself (before the move ") +
             said(beforeFree) + ", after it " + said(afterFree) + ")");
}

void SelfTest::hintedRenameScenario() {
    // R8h: the shared lock only a hint (its lock folder cannot be made).
    const std::string shared = unusableLockRoot("shared-root-r8");
    const auto app = r8app("R8h");
    int copy = -1;
    bool tried = false;
    run_.hooks.lockFolders = std::pair{shared, shared + "/locks"};
    run_.hooks.pause = [&](const std::string& step) {
        // This is the step ahead of the rename, when build 2 is already at the destination, so the
        // copy runs from the newly installed bundle.
        if (step != "rename" || tried) return;
        tried = true;
        std::string why;
        copy = startCopy(app.dest, why);
    };
    // Done is still the expected outcome: the install itself has landed, so build 2 must be at
    // "R8h" while "R8h Final" stays missing because the rename was given up.
    const Outcome outcome = installOp(run_, request(app.staged, app.dest, apps("R8h Final"), app.id), run_.report);
    run_.hooks.lockFolders.reset();
    run_.hooks.pause = nullptr;
    const bool ran = alive(copy);
    stop(copy);
    if (!ran)
        fail("NOT MEASURED: SCAN_SKIPPED_WITH_HINT (rename): no copy ran from R8h at the rename step");
    else if (outcome != Outcome::done || apps_->kindOf("R8h Final") != Kind::missing || buildOf(app.dest) != "2")
        fail(std::string("decoy: with the shared lock a hint, the rename went ahead under a copy running from the "
                         "bundle (") +
             caseName(outcome) + ", " + last() + ")");
}

void SelfTest::unreadableListScenarios() {
    // R8l: a swap, the list unreadable from the start, then from the record step on.
    bundle(apps("R8l"), "r8l.app", "1.0", "1");
    // Both swaps below use this one pair of folders, which works because the first is expected to
    // be refused and to leave them where they are.
    bundle(apps(".R8l.incoming"), "r8l.app", "2.0", "2");
    {
        run_.hooks.listFails = true;
        const Outcome outcome = swap(".R8l.incoming", "R8l", "2.0", "2", "r8l.app");
        run_.hooks.listFails = false;
        if (outcome != Outcome::refused || last().find("process list could not be read") == std::string::npos ||
            last().find("a process runs from") != std::string::npos)
            fail(std::string("decoy: a swap refused because the process list could not be read said a process runs "
                             "from the bundle (") +
                 caseName(outcome) + ", " + last() + ")");
    }
    {
        // The list stays readable up to the record step, so the earlier check passes and the
        // failure falls on the final scan. That scan has its own wording, hence "a process started
        // from" below instead of "a process runs from".
        run_.hooks.pause = [this](const std::string& step) {
            if (step == "record") run_.hooks.listFails = true;
        };
        const Outcome outcome = swap(".R8l.incoming", "R8l", "2.0", "2", "r8l.app");
        run_.hooks.listFails = false;
        run_.hooks.pause = nullptr;
        if (outcome != Outcome::refused || last().find("process list could not be read") == std::string::npos ||
            last().find("a process started from") != std::string::npos)
            fail(std::string("decoy: a swap's final scan that could not read the process list said a process started "
                             "from the bundle (") +
                 caseName(outcome) + ", " + last() + ")");
    }
    // R8lr: a restore.
    const std::string old = apps("R8lr.old");
    bundle(old, "r8lr.app", "1.0", "1", helperCopy());
    sign(old);
    run_.hooks.listFails = true;
    const Outcome outcome = restore("R8lr.old", "R8lr", "r8lr.app", std::nullopt);
    run_.hooks.listFails = false;
    // Two conditions on the text: the real reason must be given, and the claim that a process is
    // running must be absent, since an unread list cannot support it.
    if (outcome == Outcome::done || last().find("process list could not be read") == std::string::npos ||
        last().find("a process runs from") != std::string::npos)
        fail(std::string("decoy: a restore refused because the process list could not be read said a process runs "
                         "from the bundle (") +
             caseName(outcome) + ", " + last() + ")");
    clearMarker(run_, *apps_, "R8lr");
}

}  // namespace qx
