// The pure rules of channel pages (sign-in hosts, navigation, page messages,
// the watch probe, the rate text, warm levels and plans), the usage record,
// the append-only files and the web-content memory reading.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include <gio/gio.h>
#include <fstream>

#include "ChannelModel/ChannelUsage.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "Channels/ChannelSessions.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "Channels/MachineConditions.hpp"
#include "Platform/Sysinfo.hpp"
#include "Channels/NavigationRule.hpp"
#include "ChannelsSelftest/NavigationRuleSelftest.hpp"
#include "Channels/PageMessage.hpp"
#include "ChannelsSelftest/PageMessageSelftest.hpp"
#include "Channels/PlaybackRate.hpp"
#include "ChannelsSelftest/PlaybackRateSelftest.hpp"
#include "Channels/ProtectedVideo.hpp"
#include "ChannelsSelftest/ProtectedVideoSelftest.hpp"
#include "Channels/SignInPopupRule.hpp"
#include "ChannelsSelftest/SignInPopupRuleSelftest.hpp"
#include "Channels/WarmPlan.hpp"
#include "ChannelsSelftest/WarmPlanSelftest.hpp"
#include "Channels/WatchProbe.hpp"
#include "ChannelsSelftest/WatchProbeSelftest.hpp"
#include "Platform/AtomicFile.hpp"
#include "Channels/ChannelTestSupport.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {
namespace fs = std::filesystem;

TEST(ChannelPageRules, SelftestsPass) {
    using Selftest = std::vector<std::string> (*)();
    // Every self-test returns its failures as a list of strings, so an empty list is a pass.
    // EXPECT rather than ASSERT lets the remaining self-tests run after one fails, and the list
    // itself is printed.
    for (Selftest t : {&SignInPopupRuleSelftest::selftest, &NavigationRuleSelftest::selftest, &PageMessageSelftest::selftest,
                       &WatchProbeSelftest::selftest, &PlaybackRateSelftest::selftest, &WarmPlanSelftest::selftest, &ProtectedVideoSelftest::selftest}) {
        auto failures = t();
        EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    }
}

// The self-tests must catch a broken rule, or they prove nothing.
TEST(ChannelPageRules, PlanHoldsOneChannelPerSignIn) {
    // Three ids share the disneyplus sign-in here; every other id is returned unchanged and so
    // stands for a sign-in of its own.
    WarmPlan::StoreOf storeOf = [](const std::string& id) {
        return id == "marvel" || id == "pixar" || id == "hulu" ? std::string("disneyplus") : id;
    };
    using V = std::vector<std::string>;
    // The channel passed second already holds the disneyplus sign-in, so marvel, pixar and hulu
    // all drop out. The two left keep the order of the candidate list.
    EXPECT_EQ(WarmPlan::plan({"marvel", "netflix", "pixar", "hulu", "hbomax"}, "disneyplus", {}, storeOf),
              (V{"netflix", "hbomax"}));
    // With nothing open, netflix is still left out because it is in the third argument, and marvel
    // may take the free disneyplus sign-in.
    EXPECT_EQ(WarmPlan::plan({"netflix", "marvel"}, std::nullopt, {"netflix"}, storeOf), (V{"marvel"}));
    // When two candidates share a sign-in the earlier one wins: pixar takes it and marvel is
    // dropped.
    EXPECT_EQ(WarmPlan::plan({"pixar", "marvel"}, std::nullopt, {}, storeOf), (V{"pixar"}));
    // An unknown id is its own jar.
    EXPECT_EQ(WarmPlan::plan({"site-00000001"}, "netflix", {}, storeOf), (V{"site-00000001"}));
}

TEST(ChannelPageRules, RateTextTable) {
    // Whole rates lose their decimal point and others lose trailing zeros, so 3.0 reads 3x and 0.5
    // reads 0.5x.
    struct Row {
        double rate;
        const char* text;
    } rows[] = {{1.0, "1x"}, {2, "2x"}, {1.5, "1.5x"}, {0.75, "0.75x"}, {1.25, "1.25x"}, {0.5, "0.5x"}, {3.0, "3x"}};
    for (auto r : rows) EXPECT_EQ(PlaybackRate::displayText(r.rate), r.text) << r.rate;
    // A rate that is not finite has no digits to show and falls back to the text of normal speed.
    EXPECT_EQ(PlaybackRate::displayText(INFINITY), "1x");
}

