// The legacy identity repair: the dump reader, the plan and its lines, the
// discovery of old desktop entries and of old install prefixes in owned
// folders (real files in temporary folders), taking prefixes aside, the stub
// prefixes, the stub record, applying a plan, and the tool runner on real
// children.
#include "PermissionKit/QXLegacyIdentityRepair.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "PermissionKit/QXLegacyRepairActions.hpp"
#include "PermissionKit/QXSystemSettingsRefresh.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"
#include "LegacyFixtures.hpp"

using qx::QXLegacyIdentityRepair;
using qx::QXLegacyRepairActions;
using qx::QXOwnedBundleFolder;
using Repair = QXLegacyIdentityRepair;
using Disposition = QXOwnedBundleFolder::Disposition;
namespace fs = std::filesystem;
using namespace orlen::test::legacy;

namespace {

std::string dumpFixture() {
    const std::string rule(80, '-');
    auto key = [](std::string k) {
        k.resize(28, ' ');
        return k;
    };
    return rule + "\n" + key("bundle id:") + "Old (0x41f4)\n" + key("path:") + "/tmp/x/Old App.app (0x1a2b)\n" +
           key("name:") + "Old App\n" + key("identifier:") + "com.example.old\n" + rule + "\n" + key("bundle id:") +
           "Ext (0x41f5)\n" + key("path:") + "/tmp/x/Old App.app/Contents/PlugIns/E.appex\n" + key("identifier:") +
           "com.example.old.ext\n";
}

struct Actions {
    fs::path folder = orlen::test::freshFolder("legacy-repair");
    orlen::Defaults store{"qx", folder, orlen::Defaults::Mode::Memory};
    orlen::RunningApps apps{static_cast<unsigned>(::getuid())};
    qx::QXSystemSettingsRefresh refresh{store, apps};
    QXLegacyRepairActions actions{{store, refresh, folder / "cache", [] { return 2'000'000'000.0; }}};
};

}  // namespace

TEST(LegacyIdentityRepair, DumpReaderKeepsApplicationRecordsOnly) {
    const auto records = Repair::parseDump(dumpFixture());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (Repair::DumpRecord{"/tmp/x/Old App.app", "com.example.old", {"Old App"}}));

    struct Case {
        const char* what;
        std::string text;
        std::vector<Repair::DumpRecord> expected;
    };
    const Case cases[] = {
        {"no identifier", "-----\npath: /a/A.app\nname: A\n", {}},
        {"first path wins", "path: /a/A.app\npath: /b/B.app\nidentifier: a.id\n", {{"/a/A.app", "a.id", {}}}},
        {"indented lines set nothing",
         "path: /a/A.app\n identifier: wrong\nidentifier: a.id\n  name: X\ndisplayName: D\nname:\n",
         {{"/a/A.app", "a.id", {"D"}}}},
        {"the suffix only at the end", "path: /a/A (0x1).app\nidentifier: a.id\n", {{"/a/A (0x1).app", "a.id", {}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Repair::parseDump(c.text), c.expected) << c.what;
}

TEST(LegacyIdentityRepair, PlanWithAPrivacyDatabaseTakesItsThreeBranches) {
    const Repair::Copy copy{"/tmp/x/Old App.app", "com.example.old", true};
    const std::vector<std::string> legacy{"com.example.old"};

    auto inPlace = Repair::plan(legacy, {copy}, {"ScreenCapture"}, true, {}, {}, true);
    EXPECT_EQ(inPlace.legacyResets, (std::vector<Repair::LegacyReset>{{"com.example.old", {"ScreenCapture"}, false}}));
    EXPECT_EQ(inPlace.ownResets, std::vector<std::string>{"ScreenCapture"});
    EXPECT_EQ(inPlace.lines("com.example.new"),
              (std::vector<std::string>{"reset ScreenCapture for legacy id com.example.old",
                                        "unregister /tmp/x/Old App.app  [com.example.old, legacy id]",
                                        "reset ScreenCapture for this app (com.example.new) so its prompt re-arms"}));

    auto viaStub = Repair::plan(legacy, {}, {"ScreenCapture"}, false, {}, {}, true);
    EXPECT_EQ(viaStub.legacyResets, (std::vector<Repair::LegacyReset>{{"com.example.old", {"ScreenCapture"}, true}}));
    EXPECT_TRUE(viaStub.ownResets.empty());
    EXPECT_EQ(viaStub.lines("own"),
              (std::vector<std::string>{
                  "reset ScreenCapture for legacy id com.example.old (no copy registered: via a stub bundle)",
                  "note: own Screen Recording reads on (here or in a fresh process): not reset"}));

    auto done = Repair::plan(legacy, {}, {"ScreenCapture"}, std::nullopt, {"com.example.old"}, {}, true);
    EXPECT_TRUE(done.legacyResets.empty());
    EXPECT_TRUE(done.isEmpty());
    EXPECT_EQ(done.notes,
              (std::vector<std::string>{
                  "com.example.old: no copy registered and its grants were already reset on an earlier launch",
                  "own Screen Recording reset decided at run time: only when it reads off here and in a fresh "
                  "process"}));

    // No services given: the default three, and never an own reset.
    auto defaults = Repair::plan(legacy, {}, {}, true, {}, {}, true);
    EXPECT_EQ(defaults.legacyResets[0].services,
              (std::vector<std::string>{"ScreenCapture", "Accessibility", "AppleEvents"}));
    EXPECT_TRUE(defaults.ownResets.empty());
    EXPECT_TRUE(defaults.notes.empty());
}

TEST(LegacyIdentityRepair, PlanOnThisSystemResetsNothingAndSaysWhy) {
    const Repair::Copy copy{"/opt/old/bin/app", "com.example.old", true};
    const Repair::OwnedAction owned{"/home/u/.local/opt/old", "com.example.old", Disposition::rename};
    auto plan = Repair::plan({"com.example.old"}, {copy}, {"ScreenCapture"}, true, {}, {owned}, false);
    EXPECT_TRUE(plan.legacyResets.empty());
    EXPECT_TRUE(plan.ownResets.empty());
    EXPECT_EQ(plan.copies, std::vector<Repair::Copy>{copy});
    EXPECT_EQ(plan.ownedActions, std::vector<Repair::OwnedAction>{owned});
    EXPECT_EQ(plan.lines("own"),
              (std::vector<std::string>{
                  "unregister /opt/old/bin/app  [com.example.old, legacy id]",
                  "rename /home/u/.local/opt/old  [com.example.old, in a folder this app owns]",
                  "note: no privacy database on Linux: device access follows udev rules, not the app's identity"}));
    EXPECT_EQ(owned.renamedPath(), "/home/u/.local/opt/old.com.example.old.disabled");

    // No legacy id: the copies and actions pass, and no note.
    auto none = Repair::plan({}, {copy}, {"ScreenCapture"}, true, {}, {}, false);
    EXPECT_TRUE(none.notes.empty());
    EXPECT_EQ(none.copies.size(), 1u);
    EXPECT_TRUE(Repair::plan({"com.example.old"}, {}, {}, std::nullopt, {}, {}, false).isEmpty());
}

TEST(LegacyIdentityRepair, DispositionsAndServices) {
    EXPECT_EQ(QXOwnedBundleFolder::dispositionNamed("remove"), Disposition::remove);
    EXPECT_EQ(QXOwnedBundleFolder::dispositionNamed("rename"), Disposition::rename);
    for (const char* other : {"", "Remove", "rename ", "delete"})
        EXPECT_EQ(QXOwnedBundleFolder::dispositionNamed(other), std::nullopt) << other;
    const QXOwnedBundleFolder tilde{"~/opt", Disposition::remove};
    EXPECT_EQ(tilde.resolvedPath("/nonexistent-home").string(), "/nonexistent-home/opt");
    EXPECT_EQ(Repair::tccService("x-apple.systempreferences:com.apple.LoginItems-Settings.extension"), std::nullopt);
}

TEST(LegacyIdentityRepair, DiscoverByIdReadsDesktopEntriesWhoseProgramIsThere) {
    const fs::path root = orlen::test::freshFolder("legacy-discover");
    const fs::path home = root / "home-data", system = root / "system-data", bin = root / "bin";
    writeFile(bin / "old-app", "#!/bin/sh\n", 0755);
    writeFile(bin / "not-executable", "#!/bin/sh\n", 0644);
    // The same entry in two folders: one copy.
    writeFile(home / "applications" / "com.example.old.desktop", entry("Old", (bin / "old-app").string() + " %U"));
    writeFile(system / "applications" / "com.example.old.desktop", entry("Old", (bin / "old-app").string()));
    // A program found on $PATH; one whose program is gone; one not executable.
    writeFile(system / "applications" / "com.example.older.desktop", entry("Older", "old-app --x"));
    writeFile(home / "applications" / "com.example.gone.desktop", entry("Gone", (root / "nothing").string()));
    writeFile(home / "applications" / "com.example.plain.desktop", entry("P", (bin / "not-executable").string()));
    writeFile(home / "applications" / "com.example.own.desktop", entry("Own", (bin / "old-app").string()));

    const Repair::Registrations where{{home, system}, "/nonexistent:" + bin.string()};
    const auto copies = Repair::discover({"com.example.old", "com.example.older", "com.example.gone",
                                          "com.example.plain", "com.example.own"},
                                         {"Old"}, "com.example.own", "/nonexistent", std::nullopt, where);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], (Repair::Copy{(bin / "old-app").string(), "com.example.old", true}));

    // The running program itself is never a leftover; the own id finds nothing.
    EXPECT_TRUE(Repair::discover({"com.example.old"}, {}, "x", (bin / "." / "old-app").string(), std::nullopt, where)
                    .empty());
    EXPECT_TRUE(Repair::discover({"com.example.own"}, {}, "com.example.own", "/n", std::nullopt, where).empty());
    // An id that is not a file name finds nothing.
    EXPECT_TRUE(Repair::discover({"../applications/com.example.old"}, {}, "x", "/n", std::nullopt, where).empty());

    // The pass by name, through a dump: declared only for a legacy id, the
    // same bundle once.
    const auto named = Repair::discover({"com.example.old"}, {"OLD APP"}, "own", "/n", dumpFixture(), where);
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[1], (Repair::Copy{"/tmp/x/Old App.app", "com.example.old", true}));
    const auto other = Repair::discover({}, {"old app"}, "own", "/n", dumpFixture(), where);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_FALSE(other[0].declared);
    EXPECT_EQ(other[0].description(), "/tmp/x/Old App.app  [com.example.old, same name, other id]");
    EXPECT_TRUE(Repair::discover({}, {"nobody wears this"}, "own", "/n", dumpFixture(), where).empty());
}

TEST(LegacyIdentityRepair, OwnedFoldersFindOnlyLegacyPrefixesInside) {
    const fs::path root = orlen::test::freshFolder("legacy-owned");
    const fs::path owned = root / "last-good", outside = root / "elsewhere";
    const fs::path legacy = prefix(owned / "old-player", "com.example.old", "Selftest App");
    prefix(owned / "own-player", "com.example.new", "Selftest App");  // own id wearing the legacy name
    const fs::path away = prefix(outside / "old-player", "com.example.old", "Selftest App");
    fs::create_directory_symlink(away, owned / "Escape");
    fs::create_directories(owned / "unrelated");

    const std::vector<QXOwnedBundleFolder> folders{{owned, Disposition::remove},
                                                   {root / "last-good" / "missing", Disposition::remove},
                                                   {"/", Disposition::remove}};
    const auto found =
        Repair::discoverOwned(folders, {"com.example.old"}, {"Selftest App"}, "com.example.new", "/nonexistent", "/");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (Repair::OwnedAction{fs::canonical(legacy).string(), "com.example.old", Disposition::remove}));

