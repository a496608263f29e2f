// Swaps interrupted for real in the built helpers: the rehearsal helper cut
// right after its exchange, or killed while it waits with its record
// written, or finding its volume turned read-only while it waits there (an
// ext4 image, root only), and the next real install settling what it left
// by the record; and a record planted at the size limit and one byte over it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "InstallBed.hpp"
#include "QXUSwapHelper/FileID.hpp"

using namespace swaptest;

namespace interrupted {

bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// How often each sentinel file name appears anywhere under `top`.
std::map<std::string, int> sentinelCounts(const fs::path& top) {
    std::map<std::string, int> counts;
    for (const auto& entry : fs::recursive_directory_iterator(top))
        if (entry.path().filename().string().rfind("sentinel-", 0) == 0) ++counts[entry.path().filename().string()];
    return counts;
}

// Every file and link under `top` with its bytes (or target), the lock and
// gate files left out (a run makes them beside the bundle to lock).
std::map<std::string, std::string> contents(const fs::path& top) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".qxu-lock") || name.ends_with(".qxu-gate")) continue;
        const std::string key = fs::relative(entry.path(), top).string();
        if (entry.is_symlink())
            out[key] = "link " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            out[key] = slurp(entry.path());
        else
            out[key] = "folder";
    }
    return out;
}

// A swap record of the installed name that never moved anything (its
// incoming copy gone, the installed folder as recorded), padded with a
// string field to exactly `size` bytes.
std::string plantedRecord(const InstallBed& bed, std::size_t size) {
    const auto id = qx::fileID(bed.dest().string(), false);
    if (!id) throw std::runtime_error("the installed folder has no identity");
    const std::string head = R"({"qxu-swap-record":1,"op":"swap","folder":")" + bed.opt().string() +
                             R"(","dest":"Orlen Test","other":".Orlen Test.incoming","dest-id":")" +
                             id->description() + R"(","other-id":"1:2","state":"intent","pad":")";
    if (head.size() + 2 > size) throw std::runtime_error("the record's head alone is larger than asked");
    return head + std::string(size - head.size() - 2, 'x') + "\"}";
}

}  // namespace interrupted

using namespace interrupted;

TEST(InterruptedSwap, ACutRightAfterTheExchangeIsSettledAsLandedWithEverySentinelOnce) {
    InstallBed bed;
    Child helper(bed.install(rehearsalProgram()), bed.env({{"QXU_REHEARSAL_CUT", "1"}}), bed.out());
    ASSERT_EQ(helper.wait(), 137) << bed.logText();
    ASSERT_TRUE(fs::exists(bed.opt() / ".Orlen Test.qxu-record")) << "the cut left no record";

    EXPECT_EQ(bed.run(bed.install(helperProgram()), bed.env()), 0) << bed.summary();
    const std::string log = bed.logText();
    EXPECT_TRUE(mentions(log, "had landed before its helper could report")) << log;
    auto now = bed.installed();
    EXPECT_TRUE(now.problem.empty()) << now.problem;
    EXPECT_EQ(now.build, "2") << log;
    for (const auto& [name, count] : sentinelCounts(bed.opt())) EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(sentinelCounts(bed.opt()).count("sentinel-2"), 1u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(bed.incoming())));
    EXPECT_TRUE(bed.launchGatePasses());
}

TEST(InterruptedSwap, AKillWhileTheRecordWaitsIsSettledAsNeverMoved) {
    InstallBed bed;
    Child helper(bed.install(rehearsalProgram()), bed.pauseAt("record"), bed.out());
    ASSERT_TRUE(bed.paused("record"));
    ASSERT_TRUE(fs::exists(bed.opt() / ".Orlen Test.qxu-record")) << "no record at the pause";
    helper.killNow();
    EXPECT_EQ(bed.installed().build, "1");

    EXPECT_EQ(bed.run(bed.install(helperProgram()), bed.env()), 0) << bed.summary();
    const std::string log = bed.logText();
    EXPECT_TRUE(mentions(log, "never moved anything")) << log;
    EXPECT_FALSE(mentions(log, "had landed before its helper could report")) << log;
    auto now = bed.installed();
    EXPECT_TRUE(now.problem.empty()) << now.problem;
    EXPECT_EQ(now.build, "2") << log;
    EXPECT_TRUE(bed.launchGatePasses());
}

