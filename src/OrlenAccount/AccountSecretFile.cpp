/*
 * Reads and replaces a small secret kept in a file of its own. `replace` fills a sibling temporary
 * file, renames it over the old one, then reads the result back through `trusted`, so a write
 * succeeds by the same test that later reads apply. `trusted` opens the path once and takes both
 * the status and the bytes from that descriptor.
 */
#include "OrlenAccount/AccountSecretFile.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "Platform/DescriptorCalls.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Process.hpp"

namespace orlen {

namespace {

double systemNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void removeQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

bool AccountSecretFile::trustedStatus(const FileStatus& status, unsigned user, double now) {
    if (!status.isRegular()) return false;
    if (status.mode != 0600) return false;
    if (status.owner != user) return false;
    const double born = status.bornAt.value_or(status.modifiedAt);
    // The limit is strict: an age of exactly 2,592,000 s is refused. The negated comparison
    // refuses a NaN age as well.
    if (!(now - born < maxAge)) return false;
    return status.size == secretSize;
}

std::optional<Bytes> AccountSecretFile::trusted(const std::filesystem::path& path, double now) {
    FileDescriptor fd = FileDescriptor::openForReading(path.string());
    if (!fd) return std::nullopt;
    std::optional<FileStatus> status = FileStatus::ofDescriptor(fd.get());
    if (!status || !trustedStatus(*status, Process::userID(), now)) return std::nullopt;
    // One byte more than a secret, so a file that grew since the check shows.
    char buffer[secretSize + 1];
    std::size_t have = 0;
    // A read may come up short, so the loop runs to end of file or 33 bytes: a 32-byte file ends
    // on a zero read with `have` at 32, a longer one fills the buffer and fails the size test.
    while (have < sizeof buffer) {
        long n = DescriptorCalls::readSome(fd.get(), buffer + have, sizeof buffer - have);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    if (have != secretSize) return std::nullopt;
    return Bytes(buffer, buffer + secretSize);
}

std::filesystem::path AccountSecretFile::temporaryPath(const std::filesystem::path& path) {
    std::filesystem::path temporary = path;
    temporary += ".new";
    return temporary;
}

bool AccountSecretFile::replace(const std::filesystem::path& path, ByteView bytes, std::optional<double> now) {
    const std::filesystem::path temporary = temporaryPath(path);
    // A leftover temporary file would make the exclusive open fail.
    removeQuietly(temporary);
    bool placed = false;
    {
        FileDescriptor fd = FileSystem::openExclusive(temporary, 0600);
        // The umask can strip bits at creation, and `trustedStatus` wants exactly 0600, so the
        // mode is set again. The sync precedes the rename so that the final name does not point at
        // data still unwritten.
        if (fd && DescriptorCalls::setMode(fd.get(), 0600) == 0 &&
            FileSystem::writeAll(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size()) == 0 &&
            DescriptorCalls::sync(fd.get()) == 0) {
            fd.reset();
            placed = FileSystem::renameReplacing(temporary, path) == 0;
        } else if (fd) {
            // A half-written temporary file is no use to anyone.
            fd.reset();
            removeQuietly(temporary);
        }
    }
    if (placed) {
        // Input of another length is caught here: 31 bytes would be written and renamed, then
        // refused by `trusted`.
        std::optional<Bytes> back = trusted(path, now.value_or(systemNow()));
        if (back && std::ranges::equal(*back, bytes)) return true;
    }
    removeQuietly(path);
    return false;
}

}  // namespace orlen