TEST(ChannelPageRules, SignInHostNotQuery) {
    EXPECT_TRUE(SignInPopupRule::isSignIn("https://accounts.google.com/signin/v2"));
    EXPECT_FALSE(SignInPopupRule::isSignIn("https://127.0.0.2:8080/ad?u=https://accounts.google.com/"));
    // On this host the path decides too: /ap/signin is a sign-in page, while /gp/ap/ merely
    // contains the same segment further down.
    EXPECT_FALSE(SignInPopupRule::isSignIn("https://www.amazon.com/gp/ap/"));
    EXPECT_TRUE(SignInPopupRule::isSignIn("https://www.amazon.com/ap/signin"));
}

TEST(ChannelPageRules, KeyEventLineIsOneCappedLine) {
    std::string ring(10000, 'r');
    // The host carries a newline and the ring is 10000 characters long, so one call exercises both
    // the escaping and the cap.
    std::string line = PageMessage::keyEventLine(1765654955, "evil\nhost", ring);
    // rfind with position 0 is a starts-with check. The newline in the host must come out as a
    // backslash and an n, or a page could begin a forged second line in the log.
    EXPECT_EQ(line.rfind("2025-12-13T19:42:35Z host=evil\\nhost ring=", 0), 0u) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    // Two capped fields, host and ring, plus 64 characters for the time and the labels bound the
    // length.
    EXPECT_LE(line.size(), 2 * PageMessage::fieldCap + 64);
}

class UsageTest : public ::testing::Test {
protected:
    std::unique_ptr<Defaults> defaults =
        std::make_unique<Defaults>("com.marivone.orlen", test::freshFolder("usage"), Defaults::Mode::File);
    // Ids that begin with "gone" play services that have left the catalogue; all others count as
    // known.
    std::function<bool(const std::string&)> known = [](const std::string& id) { return id.rfind("gone", 0) != 0; };
};

TEST_F(UsageTest, KeepsTheSixtyNewestOpens) {
    // Opens are stamped 1000 to 1060, which is 61 values. The oldest one is pushed out, leaving 60
    // that run from 1001 to 1060, oldest first.
    for (int i = 0; i < 61; ++i) ChannelUsage::record("netflix", 1000.0 + i, *defaults);
    auto rec = ChannelUsage::store(*defaults);
    ASSERT_EQ(rec.size(), 1u);
    ASSERT_EQ(rec[0].second.size(), 60u);
    EXPECT_EQ(rec[0].second.front(), 1001.0);
    EXPECT_EQ(rec[0].second.back(), 1060.0);
}

TEST_F(UsageTest, RanksByDecayingRecency) {
    // A fixed present makes every age exact and keeps the ranking independent of the real clock.
    double now = 2'000'000'000;
    // Three opens a week ago weigh less than one open an hour ago.
    for (int i = 0; i < 3; ++i) ChannelUsage::record("netflix", now - 7 * 86400, *defaults);
    ChannelUsage::record("youtube", now - 3600, *defaults);
    ChannelUsage::record("hulu", now - 86400, *defaults);
    ChannelUsage::record("gone-service", now, *defaults);
    using V = std::vector<std::string>;
    // The ages are one hour for youtube, one day for hulu and seven days for the three netflix
    // opens. The newest open of all, gone-service, is absent because known rejects it.
    EXPECT_EQ(ChannelUsage::topByRecency(std::nullopt, 5, now, known, *defaults), (V{"youtube", "hulu", "netflix"}));
    // The excluded channel is taken out before the limit is applied; otherwise a limit of 1 would
    // leave an empty list instead of hulu.
    EXPECT_EQ(ChannelUsage::topByRecency(std::string("youtube"), 1, now, known, *defaults), (V{"hulu"}));
    EXPECT_TRUE(ChannelUsage::topByRecency(std::nullopt, 0, now, known, *defaults).empty());
}

TEST_F(UsageTest, ARecordOfAnotherShapeReadsEmptyAndIsReplaced) {
    // A string stands where an object of id to open times is expected. Reading must tolerate it,
    // and the next record must overwrite it rather than fail.
    defaults->set("orlen.channel.opens", "not a record");
    EXPECT_TRUE(ChannelUsage::store(*defaults).empty());
    ChannelUsage::record("netflix", 5, *defaults);
    EXPECT_EQ(*defaults->value("orlen.channel.opens"), nlohmann::json::parse(R"({"netflix":[5.0]})"));
}

