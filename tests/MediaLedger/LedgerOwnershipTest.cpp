/*
 * Checks which ledger file belongs to which account and when a sync transfer may start. The
 * ownership tests go from the owner string to file names and device ids, then to the plan for
 * opening a folder, which depends on the files found there. A signed-out ledger may be adopted by
 * the first account only, so a folder that cannot be listed must lead to a fresh file. The last
 * test drives the sync gate through begin and finish and watches what it remembers between them.
 */
#include <algorithm>
#include <fstream>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "MediaLedger/LedgerOwnership.hpp"
#include "MediaLedger/LedgerSyncGate.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Open = LedgerOwnership::Open;

// The content is a bare {}, which is no ledger, so the plans below turn on which names exist and
// not on what the files hold.
void touch(const fs::path& p) { std::ofstream(p) << "{}"; }

// An owner is 8 to 64 lowercase hex digits; the lists try 7, 8, 64 and 65. As fileName gives
// nothing for any other owner, text such as "../etc/x" never becomes part of a path.
TEST(LedgerOwnership, OwnersFileNamesAndDeviceIDs) {
    for (const std::string& good : std::vector<std::string>{"0123abcd", std::string(64, 'f')}) EXPECT_TRUE(LedgerOwnership::isValidOwner(good)) << good;
    for (const std::string& bad : std::vector<std::string>{"0123abc", std::string(65, 'a'), "0123ABCD", "0123abcg", "0123 abcd", "0123-abcd", ""})
        EXPECT_FALSE(LedgerOwnership::isValidOwner(bad)) << bad;
    EXPECT_EQ(LedgerOwnership::fileName(std::nullopt), "ledger.json");
    EXPECT_EQ(LedgerOwnership::fileName("0123abcd"), "ledger-account-0123abcd.json");
    EXPECT_EQ(LedgerOwnership::fileName("../etc/x"), std::nullopt);
    // The device id takes at most the first six characters of the owner: 0123abcdef gives 0123ab,
    // and abc is used whole. The flag matters only without an owner, where it decides whether
    // "-local" is added.
    EXPECT_EQ(LedgerOwnership::deviceID("mac-1a2b3c4d5e6f", "0123abcdef", false), "mac-1a2b3c4d5e6f-0123ab");
    EXPECT_EQ(LedgerOwnership::deviceID("mac-1a2b3c4d5e6f", "0123abcdef", true), "mac-1a2b3c4d5e6f-0123ab");
    EXPECT_EQ(LedgerOwnership::deviceID("mac-1a2b3c4d5e6f", "abc", true), "mac-1a2b3c4d5e6f-abc");
    EXPECT_EQ(LedgerOwnership::deviceID("mac-1a2b3c4d5e6f", std::nullopt, true), "mac-1a2b3c4d5e6f-local");
    EXPECT_EQ(LedgerOwnership::deviceID("mac-1a2b3c4d5e6f", std::nullopt, false), "mac-1a2b3c4d5e6f");
    EXPECT_EQ(LedgerOwnership::pendingKey(std::nullopt), "local");
    EXPECT_EQ(LedgerOwnership::pendingKey("0123abcd"), "0123abcd");
    // Carrying needs a named owner that matches exactly; no owner at all does not count as a
    // match.
    EXPECT_FALSE(LedgerOwnership::mayCarry(std::nullopt, "0123abcd"));
    EXPECT_TRUE(LedgerOwnership::mayCarry("0123abcd", "0123abcd"));
    EXPECT_FALSE(LedgerOwnership::mayCarry("0123abce", "0123abcd"));
}

TEST(LedgerOwnership, OpenPlansOnRealFolders) {
    const std::string owner = "0123abcd";
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::optional<std::string> owner;
        Open::Kind kind;
    };
    const std::vector<Case> cases = {
        {"signed out, no file", {}, std::nullopt, Open::Kind::fresh},
        {"signed out, local file", {"ledger.json"}, std::nullopt, Open::Kind::own},
        {"signed out, only account files", {"ledger-account-0123abcd.json"}, std::nullopt, Open::Kind::fresh},
        {"invalid owner", {"ledger.json"}, std::string("0123ABCD"), Open::Kind::refused},
        {"owner file exists", {"ledger.json", "ledger-account-0123abcd.json"}, owner, Open::Kind::own},
        {"first account adopts", {"ledger.json"}, owner, Open::Kind::adoptLocal},
        {"another account came first", {"ledger.json", "ledger-account-99999999.json"}, owner, Open::Kind::fresh},
        {"a set-aside account file counts", {"ledger.json", "ledger-account-99999999.json.refused-2024"}, owner,
         Open::Kind::fresh},
        {"nothing to adopt", {}, owner, Open::Kind::fresh},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder, since an account file left by an earlier case would turn
        // an adoption into a fresh start.
        fs::path folder = test::freshFolder("owner");
        for (const auto& f : c.files) touch(folder / f);
        Open plan = LedgerOwnership::plan(c.owner, folder);
        EXPECT_EQ(plan.kind, c.kind) << c.name;
        // An invalid owner has no file name and falls back to "" here. That target is not used,
        // because the refused branch compares with a plan that has no paths.
        fs::path target = folder / LedgerOwnership::fileName(c.owner).value_or("");
        switch (c.kind) {
        case Open::Kind::own:
        case Open::Kind::fresh: EXPECT_EQ(plan, (Open{c.kind, target, {}})) << c.name; break;
        case Open::Kind::adoptLocal: EXPECT_EQ(plan, Open::adoptLocal(folder / "ledger.json", target)) << c.name; break;
        case Open::Kind::refused: EXPECT_EQ(plan, Open::refused()) << c.name; break;
        }
        // The expected answer comes from the case's own names by prefix alone, which is why a
        // set-aside file with a longer ending still counts.
        EXPECT_EQ(LedgerOwnership::anyAccountLog(folder),
                  std::any_of(c.files.begin(), c.files.end(), [](const std::string& f) { return f.starts_with("ledger-account-"); }))
            << c.name;
    }
}

