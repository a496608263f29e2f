#include "Platform/CodePages.hpp"

#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace orlen {

// Older kernel headers lack the asynchronous write-protect mode (Linux 6.7);
// the kernel refuses the feature where it does not know it.
#ifndef UFFD_FEATURE_WP_ASYNC
#define UFFD_FEATURE_WP_ASYNC (1 << 15)
#endif
#ifndef UFFD_USER_MODE_ONLY
#define UFFD_USER_MODE_ONLY 1
#endif

namespace {

std::uintptr_t hex(std::string_view text, bool& ok) {
    std::uintptr_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    ok = ok && error == std::errc() && end == text.data() + text.size();
    return value;
}

// The next field of `line` after `at`, separated by spaces.
std::string_view field(std::string_view line, std::size_t& at) {
    while (at < line.size() && line[at] == ' ') ++at;
    const std::size_t from = at;
    while (at < line.size() && line[at] != ' ') ++at;
    return line.substr(from, at - from);
}

// The executable, unwritable mappings in `maps` of the files `chosen` picks
// (by their paths; anonymous mappings and the kernel's, such as [vdso], have
// none that starts with a slash).
template <typename Chosen>
std::vector<CodePages::Range> codeWhere(std::string_view maps, Chosen chosen) {
    std::vector<CodePages::Range> ranges;
    while (!maps.empty()) {
        const std::size_t newline = maps.find('\n');
        const std::string_view line = maps.substr(0, newline);
        maps = newline == std::string_view::npos ? std::string_view{} : maps.substr(newline + 1);
        // start-end perms offset dev inode path (the path may hold spaces).
        std::size_t at = 0;
        const std::string_view span = field(line, at);
        const std::string_view perms = field(line, at);
        field(line, at);
        field(line, at);
        field(line, at);
        while (at < line.size() && line[at] == ' ') ++at;
        const std::string_view file = line.substr(at);
        const std::size_t dash = span.find('-');
        if (dash == std::string_view::npos || perms.size() < 3 || perms[1] == 'w' || perms[2] != 'x' ||
            file.empty() || file.front() != '/' || !chosen(file))
            continue;
        bool ok = true;
        const CodePages::Range range{hex(span.substr(0, dash), ok), hex(span.substr(dash + 1), ok)};
        if (ok && range.start < range.end) ranges.push_back(range);
    }
    return ranges;
}

}  // namespace

std::vector<CodePages::Range> CodePages::codeOf(std::string_view maps, const std::filesystem::path& path) {
    const std::string wanted = path.string();
    return codeWhere(maps, [&wanted](std::string_view file) { return file == wanted; });
}

std::vector<CodePages::Range> CodePages::everyFilesCode(std::string_view maps) {
    return codeWhere(maps, [](std::string_view) { return true; });
}

std::vector<CodePages::Range> CodePages::droppable(Range range, const std::vector<std::uint64_t>& entries,
                                                   std::size_t page) {
    // A page present (bit 63) and not the file's (bit 61) is the process's
    // own copy, written there since the file was mapped.
    constexpr std::uint64_t present = 1ull << 63, fileOrShared = 1ull << 61;
    std::vector<Range> runs;
    std::uintptr_t from = range.start;
    for (std::size_t i = 0; i < entries.size() && range.start + i * page < range.end; ++i) {
        const std::uintptr_t at = range.start + i * page;
        if ((entries[i] & present) && !(entries[i] & fileOrShared)) {
            if (from < at) runs.push_back({from, at});
            from = at + page;
        }
    }
    const std::uintptr_t end = std::min<std::uintptr_t>(range.end, range.start + entries.size() * page);
    if (from < end) runs.push_back({from, end});
    return runs;
}

namespace {

// Drops the mapped pages of `range` that are the file's, as this process's
// `pagemap` tells them.
void dropMapped(CodePages::Range range, const FileDescriptor& pagemap) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    if (!pagemap) return;
    std::vector<std::uint64_t> entries((range.end - range.start) / page);
    const auto bytes = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
    const auto offset = static_cast<off_t>(range.start / page * sizeof(std::uint64_t));
    if (::pread(pagemap.get(), entries.data(), static_cast<std::size_t>(bytes), offset) != bytes) return;
    for (const auto& run : CodePages::droppable(range, entries, page))
        ::madvise(reinterpret_cast<void*>(run.start), run.end - run.start, MADV_DONTNEED);
}

std::string ownMaps() {
    std::ifstream in("/proc/self/maps");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// The maps name each file by its real path; the loader's may go through
// links or "..".
CodePages::CodePages(const std::filesystem::path& path)
    : CodePages([&path] {
          std::error_code error;
          const auto real = std::filesystem::canonical(path, error);
          return error ? std::vector<Range>{} : codeOf(ownMaps(), real);
      }()) {}

CodePages CodePages::ofEveryFile() { return CodePages(everyFilesCode(ownMaps())); }

namespace {

// A userfaultfd with the asynchronous write-protect mode, or none where the
// kernel lacks it or refuses userfaultfd. User-mode faults only: allowed to
// every user whatever the system's unprivileged_userfaultfd says, and code
// faults are the user's own.
FileDescriptor asyncWriteProtect() {
    FileDescriptor faults(static_cast<int>(::syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK | UFFD_USER_MODE_ONLY)));
    if (!faults) return faults;
    uffdio_api api{};
    api.api = UFFD_API;
    api.features = UFFD_FEATURE_WP_ASYNC;
    if (::ioctl(faults.get(), UFFDIO_API, &api) != 0) return FileDescriptor();
    return faults;
}

}  // namespace

bool CodePages::offered() { return static_cast<bool>(asyncWriteProtect()); }

CodePages::CodePages(const std::vector<Range>& ranges) {
    if (ranges.empty()) return;
    FileDescriptor faults = asyncWriteProtect();
    if (!faults) return;
    const FileDescriptor pagemap(::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC));
    for (const auto& range : ranges) {
        uffdio_register registration{};
        registration.range.start = range.start;
        registration.range.len = range.end - range.start;
        registration.mode = UFFDIO_REGISTER_MODE_WP;
        // A mapping another CodePages holds is refused (EBUSY) and stays its.
        if (::ioctl(faults.get(), UFFDIO_REGISTER, &registration) != 0) continue;
        bytes_ += range.end - range.start;
        dropMapped(range, pagemap);
    }
    if (bytes_ > 0) faults_ = std::move(faults);
}

}  // namespace orlen
