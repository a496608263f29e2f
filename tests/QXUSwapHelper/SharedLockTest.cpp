// The shared installation lock as the helper tries it: one file for every
// spelling of an install folder, hostile objects at its path, problems of the
// lock root, holders in other processes, the holder's release and registries,
// the probe line, and one try on the machine's own lock root.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "QXUSwap/LockRoot.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/SharedLock.hpp"
#include "LockTestSupport.hpp"

using namespace qx;
using namespace swaptest;

namespace {

// Points the run's lockFolders hook at a shared folder and its locks subfolder inside the scratch,
// so that tests using this run keep off the machine's own lock root. Neither folder is created
// here: a test that needs one beforehand makes it itself or calls prepareLockRoot.
SwapRun scratchRun(const Scratch& scratch) {
    SwapRun run({}, Seal({}), RehearsalSwitches{}, std::nullopt);
    run.hooks.lockFolders = std::make_pair((scratch / "shared").string(), (scratch / "shared/locks").string());
    return run;
}

// Builds the complete hint a test expects. The ending comes from SharedLock::kHintEnd, so the
// tests compare whole strings and still follow a change of that ending.
std::string hintFor(const std::string& path, const std::string& words) {
    return "the shared installation lock at " + path + " " + words + SharedLock::kHintEnd;
}

}  // namespace

TEST(SharedLock, EverySpellingOfAnInstallFolderNamesOneLockFile) {
    Scratch scratch;
    fs::create_directories(scratch / "real/Apps");
    // Gives real/Apps a second route, linked/Apps, for the spelling with a linked parent. The app
    // folder itself is never created, so its lock path has to be found without it.
    fs::create_directory_symlink(scratch / "real", scratch / "linked");
    const std::string nfc = (scratch / "real/Apps/Caf\u00e9.app").string();
    const std::vector<std::string> spellings = {
        nfc,
        nfc + "/",                                                  // trailing slash
        (scratch / "linked/Apps/Caf\u00e9.app").string(),          // linked parent
        (scratch / "real/Apps/CAF\u00c9.APP").string(),            // upper case
        (scratch / "real/Apps/Cafe\u0301.app").string(),           // decomposed
    };
    for (const auto& s : spellings) EXPECT_EQ(SwapPaths::lockPath(s), SwapPaths::lockPath(nfc)) << s;

    SwapRun run = scratchRun(scratch);
    HeldLocks held(run);
    // All five spellings go in together and must collapse into one entry with one descriptor.
    EXPECT_EQ(SharedLock::takeExclusive(run, spellings, held), LockWait{});
    const std::string path = SharedLock::lockPath(run, nfc);
    ASSERT_EQ(held.shared.size(), 1u);
    EXPECT_EQ(held.shared[0].path, path);
    // A default SharedState stands for a lock that was taken: it goes together with no hints, one
    // descriptor and a file that others find locked.
    EXPECT_EQ(held.shared[0].state, SharedState{});
    EXPECT_TRUE(held.hints.empty());
    EXPECT_EQ(held.sharedFds().size(), 1u);
    // Created 0644 whatever the umask, and noted as made by this process.
    EXPECT_EQ(modeAndGroup(path).substr(0, 3), "644");
    EXPECT_EQ(run.createdLockFiles, std::set<std::string>{path});
    // Asked before and after release(), this shows a real lock on the file and not just an entry
    // in the holder's own lists.
    EXPECT_TRUE(Holder::heldByOthers(path));
    held.release();
    EXPECT_FALSE(Holder::heldByOthers(path));
}

