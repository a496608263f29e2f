/*
 * Checks the repair of grants left under an older application id, and the permission rules around
 * it, partly on fixed data and partly on stub applications that it builds, starts, quits and
 * removes. selftest owns the failure list and passes it down as the `check` callback; the live
 * parts report through that and return a note for the final line. Live stubs that cannot be built
 * or started are noted as NOT MEASURED and do not fail the run. Many checks come in pairs, a decoy
 * that must trigger the rule and a control that must not.
 */
#include "PermissionKitSelftest/QXLegacySelftest.hpp"
#include "Core/CompilerAlarms.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "Core/Uuid.hpp"
#include "I18n/CaseMapping.hpp"
#include "PermissionKit/QXDragCompanionRules.hpp"
#include "PermissionKit/QXLegacyIdentityRepair.hpp"
#include "PermissionKit/QXLegacyRepairActions.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionKit/QXPermissionState.hpp"
#include "PermissionKit/QXSystemSettingsRefresh.hpp"
#include "Platform/DesktopLaunch.hpp"
#include "Platform/RunningApps.hpp"

namespace qx {

namespace fs = std::filesystem;
using Repair = QXLegacyIdentityRepair;
using Disposition = QXOwnedBundleFolder::Disposition;

namespace {

// For stubs that are only looked at on disk and never need to keep running.
constexpr const char* exitScript = "#!/bin/sh\nexit 0\n";
// exec replaces the shell, so ending the started process also ends the sleep and leaves no child
// behind. If nothing ends it, it stops by itself after 30 s.
constexpr const char* sleepScript = "#!/bin/sh\nexec /bin/sleep 30\n";
// Names the folder below the cache home that selftest deletes whole at the end, so nothing worth
// keeping may be put there.
constexpr const char* slug = "qxwizard-selftest";

// Eight random characters that go into the live ids and names, so that leftovers of another run
// are not taken for this one's.
std::string token() { return orlen::unicode::lower(orlen::Uuid::random().text().substr(0, 8)); }

// Two records between dashed rules, with keys padded to 28 columns. The first path carries a
// suffix in brackets that the parser must strip; the second is an .appex inside the same .app,
// which must not become a record of its own.
std::string dumpFixture() {
    const std::string rule(80, '-');
    auto key = [](std::string k) {
        k.resize(28, ' ');
        // g++ 12 misreads the standard library's inlined string copy in this
        // concatenation as writing past its buffer (a known false alarm of its
        // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
        return k;
ORLEN_STRING_COPY_ALARMS_ON
    };
    return rule + "\n" + key("bundle id:") + "Old (0x41f4)\n" + key("path:") + "/tmp/x/Old App.app (0x1a2b)\n" +
           key("name:") + "Old App\n" + key("identifier:") + "com.example.old\n" + rule + "\n" + key("bundle id:") +
           "Ext (0x41f5)\n" + key("path:") + "/tmp/x/Old App.app/Contents/PlugIns/E.appex\n" + key("identifier:") +
           "com.example.old.ext\n";
}

// A record in which "screen" is held and "accessibility" is not. Without a writer the "bundle_id"
// field is left out entirely rather than left empty. The writer is pasted in unescaped, so it must
// not contain quotes.
std::string record(const std::optional<std::string>& writer) {
    std::string text = R"({"permissions": [{"id": "screen", "capability_probe": true}, )"
                       R"({"id": "accessibility", "capability_probe": false}])";
    if (writer) text += R"(, "bundle_id": ")" + *writer + "\"";
    return text + "}";
}

// `a` is a copy, so the caller's set stays as it was; members of `b` that `a` lacks have no
// effect.
std::set<std::string> minus(std::set<std::string> a, const std::set<std::string>& b) {
    for (const auto& x : b) a.erase(x);
    return a;
}

bool present(const fs::path& path) {
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link counts as present even when its target
    // is gone. An error other than "not found" yields a different type and also counts as present,
    // so a path passes as gone only when it really is missing.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

}  // namespace

bool QXLegacySelftest::selftest() {
    std::vector<std::string> failures;
    // Failures are gathered instead of ending the run, so one run names all broken rules. The
    // callback refers to the local list and must not be kept after selftest returns.
    const Check check = [&](bool ok, const std::string& label) {
        if (!ok) failures.push_back(label);
    };

    const auto records = Repair::parseDump(dumpFixture());
    // The size is tested first, which keeps the indexing valid when the parser returns nothing.
    check(records.size() == 1 && records[0].path == "/tmp/x/Old App.app" && records[0].id == "com.example.old" &&
              records[0].names == std::vector<std::string>{"Old App"},
          "parser: one .app record, suffix stripped, appex ignored");

    const std::vector<std::string> legacy{"com.example.old"};
    const Repair::Copy copy{"/tmp/x/Old App.app", "com.example.old", true};
    // The branches of a system that keeps grants under the application's id.
    auto inPlace = Repair::plan(legacy, {copy}, {"ScreenCapture"}, true, {}, {}, true);
    check(inPlace.legacyResets == std::vector<Repair::LegacyReset>{{"com.example.old", {"ScreenCapture"}, false}} &&
              inPlace.ownResets == std::vector<std::string>{"ScreenCapture"},
          "plan: registered legacy copy is reset in place, own reset when off");
    auto viaStub = Repair::plan(legacy, {}, {"ScreenCapture"}, false, {}, {}, true);
    check(!viaStub.legacyResets.empty() && viaStub.legacyResets[0].viaStub && viaStub.ownResets.empty(),
          "plan: unregistered legacy id goes via a stub; a working own grant is never reset");
    auto done = Repair::plan(legacy, {}, {"ScreenCapture"}, std::nullopt, {"com.example.old"}, {}, true);
    check(done.legacyResets.empty() && done.ownResets.empty(),
          "plan: stub already done and an unknown own read do nothing");

    // The live arm needs a registration database of applications.
    s_.out << "legacy repair selftest: live arm NOT MEASURED (no lsregister on this computer)\n";
    // Has to run before the result is written: its checks can still add failures, and its notes
    // become part of the OK line.
    const std::string notes = identitySelftest(check);

    std::error_code ec;
    // With an empty cache home the path would be the bare folder name, and the removal would act
    // on the working directory. An error here is dropped and does not change the result.
    if (!s_.cacheHome.empty()) fs::remove_all(s_.cacheHome / slug, ec);

    if (failures.empty()) {
        s_.out << "legacy repair selftest OK (parser; plan: 3 branches + control; live decoy by id; by-name decoy + "
                  "live control: NOT MEASURED; "
               << notes << ")\n";
    } else {
        s_.out << "legacy repair selftest FAILED: ";
        for (size_t i = 0; i < failures.size(); ++i) s_.out << (i ? "; " : "") << failures[i];
        s_.out << "\n";
    }
    s_.out.flush();
    return failures.empty();
}

// Takes the checks on fixed values first, then the two live parts, and returns their notes joined
// by "; ". `t` marks the ids of this run.
std::string QXLegacySelftest::identitySelftest(const Check& check) {
    const std::string t = token();
    const std::string newID = "com.example.new";
    // Both records hold the same grant and differ only in who wrote them. The two results are used
    // again below for the settling rule: the empty set must not wait, the set with "screen" must.
    const auto decoy = QXPermissionState::grantedIDs(record("com.example.old"), newID);
    const auto own = QXPermissionState::grantedIDs(record(newID), newID);
    check(decoy.empty(), "record decoy: a record written by the old id holds nothing for the new one");
    check(own == std::set<std::string>{"screen"}, "record control: this id's own record still reads its held grants");
    check(QXPermissionState::grantedIDs(record(std::nullopt), newID) == std::set<std::string>{"screen"},
          "record control: a record with no writer field is trusted as before");
    check(!QXWizardRules::shouldSettleBeforePresenting({"screen"}, decoy),
          "launch decoy: the first launch under a new id asks now, no settle");
    check(QXWizardRules::shouldSettleBeforePresenting({"screen"}, own),
          "launch control: a grant this id held last run still settles");
    check(s_.rules.settleWindow(120) >= 180,
          "login control: two minutes after the computer starts, a held grant gets the long wait");
    check(!s_.probes.screenCaptureSettled(46, 46) && s_.probes.screenCaptureSettleRemaining(145, 145) > 0,
          "ScreenCaptureKit waits out the first minutes after a boot or a login (2026-10-26: refused 46 s after "
          "login)");
    // The last clause fixes the length of the wait: with no login record only the 100 s of uptime
    // count, and 80 s remaining put its end at 180 s.
    check(s_.probes.screenCaptureSettled(600, 600) && s_.probes.screenCaptureSettled(3600, 3600) &&
              s_.probes.screenCaptureSettleRemaining(100, std::nullopt) == 80,
          "a settled computer captures at once, and an unreadable login record falls back to uptime");
    const auto sinceLogin = s_.probes.secondsSinceLogin(s_.now());
    // No login record is accepted, so a machine without one passes; only a negative age fails.
    check(!sinceLogin || *sinceLogin >= 0, "the login record reads as a non-negative age");
    check(s_.rules.settleWindow(3600) == s_.rules.regrantSettleSeconds,
          "login decoy: an hour after the computer starts, the ordinary wait");
    check(minus({"screen"}, {"screen"}).empty(),
          "skip decoy: a permission granted after it was skipped loses the skip, so a later loss asks again");
    check(minus({"screen", "mic"}, {"screen"}) == std::set<std::string>{"mic"},
          "skip control: a skip with no grant behind it is kept, so the wizard never nags");
    // The moment itself is arbitrary. The three checks below place the opening 60 s before it, 60
    // s after it, or give no identity change at all, and only the first may lead to a quit.
    const double epoch = 2'000'000'000;
    check(s_.identityRule(true, epoch, true, epoch - 60),
          "settings decoy: a System Settings opened before the identity change is quit");
    check(!s_.identityRule(true, epoch, true, epoch + 60),
          "settings control: one opened after the change is left alone");
    check(!s_.identityRule(true, std::nullopt, true, epoch - 60),
          "settings control: no identity change recorded, nothing quit");

    std::vector<std::string> notes{quitPart(check, t)};
    // The random token makes it practically impossible for a running application to have this id,
    // so the answer cannot depend on the machine.
    const auto never = s_.refresh.quit("com.qxwizard.selftest.never-running-" + t, std::nullopt, 0.2);
    check(never == QXSystemSettingsRefresh::QuitResult::notRunning,
          "live control: an id that is not running is reported as such and nothing is touched");
    // Without a cache home there is no note, and the final line then leaves this part out.
    if (auto owned = ownedPart(check, t)) notes.push_back(*owned);

    const std::string screen(QXPermissionProbes::Pane::screenRecording);
    const std::string microphone(QXPermissionProbes::Pane::microphone);
    // The comparison is between optionals, so a missing line fails the check instead of being
    // dereferenced.
    check(QXDragCompanionRules::plusLine(QXDragCompanionRules::isDragCapable(screen, false, false)) ==
              std::optional<std::string>(QXDragCompanionRules::plusLineText),
          "plus decoy: Screen Recording gets the grant card's help line");
    check(!QXDragCompanionRules::plusLine(QXDragCompanionRules::isDragCapable(microphone, false, false)),
          "plus control: Microphone, which has no +, gets no + line");
    // The home folder "/Users/x" at the front of the path is turned into words, and the name is
    // shown without its ".app".
    check(QXDragCompanionRules::pickerPath("/Users/x/Applications/A.app", "/Users/x") ==
              "Applications in your home folder > A",
          "plus control: a home-folder install names that folder");

    std::string joined;
    for (size_t i = 0; i < notes.size(); ++i) joined += (i ? "; " : "") + notes[i];
    return joined;
}

// Starts a sleeping stub and calls the quitter on it twice, first with a cutoff that must spare it
// and then with one that must end it. The order matters, because the first check needs the stub
// still running.
std::string QXLegacySelftest::quitPart(const Check& check, const std::string& t) {
    const std::string id = "com.qxwizard.selftest.quit-" + t;
    auto stub = s_.actions.makeStub(id, slug, "QXWizardSelftest quit " + t, std::nullopt, {}, sleepScript);
    // Nothing has been built at this point, so this early return has no stub to remove; all later
    // paths reach removeStub.
    if (!stub) return "settings quit live: NOT MEASURED (could not build the decoy)";
    std::string note;
    std::vector<orlen::RunningApps::App> running;
    if (orlen::DesktopLaunch::launch(*stub / "share" / "applications" / (id + ".desktop"))) {
        // The stub may be listed only some time after the launch call returns, so the list is
        // polled up to 50 times, 100 ms apart, about five seconds in all.
        for (int i = 0; i < 50 && running.empty(); ++i) {
            running = s_.apps.list(id);
            if (running.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (running.empty()) {
        note = "settings quit live: NOT MEASURED (the decoy did not launch)";
    } else {
        // A launch time that is not positive is taken as unknown, and the present moment stands in
        // for it.
        const double launched = running[0].launchTime > 0 ? running[0].launchTime : s_.now();
        // The cutoff lies 60 s before the launch, so the stub is too new to be quit. The list is
        // read again because the answer alone would not show that it survived.
        const auto control = s_.refresh.quit(id, launched - 60, 0.5);
        check(control == QXSystemSettingsRefresh::QuitResult::notRunning && !s_.apps.list(id).empty(),
              "live control: a decoy started after the cutoff is left running");
        // A cutoff one second ahead puts the stub's launch before it, so this time it must be
        // quit.
        const auto result = s_.refresh.quit(id, s_.now() + 1, 1.5);
        const std::string raw(QXSystemSettingsRefresh::rawValue(result));
        // A polite and a forced end both count, but only if the stub has also left the list.
        const bool ended = (result == QXSystemSettingsRefresh::QuitResult::quit ||
                            result == QXSystemSettingsRefresh::QuitResult::forced) &&
                           s_.apps.list(id).empty();
        check(ended, "live decoy: the quitter finds the running decoy by id and it exits (" + raw + ")");
        // A survivor is ended through its pidfd (RunningApps checks its start first).
        if (auto left = s_.apps.list(id); !left.empty()) s_.apps.end(left, 0.5);
        note = "settings quit live: " + raw;
    }
    s_.actions.removeStub(*stub);
    return note;
}

// Builds three stubs below a folder of its own: a legacy copy and the application's own copy in
// `lastGood`, the owned folder, and a second legacy copy in `elsewhere`. The search may pick only
// the first, once for removal and once for renaming.
std::optional<std::string> QXLegacySelftest::ownedPart(const Check& check, const std::string& t) {
    if (s_.cacheHome.empty()) return std::nullopt;
    const fs::path root = s_.cacheHome / slug / ("owned-" + t);
    const fs::path lastGood = root / "last-good", elsewhere = root / "elsewhere";
    std::error_code ec;
    fs::create_directories(lastGood, ec);
    fs::create_directories(elsewhere, ec);
    const std::string oldID = "com.qxwizard.selftest.old-" + t, newID = "com.qxwizard.selftest.new-" + t;
    // A function rather than a single call, because the removal round deletes the stub and the
    // renaming round needs a new one.
    auto legacyStub = [&] { return s_.actions.makeStub(oldID, "x", "Selftest App", lastGood, {}, exitScript); };
    auto legacy = legacyStub();
    // This copy is given the legacy copy's display name but the new id, so a search that went by
    // name alone would wrongly take it.
    auto own = s_.actions.makeStub(newID, "x", "Selftest App Own", lastGood, {{"Name", "Selftest App"}}, exitScript);
    auto outside = s_.actions.makeStub(oldID, "x", "Selftest App", elsewhere, {}, exitScript);
    // The link makes the outside copy reachable from within the owned folder; a search that
    // followed links would find two copies instead of one.
    if (outside) fs::create_directory_symlink(*outside, lastGood / "Escape", ec);
    std::string note = "owned folders live: NOT MEASURED (could not build the stubs)";
    if (legacy && own && outside) {
        for (Disposition disposition : {Disposition::remove, Disposition::rename}) {
            const std::string raw(QXOwnedBundleFolder::rawValue(disposition));
            // In the second round the stub is gone and is built again from the same id, name and
            // folder; the path in `legacy` is used for it once more.
            if (!present(*legacy)) legacyStub();
            // Links in the cache path are resolved so that the text can equal the path the search
            // reports. This has to happen before applyOwned moves or deletes the stub.
            const fs::path expected = fs::weakly_canonical(*legacy, ec).lexically_normal();
            const auto found = Repair::discoverOwned({{lastGood, disposition}}, {oldID}, {"Selftest App"}, newID,
                                                     "/nonexistent", s_.cacheHome);
            check(found.size() == 1 && found[0].path == expected.string(),
                  "owned decoy (" + raw + "): the legacy copy in the owned folder is found, and only it");
            // The callback drops its messages, which keeps them out of the self-test's output.
            QXLegacyRepairActions::applyOwned(found, [](const std::string&) {});
            check(!present(*legacy), "owned decoy (" + raw + "): the legacy copy is gone from its .app path");
            // After a renaming, being gone from the old path is not enough: the copy must still
            // exist under its new name, or the round would have deleted it.
            if (disposition == Disposition::rename)
                check(!found.empty() && present(found[0].renamedPath()),
                      "owned decoy (rename): it is kept under a name LaunchServices does not read as a bundle");
            check(present(*own), "owned control: this app's own copy in the folder is untouched");
            check(present(*outside), "owned control: a legacy copy outside the folder, linked from inside it, is untouched");
        }
        // The folder "missing" is never created, so the search must come back empty rather than
        // fail.
        check(Repair::discoverOwned({{lastGood / "missing", Disposition::remove}}, {oldID}, {}, newID, "/nonexistent",
                                    s_.cacheHome)
                  .empty(),
              "owned control: a folder that does not exist yields nothing");
        note = "owned folders live: measured";
    }
    // Runs whether or not the stubs could be built, so a half-built set is cleared as well.
    // remove_all deletes the link itself and does not follow it.
    fs::remove_all(root, ec);
    return note;
}

}  // namespace qx