// The real file system, except that listing folders fails.
class UnlistableFolders : public LedgerFileSystem {
public:
    std::optional<std::vector<std::string>> list(const fs::path&) const override { return std::nullopt; }
};

TEST(LedgerOwnership, AFolderThatCannotBeListedIsNeverAdopted) {
    fs::path folder = test::freshFolder("unlistable");
    touch(folder / "ledger.json");
    touch(folder / "ledger-account-99999999.json");
    UnlistableFolders fsStub;
    // The answer tests as false although an account file is there, yet the plan below does not
    // adopt. A failed listing must therefore stay distinct from a folder without account files.
    EXPECT_FALSE(LedgerOwnership::anyAccountLog(folder, fsStub));
    // It may hold another account's history: start fresh rather than hand it over.
    EXPECT_EQ(LedgerOwnership::plan("0123abcd", folder, fsStub),
              Open::fresh(folder / "ledger-account-0123abcd.json"));
    // A path that is no folder cannot be listed either.
    EXPECT_FALSE(LedgerOwnership::anyAccountLog(folder / "ledger.json"));
}

// The same on a real folder that its reader may search but not list. Root
// ignores permissions, so as root the plan is made in a child process that has
// become the unprivileged user nobody.
TEST(LedgerOwnership, ARealFolderThatCannotBeListedIsNeverAdopted) {
    fs::path folder = test::freshFolder("unreadable");
    touch(folder / "ledger.json");
    touch(folder / "ledger-account-99999999.json");
    // The child running as nobody has to pass through each parent folder to reach this one, so
    // search permission is added up to the test root. Without it the folder would be out of reach,
    // not merely unlistable.
    for (fs::path p = folder.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
        fs::permissions(p, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
        if (p == test::root()) break;
    }
    // Without read permission the names cannot be listed, while execute permission still lets a
    // file be reached by its known name.
    fs::permissions(folder, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    // 0: cannot list, fresh plan; 1: the folder could be listed; 2: another plan.
    auto check = [&]() -> int {
        // Tries the listing directly first, so that a system where the permissions have no effect
        // reports 1 and is not mistaken for a wrong plan.
        if (DIR* d = opendir(folder.c_str())) {
            closedir(d);
            return 1;
        }
        auto plan = LedgerOwnership::plan("0123abcd", folder);
        return plan == Open::fresh(folder / "ledger-account-0123abcd.json") && !LedgerOwnership::anyAccountLog(folder) ? 0 : 2;
    };
    int outcome;
    // Giving up root cannot be undone within a process, so it happens in a child and the test
    // runner keeps its rights.
    if (geteuid() == 0) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group has to change first, because after setuid the process no longer has the
            // right to change it. Leaving through _exit skips the exit handlers and buffered
            // output copied from the parent.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
            _exit(check());
        }
        int status = 0;
        waitpid(child, &status, 0);
        // Besides the codes of check(), 3 means that the child could not change user and 4 that it
        // did not exit normally.
        outcome = WIFEXITED(status) ? WEXITSTATUS(status) : 4;
    } else {
        outcome = check();
    }
    // Full access returns before the expectation, so the folder can be listed and removed whatever
    // the outcome.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(outcome, 0);
}

// A refused pull is remembered as a single flag without its owner, while a refused push is
// forgotten. Whoever calls finish names the current owner, who receives the owed pull.
TEST(LedgerSyncGate, OneTransferAtATime) {
    using Kind = LedgerSyncGate::Kind;
    LedgerSyncGate gate;
    EXPECT_EQ(gate, LedgerSyncGate{});
    EXPECT_TRUE(gate.begin(Kind::push, "o1"));
    EXPECT_FALSE(gate.begin(Kind::pull, "o1"));
    EXPECT_FALSE(gate.begin(Kind::pull, "o2"));
    EXPECT_FALSE(gate.begin(Kind::push, "o2"));
    // The refused calls leave the running transfer as it was, still the push for o1.
    EXPECT_EQ(gate.running, (LedgerSyncGate::Running{Kind::push, "o1"}));
    EXPECT_TRUE(gate.pullAsked);
    // The owed pull goes to the owner signed in now, once.
    EXPECT_EQ(gate.finish("o3"), "o3");
    EXPECT_EQ(gate.finish("o3"), std::nullopt);
    EXPECT_EQ(gate, LedgerSyncGate{});

    EXPECT_TRUE(gate.begin(Kind::pull, "o1"));
    EXPECT_FALSE(gate.begin(Kind::push, "o1"));
    EXPECT_EQ(gate.finish("o1"), std::nullopt) << "a push asked meanwhile is not remembered";

    EXPECT_TRUE(gate.begin(Kind::pull, "o1"));
    EXPECT_FALSE(gate.begin(Kind::pull, "o1"));
    EXPECT_EQ(gate.finish(std::nullopt), std::nullopt) << "signed out: the owed pull is dropped";
    EXPECT_FALSE(gate.pullAsked);
    EXPECT_TRUE(gate.begin(Kind::pull, "o1")) << "idle again";

    EXPECT_EQ(LedgerSyncGate::kindFrom("pull"), Kind::pull);
    EXPECT_EQ(LedgerSyncGate::kindFrom("push"), Kind::push);
    EXPECT_EQ(LedgerSyncGate::kindFrom("Pull"), std::nullopt);
    EXPECT_STREQ(LedgerSyncGate::toString(Kind::push), "push");
}

}  // namespace
}  // namespace orlen