TEST(SharedLock, HostileObjectsAtTheLockPathGiveOneHintAndTheRunGoesOn) {
    Scratch scratch;
    SwapRun run = scratchRun(scratch);
    // The lock root has to exist before the cases run, because each one plants its object inside
    // it. An empty refusal means the folder is usable.
    ASSERT_EQ(LockRoot::prepareLockRoot((scratch / "shared").string(), (scratch / "shared/locks").string()).refusal,
              std::nullopt);
    auto pathOf = [&](const std::string& bundle) { return SharedLock::lockPath(run, bundle); };
    struct Case {
        std::string bundle;
        std::function<void(const std::string&)> plant;
        std::string words;
    };
    // Never created, so the planted link dangles. An open that followed the link and created the
    // file would make this path appear, which the check after the loop looks for.
    const std::string target = (scratch / "target").string();
    std::vector<Case> cases = {
        // A FIFO without a writer: a blocking open would hang here for good.
        {"/Apps/Fifo.app", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
         "cannot be used (not a regular file)"},
        {"/Apps/Link.app", [&](const std::string& p) { fs::create_symlink(target, p); },
         "cannot be used (it cannot be opened, errno 40: Too many levels of symbolic links)"},
        {"/Apps/Folder.app", [](const std::string& p) { fs::create_directory(p); },
         "cannot be used (it cannot be opened, errno 21: Is a directory)"},
    };
    for (const auto& c : cases) {
        const std::string path = pathOf(c.bundle);
        c.plant(path);
        // Taken after planting and compared after the try, so a chmod or a change of group on the
        // foreign object would show.
        const auto before = modeAndGroup(path);
        HeldLocks held(run);
        // The result is the same default LockWait as for a lock that was taken; the trouble shows
        // in the hints alone, which is how the run can go on.
        EXPECT_EQ(SharedLock::takeExclusive(run, {c.bundle}, held), LockWait{}) << c.bundle;
        EXPECT_EQ(held.hints, std::vector<std::string>{hintFor(path, c.words)}) << c.bundle;
        EXPECT_EQ(modeAndGroup(path), before) << "left where it is: " << c.bundle;
    }
    // symlink_status does not follow links, so even a link left at the target's path would count
    // as something created.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "nothing is created at a link's target";
    // The planted objects were there before the tries, so none of them may be noted as made by
    // this run.
    EXPECT_TRUE(run.createdLockFiles.empty());

    // Another account's file of mode 0600, tried by an account that cannot open it.
    if (!canActAsOthers()) GTEST_SKIP() << "another account's file needs a second account, which needs root";
    const std::string bundle = "/Apps/Theirs.app", path = pathOf(bundle);
    writeFile(path, "");
    // The file belongs to a third account while the try runs as kOtherUid, so the owner's bits of
    // 0600 don't apply to it, and the group and other bits grant nothing.
    ASSERT_EQ(::chown(path.c_str(), kThirdUid, kThirdUid), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // The try runs in a child under the other account, and what its holder finds stays in that
    // process. The hints therefore come back as text, one per line.
    auto lines = inChild(
        [&] {
            HeldLocks held(run);
            SharedLock::takeExclusive(run, {bundle}, held);
            std::string out;
            for (const auto& h : held.hints) out += h + "\n";
            return out;
        },
        kOtherUid, {kGroupA, kGroupB});
    EXPECT_EQ(lines, hintFor(path, "cannot be used (it cannot be opened, errno 13: Permission denied)") + "\n");
    // The group is kThirdUid because the chown above used that number for both owner and group.
    EXPECT_EQ(modeAndGroup(path), "600 " + std::to_string(kThirdUid)) << "another account's file keeps its mode";
}

TEST(SharedLock, AnUnusableLockRootMarksEveryLockAndTheRunGoesOn) {
    Scratch scratch;
    SwapRun run = scratchRun(scratch);
    fs::create_directories(scratch / "shared");
    // A plain file takes the name where the lock folder belongs, so no lock file can be made below
    // it.
    writeFile(scratch / "shared/locks", "a file");
    HeldLocks held(run);
    // B is named twice and ahead of A. The checks below expect two entries in the order of their
    // lock paths, so both the duplicate and the caller's order must disappear.
    EXPECT_EQ(SharedLock::takeExclusive(run, {"/Apps/B.app", "/Apps/A.app", "/Apps/B.app"}, held), LockWait{});
    std::vector<std::string> paths = {SharedLock::lockPath(run, "/Apps/A.app"), SharedLock::lockPath(run, "/Apps/B.app")};
    // Lock file names are hashes, so A's path need not sort before B's. The expected list is
    // sorted the way the holder's entries are.
    std::ranges::sort(paths);
    const std::string why = "cannot be used (" + (scratch / "shared/locks").string() + " is a link or a file, not a folder)";
    // One cause in the root still gives a hint per lock, each with its own path, and both locks
    // keep their entry in shared.
    EXPECT_EQ(held.hints, (std::vector<std::string>{hintFor(paths[0], why), hintFor(paths[1], why)}));
    ASSERT_EQ(held.shared.size(), 2u);
    EXPECT_EQ(held.shared[1].path, paths[1]);
    EXPECT_EQ(SharedLock::probeLine(run, "/Apps/A.app"),
              "probe: unusable: " + hintFor(SharedLock::lockPath(run, "/Apps/A.app"), why));

    // Another account's shared root without the sticky bit.
    if (!canActAsOthers()) GTEST_SKIP() << "a folder of another account needs root to make";
    // With the file gone, the refusal has to come from the parent folder, and the expected words
    // name the shared folder instead of locks.
    fs::remove(scratch / "shared/locks");
    ASSERT_EQ(::chown((scratch / "shared").c_str(), kOtherUid, kOtherUid), 0);
    // In a folder open to all without the sticky bit, any account may rename or delete another's
    // entries, so a lock file's name there could stop meaning the same file.
    ASSERT_EQ(::chmod((scratch / "shared").c_str(), 0777), 0);
    EXPECT_EQ(SharedLock::probeLine(run, "/Apps/A.app"),
              "probe: unusable: " + hintFor(SharedLock::lockPath(run, "/Apps/A.app"),
                                            "cannot be used (" + (scratch / "shared").string() +
                                                " is shared without the sticky bit)"));
}

TEST(SharedLock, ALinkSwappedInForTheLockRootNeverHasItsModeChanged) {
    Scratch scratch;
    fs::create_directories(scratch / "shared/locks");
    fs::create_directories(scratch / "ours");
    ::chmod((scratch / "shared").c_str(), 01777);
    ::chmod((scratch / "ours").c_str(), 0700);
    fs::create_directory_symlink(scratch / "ours", scratch / "shared/swap");
    // Keeps hold of the real folder itself. The fchmod in the loop then reaches it under whichever
    // name it has at that moment; a chmod by path could hit the folder behind the link.
    const int real = ::open((scratch / "shared/locks").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(real, 0);
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    // The real lock root and a link to a folder of ours trade names as fast as they can.
    std::thread racer([&] {
        const std::string a = (scratch / "shared/locks").string(), b = (scratch / "shared/swap").string();
        while (!stop) {
            ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
            swaps.fetch_add(1);
        }
    });
    int madeUsable = 0, refusedLink = 0;
    for (int i = 0; i < 3000; ++i) {
        ::fchmod(real, 0755);  // a mode to set back on every round
        // The 0755 set just before gives the call a mode to repair, and that repair is the step
        // which must not reach through the link. Two answers are accepted, usable or refused as a
        // link; anything else fails the test.
        auto prepared = LockRoot::prepareLockRoot((scratch / "shared").string(), (scratch / "shared/locks").string());
        if (!prepared.refusal) ++madeUsable;
        else if (prepared.refusal->ends_with(" is a link or a file, not a folder")) ++refusedLink;
        else ADD_FAILURE() << *prepared.refusal;
    }
    // Must come before the join, since the racer loops until it sees the flag.
    stop = true;
    racer.join();
    ::close(real);
    EXPECT_EQ(modeAndGroup(scratch / "ours").substr(0, 3), "700") << "the folder behind the link keeps its mode";
    // Without one usable round the mode repair would never have been tried, and the check on the
    // other folder would prove nothing.
    EXPECT_GT(madeUsable, 0);
    EXPECT_GT(swaps.load(), 0);
    // Recorded and not asserted: whether a round ever catches the link in place depends on timing.
    RecordProperty("refused_link", refusedLink);
}

TEST(SharedLock, HoldersInOtherProcessesGiveTheirHintOnce) {
    Scratch scratch;
    SwapRun run = scratchRun(scratch);
    const std::string bundle = "/Apps/Held.app";
    {
        // Creates the lock file and lets go at the end of the block, so the holders below find a
        // free file to lock.
        HeldLocks first(run);
        SharedLock::takeExclusive(run, {bundle}, first);  // makes the file
    }
    const std::string path = SharedLock::lockPath(run, bundle);
    {
        // The second argument picks the kind of lock: true for shared, as a running copy has it,
        // false for exclusive.
        Holder copy(path, true);
        HeldLocks held(run);
        // Two spellings of one folder must give one hint, not two.
        EXPECT_EQ(SharedLock::takeExclusive(run, {bundle, bundle + "/"}, held), LockWait{});
        EXPECT_EQ(held.hints, std::vector<std::string>{hintFor(
                                  path, "is held shared (a running copy announces itself so, and so can any account "
                                        "that can open it)")});
        EXPECT_TRUE(held.sharedHolder());
        // A lock that was not obtained leaves no descriptor behind.
        EXPECT_TRUE(held.sharedFds().empty());
        EXPECT_EQ(SharedLock::probeLine(run, bundle), "probe: running copies");
    }
    {
        Holder install(path, false);
        HeldLocks held(run);
        SharedLock::takeExclusive(run, {bundle}, held);
        EXPECT_EQ(held.hints, std::vector<std::string>{hintFor(path, "is held exclusively by another process")});
        // sharedHolder() tells the two conflicts apart: a shared holder sets it, an exclusive one
        // does not.
        EXPECT_FALSE(held.sharedHolder());
        EXPECT_EQ(SharedLock::probeLine(run, bundle), "probe: another install");
    }
    // Both holders are gone by now, so the probe gets the lock itself. It must not keep it, or the
    // next install would be turned away.
    EXPECT_EQ(SharedLock::probeLine(run, bundle), "probe: taken");
    EXPECT_FALSE(Holder::heldByOthers(path)) << "the probe lets go";
}

TEST(SharedLock, TheHolderReleasesOnceAndTheRegistriesFollow) {
    Scratch scratch;
    SwapRun run = scratchRun(scratch);
    auto held = std::make_unique<HeldLocks>(run);
    SharedLock::takeExclusive(run, {"/Apps/A.app", "/Apps/B.app"}, *held);
    const std::string a = SharedLock::lockPath(run, "/Apps/A.app"), b = SharedLock::lockPath(run, "/Apps/B.app");
    // The run's registry lists the locks while the holder has them; the checks of replaced files
    // work from that list.
    ASSERT_EQ(run.liveSharedLocks.size(), 2u);
    EXPECT_EQ(SharedLock::replacedLockPath(run.liveSharedLocks), std::nullopt);
    // B's file replaced under the holder: the registry tells.
    fs::rename(b, b + ".away");
    // The held descriptor still locks the renamed file, while the name now leads to a new one that
    // nobody has locked. Comparing the two is how the replacement is noticed.
    writeFile(b, "");
    EXPECT_EQ(SharedLock::replacedLockPath(run.liveSharedLocks), b);
    // Descriptors stand in the order of the lock paths, so A's is at index 0 when a sorts before b
    // and at 1 otherwise. Replacing B's file must leave A's lock valid.
    EXPECT_TRUE(SharedLock::lockStillNamed(held->sharedFds()[a < b ? 0 : 1], a));

    // An exclusive lock kept through add() lands in the other registry.
    auto gate = orlen::FileLock::open(scratch / "gate", {.create = true});
    ASSERT_TRUE(gate);
    ASSERT_EQ(gate->tryLock(orlen::FileLock::Kind::exclusive), 0);
    // The lock is moved into the holder, which from here on keeps it and lets it go. It counts in
    // liveLocks, apart from the shared installation locks.
    held->add(std::move(*gate), (scratch / "gate").string());
    ASSERT_EQ(run.liveLocks.size(), 1u);
    EXPECT_TRUE(Holder::heldByOthers((scratch / "gate").string()));

    held->release();
    EXPECT_TRUE(run.liveLocks.empty());
    EXPECT_TRUE(run.liveSharedLocks.empty());
    EXPECT_TRUE(held->fds().empty() && held->sharedFds().empty());
    // Release empties the descriptors and both registries but keeps the entries in shared, so a
    // caller can still report them.
    EXPECT_EQ(held->shared.size(), 2u) << "what was found stays readable";
    EXPECT_FALSE(Holder::heldByOthers(a));
    EXPECT_FALSE(Holder::heldByOthers((scratch / "gate").string()));
    held->release();  // again: nothing more to do

    // Destroying a holder lets go of what it holds.
    auto second = std::make_unique<HeldLocks>(run);
    SharedLock::takeExclusive(run, {"/Apps/A.app"}, *second);
    EXPECT_TRUE(Holder::heldByOthers(a));
    second.reset();
    EXPECT_FALSE(Holder::heldByOthers(a));
    EXPECT_TRUE(run.liveSharedLocks.empty());
}

TEST(SharedLock, OneTryOnTheMachinesOwnLockRoot) {
    // No lockFolders hook is set here, so the lock path falls under SwapPaths::kLockRoot.
    SwapRun run({}, Seal({}), RehearsalSwitches{}, std::nullopt);
    Scratch scratch;
    const std::string bundle = (scratch / "Apps/Machine.app").string();
    const std::string path = SharedLock::lockPath(run, bundle);
    // rfind with position 0 matches at the start alone, so this asks for a prefix. As an assertion
    // it ends the test before anything is locked if the path lies elsewhere.
    ASSERT_EQ(path.rfind(std::string(SwapPaths::kLockRoot) + "/", 0), 0u);
    {
        HeldLocks held(run);
        SharedLock::takeExclusive(run, {bundle}, held);
        ASSERT_EQ(held.shared.size(), 1u);
        // On failure the first hint is printed, which tells why this machine's lock root could not
        // be used.
        EXPECT_EQ(held.shared[0].state, SharedState{}) << (held.hints.empty() ? "" : held.hints[0]);
        EXPECT_EQ(modeAndGroup(SwapPaths::kLockRoot).substr(0, 4), "1777");
    }
    // The file was new (its name hashes a fresh scratch path): it goes again.
    EXPECT_EQ(run.createdLockFiles, std::set<std::string>{path});
    // The block above has released the lock by now, and the check before this loop makes sure that
    // the one path listed is the test's own.
    for (const auto& made : run.createdLockFiles) EXPECT_EQ(::unlink(made.c_str()), 0);
}
