// The restore: a previous copy a cut-off swap left at X.old put back at X
// with one exclusive move, through the command (its waits, locks and record
// rules), the move itself under faults, the built program, and the clearing
// and sweeping of entries beside an install folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "QXUSwapHelper/Leftovers.hpp"
#include "QXUSwapHelper/RestoreCommand.hpp"
#include "QXUSwapHelper/SwapMoves.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"
#include "LockTestSupport.hpp"
#include "MoveTestSupport.hpp"

using namespace qx;
using namespace swaptest;

namespace {

// X.old, a sealed copy of com.example.x whose program sleeps, and nothing at X.
struct RestoreBed : MoveBed {
    // The seal comes last because it covers the files as they are then; a file added afterwards
    // makes the copy fail its check, which the unsealed case below relies on.
    explicit RestoreBed(const fs::path& base = fs::temp_directory_path()) : MoveBed(base) {
        app("X.old", "1", "com.example.x");
        seal("X.old");
    }
    void seal(const std::string& name) {
        // A failed seal ends the test program at once, since a copy that was badly set up would
        // make later refusals look right for the wrong reason.
        if (Seal::seal((*this / name).string(), Seal::KeyPair::generate())) std::abort();
    }
    std::string path(const std::string& name) const { return (*this / name).string(); }
    fs::path record() const { return *this / ".X.qxu-record"; }
    // Gives an empty string when nothing was reported, because back() on an empty vector is
    // undefined.
    std::string last() const { return report.lines().empty() ? "" : report.lines().back(); }

