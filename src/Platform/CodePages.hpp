#pragma once
// The code of a loaded file faulted in one page at a time. When the process
// first runs code in a page, the kernel maps that page and, by its fault-
// around, every page of the 64 KiB around it that the page cache holds: each
// counts in the process's resident and proportional set, though most of them
// never run (a launch enters a few hundred kilobytes of a library's code
// scattered over megabytes). madvise changes none of that; what turns it off
// for a mapping is a userfaultfd registration, and a write-protect one in the
// mode where the kernel resolves its own faults changes nothing else for code
// nobody writes: no event is ever sent, and the registration lasts while its
// descriptor is open.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "Platform/FileDescriptor.hpp"

namespace orlen {

class CodePages {
public:
    struct Range {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        bool operator==(const Range&) const = default;
    };
    // The executable mappings of the file `path` in `maps`, a process's
    // /proc/PID/maps text, in their order there; never a writable one (whose
    // pages may hold what the process wrote there).
    static std::vector<Range> codeOf(std::string_view maps, const std::filesystem::path& path);
    // The executable mappings of every file in `maps`, as codeOf.
    static std::vector<Range> everyFilesCode(std::string_view maps);
    // The parts of `range` whose mapped pages can be dropped and faulted in
    // again from the file: all but the pages the process holds a copy of
    // (a debugger's breakpoints), given `entries`, the range's /proc/PID/
    // pagemap entries, one a page of `page` bytes.
    static std::vector<Range> droppable(Range range, const std::vector<std::uint64_t>& entries, std::size_t page);

    // Nothing held.
    CodePages() = default;
    // The code of `path` as this process maps it now, faulted in one page at
    // a time until this object goes. Its pages mapped before (the 64 KiB
    // around each page the loader and the library's constructors ran) are
    // dropped: those that run again come back from the page cache one by one,
    // and a page the process holds a copy of stays. Holds
    // nothing where the kernel has no such registration (before Linux 6.7) or
    // refuses userfaultfd (a sandbox's filter), and the code faults as before.
    explicit CodePages(const std::filesystem::path& path);
    // The same for the code of every file this process maps now (the system
    // libraries with the program's own) that no other CodePages holds.
    static CodePages ofEveryFile();

    // Whether the kernel gives this process the registration: Linux 6.7 or
    // later, and userfaultfd not refused (a container's default seccomp
    // profile refuses it).
    static bool offered();

    // The bytes of code registered.
    std::size_t bytes() const { return bytes_; }

private:
    explicit CodePages(const std::vector<Range>& ranges);
    FileDescriptor faults_;
    std::size_t bytes_ = 0;
};

}  // namespace orlen
