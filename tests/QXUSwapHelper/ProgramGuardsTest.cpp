// The built qxu-swap against the guards its self-test pins down, from the
// outside: a FIFO at the shared lock path never blocks the probe, an install
// lock held by another process ends a second install with its lock time, and
// a record cut short beside an install folder stops a restore and is kept as
// it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "InstallBed.hpp"
#include "LockTestSupport.hpp"
#include "MoveTestSupport.hpp"
#include "Platform/FileSystem.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/FileID.hpp"

using namespace swaptest;

namespace {

bool saysIt(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool isFifo(const fs::path& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

TEST(ProgramGuards, AFifoAtTheSharedLockPathIsProbedWithoutBlockingAndLeftThere) {
    const fs::path top = fs::canonical(test::freshFolder("guards-fifo"));
    const std::string bundle = (top / "Apps/FIFO").string();
    makeBundle(bundle, "com.example.fifo", "1.0", "1");
    const std::string lock = qx::SwapPaths::lockPath(bundle);
    std::error_code ignored;
    fs::remove(lock, ignored);
    ASSERT_EQ(orlen::FileSystem::makeFifo(lock, 0644), 0) << lock;

    // A blocking open of the pipe would wait for a writer forever: the bound
    // only keeps a fault from hanging the suite.
    const auto probe = test::run({helperProgram(), "lock-path", "--bundle", bundle, "--probe"}, {}, 20);
    EXPECT_FALSE(probe.timedOut) << "the probe blocked on the FIFO";
    EXPECT_EQ(probe.status, 0) << probe.out << probe.err;
    const auto lines = linesOf(probe.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("probe: unusable: ", 0), 0u) << probe.out;
    EXPECT_TRUE(saysIt(lines.back(), "relying on the process checks")) << probe.out;
    EXPECT_TRUE(isFifo(lock)) << "the probe moved or replaced the FIFO";
    fs::remove(lock, ignored);
}

TEST(ProgramGuards, ASecondInstallWhileAnotherProcessHoldsTheInstallLockEndsTimedOutAndChangesNothing) {
    InstallBed bed;
    const fs::path lock = bed.opt() / ".Orlen Test.qxu-lock";
    const auto installedBefore = qx::fileID(bed.dest().string(), false);
    Holder other(lock.string(), false);
    ASSERT_TRUE(Holder::heldByOthers(lock.string()));

    EXPECT_EQ(bed.run(bed.install(helperProgram(), {"--lock-wait", "0.5"}), bed.env()), 3) << bed.summary();
    EXPECT_TRUE(saysIt(bed.summary(), "another install holds the install lock beside ")) << bed.summary();
    EXPECT_EQ(bed.installed().build, "1");
    EXPECT_EQ(qx::fileID(bed.dest().string(), false), installedBefore);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(bed.staged()))) << "the staging was not left for the next try";
    EXPECT_FALSE(fs::exists(fs::symlink_status(bed.incoming())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(bed.opt() / ".Orlen Test.qxu-record")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(bed.final())));
}

TEST(ProgramGuards, ARecordCutShortStopsARestoreAndStaysByteForByte) {
    MoveBed bed(fs::temp_directory_path());
    bed.app("X.old", "1", "com.example.x");
    ASSERT_FALSE(qx::Seal::seal((bed / "X.old").string(), qx::Seal::KeyPair::generate()));
    const auto oldBefore = bed.idOf("X.old");
    const fs::path record = bed / ".X.qxu-record";
    const std::string whole = "{\"dest\":\"X\",\"dest-id\":\"missing\",\"op\":\"restore\",\"other\":\"X.old\","
                              "\"qxu-swap-record\":1}";
    const std::string cut = whole.substr(0, whole.size() - 12);
    writeFile(record, cut);

    const auto r = test::run({helperProgram(), "restore", "--old", (bed / "X.old").string(), "--dest",
                              (bed / "X").string(), "--id", "com.example.x"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(saysIt(r.out, "is malformed (its JSON does not parse (cut short, or not a record)); it is kept, to be "
                           "settled by hand; nothing restored until it is settled"))
        << r.out;
    EXPECT_EQ(slurp(record), cut);
    EXPECT_FALSE(fs::exists(fs::symlink_status(bed / "X")));
    EXPECT_EQ(bed.idOf("X.old"), oldBefore);
}
