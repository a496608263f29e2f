// The code of a file faulted in page by page: the mappings chosen are the
// file's executable ones and no other, the pages mapped before are dropped but
// for the process's own copies, and while the registration is held a page run
// maps that page alone, not the 64 KiB around it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform/CodePages.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

using Range = CodePages::Range;

// The resident kilobytes of the mappings in [start, start + length), from
// this process's smaps (a mapping split by mprotect is several).
long residentKiB(const void* start, std::size_t length) {
    const auto from = reinterpret_cast<std::uintptr_t>(start);
    std::ifstream in("/proc/self/smaps");
    bool inside = false;
    long total = 0;
    for (std::string line; std::getline(in, line);) {
        std::uintptr_t begin = 0, end = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " ", &begin, &end) == 2)
            inside = begin >= from && end <= from + length;
        else if (inside && line.rfind("Rss:", 0) == 0)
            total += std::stol(line.substr(4));
    }
    return total;
}

}  // namespace

TEST(CodePages, ChoosesFilesExecutableMappingsAlone) {
    const std::string maps =
        "5600a0000000-5600a0001000 r--p 00000000 08:01 11 /opt/orlen/bin/orlen-player\n"
        "5600a0001000-5600a0002000 r-xp 00001000 08:01 11 /opt/orlen/bin/orlen-player\n"
        "7f0000000000-7f0000400000 r--p 00000000 08:01 42 /opt/orlen/lib/orlen-player/liborlen-app.so\n"
        "7f0000400000-7f0001200000 r-xp 00400000 08:01 42 /opt/orlen/lib/orlen-player/liborlen-app.so\n"
        "7f0001200000-7f0001300000 r--p 01200000 08:01 42 /opt/orlen/lib/orlen-player/liborlen-app.so\n"
        "7f0001300000-7f0001310000 rw-p 01300000 08:01 42 /opt/orlen/lib/orlen-player/liborlen-app.so\n"
        "7f0001400000-7f0001500000 r-xp 00000000 08:01 43 /opt/orlen/lib/orlen-player/liborlen-app.so.old\n"
        "7f0001500000-7f0001600000 r-xp 00000000 08:01 44 /usr/lib/x86_64-linux-gnu/libgtk-4.so.1\n"
        "7f0001600000-7f0001610000 rwxp 00000000 00:00 0 \n"
        "7f0001610000-7f0001620000 rwxp 00000000 08:01 46 /opt/orlen/lib/writable-code.so\n"
        "7f0001700000-7f0001710000 r-xp 00000000 08:01 45 /opt/my apps/liborlen-app.so\n"
        "7f0001800000-7f0001900000 r-xp 00600000 08:01 42 /opt/orlen/lib/orlen-player/liborlen-app.so\n"
        "not a mapping line\n"
        "7f0001a00000 r-xp 00000000 08:01 42 /opt/orlen/lib/orlen-player/liborlen-app.so\n"
        "7ffff7ff0000-7ffff7ff2000 r-xp 00000000 00:00 0 [vdso]";
    const struct {
        const char* path;
        std::vector<Range> code;
    } cases[] = {
        // Code only, in the order of the maps, split mappings each their own.
        {"/opt/orlen/lib/orlen-player/liborlen-app.so",
         {{0x7f0000400000, 0x7f0001200000}, {0x7f0001800000, 0x7f0001900000}}},
        {"/opt/orlen/bin/orlen-player", {{0x5600a0001000, 0x5600a0002000}}},
        // A path with a space in it is one path.
        {"/opt/my apps/liborlen-app.so", {{0x7f0001700000, 0x7f0001710000}}},
        // A name that only starts like another's is not it; nor is a folder.
        {"/opt/orlen/lib/orlen-player/liborlen-app", {}},
        {"/opt/orlen/lib/orlen-player", {}},
        {"/usr/lib/x86_64-linux-gnu/libgtk-4.so.1", {{0x7f0001500000, 0x7f0001600000}}},
        // Writable code may hold what the process wrote there.
        {"/opt/orlen/lib/writable-code.so", {}},
        // Anonymous code (a JIT's) and the kernel's pages belong to no file.
        {"", {}},
        {"[vdso]", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CodePages::codeOf(maps, c.path), c.code) << c.path;
    EXPECT_TRUE(CodePages::codeOf("", "/opt/orlen/bin/orlen-player").empty());
    // Every file's: the same rule without the path.
    const std::vector<Range> everyFile{{0x5600a0001000, 0x5600a0002000}, {0x7f0000400000, 0x7f0001200000},
                                       {0x7f0001400000, 0x7f0001500000}, {0x7f0001500000, 0x7f0001600000},
                                       {0x7f0001700000, 0x7f0001710000}, {0x7f0001800000, 0x7f0001900000}};
    EXPECT_EQ(CodePages::everyFilesCode(maps), everyFile);
    EXPECT_TRUE(CodePages::everyFilesCode("").empty());
}

TEST(CodePages, DropsAllButThePagesTheProcessHoldsACopyOf) {
    constexpr std::uint64_t present = 1ull << 63, file = 1ull << 61, swapped = 1ull << 62;
    constexpr std::uint64_t copy = present, mapped = present | file, none = 0;
    constexpr std::size_t page = 0x1000;
    const Range range{0x10000, 0x16000};  // six pages
    const struct {
        const char* what;
        std::vector<std::uint64_t> entries;
        std::vector<Range> runs;
    } cases[] = {
        {"all the file's or not mapped", {mapped, none, mapped, mapped, none, file}, {{0x10000, 0x16000}}},
        {"a copy in the middle", {mapped, mapped, copy, mapped, none, mapped}, {{0x10000, 0x12000}, {0x13000, 0x16000}}},
        {"copies at both ends", {copy, mapped, mapped, none, mapped, copy}, {{0x11000, 0x15000}}},
        {"copies side by side", {mapped, copy, copy, mapped, mapped, mapped}, {{0x10000, 0x11000}, {0x13000, 0x16000}}},
        {"nothing but copies", {copy, copy, copy, copy, copy, copy}, {}},
        {"a copy swapped out is not present", {mapped, swapped, mapped, mapped, mapped, mapped}, {{0x10000, 0x16000}}},
        {"fewer entries than pages: only those read", {mapped, mapped, copy}, {{0x10000, 0x12000}}},
        {"no entries", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CodePages::droppable(range, c.entries, page), c.runs) << c.what;
}

TEST(CodePages, APageRunWhileHeldMapsThatPageAlone) {
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t pages = 256;  // 1 MiB: 16 runs of 64 KiB
    const fs::path file = test::freshFolder("code-pages") / "code.bin";
    {
        std::ofstream out(file, std::ios::binary);
        const std::string bytes(static_cast<std::size_t>(page) * pages, '\xc3');
        out << bytes;  // written through the page cache, so every page is there
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::size_t length = static_cast<std::size_t>(page) * pages;
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    const auto* bytes = static_cast<const volatile unsigned char*>(mapped);
    // Run before the registration (the kernel may map the pages around them too).
    for (std::size_t at = 40; at < 44; ++at) EXPECT_EQ(bytes[at * page], 0xc3);
    // A page of the process's own, as a debugger's breakpoint makes one.
    auto* written = static_cast<unsigned char*>(mapped) + 240 * page;
    ASSERT_EQ(::mprotect(written, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE), 0);
    written[0] = 0xcc;
    ASSERT_EQ(::mprotect(written, static_cast<std::size_t>(page), PROT_READ | PROT_EXEC), 0);
    ASSERT_GE(residentKiB(mapped, length), 5 * page / 1024);
    // One page in each of four 64 KiB runs apart.
    const std::size_t touched[] = {20, 84, 148, 212};
    {
        CodePages held(file);
        if (held.bytes() == 0 && !CodePages::offered()) {
            ::munmap(mapped, length);
            GTEST_SKIP() << "NOT MEASURED: this kernel offers no asynchronous write-protect registration, or userfaultfd is refused";
        }
        EXPECT_EQ(held.bytes(), length) << "the whole executable mapping is registered";
        EXPECT_EQ(residentKiB(mapped, length), page / 1024) << "the pages mapped before are dropped but the process's copy";
        EXPECT_EQ(written[0], 0xcc) << "the process's copy of a page keeps what was written there";
        for (auto at : touched) EXPECT_EQ(bytes[at * page], 0xc3);
        EXPECT_EQ(residentKiB(mapped, length), static_cast<long>(std::size(touched) + 1) * page / 1024)
            << "each page run maps itself alone";
    }
    // Let go, the mapping is the kernel's to fault around again: what is
    // already mapped stays, and a later page still reads its bytes.
    EXPECT_EQ(bytes[100 * page], 0xc3);
    EXPECT_GE(residentKiB(mapped, length), static_cast<long>(std::size(touched) + 2) * page / 1024);
    ::munmap(mapped, length);
}

TEST(CodePages, EveryFilesCodeTakesWhatNoOtherRegistrationHolds) {
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t length = static_cast<std::size_t>(page) * 64;
    const fs::path folder = test::freshFolder("every-code");
    // Two files' code mappings: one already held, one not.
    void* maps[2] = {};
    for (int i = 0; i < 2; ++i) {
        const fs::path file = folder / ("code" + std::to_string(i) + ".bin");
        std::ofstream(file, std::ios::binary) << std::string(length, '\x90');
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        maps[i] = ::mmap(nullptr, length, PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0);
        ::close(fd);
        ASSERT_NE(maps[i], MAP_FAILED);
    }
    const auto* first = static_cast<const volatile unsigned char*>(maps[0]);
    const auto* second = static_cast<const volatile unsigned char*>(maps[1]);
    CodePages held(folder / "code0.bin");
    if (held.bytes() == 0 && !CodePages::offered()) {
        for (auto* m : maps) ::munmap(m, length);
        GTEST_SKIP() << "NOT MEASURED: this kernel offers no asynchronous write-protect registration, or userfaultfd is refused";
    }
    for (std::size_t at = 8; at < 12; ++at) EXPECT_EQ(second[at * page], 0x90);
    ASSERT_GE(residentKiB(maps[1], length), 4 * page / 1024);
    {
        const auto every = CodePages::ofEveryFile();
        EXPECT_GE(every.bytes(), length) << "the file nobody held is taken";
        EXPECT_EQ(residentKiB(maps[1], length), 0) << "what ran of it before is dropped";
        EXPECT_EQ(second[40 * page], 0x90);
        EXPECT_EQ(residentKiB(maps[1], length), page / 1024) << "a page run maps itself alone";
    }
    // The held file stays its first registration's while the other comes and goes.
    EXPECT_EQ(first[20 * page], 0x90);
    EXPECT_EQ(first[50 * page], 0x90);
    EXPECT_EQ(residentKiB(maps[0], length), 2 * page / 1024);
    for (auto* m : maps) ::munmap(m, length);
}