TEST(InterruptedSwap, ARecordOfExactly64KBIsSettledAndOneByteMoreStopsTheInstallTouchingNothing) {
    {
        InstallBed bed;
        writeFile(bed.opt() / ".Orlen Test.qxu-record", plantedRecord(bed, 65536), fs::perms(0600));
        ASSERT_EQ(fs::file_size(bed.opt() / ".Orlen Test.qxu-record"), 65536u);
        EXPECT_EQ(bed.run(bed.install(helperProgram()), bed.env()), 0) << bed.summary();
        EXPECT_TRUE(mentions(bed.logText(), "never moved anything")) << bed.logText();
        EXPECT_EQ(bed.installed().build, "2") << bed.logText();
        EXPECT_FALSE(fs::exists(bed.opt() / ".Orlen Test.qxu-record"));
    }
    {
        InstallBed bed;
        writeFile(bed.opt() / ".Orlen Test.qxu-record", plantedRecord(bed, 65537), fs::perms(0600));
        const auto before = contents(bed.home());
        EXPECT_NE(bed.run(bed.install(helperProgram()), bed.env()), 0) << bed.summary();
        EXPECT_TRUE(mentions(bed.logText(), "larger than 64 KB")) << bed.logText();
        EXPECT_EQ(contents(bed.home()), before) << bed.logText();
        EXPECT_EQ(bed.installed().build, "1");
    }
}

namespace interrupted {

// A small ext4 image (errors=remount-ro) mounted over the bed's install
// folder with what it held copied in; unmounted on every way out. Root only.
class ImageOverOpt {
public:
    explicit ImageOverOpt(const InstallBed& bed) : bed_(bed) {
        const fs::path image = bed.top() / "opt.ext4", kept = bed.top() / "opt-kept";
        if (!sh("truncate -s 24M " + q(image) + " && mkfs.ext4 -q -F " + q(image))) return;
        fs::rename(bed.opt(), kept);
        fs::create_directory(bed.opt());
        if (!sh("mount -o loop,errors=remount-ro " + q(image) + " " + q(bed.opt()))) {
            fs::remove(bed.opt());
            fs::rename(kept, bed.opt());
            return;
        }
        mounted_ = true;
        sh("cp -a " + q(kept) + "/. " + q(bed.opt()));
    }
    ~ImageOverOpt() {
        if (mounted_) sh("umount -l " + q(bed_.opt()));
    }
    bool mounted() const { return mounted_; }
    bool remount(const char* how) const { return sh(std::string("mount -o remount,") + how + " " + q(bed_.opt())); }

private:
    static std::string q(const fs::path& path) { return "'" + path.string() + "'"; }
    static bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
    const InstallBed& bed_;
    bool mounted_ = false;
};

}  // namespace interrupted

TEST(InterruptedSwap, AVolumeTurnedReadOnlyWhileTheRecordWaitsNeverEndsDoneAndTheNextRunSettlesIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting the ext4 image needs root";
    InstallBed bed;
    ImageOverOpt image(bed);
    if (!image.mounted()) GTEST_SKIP() << "no loop device: the ext4 image could not be mounted";
    ASSERT_EQ(bed.installed().build, "1") << bed.installed().problem;

    Child helper(bed.install(rehearsalProgram()), bed.pauseAt("record"), bed.out());
    ASSERT_TRUE(bed.paused("record"));
    ASSERT_TRUE(image.remount("ro"));
    bed.go("record");
    const int status = helper.wait();
    const std::string first = bed.logText();
    EXPECT_NE(status, 0) << first;
    EXPECT_TRUE(mentions(first, "ended without installing")) << first;
    const bool recordLeft = fs::exists(bed.opt() / ".Orlen Test.qxu-record");
    auto left = bed.installed();
    EXPECT_TRUE(left.problem.empty()) << left.problem;
    EXPECT_EQ(left.build, "1") << first;

    ASSERT_TRUE(image.remount("rw"));
    EXPECT_EQ(bed.run(bed.install(helperProgram()), bed.env()), 0) << bed.summary();
    auto now = bed.installed();
    EXPECT_TRUE(now.problem.empty()) << now.problem;
    EXPECT_EQ(now.build, "2") << bed.logText();
    if (recordLeft) { EXPECT_TRUE(mentions(bed.logText(), "never moved anything")) << bed.logText(); }
    EXPECT_FALSE(fs::exists(fs::symlink_status(bed.incoming())));
    EXPECT_TRUE(bed.launchGatePasses());
}
