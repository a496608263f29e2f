// The code of a file faulted in page by page: the mappings chosen are the
// file's executable ones and no other, and while the registration is held a
// page run maps that page alone, not the 64 KiB around it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>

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

// The resident kilobytes of the mapping that starts at `start`, from this
// process's smaps; -1 when no mapping starts there.
long residentKiB(const void* start) {
    std::ifstream in("/proc/self/smaps");
    std::ostringstream head;
    head << std::hex << reinterpret_cast<std::uintptr_t>(start) << '-';
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(head.str(), 0) == 0) inside = true;
        else if (inside && line.rfind("Rss:", 0) == 0) return std::stol(line.substr(4));
    }
    return -1;
}

// Whether this kernel has the asynchronous write-protect registration for
// every kind of mapping (Linux 6.7).
bool kernelHasAsyncWriteProtect() {
    utsname name{};
    if (::uname(&name) != 0) return false;
    int major = 0, minor = 0;
    if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
    return major > 6 || (major == 6 && minor >= 7);
}

}  // namespace

TEST(CodePages, ChoosesTheFilesExecutableMappingsAlone) {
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
        // Anonymous code (a JIT's) and the kernel's pages belong to no file.
        {"", {}},
        {"[vdso]", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CodePages::codeOf(maps, c.path), c.code) << c.path;
    EXPECT_TRUE(CodePages::codeOf("", "/opt/orlen/bin/orlen-player").empty());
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
    // One page in each of four 64 KiB runs apart.
    const std::size_t touched[] = {20, 84, 148, 212};
    {
        CodePages held(file);
        if (held.bytes() == 0 && !kernelHasAsyncWriteProtect()) {
            ::munmap(mapped, length);
            GTEST_SKIP() << "this kernel offers no asynchronous write-protect registration for file mappings";
        }
        EXPECT_EQ(held.bytes(), length) << "the whole executable mapping is registered";
        for (auto at : touched) EXPECT_EQ(bytes[at * page], 0xc3);
        EXPECT_EQ(residentKiB(mapped), static_cast<long>(std::size(touched)) * page / 1024)
            << "each page run maps itself alone";
    }
    // Let go, the mapping is the kernel's to fault around again: what is
    // already mapped stays, and a later page still reads its bytes.
    EXPECT_EQ(bytes[100 * page], 0xc3);
    EXPECT_GE(residentKiB(mapped), static_cast<long>(std::size(touched) + 1) * page / 1024);
    ::munmap(mapped, length);
}