    RestoreRequest request() const {
        RestoreRequest r;
        r.old = path("X.old");
        r.dest = path("X");
        r.id = "com.example.x";
        return r;
    }
    Outcome command() { return restoreCommand(run, request(), report); }
    // Calls restoreOp directly, without the request handling of restoreCommand, so a test can pass
    // its own context and identifier.
    Outcome move(const MoveContext& ctx = {}, const std::string& id = "com.example.x") {
        return restoreOp(run, folder(), "X.old", "X", id, std::nullopt, ctx, report);
    }
};

// Sets the modification time of `path` (not followed) to `age` seconds ago.
void ageBy(const fs::path& path, double age) {
    const auto then = std::chrono::system_clock::now() - std::chrono::duration<double>(age);
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(then.time_since_epoch()).count();
    // The first entry is the access time and the second the modification time; both get the same
    // whole second.
    struct timespec times[2] = {{secs, 0}, {secs, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

TEST(Restore, PutsTheSealedCopyBackAndSaysNoMore) {
    for (const auto& volume : moveVolumes()) {
        SCOPED_TRACE(volume.string());
        RestoreBed b(volume);
        // Taken before the restore and compared with X afterwards: X has to be the very entry that
        // was at X.old, not a copy of it.
        const auto old = b.idOf("X.old");
        std::string recorded;
        // A successful restore removes its record, so its content can be read just while the run
        // pauses at this point.
        b.run.hooks.pause = [&](const std::string& at) {
            if (at == "restore-record") recorded = slurp(b.record());
        };
        EXPECT_EQ(b.command(), Outcome::done);
        EXPECT_EQ(b.report.lines(), std::vector<std::string>{"restored " + b.path("X") + " from " + b.path("X.old") +
                                                             ", which a cut-off swap left there (com.example.x v1.0 (1))"});
        EXPECT_EQ(b.idOf("X"), old);
        EXPECT_FALSE(fs::exists(fs::symlink_status(b / "X.old")));
        EXPECT_NE(recorded.find("\"op\":\"restore\""), std::string::npos) << "recorded before the move";
        EXPECT_FALSE(fs::exists(b.record()));
        // The restore involves a lock and a gate for both names, X and X.old. One still held after
        // the command would get in the way of a later run at that name.
        for (const char* file : {".X.qxu-lock", ".X.old.qxu-lock", ".X.qxu-gate", ".X.old.qxu-gate"})
            EXPECT_TRUE(lockableElsewhere(b / file, false)) << file << " let go";
    }
}

TEST(Restore, RefusalsLeaveBothNamesAsTheyWere) {
    struct Case {
        std::string what;
        std::function<void(RestoreBed&)> arrange;
        // The expected line is a function because it names paths in a temporary folder that is
        // made anew for every case.
        std::function<std::string(RestoreBed&)> line;
    } cases[] = {
        {"a link at the old name",
         [](RestoreBed& b) {
             // The link leads to the genuine sealed copy, so a check that followed it would find
             // nothing wrong; the refusal must come from looking at the link itself.
             fs::rename(b / "X.old", b / "Elsewhere");
             fs::create_directory_symlink("Elsewhere", b / "X.old");
         },
         [](RestoreBed& b) { return b.path("X.old") + " is gone or is a link; nothing restored"; }},
        {"another identifier",
         [](RestoreBed& b) {
             // The other app is sealed as well, which leaves its identifier as the one ground for
             // refusing it.
             fs::remove_all(b / "X.old");
             b.app("X.old", "1", "com.example.other");
             b.seal("X.old");
         },
         [](RestoreBed& b) {
             return b.path("X.old") + " holds com.example.other v1.0 (1), not com.example.x; nothing restored";
         }},
        {"an unsealed copy", [](RestoreBed& b) { writeFile(b / "X.old/share/added.txt", "not in the seal"); },
         [](RestoreBed& b) {
             // share/added.txt was written after the bed had sealed the copy, so the seal no
             // longer matches the folder's content and the status is kChanged.
             return "the code signature of " + b.path("X.old") + " does not verify (OSStatus " +
                    std::to_string(Seal::kChanged) + "); nothing restored";
         }},
        {"an app already installed", [](RestoreBed& b) { b.app("X", "2", "com.example.x"); },
         [](RestoreBed& b) { return b.path("X") + " is there already; " + b.path("X.old") + " left alone"; }},
        {"a record in doubt", [](RestoreBed& b) { writeFile(b.record(), "{cut"); },
         [](RestoreBed& b) {
             // The record's content "{cut" is not valid JSON, so what the earlier move did cannot
             // be known. The restore therefore stops even though X.old itself is in order.
             return "the record " + b.record().string() + " of an earlier move at " + b.path("X") +
                    " is malformed (its JSON does not parse (cut short, or not a record)); it is kept, to be settled "
                    "by hand; nothing restored until it is settled";
         }},
    };
    for (auto& c : cases) {
        RestoreBed b;
        c.arrange(b);
        // Taken after arrange, so the comparison starts from the case's own setup. It covers X as
        // well, where one case has put an app that must not be replaced.
        const auto old = fileID(b.path("X.old"), false), dest = fileID(b.path("X"), false);
        // Works both ways: the malformed record has to survive the refusal, and in the other cases
        // no new record may be left behind.
        const bool hadRecord = fs::exists(b.record());
        EXPECT_EQ(b.command(), Outcome::refused) << c.what;
        EXPECT_EQ(b.last(), c.line(b)) << c.what;
        EXPECT_EQ(fileID(b.path("X.old"), false), old) << c.what;
        EXPECT_EQ(fileID(b.path("X"), false), dest) << c.what;
        EXPECT_EQ(fs::exists(b.record()), hadRecord) << c.what;
    }

    // An old copy in another folder is refused before any lock is taken.
    RestoreBed b;
    RestoreRequest far = b.request();
    fs::create_directories(b.top() / "Other");
    // Nothing is created at this path, yet the reason given is the folder and not an absent copy,
    // so the place is judged before the copy is looked at.
    far.old = (b.top() / "Other/X.old").string();
    EXPECT_EQ(restoreCommand(b.run, far, b.report), Outcome::refused);
    EXPECT_EQ(b.last(), far.old + " is not beside " + b.path("X") + "; nothing restored");
    EXPECT_FALSE(fs::exists(b / ".X.qxu-lock"));
}

// Three different points stop the move: the gate, the scan made after the record is written, and
// the exclusive move itself. In all three X.old must not reach X.
TEST(Restore, TheGateAndTheFinalScanStopTheMove) {
    {  // The gate held shared by a starting copy.
        RestoreBed b;
        writeFile(b / ".X.qxu-gate", "");
        // The holder lives to the end of this block, so both moves below meet a gate that is still
        // held.
        Holder starting((b / ".X.qxu-gate").string(), true);
        MoveContext ctx;
        ctx.brief = 0.3;
        EXPECT_EQ(b.move(ctx), Outcome::refused);
        EXPECT_EQ(b.last(), "a copy of the app at " + b.path("X") +
                                " is starting (it holds the swap gate beside it in its launch check); leaving it and the "
                                "staging alone; nothing restored");
        // Nothing was moved, so the record must go too; left behind, it would have the next run
        // settle a move that did not happen.
        EXPECT_FALSE(fs::exists(b.record()));
        EXPECT_TRUE(fs::exists(b / "X.old"));

        // The same refusal with a record that cannot be taken back is in doubt.
        b.run.hooks.recordUnlinkFailures = 1;
        EXPECT_EQ(b.move(ctx), Outcome::doubt);
        EXPECT_EQ(b.last(), "a copy of the app at " + b.path("X") +
                                " is starting (it holds the swap gate beside it in its launch check); leaving it and the "
                                "staging alone; nothing restored; its record " + b.record().string() +
                                " could not be removed (errno 1), so the next run settles it before anything moves");
        EXPECT_TRUE(fs::exists(b.record()));
    }
    {  // A copy started from the old copy while the restore waits at its record.
        RestoreBed b;
        // Declared outside the hook so that the process outlives it and is still running when the
        // final scan looks and when its pid is read below.
        std::unique_ptr<Sleeper> late;
        b.run.hooks.pause = [&](const std::string& at) {
            // At this point the record is written and the earlier checks have passed, so a scan
            // made before it could not have seen this process.
            if (at == "restore-record") late = std::make_unique<Sleeper>(b.program("X.old"));
        };
        EXPECT_EQ(b.move(), Outcome::refused);
        // Stops here if the pause was not reached, since the next check reads the pid through this
        // pointer.
        ASSERT_TRUE(late);
        EXPECT_EQ(b.last(), "a process started from " + b.path("X.old") + " (pid " + std::to_string(late->pid()) +
                                " runs " + b.program("X.old").string() + ") after the checks; nothing restored");
        // symlink_status looks at the entry itself, so even a dangling link at X would be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(b / "X")));
        EXPECT_FALSE(fs::exists(b.record()));
    }
    {  // A volume without the exclusive move.
        RestoreBed b;
        // A plain rename is no substitute for the exclusive move: it could replace an empty folder
        // that appeared at X after the checks. The restore gives up and leaves the copy in place.
        b.run.hooks.noExchange = true;
        EXPECT_EQ(b.move(), Outcome::refused);
        EXPECT_EQ(b.last(), "this volume has no exclusive move (ENOTSUP); nothing restored, " + b.path("X.old") +
                                " stays where it is and goes back by hand");
        EXPECT_TRUE(fs::exists(b / "X.old"));
    }
}

// clearOrStop answers true once the name is free in the folder it was given, whether the entry was
// absent, removed or renamed aside.
TEST(Restore, ClearOrStopWorksThroughTheFolderItChecked) {
    for (const auto& volume : moveVolumes()) {
        SCOPED_TRACE(volume.string());
        {  // Missing: free at once, without a line.
            MoveBed b(volume);
            EXPECT_TRUE(clearOrStop(b.run, b.folder(), "T.app.old", b.report));
            EXPECT_TRUE(b.report.lines().empty());
        }
        {  // The folder replaced at its path after the check: the replacement keeps all.
            MoveBed b(volume);
            b.app("T.app.old", "1");
            b.folder();
            // The hook runs after the folder was checked and before anything is removed. It
            // renames that folder away and builds a new one with build 2 at the old path; clearing
            // by path would delete build 2 and leave build 1 behind.
            b.run.hooks.beforeClear = [&] {
                fs::rename(b.apps(), b.top() / "Apps.moved");
                b.app("T.app.old", "2");
            };
            EXPECT_TRUE(clearOrStop(b.run, b.folder(), "T.app.old", b.report));
            EXPECT_FALSE(fs::exists(b.top() / "Apps.moved/T.app.old")) << "the checked folder's entry went";
            EXPECT_EQ(info((b / "T.app.old").string()), (BundleInfo{"com.example.t", "1.0", "2"}));
            EXPECT_TRUE(fs::exists(b.program("T.app.old")));
        }
        {  // A subtree that cannot be removed is set aside under the helper's pid.
            MoveBed b(volume);
            b.app("T.app.old", "1");
            // An immutable file cannot be unlinked, not even by root, so the tree above it cannot
            // be emptied. The top folder can still be renamed, and that frees the name.
            ASSERT_TRUE(setImmutable(b / "T.app.old/share/data.txt", true));
            EXPECT_TRUE(clearOrStop(b.run, b.folder(), "T.app.old", b.report));
            EXPECT_TRUE(b.report.lines().empty());
            EXPECT_FALSE(fs::exists(b / "T.app.old"));
            // The suffix is the pid in digits, the form the sweep in the next test recognises.
            EXPECT_TRUE(fs::exists(b / ("T.app.old.stuck." + std::to_string(::getpid())) / "share/data.txt"));
        }
    }
}

TEST(Restore, CopiesSetAsideAreSweptOnceAnHourOld) {
    RestoreBed b;
    // An entry is swept when its name is X.old or .X.incoming followed by ".stuck." and digits,
    // and it is over an hour old. The limit is 3600 s, so 3700 s qualifies and 600 s does not.
    struct Entry {
        std::string name;
        double age;
        bool swept;
    } entries[] = {
        {"X.old.stuck.123", 3700, true},
        {".X.incoming.stuck.456", 3700, true},
        {"X.old.stuck.789", 600, false},        // younger than an hour
        {"X.old.stuck.abc", 3700, false},       // not set aside by a helper
        {"Y.old.stuck.123", 3700, false},       // another install folder's
        {".X.incoming.stuck.", 3700, false},
    };
    for (const auto& e : entries) {
        writeFile(b / e.name / "bin/orlen-player", "x");
        // The age is set last, because creating bin inside the entry sets the entry's modification
        // time to now.
        ageBy(b / e.name, e.age);
    }
    EXPECT_EQ(b.command(), Outcome::done);
    for (const auto& e : entries) EXPECT_EQ(fs::exists(b / e.name), !e.swept) << e.name;
    // Sweeping is reported before the restore, and the swept entries come in name order: "." sorts
    // before "X", although the table creates them the other way round.
    EXPECT_EQ(b.report.lines(),
              (std::vector<std::string>{
                  "removed " + b.path(".X.incoming.stuck.456") + ", a copy an earlier run could not remove and set aside",
                  "removed " + b.path("X.old.stuck.123") + ", a copy an earlier run could not remove and set aside",
                  "restored " + b.path("X") + " from " + b.path("X.old") +
                      ", which a cut-off swap left there (com.example.x v1.0 (1))"}));
}

TEST(Restore, TheBuiltProgramRestoresOrRefusesWithItsExitStatus) {
    RestoreBed b;
    const std::string log = (b.top() / "updater.log").string();
    const std::vector<std::string> argv = {helperProgram(), "restore", "--old", b.path("X.old"), "--dest", b.path("X"),
                                           "--id", "com.example.x", "--log", log};
    const auto old = b.idOf("X.old");
    // Runs the helper as a process of its own, so the exit status and the printed summary are
    // checked as a caller gets them.
    auto r = test::run(argv);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "qxu-swap: restored " + b.path("X") + " from " + b.path("X.old") +
                         ", which a cut-off swap left there (com.example.x v1.0 (1))\n");
    EXPECT_EQ(b.idOf("X"), old);
    // The log line starts with the time, so the search begins at the role.
    EXPECT_NE(slurp(log).find(" helper: restored " + b.path("X")), std::string::npos);

    // With an application at X already: exit 1, both left.
    b.app("X.old", "2", "com.example.x");
    // The new copy is sealed and has the right identifier, so the app the first run put at X is
    // the one reason the same arguments now fail.
    b.seal("X.old");
    const auto second = b.idOf("X.old");
    r = test::run(argv);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "qxu-swap: " + b.path("X") + " is there already; " + b.path("X.old") + " left alone\n");
    EXPECT_EQ(b.idOf("X"), old);
    EXPECT_EQ(b.idOf("X.old"), second);
}
