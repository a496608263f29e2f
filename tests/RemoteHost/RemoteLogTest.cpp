// The remote log file, the activity list and its movement summaries, and the
// choice of this computer's address on the local network.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "MediaControl/ControlLog.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "RoomDevices/LanAddress.hpp"
#include "RemoteHost/RemoteActivity.hpp"
#include "RemoteHost/RemoteLog.hpp"
#include "support/Waits.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Local time is UTC while it lives; the zone before is put back.
class UtcZone {
public:
    UtcZone() {
        if (const char* tz = std::getenv("TZ")) old_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~UtcZone() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

class RemoteLogFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("orlen-remote-log-" + std::to_string(::getpid()));
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

std::chrono::system_clock::time_point march1() {
    // 2026-03-01 21:41:07 UTC
    return std::chrono::system_clock::from_time_t(1772401267);
}

TEST_F(RemoteLogFiles, FirstLineMakesTheFolderAndOneStampedEntry) {
    UtcZone utc;
    RemoteLog log(root / "Orlen Player" / "Logs", march1);
    log.write("accepted pair from 127.0.0.1");
    // A phone's channel id with a line break stays one line.
    log.write("did openChannel x\ny");
    log.flush();
    EXPECT_EQ(slurp(log.file()),
              "2026-03-01 21:41:07 accepted pair from 127.0.0.1\n2026-03-01 21:41:07 did openChannel x\\ny\n");
}

TEST_F(RemoteLogFiles, RotatesOnlyPastAMillionBytes) {
    RemoteLog log(root);
    fs::create_directories(root);
    std::ofstream(log.previous()) << "older";
    std::ofstream(log.file()) << std::string(RemoteLog::rotateAbove, 'a');
    log.write("kept");
    log.flush();
    EXPECT_EQ(fs::file_size(log.file()), RemoteLog::rotateAbove + RemoteLog::entry("kept", {}).size());
    EXPECT_EQ(slurp(log.previous()), "older");

    std::ofstream(log.file(), std::ios::trunc) << std::string(RemoteLog::rotateAbove + 1, 'b');
    log.write("fresh");
    log.flush();
    EXPECT_EQ(fs::file_size(log.previous()), RemoteLog::rotateAbove + 1);
    EXPECT_TRUE(slurp(log.file()).ends_with(" fresh\n"));
    EXPECT_EQ(slurp(log.file()).size(), RemoteLog::entry("fresh", {}).size());
}

// However the queue groups the lines, the files are those one append a line
// gives: lines written one flush at a time are the reference. The log starts
// under its limit, lands exactly on it (no roll-over yet), crosses it and then
// rolls over every five lines, the older generation replaced each time.
TEST_F(RemoteLogFiles, ALineAtATimeAndAllAtOnceGiveTheSameFiles) {
    UtcZone utc;
    const std::uintmax_t limit = 120;
    const std::size_t entrySize = RemoteLog::entry("line 00", march1()).size();  // 28 bytes
    std::vector<std::string> lines;
    for (int i = 0; i < 24; ++i) lines.push_back((i < 10 ? "line 0" : "line ") + std::to_string(i));
    const auto run = [&](const fs::path& folder, bool flushEach) {
        RemoteLog log(folder, march1, RemoteLog::Kind{"remote.log", limit, false});
        fs::create_directories(folder);
        // Three entries later the file holds exactly `limit` bytes.
        std::ofstream(log.file()) << std::string(limit - 3 * entrySize, 'a');
        for (const auto& l : lines) {
            log.write(l);
            if (flushEach) log.flush();
        }
        log.flush();
        return std::pair{slurp(log.file()), slurp(log.previous())};
    };
    const auto one = run(root / "one", true);
    const auto all = run(root / "all", false);
    EXPECT_EQ(all.first, one.first);
    EXPECT_EQ(all.second, one.second);
    // The reference itself: "line 03" went into the full file, "line 04"
    // started a fresh one, and so did 09, 14 and 19 (five entries, 140 bytes).
    EXPECT_TRUE(one.second.starts_with("2026-03-01 21:41:07 line 14\n")) << one.second;
    EXPECT_EQ(one.second.size(), 5 * entrySize);
    EXPECT_TRUE(one.first.starts_with("2026-03-01 21:41:07 line 19\n")) << one.first;
    EXPECT_TRUE(one.first.ends_with(" line 23\n"));
}

// Each line is escaped once on each path in, and its echo on standard error
// is the file's text without the stamp.
TEST_F(RemoteLogFiles, ControlCharactersAndBackslashesAreEscapedOnce) {
    struct Echo {
        static void sink(std::string_view line, void* context) { static_cast<std::vector<std::string>*>(context)->emplace_back(line); }
    };
    std::vector<std::string> echoed;
    Log::setSink(&Echo::sink, &echoed);
    RemoteLog log(root);
    RemoteActivity activity;
    activity.connect(log);
    const std::string raw = "id a\\nb\x01 c\td\r\n\x7f";
    const std::string once = "id a\\nb\\x01 c\\td\\r\\n\\x7f";
    log.write(raw);
    ControlLog::note(raw);
    RemoteActivity::disconnect();
    log.flush();
    Log::setSink(nullptr, nullptr);
    std::istringstream file(slurp(log.file()));
    std::string entry;
    int count = 0;
    while (std::getline(file, entry)) {
        ++count;
        EXPECT_EQ(entry.substr(20), once);
    }
    EXPECT_EQ(count, 2);
    EXPECT_EQ(echoed, (std::vector<std::string>{once, once}));
    EXPECT_TRUE(MainQueue::runUntil([&] { return activity.recent.get().size() == 1; }, test::waitCeiling));
}

// A link in the log's place is neither written through nor rolled over, in a
// batch as for a single line, even when what it points at is past the limit.
TEST_F(RemoteLogFiles, ALinkInTheLogsPlaceIsRefused) {
    RemoteLog log(root, &std::chrono::system_clock::now, RemoteLog::Kind{"remote.log", 10, false});
    fs::create_directories(root);
    const fs::path target = root / "elsewhere";
    std::ofstream(target) << std::string(50, 'x');
    fs::create_symlink(target, log.file());
    for (int i = 0; i < 20; ++i) log.write("line " + std::to_string(i));
    log.flush();
    EXPECT_TRUE(fs::is_symlink(log.file()));
    EXPECT_EQ(slurp(target), std::string(50, 'x'));
    EXPECT_FALSE(fs::exists(fs::symlink_status(log.previous())));
}

// Lines written right before the log goes away are all written, in order.
TEST_F(RemoteLogFiles, LinesWaitingAtShutDownAreAllWritten) {
    const int count = 2000;
    fs::path file;
    {
        RemoteLog log(root, &std::chrono::system_clock::now, RemoteLog::Kind{"remote.log", RemoteLog::rotateAbove, false});
        file = log.file();
        std::thread([&] {
            for (int i = 0; i < count; ++i) log.write("line " + std::to_string(i));
        }).join();
    }
    std::istringstream in(slurp(file));
    std::string entry;
    int next = 0;
    while (std::getline(in, entry)) {
        ASSERT_TRUE(entry.ends_with(" line " + std::to_string(next))) << entry;
        ++next;
    }
    EXPECT_EQ(next, count);
}

TEST_F(RemoteLogFiles, ControlLinesReachTheFileAndTheActivityList) {
    RemoteLog log(root);
    RemoteActivity activity;
    activity.connect(log);
    ControlLog::note("did seek 2 ms");
    RemoteActivity::disconnect();
    ControlLog::note("after the host stopped");
    log.flush();
    EXPECT_TRUE(MainQueue::runUntil([&] { return activity.recent.get().size() == 1; }, test::waitCeiling));
    EXPECT_TRUE(activity.recent.get()[0].ends_with("  did seek 2 ms"));
    EXPECT_TRUE(slurp(log.file()).ends_with(" did seek 2 ms\n"));
    EXPECT_EQ(slurp(log.file()).find("after"), std::string::npos);
}

// Lines written while the main loop is busy reach the list in one post: a
// burst from the server's threads is one turn's work, not one post a line.
TEST_F(RemoteLogFiles, ABurstOfControlLinesReachesTheListInOnePost) {
    RemoteLog log(root);
    std::atomic<int> stamps{0};
    RemoteActivity activity([&] {
        ++stamps;
        return std::chrono::system_clock::now();
    });
    activity.connect(log);
    std::thread([] {
        for (int i = 1; i <= 100; ++i) ControlLog::note("line " + std::to_string(i));
    }).join();
    RemoteActivity::disconnect();
    ASSERT_TRUE(MainQueue::runUntil([&] { return activity.recent.get().size() == RemoteActivity::keep; }, test::waitCeiling));
    const auto lines = activity.recent.get();
    EXPECT_TRUE(lines.front().ends_with("  line 61")) << lines.front();
    EXPECT_TRUE(lines.back().ends_with("  line 100")) << lines.back();
    EXPECT_EQ(stamps.load(), 1) << "one post per line";
    log.flush();
    EXPECT_TRUE(slurp(log.file()).ends_with(" line 100\n")) << "every line still reaches the file";
}

TEST(RemoteActivityList, KeepsTheNewestFortyStamped) {
    UtcZone utc;
    RemoteActivity activity(march1);
    for (int i = 1; i <= 41; ++i) activity.note("line " + std::to_string(i));
    const auto& lines = activity.recent.get();
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines.front(), "9:41:07 PM  line 2");
    EXPECT_EQ(lines.back(), "9:41:07 PM  line 41");
    EXPECT_EQ(RemoteActivity::stamp(std::chrono::system_clock::from_time_t(1772323200)), "12:00:00 AM");
}

TEST(RemoteActivityList, MovementSummariesAtMostOncePerSecond) {
    double now = 100;
    RemoteActivity activity({}, [&] { return now; });
    std::vector<std::string> lines;
    auto log = [&](const std::string& l) { lines.push_back(l); };
    activity.noteMovement("pointer", 3, 4, log);
    now += 0.3;
    activity.noteMovement("pointer", 1, 1, log);
    activity.noteMovement("click", 0, 0, log);
    now += 0.3;
    activity.noteMovement("scroll", 0, -40, log);
    ASSERT_EQ(lines, std::vector<std::string>{"remote pointer: 1 delta(s), 3,4 in the last second"});
    now += 0.5;  // a second after the first line
    activity.noteMovement("pointer", 2, 0, log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "remote pointer: 3 delta(s), 3,-39 in the last second");
}

TEST(LanAddressChoice, PrefersWiredAndWirelessUsableIPv4) {
    using C = LanAddress::Candidate;
    struct Case {
        std::vector<C> list;
        std::optional<std::string> want;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{{"lo", true, {127, 0, 0, 1}}, {"eth0", true, {169, 254, 3, 4}}, {"x", false, {192, 168, 1, 2}}},
         std::nullopt},
        {{{"docker0", true, {172, 17, 0, 1}}, {"wlp2s0", true, {192, 168, 1, 20}}}, "192.168.1.20"},
        {{{"docker0", true, {172, 17, 0, 1}}, {"tun0", true, {10, 8, 0, 2}}}, "172.17.0.1"},
        {{{"enp3s0", true, {10, 0, 0, 5}}, {"eth1", true, {10, 0, 0, 6}}}, "10.0.0.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(LanAddress::choose(c.list), c.want);
}

}  // namespace
}  // namespace orlen
