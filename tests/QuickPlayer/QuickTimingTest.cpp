// The timing log: whole lines from many threads in both files, the process's
// start, the refused report paths, rotation and the one-line labels.
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "OrlenApp/QuickPlayer/QuickTiming.hpp"
#include "Platform/Process.hpp"
#include "Platform/ProcessStart.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

// Checks what QuickTiming leaves on disk by reading its files back as lines; a file that cannot be
// opened reads as empty, so a missing log shows up as a wrong count. The file tests each use a
// fresh folder, build a QuickTiming from Options and call mark(). Several read while the logger is
// still alive, so a line has to be in the file by the time mark() returns. The escaping and the
// line format are static functions and are checked without a file.
std::vector<std::string> lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(QuickTiming, ManyThreadsWriteWholeLinesToTheLogAndTheReport) {
    auto dir = test::freshFolder("timing-threads");
    auto options = QuickTiming::standard(dir, dir / "bench.txt", *Clock::system());
    ASSERT_EQ(options.bench, dir / "bench.txt");
    QuickTiming timing(Clock::system(), options);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) timing.mark("thread " + std::to_string(t) + " mark " + std::to_string(i));
        });
    for (auto& th : threads) th.join();

    // The groups are pid, offset, thread and mark. regex_match must cover the whole line, so two
    // marks run together or one cut short would fail.
    std::regex shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z pid=(\d+) \+(\d+)ms thread (\d) mark (\d+))");
    for (auto file : {dir / "quickplayer.log", dir / "bench.txt"}) {
        auto got = lines(file);
        ASSERT_EQ(got.size(), 8000u) << file;
        // The next mark number expected of each thread. Lines of different threads may interleave
        // freely, but one thread's must count 0, 1, 2 and on without a gap.
        std::vector<int> next(8, 0);
        for (auto& line : got) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
            EXPECT_EQ(std::stoi(m[1]), Process::id());
            int t = std::stoi(m[3]);
            // Each thread's marks keep its order.
            EXPECT_EQ(std::stoi(m[4]), next[static_cast<std::size_t>(t)]++);
        }
    }
}

TEST(QuickTiming, ProcessStartIsWhenTheKernelStartedTheProcess) {
    // A child started now: its start read back is now, within the kernel's tick.
    double before = Clock::system()->wall();
    int pid = ProcessStart::inNewSession({"/bin/sleep", "5"}, {});
    ASSERT_GT(pid, 0);
    double after = Clock::system()->wall();
    // Read while the child lives: once it has been killed and waited for, the kernel no longer has
    // a start time for its pid. Its 5 seconds of sleep need only outlast this call.
    auto start = QuickTiming::processStartWall(pid);
    kill(pid, SIGKILL);
    ProcessStart::waitForExit(pid);
    // The kernel counts start times in ticks, so the value can land slightly before `before`; 0.05
    // s on both sides allows for that.
    EXPECT_GE(*start, before - 0.05);
    EXPECT_LE(*start, after + 0.05);

    // This process: started before its first mark, so the offset is not negative.
    auto dir = test::freshFolder("timing-start");
    QuickTiming timing(Clock::system(), QuickTiming::standard(dir, {}, *Clock::system()));
    EXPECT_LE(timing.options().processStart, Clock::system()->wall());
    timing.mark("first");
    auto got = lines(dir / "quickplayer.log");
    ASSERT_EQ(got.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(got[0], m, std::regex(R"( \+(\d+)ms first$)"))) << got[0];
    // 3'600'000 ms is one hour. An offset counted from a wrong origin, such as the epoch, would be
    // far larger.
    EXPECT_LT(std::stoll(m[1]), 3'600'000);
}

TEST(QuickTiming, AReportPathThatIsALinkOrAFolderIsRefused) {
    auto dir = test::freshFolder("timing-refused");
    fs::create_directory(dir / "folder");
    std::ofstream(dir / "target.txt") << "kept\n";
    fs::create_symlink(dir / "target.txt", dir / "link.txt");
    for (auto bench : {dir / "link.txt", dir / "folder"}) {
        // Filled in by hand rather than by standard(), so the refusal has to come from the
        // QuickTiming object itself.
        QuickTiming::Options options;
        options.log = dir / "quickplayer.log";
        options.bench = bench;
        options.processStart = Clock::system()->wall();
        QuickTiming timing(Clock::system(), options);
        timing.mark("refused report");
    }
    EXPECT_EQ(lines(dir / "target.txt"), std::vector<std::string>{"kept"});
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    // One line from each of the two loggers: the second appends to the log that the first left,
    // and a refused report does not stop the log.
    EXPECT_EQ(lines(dir / "quickplayer.log").size(), 2u);  // the log still has its lines
}

TEST(QuickTiming, TheLogRotatesKeepingOneOlderFile) {
    auto dir = test::freshFolder("timing-rotate");
    QuickTiming::Options options;
    options.log = dir / "quickplayer.log";
    options.processStart = Clock::system()->wall();
    // In bytes. A line here takes roughly 55, so 100 marks come to over 5000 and the log must
    // rotate several times, not just once.
    options.cap = 1000;
    QuickTiming timing(Clock::system(), options);
    for (int i = 0; i < 100; ++i) timing.mark("film " + std::to_string(i) + " opened");
    EXPECT_LE(fs::file_size(dir / "quickplayer.log"), 1000u);
    EXPECT_LE(fs::file_size(dir / "quickplayer.log.old"), 1000u);
    auto newest = lines(dir / "quickplayer.log");
    ASSERT_FALSE(newest.empty());
    // The latest mark is in the current file, not in the older one.
    EXPECT_NE(newest.back().find("film 99 opened"), std::string::npos);
    std::size_t files = 0;
    for (auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file();
    // Repeated rotation replaces the .old file instead of adding further ones.
    EXPECT_EQ(files, 2u);
}

TEST(QuickTiming, LabelsAreOneLine) {
    // Control characters and the backslash are escaped, so a written label can be told from one
    // that held the escape itself; multi-byte UTF-8 passes unchanged. The label with a NUL states
    // its length, 9, because a plain C string would end at the NUL.
    struct Case {
        std::string label, written;
    } cases[] = {
        {"plain", "plain"},
        {"two\nlines", "two\\nlines"},
        {"cr\r tab\t", "cr\\r tab\\t"},
        {"back\\slash", "back\\\\slash"},
        {std::string("nul\0bell\a", 9), "nul\\x00bell\\x07"},
        {"caf\xC3\xA9 \xE2\x80\x8F", "caf\xC3\xA9 \xE2\x80\x8F"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(QuickTiming::escapeLabel(c.label), c.written);
        auto line = QuickTiming::line(1'797'000'000.5, 7, 3, c.label);
        // The one newline is the line's own end.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << c.written;
    }
    // The fraction .123 has no exact double, so this also pins that the milliseconds do not slip
    // to .122.
    EXPECT_EQ(QuickTiming::line(1'797'000'000.123, 4242, 318, "app init"),
              "2026-12-11T14:40:00.123Z pid=4242 +318ms app init\n");
}

}  // namespace
}  // namespace orlen