    // Found by its name alone, and by the folder's name.
    EXPECT_EQ(Repair::discoverOwned({{owned, Disposition::rename}}, {}, {"selftest app"}, "com.example.new", "/n", "/")
                  .size(),
              1u);
    EXPECT_EQ(Repair::discoverOwned({{owned, Disposition::rename}}, {}, {"OLD-PLAYER"}, "com.example.new", "/n", "/")
                  .size(),
              1u);
    // The running program's own prefix is passed over.
    EXPECT_TRUE(Repair::discoverOwned({{owned, Disposition::remove}}, {"com.example.old"}, {}, "com.example.new",
                                      (legacy / "bin" / "app").string(), "/")
                    .empty());
}

TEST(LegacyIdentityRepair, ApplyOwnedRemovesRenamesAndLeavesChangedPrefixesAlone) {
    const fs::path owned = orlen::test::freshFolder("legacy-apply-owned");
    const fs::path doomed = fs::canonical(prefix(owned / "a", "com.example.old", "A"));
    const fs::path kept = fs::canonical(prefix(owned / "b", "com.example.old", "B"));
    const fs::path changed = fs::canonical(prefix(owned / "c", "com.example.other", "C"));
    const Repair::OwnedAction rename{kept.string(), "com.example.old", Disposition::rename};
    // Something already at the renamed place is replaced.
    writeFile(rename.renamedPath() + "/stale", "x");

    std::vector<std::string> log;
    const int done = QXLegacyRepairActions::applyOwned(
        {{doomed.string(), "com.example.old", Disposition::remove}, rename,
         {changed.string(), "com.example.old", Disposition::remove}},
        [&](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(fs::exists(doomed));
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(fs::path(rename.renamedPath()) / "share" / "applications" / "com.example.old.desktop"));
    EXPECT_FALSE(fs::exists(fs::path(rename.renamedPath()) / "stale"));
    EXPECT_TRUE(fs::exists(changed));
    EXPECT_EQ(log, (std::vector<std::string>{
                       "legacy repair: removed " + doomed.string() +
                           " [com.example.old], a copy in a folder this app owns, so the desktop cannot list it again",
                       "legacy repair: renamed to " + rename.renamedPath() + " " + kept.string() +
                           " [com.example.old], a copy in a folder this app owns, so the desktop cannot list it again",
                       "legacy repair: " + changed.string() + " no longer carries com.example.old; left alone"}));

    // A prefix swapped for a link since discovery is left alone.
    const fs::path target = prefix(orlen::test::freshFolder("legacy-apply-target") / "x", "com.example.old", "X");
    const fs::path swapped = owned / "d";
    fs::create_directory_symlink(target, swapped);
    log.clear();
    EXPECT_EQ(QXLegacyRepairActions::applyOwned({{swapped.string(), "com.example.old", Disposition::remove}},
                                                [&](const std::string& line) { log.push_back(line); }),
              0);
    EXPECT_TRUE(fs::exists(target / "bin" / "app"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("could not remove " + swapped.string()), std::string::npos) << log[0];
}

TEST(LegacyIdentityRepair, StubPrefixesAreNamedSafelyAndFoundAsDesktopEntries) {
    Actions a;
    // An id with "/" names its prefix and entry with "-" in its place.
    auto stub = a.actions.makeStub("a/b", "orlen-player", "Reset Stub", std::nullopt, {{"X-Extra", "1"}},
                                   QXLegacyRepairActions::stubScript);
    ASSERT_TRUE(stub);
    EXPECT_EQ(*stub, a.folder / "cache" / "orlen-player" / "tcc-stub" / "a-b");
    EXPECT_EQ(orlen::AtomicFile::read(*stub / "share" / "applications" / "a-b.desktop"),
              "[Desktop Entry]\nType=Application\nName=Reset Stub\nExec=" + (*stub / "bin" / "stub").string() +
                  "\nNoDisplay=true\nX-Extra=1\n");
    a.actions.removeStub(*stub);

    stub = a.actions.makeStub("com.example.old", "orlen-player", "Reset Stub", std::nullopt, {{"Name", "Worn"}},
                              QXLegacyRepairActions::stubScript);
    ASSERT_TRUE(stub);
    EXPECT_EQ(*stub, a.folder / "cache" / "orlen-player" / "tcc-stub" / "com.example.old");
    struct stat info{};
    ASSERT_EQ(::stat((*stub / "bin" / "stub").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(orlen::AtomicFile::read(*stub / "share" / "applications" / "com.example.old.desktop"),
              "[Desktop Entry]\nType=Application\nName=Worn\nExec=" + (*stub / "bin" / "stub").string() +
                  "\nNoDisplay=true\n");
    // It is a registered copy as discovery sees one.
    const auto copies = Repair::discover({"com.example.old"}, {}, "own", "/n", std::nullopt, {{*stub / "share"}, ""});
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].path, (*stub / "bin" / "stub").string());
    EXPECT_EQ(QXLegacyRepairActions::run((*stub / "bin" / "stub").string(), {}, 5).status, 0);

    // A second stub for the same id replaces the first.
    writeFile(*stub / "leftover", "x");
    ASSERT_EQ(a.actions.makeStub("com.example.old", "orlen-player", "S", std::nullopt, {}, "#!/bin/sh\n"), stub);
    EXPECT_FALSE(fs::exists(*stub / "leftover"));
    a.actions.removeStub(*stub);
    EXPECT_FALSE(fs::exists(*stub));

    // In a folder the stem is the name: "a/b" made "a-b" only for an id.
    EXPECT_EQ(QXLegacyRepairActions::stubStem("a/b", "n", false), "a-b");
    const fs::path folder = a.folder / "stubs";
    const fs::path canary = a.folder / "canary";
    writeFile(canary, "still here");
    writeFile(folder / "canary", "still here");
    for (const char* name : {".", "..", ""}) {
        EXPECT_EQ(a.actions.makeStub("com.example.old", "x", name, folder, {}, "#!/bin/sh\n"), std::nullopt) << name;
        EXPECT_EQ(a.actions.makeStub(name, "x", "n", std::nullopt, {}, "#!/bin/sh\n"), std::nullopt) << name;
    }
    EXPECT_EQ(orlen::AtomicFile::read(canary), "still here");
    EXPECT_EQ(orlen::AtomicFile::read(folder / "canary"), "still here");
    EXPECT_EQ(a.actions.makeStub("com.example.old", "x", std::string("a\0b", 3), folder, {}, "#!/bin/sh\n"),
              std::nullopt);
    // A link at the stub's place is taken away, not followed.
    fs::create_directories(folder);
    fs::create_directory_symlink(a.folder, folder / "Linked");
    ASSERT_TRUE(a.actions.makeStub("com.example.old", "x", "Linked", folder, {}, "#!/bin/sh\n"));
    EXPECT_FALSE(fs::is_symlink(folder / "Linked"));
    EXPECT_EQ(orlen::AtomicFile::read(canary), "still here");
}

TEST(LegacyIdentityRepair, StubRecordOnlyGrows) {
    Actions a;
    EXPECT_TRUE(a.actions.stubDone("orlen-player").empty());
    a.actions.markStubDone("com.example.old", "orlen-player");
    a.actions.markStubDone("com.example.older", "orlen-player");
    a.actions.markStubDone("com.example.old", "orlen-player");
    EXPECT_EQ(a.actions.stubDone("orlen-player"), (std::set<std::string>{"com.example.old", "com.example.older"}));
    EXPECT_TRUE(a.actions.stubDone("other").empty());
    a.store.set("QXLegacyIdentityRepair.stubReset.bad", "not a list");
    EXPECT_TRUE(a.actions.stubDone("bad").empty());
}

TEST(LegacyIdentityRepair, ApplyTakesPrefixesAsideAndRecordsTheIdentityChange) {
    Actions a;
    const fs::path owned = orlen::test::freshFolder("legacy-apply");
    const fs::path old = fs::canonical(prefix(owned / "old", "com.example.old", "Old"));
    Repair::Plan plan;
    plan.copies = {{(old / "bin" / "app").string(), "com.example.old", true}, {"/opt/x/bin/x", "com.example.old", true}};
    plan.ownedActions = {{old.string(), "com.example.old", Disposition::rename}};
    plan.copies[0].path = old.string();  // the copy is the owned prefix itself: no "still there" warning
    std::vector<std::string> log;
    auto cleared = a.actions.apply(plan, "com.example.new", "orlen-player", [] { return true; },
                                   [&](const std::string& line) { log.push_back(line); });
    EXPECT_TRUE(cleared.empty());
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "legacy repair: unregistered " + old.string() + "  [com.example.old, legacy id] FAILED");
    EXPECT_EQ(log[1], "legacy repair: unregistered /opt/x/bin/x  [com.example.old, legacy id] FAILED; the file is "
                      "still there, remove it so the desktop cannot list it again");
    EXPECT_NE(log[2].find("renamed to " + old.string() + ".com.example.old.disabled"), std::string::npos) << log[2];
    EXPECT_EQ(a.refresh.epoch("orlen-player"), 2'000'000'000.0);

    // Own resets alone record nothing; one that reads on again is not reset.
    Actions b;
    Repair::Plan own;
    own.ownResets = {"ScreenCapture"};
    log.clear();
    EXPECT_TRUE(b.actions.apply(own, "com.example.new", "p", [] { return false; },
                                [&](const std::string& line) { log.push_back(line); })
                    .empty());
    EXPECT_EQ(log, std::vector<std::string>{"legacy repair: own ScreenCapture now reads on; not reset"});
    EXPECT_EQ(b.refresh.epoch("p"), std::nullopt);

    // A reset through a stub: no registration database, so the stub is gone
    // again and the id is not marked done.
    Repair::Plan stub;
    stub.legacyResets = {{"com.example.old", {"ScreenCapture"}, true}};
    log.clear();
    b.actions.apply(stub, "com.example.new", "p", [] { return true; },
                    [&](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(log, std::vector<std::string>{
                       "legacy repair: stub for com.example.old did not register; its grants were not reset"});
    EXPECT_FALSE(fs::exists(b.actions.stubFolder("p") / "com.example.old"));
    EXPECT_TRUE(b.actions.stubDone("p").empty());
}

TEST(LegacyIdentityRepair, ToolRunEndsAtItsLimitAndLeavesNoGroupBehind) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto slept = QXLegacyRepairActions::run("/bin/sleep", {"100"}, 1);
    // The limit is 1 s and the tool would sleep 100 s: anything well short of that shows the limit held.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 20);
    EXPECT_NE(slept.status, 0);

    // A grandchild that holds the pipe cannot hold the read, and is ended.
    const fs::path pidFile = orlen::test::freshFolder("legacy-run") / "pid";
    const auto held = QXLegacyRepairActions::run(
        "/bin/sh", {"-c", "sleep 100 & echo $! > '" + pidFile.string() + "'; echo hi"}, 1);
    EXPECT_EQ(held.out, "hi\n");
    EXPECT_EQ(held.status, 0);
    const auto pidText = orlen::AtomicFile::read(pidFile);
    ASSERT_TRUE(pidText);
    const int grandchild = std::stoi(*pidText);
    EXPECT_TRUE(orlen::test::pollFor([&] {
        auto stat = orlen::AtomicFile::read("/proc/" + std::to_string(grandchild) + "/stat");
        return !stat || stat->find(") Z ") != std::string::npos;
    })) << "the grandchild " << grandchild << " still runs";

    EXPECT_EQ(QXLegacyRepairActions::run("/nonexistent/tool", {}, 1).status, -1);
    EXPECT_EQ(QXLegacyRepairActions::run("/bin/sh", {"-c", "printf 'ok\\377'; exit 3"}, 5).out, "");
    auto mixed = QXLegacyRepairActions::run("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, 5);
    EXPECT_EQ(mixed.status, 3);
    EXPECT_EQ(mixed.out, "out\nerr\n");
}