// The system's memory-pressure warnings count like a serious thermal state:
// balanced warming stops, media warming goes on.
TEST(WarmConditionsTest, AMemoryWarningCountsAsSerious) {
    auto defaults = test::freshDefaults();
    ChannelPresence presence(*defaults, {}, ChannelPresence::LiveSetup{{}, std::make_shared<ManualClock>()});
    // This clock is separate from the one given to the presence, so advancing it below moves the
    // age of the warning and nothing in the presence.
    auto clock = std::make_shared<ManualClock>();
    // The conditions must exist before the signal is emitted below, since a GObject signal reaches
    // just the handlers connected at that moment.
    MachineConditions machine(presence, clock);  // over the channels on home
    auto before = machine.read();
    EXPECT_EQ(before.visibleChannels, static_cast<int>(presence.visible().size()));
    EXPECT_EQ(before.thermal, ThermalState::nominal);
    // Page count times page size, divided by 2^30, gives GiB; the tolerance absorbs floating-point
    // rounding.
    EXPECT_NEAR(before.physicalGiB, double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGE_SIZE)) / (1 << 30), 1e-6);
    // GIO hands out a new reference to the one default monitor, so a signal emitted on it reaches
    // other holders of that monitor. The reference must be released after use.
    GMemoryMonitor* monitor = g_memory_monitor_dup_default();
    ASSERT_NE(monitor, nullptr);
    g_signal_emit_by_name(monitor, "low-memory-warning", G_MEMORY_MONITOR_WARNING_LEVEL_LOW);
    g_object_unref(monitor);
    auto after = machine.read();
    EXPECT_EQ(after.thermal, ThermalState::serious);
    EXPECT_EQ(WarmPlan::capacity(WarmLevel::balanced, after), 0);
    // Media warming keeps room for at least one page, even with no visible channel.
    EXPECT_EQ(WarmPlan::capacity(WarmLevel::media, after), std::max(1, after.visibleChannels));
    // The warning counts for five minutes after it, not a moment longer.
    clock->advance(MachineConditions::warningSeconds - 1);
    EXPECT_EQ(machine.read().thermal, ThermalState::serious);
    clock->advance(1);
    EXPECT_EQ(machine.read().thermal, ThermalState::nominal);
}

TEST(WebContentMemory, SumsThisUsersWebProcesses) {
    fs::path proc = test::freshFolder("proc");
    // The proportional set counts, not the resident size (shared pages once).
    auto process = [&](const std::string& pid, const std::string& name, long uid, long pssKb) {
        fs::create_directories(proc / pid);
        std::ofstream(proc / pid / "status") << "Name:\t" << name << "\nUid:\t" << uid << "\t" << uid
                                             << "\t0\t0\nVmRSS:\t" << 4 * pssKb << " kB\n";
        std::ofstream(proc / pid / "smaps_rollup") << "00400000-7fff [rollup]\nRss:\t" << 4 * pssKb
                                                   << " kB\nPss:\t" << pssKb << " kB\n";
    };
    long me = static_cast<long>(::getuid());
    process("100", "WebKitWebProces", me, 100 * 1024);
    // The extra 512 kB tests the conversion: 100 MB and 50.5 MB add up to 150.5, which is reported
    // as 150.
    process("101", "WebKitWebProces", me, 50 * 1024 + 512);
    // Another user's process and, on the next line, a network process are both large, so counting
    // either would be obvious in the result.
    process("102", "WebKitWebProces", me + 1, 900 * 1024);
    process("103", "WebKitNetworkP", me, 700 * 1024);
    // Gone between the list and its rollup: left out.
    fs::create_directories(proc / "104");
    // This process has a status but no rollup. Its huge VmRSS would show up if the reader fell
    // back to the resident size.
    std::ofstream(proc / "104" / "status") << "Name:\tWebKitWebProces\nUid:\t" << me << "\t" << me
                                           << "\t0\t0\nVmRSS:\t999999 kB\n";
    // The real /proc also holds entries whose names are not process numbers; they must be passed
    // over.
    fs::create_directories(proc / "self");
    EXPECT_EQ(ChannelViewPool::webContentMegabytes(proc), 150);
    // An empty folder is a valid reading of 0, while a folder that cannot be read gives no value
    // at all.
    EXPECT_EQ(ChannelViewPool::webContentMegabytes(test::freshFolder("empty-proc")), 0);
    EXPECT_FALSE(ChannelViewPool::webContentMegabytes(proc / "missing"));
}

