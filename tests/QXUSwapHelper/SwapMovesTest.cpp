// The swap of an incoming copy with the installed folder, on ext4 and tmpfs:
// real exchanges judged by identity, the record written before the move and
// kept byte for byte in doubt, faults put in at the hooks, copies started
// from the installed folder at the pause points, a stall, volumes without an
// exchange, and the gate probed from a second open description.
#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>
#include <regex>

#include "Core/Json.hpp"
#include "QXUSwapHelper/SwapMoves.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"
#include "LockTestSupport.hpp"
#include "MoveTestSupport.hpp"

using namespace qx;
using namespace swaptest;

namespace {

// The tests vary the build alone: id and version stay fixed, so buildOf("2") appears in the
// reports as "com.example.t v1.0 (2)".
BundleInfo buildOf(const std::string& b) { return {"com.example.t", "1.0", b}; }

// Build 1 installed at T.app, build 2 beside it as the incoming copy.
struct SwapBed : MoveBed {
    explicit SwapBed(const fs::path& base) : MoveBed(base) {
        app("T.app", "1");
        app(".T.app.incoming", "2");
    }
    // The record lies beside the app, in the same folder as both trees.
    fs::path record() const { return *this / ".T.app.qxu-record"; }
    // Both names are relative to the folder passed in. The wanted build defaults to 2, which is
    // what the incoming copy carries, so a plain swap() is the case that should succeed.
    SwapResult swap(const MoveContext& ctx = {}, const BundleInfo& want = buildOf("2")) {
        return swapOpDetailed(run, folder(), ".T.app.incoming", "T.app", want, ctx, report);
    }
    // An empty string when nothing was reported, so a comparison fails cleanly instead of reading
    // from an empty list.
    std::string last() const { return report.lines().empty() ? "" : report.lines().back(); }
    std::string path(const std::string& name) const { return (*this / name).string(); }
};

// Installs a filter that makes every renameat2 with flags fail with EINVAL,
// as a volume without the exchange answers; for the calling process only.
bool refuseFlaggedRenames() {
    // Reads the system call number first; anything but renameat2 jumps 3 ahead to the allow. For
    // renameat2 it loads the fifth argument, the flags: 0 jumps over the error to the allow, any
    // other value falls into EINVAL. An exchange (flag value 2) therefore fails, while a plain
    // rename still works and would show up as a moved tree.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog prog{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    // The kernel wants no_new_privs set before an unprivileged process may install a filter, hence
    // the order. A filter cannot be taken off again, so this belongs in a child process.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

}  // namespace

TEST(SwapMoves, AnExchangeTradesTheTwoTreesAndLeavesNoRecord) {
    for (const auto& volume : moveVolumes()) {
        SCOPED_TRACE(volume.string());
        SwapBed b(volume);
        // Identities are noted before the swap because they travel with the trees; names and
        // metadata alone could not show which tree ended up where.
        const auto installed = b.idOf("T.app"), incoming = b.idOf(".T.app.incoming");
        std::string recorded;
        // Each flag starts at the opposite of what is expected, so a pause point that is never
        // reached fails the test.
        bool gateFreeAtRecord = false, gateFreeAtExchange = true, sharedGateAtExchange = true;
        // The hook gets the name of the point the swap has reached. At "record" the record is
        // written and the gate still free; at "exchange" the gate is held and the trees have not
        // moved yet.
        b.run.hooks.pause = [&](const std::string& at) {
            const fs::path gate = b / ".T.app.qxu-gate";
            if (at == "record") {
                recorded = slurp(b.record());
                // The last argument asks for a shared lock when true and an exclusive one when
                // false.
                gateFreeAtRecord = lockableElsewhere(gate, false);
            }
            if (at == "exchange") {
                gateFreeAtExchange = lockableElsewhere(gate, false);
                // A starting copy takes the gate shared, so a swap holding it merely shared would
                // let one in. Failing this probe too shows that the hold is exclusive.
                sharedGateAtExchange = lockableElsewhere(gate, true);
            }
        };
        EXPECT_EQ(b.swap(), (SwapResult{Outcome::done, false}));
        EXPECT_EQ(b.last(), "exchanged in one step: " + b.path("T.app") + " now holds com.example.t v1.0 (2)");
        EXPECT_EQ(b.idOf("T.app"), incoming);
        EXPECT_EQ(b.idOf(".T.app.incoming"), installed);
        // The previous build is not deleted by the swap; it now sits under the incoming name.
        EXPECT_EQ(info(b.path(".T.app.incoming")), buildOf("1"));
        EXPECT_FALSE(fs::exists(b.record())) << "no record left";
        auto json = orlen::json::parse(recorded);
        ASSERT_TRUE(json) << "the record was on disk before anything moved";
        EXPECT_EQ(orlen::json::stringMember(*json, "op"), "swap");
        // The record names the installed folder by the identity it had before the move, which lets
        // a later run tell whether the move happened.
        EXPECT_EQ(orlen::json::stringMember(*json, "dest-id"), installed->description());
        EXPECT_TRUE(gateFreeAtRecord) << "the gate is taken after the record";
        EXPECT_FALSE(gateFreeAtExchange) << "nobody else can take the gate at the exchange";
        EXPECT_FALSE(sharedGateAtExchange) << "nor can a starting copy";
        EXPECT_TRUE(lockableElsewhere(b / ".T.app.qxu-gate", false)) << "the swap's own gate goes with it";
    }
}

TEST(SwapMoves, EqualMetadataIsJudgedByIdentityAndAMoveLandsOnAMissingName) {
    SwapBed b(fs::temp_directory_path());
    // Both trees carry build 2: only the identities tell them apart.
    fs::remove_all(b / "T.app");
    // Rebuilt with the same id, version and build as the incoming copy, so a check by metadata
    // would call the swap done even if nothing had moved.
    b.app("T.app", "2");
    const auto installed = b.idOf("T.app"), incoming = b.idOf(".T.app.incoming");
    EXPECT_EQ(b.swap().outcome, Outcome::done);
    EXPECT_EQ(b.idOf("T.app"), incoming);
    EXPECT_EQ(b.idOf(".T.app.incoming"), installed);

    // Onto a missing name: one exclusive move, recorded as a move.
    fs::remove_all(b / "T.app");
    std::string op;
    b.run.hooks.pause = [&](const std::string& at) {
        // The record is gone once the swap returns, so its op has to be read at the pause point.
        if (at == "record") op = orlen::json::stringMember(*orlen::json::parse(slurp(b.record())), "op").value_or("");
    };
    EXPECT_EQ(b.swap(), (SwapResult{Outcome::done, false}));
    EXPECT_EQ(op, "move");
    EXPECT_EQ(b.last(), "moved in one step: " + b.path("T.app") + " now holds com.example.t v1.0 (2)");
    EXPECT_EQ(b.idOf("T.app"), installed);
    // A move leaves nothing under the old name, unlike an exchange; symlink_status makes sure not
    // even a dangling link remains.
    EXPECT_FALSE(fs::exists(fs::symlink_status(b / ".T.app.incoming")));

    // A landing whose record cannot be removed keeps the previous folder's name.
    SwapBed kept(fs::temp_directory_path());
    // Makes one removal of the record fail. The swap still counts as done, but the second member
    // of the result turns true because the record stays on disk.
    kept.run.hooks.recordUnlinkFailures = 1;
    EXPECT_EQ(kept.swap(), (SwapResult{Outcome::done, true}));
    EXPECT_EQ(kept.last(), "exchanged in one step: " + kept.path("T.app") +
                               " now holds com.example.t v1.0 (2); its record " + kept.record().string() +
                               " could not be removed (errno 1), so the previous bundle stays at " +
                               kept.path(".T.app.incoming") + " until the next run settles the record");
}

TEST(SwapMoves, RefusalsBeforeTheRecordChangeNothing) {
    struct Case {
        std::string what;
        // The case changes the bed before the swap starts, and the expected line is a function
        // because it quotes paths that differ from bed to bed.
        std::function<void(SwapBed&)> arrange;
        BundleInfo want;
        std::function<std::string(SwapBed&)> line;
    } cases[] = {
        {"another build incoming", [](SwapBed&) {}, buildOf("3"),
         [](SwapBed&) { return "the incoming copy holds com.example.t v1.0 (2), not com.example.t v1.0 (3); nothing changed"; }},
        {"a link at the installed name",
         [](SwapBed& b) {
             // The link leads to a perfectly good build 1 in the same folder. What counts is that
             // the installed name is a link, not what lies behind it.
             fs::rename(b / "T.app", b / "Real.app");
             fs::create_directory_symlink("Real.app", b / "T.app");
         },
         buildOf("2"), [](SwapBed& b) { return b.path("T.app") + " is a link or a file; nothing changed"; }},
        {"another app installed",
         [](SwapBed& b) {
             fs::remove_all(b / "T.app");
             // Another id is the reason to refuse here; the build number plays no part, as the
             // installed build is never compared with the wanted one in these cases.
             b.app("T.app", "9", "com.example.other");
         },
         buildOf("2"),
         [](SwapBed& b) {
             return b.path("T.app") + " holds com.example.other v1.0 (9), another app; nothing changed";
         }},
    };
    for (auto& c : cases) {
        SwapBed b(fs::temp_directory_path());
        c.arrange(b);
        const auto installed = b.idOf("T.app"), incoming = b.idOf(".T.app.incoming");
        // Set by any pause point. The first one a swap meets is the one after the record, so false
        // means that the refusal came earlier.
        bool paused = false;
        b.run.hooks.pause = [&](const std::string&) { paused = true; };
        EXPECT_EQ(b.swap({}, c.want), (SwapResult{Outcome::refused, false})) << c.what;
        // Compares the entire report, so an extra line would fail as well as a wrong one.
        EXPECT_EQ(b.report.lines(), std::vector<std::string>{c.line(b)}) << c.what;
        EXPECT_FALSE(paused) << c.what << ": nothing was recorded";
        EXPECT_FALSE(fs::exists(b.record())) << c.what;
        EXPECT_EQ(b.idOf("T.app"), installed) << c.what;
        EXPECT_EQ(b.idOf(".T.app.incoming"), incoming) << c.what;
    }

    // A copy running from the installed folder stops the swap before the record.
    SwapBed b(fs::temp_directory_path());
    // Starts the program inside the installed bundle and keeps it running while the swap scans.
    Sleeper running(b.program("T.app"));
    EXPECT_EQ(b.swap().outcome, Outcome::refused);
    EXPECT_EQ(b.last(), "a process runs from " + b.path("T.app") + " (pid " + std::to_string(running.pid()) + " runs " +
                            b.program("T.app").string() + "); nothing changed");
    EXPECT_FALSE(fs::exists(b.record()));
}

TEST(SwapMoves, ACopyStartedAfterTheRecordIsSeenByTheFinalScan) {
    for (const bool extraPass : {false, true}) {
        SCOPED_TRACE(extraPass ? "on the extra pass" : "on the final scan");
        SwapBed b(fs::temp_directory_path());
        const auto installed = b.idOf("T.app");
        // Declared outside the hook so that the process outlives the hook call and is still there
        // for the scan that should find it.
        std::unique_ptr<Sleeper> late;
        auto start = [&] { late = std::make_unique<Sleeper>(b.program("T.app")); };
        // On the extra pass the copy starts after the final scan has already found nothing, so
        // that scan cannot be the one to catch it. In the other case it starts right after the
        // record, ahead of the final scan.
        if (extraPass)
            b.run.hooks.afterFinalScan = start;
        else
            b.run.hooks.pause = [&](const std::string& at) {
                if (at == "record") start();
            };
        MoveContext ctx;
        // A shared holder is what makes the swap scan once more. It is set in just the one case,
        // so the plain case depends on the final scan alone.
        ctx.sharedHolder = extraPass;
        EXPECT_EQ(b.swap(ctx), (SwapResult{Outcome::refused, false}));
        // The start hook must have run, otherwise the pid below would be read through a null
        // pointer.
        ASSERT_TRUE(late);
        const std::string why = "pid " + std::to_string(late->pid()) + " runs " + b.program("T.app").string();
        EXPECT_EQ(b.last(), "a process started from " + b.path("T.app") +
                                (extraPass ? " (seen on the extra pass the shared lock's holder asks for: " : " (") +
                                why + ") after the checks; nothing changed");
        // The record had been written by then in both cases, so a refusal at this stage has to
        // remove it as well.
        EXPECT_FALSE(fs::exists(b.record())) << "the record is taken back";
        EXPECT_EQ(b.idOf("T.app"), installed);
    }
}

TEST(SwapMoves, FinalChecksRefuseAReplacedFolderCopyOrApp) {
    struct Case {
        std::string what;
        // Runs from the beforeMove hook, once the earlier checks have passed, so that the last
        // checks before the move are the ones that must notice.
        std::function<void(SwapBed&)> fault;
        std::function<std::string(SwapBed&)> problem;
    } cases[] = {
        {"the folder replaced",
         [](SwapBed& b) {
             // The folder keeps its contents under a new name and an empty one takes its path.
             // Work through the path would now reach the wrong folder.
             fs::rename(b.apps(), b.top() / "Apps.moved");
             fs::create_directory(b.apps());
         },
         [](SwapBed& b) { return "the folder at " + b.apps().string() + " is no longer the folder checked"; }},
        {"the incoming copy replaced by an equal one",
         [](SwapBed& b) {
             fs::rename(b / ".T.app.incoming", b / "aside");
             // The same build in a new folder: metadata agrees, the identity does not.
             b.app(".T.app.incoming", "2");
         },
         [](SwapBed&) { return std::string("the incoming copy was replaced"); }},
        {"the app replaced",
         [](SwapBed& b) {
             fs::rename(b / "T.app", b / "aside");
             b.app("T.app", "1");
         },
         [](SwapBed& b) { return "the app at " + b.path("T.app") + " was replaced"; }},
        {"the gate file replaced",
         [](SwapBed& b) {
             fs::remove(b / ".T.app.qxu-gate");
             // The lock stays on the deleted file, while a starting copy would open the new one
             // and find it free. The gate would then keep nobody out.
             writeFile(b / ".T.app.qxu-gate", "");
         },
         [](SwapBed& b) { return "the lock file " + b.path(".T.app.qxu-gate") + " no longer names the lock held"; }},
    };
    for (auto& c : cases) {
        SwapBed b(fs::temp_directory_path());
        b.folder();
        b.run.hooks.beforeMove = [&] { c.fault(b); };
        EXPECT_EQ(b.swap(), (SwapResult{Outcome::refused, false})) << c.what;
        EXPECT_EQ(b.last(), c.problem(b) + " after the checks; nothing changed") << c.what;
        // In the first case the folder that was checked now lies at Apps.moved. The record must be
        // gone from there, so looking at the old path would pass without proving anything.
        const fs::path checked = fs::exists(b.top() / "Apps.moved") ? b.top() / "Apps.moved" : b.apps();
        EXPECT_FALSE(fs::exists(checked / ".T.app.qxu-record")) << c.what << ": the record is taken back";
        // Build 1 must still be at the installed name; where the app itself was replaced, this is
        // the equal tree the fault put there.
        EXPECT_EQ(info((checked / "T.app").string()), buildOf("1")) << c.what;
    }
}

TEST(SwapMoves, DoubtAfterTheMoveKeepsTheRecordByteForByte) {
    SwapBed b(fs::temp_directory_path());
    std::string recorded;
    b.run.hooks.pause = [&](const std::string& at) {
        if (at == "record") recorded = slurp(b.record());
    };
    // Right after the exchange an equal copy (build 2, another inode) takes the installed name.
    b.run.hooks.afterMove = [&] {
        // The tree that landed goes aside, and one with the right build but another identity takes
        // its name. The call reported success, yet the disk no longer confirms it, and the swap
        // may claim neither success nor refusal.
        fs::rename(b / "T.app", b / "T.app.landed");
        b.app("T.app", "2");
    };
    // Doubt comes with true in the second member: the record is still on disk.
    EXPECT_EQ(b.swap(), (SwapResult{Outcome::doubt, true}));
    // Read after the swap, because the report quotes the identities found after the move, not
    // those from before it.
    const auto now = b.idOf("T.app"), aside = b.idOf(".T.app.incoming");
    EXPECT_EQ(b.last(), "the exchange is in doubt (renameat2 returned success, then T.app was " + now->description() +
                            " holding com.example.t v1.0 (2) and .T.app.incoming was " + aside->description() +
                            "); nothing more is changed, and its record " + b.record().string() +
                            ", written before the move, is kept as it was for the next run to settle");
    // The next run settles the matter from this record, so it must not be rewritten with anything
    // learned after the move.
    EXPECT_EQ(slurp(b.record()), recorded);
    EXPECT_TRUE(fs::exists(b / "T.app.landed") && fs::exists(b / ".T.app.incoming")) << "nothing removed";
}

TEST(SwapMoves, AHelperKilledRightAfterTheExchangeLeavesWhatTheNextRunSettles) {
    SwapBed b(fs::temp_directory_path());
    b.folder();
    const auto installed = b.idOf("T.app"), incoming = b.idOf(".T.app.incoming");
    pid_t child = ::fork();
    if (child == 0) {
        // SIGKILL cannot be caught, so no destructor or cleanup runs and the disk stays as it is
        // right after the exchange. The hook is set in the child's copy of the bed and leaves the
        // parent's alone.
        b.run.hooks.afterMove = [] { ::kill(::getpid(), SIGKILL); };
        b.swap();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that got past the hook would leave through _exit(0) and fail here, so the checks
    // below do describe a killed helper.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(b.idOf("T.app"), incoming);
    EXPECT_EQ(b.idOf(".T.app.incoming"), installed);
    ASSERT_TRUE(fs::exists(b.record()));
    // The record names the identities from before the move; finding them traded on disk shows that
    // the swap had landed, so the run reports it and clears the record.
    EXPECT_EQ(resolveMarker(b.run, b.folder(), "T.app").text,
              "an earlier swap at " + b.path("T.app") + " had landed before its helper could report; its record is cleared");
}

TEST(SwapMoves, AStallPastTheBoundRescansBeforeTheExchange) {
    for (const bool copyStarts : {true, false}) {
        SCOPED_TRACE(copyStarts ? "a copy starts in the stall" : "nothing starts");
        SwapBed b(fs::temp_directory_path());
        // The bound is 1 and the hook moves the clock by 1.5, from 100 to 101.5, so both cases
        // exceed it without any real waiting.
        b.run.hooks.stallAfter = 1;
        double now = 100;  // the move's clock: the run stalls 1.5 s before the exchange
        b.run.hooks.moveClock = [&] { return now; };
        std::unique_ptr<Sleeper> late;
        b.run.hooks.pause = [&](const std::string& at) {
            // The other pause points are skipped, so the copy starts and the clock jumps after the
            // final scan, at the last point before the exchange.
            if (at != "exchange") return;
            if (copyStarts) late = std::make_unique<Sleeper>(b.program("T.app"));
            now += 1.5;
        };
        const auto result = b.swap();
        if (!copyStarts) {
            // Passing the bound leads to another scan, not to a refusal; with nothing running, the
            // exchange goes ahead.
            EXPECT_EQ(result.outcome, Outcome::done) << "a stall alone does not stop the swap";
            continue;
        }
        EXPECT_EQ(result, (SwapResult{Outcome::refused, false}));
        std::smatch m;
        const std::regex line("a process started from (.*) while this run stalled ([0-9]+\\.[0-9]) s from the start of "
                              "its final scan \\(pid ([0-9]+) runs (.*)\\); nothing changed");
        // Kept in a named variable because the match results point into the string and would
        // dangle if it were a temporary.
        const std::string last = b.last();
        ASSERT_TRUE(std::regex_match(last, m, line)) << last;
        EXPECT_EQ(m[1].str(), b.path("T.app"));
        EXPECT_GE(std::stod(m[2].str()), 1.5);
        EXPECT_EQ(m[3].str(), std::to_string(late->pid()));
        EXPECT_FALSE(fs::exists(b.record()));
    }
}

TEST(SwapMoves, WithoutAnExchangeBothTreesStayAndNoOtherRenameIsTried) {
    const std::string byHand =
        "this volume has no atomic exchange (ENOTSUP); nothing changed, the installed app stays, and this build "
        "installs by hand";
    {  // The hook: no call is made.
        SwapBed b(fs::temp_directory_path());
        const auto installed = b.idOf("T.app"), incoming = b.idOf(".T.app.incoming");
        // Makes the swap act as if the volume had no exchange, so this block covers the refusal
        // and its wording, and the child below covers the kernel's own answer.
        b.run.hooks.noExchange = true;
        EXPECT_EQ(b.swap(), (SwapResult{Outcome::refused, false}));
        EXPECT_EQ(b.last(), byHand);
        EXPECT_EQ(b.idOf("T.app"), installed);
        EXPECT_EQ(b.idOf(".T.app.incoming"), incoming);
        EXPECT_FALSE(fs::exists(b.record()));
    }
    // The kernel answering EINVAL, as a volume without the exchange does: in
    // a child whose renames with flags all fail so.
    SwapBed b(fs::temp_directory_path());
    b.folder();
    const auto installed = b.idOf("T.app"), incoming = b.idOf(".T.app.incoming");
    // The filter stays for the life of the process, so it goes into a child. The child's report is
    // lost to the parent, hence the outcome's number and the last line come back joined in one
    // string.
    const std::string answer = inChild([&] {
        // Without the filter the exchange would simply succeed; this answer matches nothing
        // expected, so the test fails with the reason in view.
        if (!refuseFlaggedRenames()) return std::string("no filter");
        auto result = b.swap();
        return std::to_string(static_cast<int>(result.outcome)) + "|" + b.last();
    });
    // The kernel's EINVAL must end in the same line as the hook, which names ENOTSUP: both mean
    // that the volume cannot exchange.
    EXPECT_EQ(answer, "1|" + byHand);
    EXPECT_EQ(b.idOf("T.app"), installed);
    EXPECT_EQ(b.idOf(".T.app.incoming"), incoming);
    EXPECT_FALSE(fs::exists(b.record()));
}

TEST(SwapMoves, GateCapsAndAGateKeptForTheCaller) {
    SwapBed b(fs::temp_directory_path());
    // Held shared by a starting copy: the swap stands down within its brief cap.
    writeFile(b / ".T.app.qxu-gate", "");
    {
        // The gate file was written first so that this holder has something to lock. Its shared
        // lock is enough to keep the swap from taking the gate exclusively.
        Holder starting((b / ".T.app.qxu-gate").string(), true);
        MoveContext ctx;
        // A short cap, so the swap gives up on the gate soon instead of holding up the test.
        ctx.brief = 0.3;
        EXPECT_EQ(b.swap(ctx), (SwapResult{Outcome::refused, false}));
        EXPECT_EQ(b.last(), "a copy of the app at " + b.path("T.app") +
                                " is starting (it holds the swap gate beside it in its launch check); leaving it and the "
                                "staging alone; nothing changed");
        EXPECT_FALSE(fs::exists(b.record()));
    }
    // A gate taken into the caller's holder outlives the swap.
    HeldLocks kept(b.run);
    MoveContext ctx;
    // With a holder supplied, the gate's lock passes to it instead of ending with the swap. The
    // caller can go on working while starting copies stay out, and must release it itself. The
    // refusal above changed nothing, so the same bed still swaps.
    ctx.gateHeld = &kept;
    EXPECT_EQ(b.swap(ctx).outcome, Outcome::done);
    // Even a shared lock is refused, so the gate is still held exclusively after the swap has
    // returned.
    EXPECT_FALSE(lockableElsewhere(b / ".T.app.qxu-gate", true));
    kept.release();
    EXPECT_TRUE(lockableElsewhere(b / ".T.app.qxu-gate", false));
}

TEST(SwapMoves, WaitWhileRunningAnswersAFreshScan) {
    MoveBed b(fs::temp_directory_path());
    b.app("T.app", "1");
    int scans = 0;
    // Counts the scans through the hook, since the returned list alone cannot show whether one or
    // two were made.
    b.run.hooks.scanning = [&](const std::string&) { ++scans; };
    // With nothing running the wait ends at once, far below its cap of 30.
    EXPECT_TRUE(waitWhileRunningScan(b.run, (b / "T.app").string(), 30).empty());
    EXPECT_EQ(scans, 2) << "an empty scan, then the fresh one answered";

    Sleeper running(b.program("T.app"));
    // The program does not stop by itself here, so the wait runs into its cap of 0.4 and returns
    // what it still finds.
    const auto found = waitWhileRunningScan(b.run, (b / "T.app").string(), 0.4);
    // Asserted, because front() on an empty list would be undefined.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front(), RunMatch::atPath(running.pid(), b.program("T.app").string()));
}