// A page's figure is the mean proportional set of the web processes below this
// program, its own or through a sandbox launcher: other programs' and other
// users' web processes, network processes and a process gone while read do
// not count.
TEST(WebContentMemory, APageIsTheMeanProportionalSetOfTheWebProcessesBelowUs) {
    fs::path proc = test::freshFolder("proc-tree");
    long me = static_cast<long>(::getuid());
    // Passing no pssKb leaves the rollup file out, which is how a process that ended during the
    // reading looks.
    auto process = [&](int pid, const std::string& name, int parent, long uid, std::optional<long> pssKb) {
        fs::path dir = proc / std::to_string(pid);
        fs::create_directories(dir);
        std::ofstream(dir / "status") << "Name:\t" << name << "\nPPid:\t" << parent << "\nUid:\t" << uid << "\t" << uid
                                      << "\t0\t0\nVmRSS:\t" << 1000 << " kB\n";
        if (pssKb)
            std::ofstream(dir / "smaps_rollup") << "55d0a-7ffd [rollup]\nRss:\t" << *pssKb * 2 << " kB\nPss:\t"
                                                << *pssKb << " kB\nPss_Anon:\t" << *pssKb / 2 << " kB\n";
    };
    process(500, "orlen", 1, me, 300 * 1024);
    process(501, "WebKitWebProces", 500, me, 100 * 1024);
    process(502, "bwrap", 500, me, 1024);
    process(503, "WebKitWebProces", 502, me, 50 * 1024);
    process(504, "WebKitWebProces", 1, me, 900 * 1024);
    process(505, "WebKitNetworkP", 500, me, 700 * 1024);
    process(506, "WebKitWebProces", 500, me + 1, 900 * 1024);
    process(507, "WebKitWebProces", 500, me, std::nullopt);
    // Process 501 has 100 MB and 503, reached through the launcher 502, has 50 MB, so the mean is
    // 75. Process 507 must be left out of the count as well as the sum, or the mean would be 50.
    EXPECT_EQ(ChannelViewPool::webPageMegabytes(500, proc), 75.0);
    // The starting process is not below itself, so a web process without children has no figure,
    // not its own 900 MB.
    EXPECT_EQ(ChannelViewPool::webPageMegabytes(504, proc), std::nullopt) << "no web process below it";
    EXPECT_EQ(ChannelViewPool::webPageMegabytes(500, proc / "missing"), std::nullopt);

    std::ofstream(proc / "meminfo") << "MemTotal:       24000000 kB\nMemFree:  100 kB\nMemAvailable:   2048 kB\n";
    // The kB figure is multiplied by 1024: 2048 kB becomes 2097152 bytes.
    EXPECT_EQ(Sysinfo::availableMemoryBytes(proc / "meminfo"), 2048u * 1024u);
    std::ofstream(proc / "meminfo-old") << "MemTotal:       24000000 kB\nMemFree:  100 kB\n";
    // Without a MemAvailable line there is no value; MemFree is not used in its place.
    EXPECT_EQ(Sysinfo::availableMemoryBytes(proc / "meminfo-old"), std::nullopt);
}

// Pages paint on the processor only where OpenGL itself runs there, and a
// value the user put in the environment is never overridden.
TEST(ChannelPageRules, ProcessorPaintingTable) {
    struct Row {
        bool graphicsDevice;
        // A null pointer means the variable is unset. An empty string is a value the user chose
        // and blocks the override just as "0" does.
        const char* set;
        // No value means the environment is left as it is.
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {false, nullptr, "1"},
        {true, nullptr, std::nullopt},
        {false, "0", std::nullopt},
        {false, "", std::nullopt},
        {true, "1", std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ChannelSessions::processorPaintingFor(r.graphicsDevice, r.set), r.expected)
            << r.graphicsDevice << " " << (r.set ? r.set : "(unset)");
}

}  // namespace
}  // namespace orlen
