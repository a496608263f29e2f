#include "Platform/ProgramCopy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "Core/Sha256.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FileSystem.hpp"

namespace orlen {

namespace {
std::optional<std::string> readRegular(const std::string& path, int flags) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
}
}  // namespace

void ProgramCopy::removeFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

std::expected<ProgramCopy, ProgramCopy::Failure> ProgramCopy::make(const std::filesystem::path& source,
                                                                    const std::string& folderTemplate,
                                                                    const std::string& name) {
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(source.c_str(), X_OK) != 0)
        return std::unexpected(Failure{Step::source, errno});
    std::string folder = folderTemplate;
    if (!::mkdtemp(folder.data())) return std::unexpected(Failure{Step::folder, errno});
    ProgramCopy copy{folder + "/" + name, folder};

    auto bytes = readRegular(source.string(), 0);
    int error = 0;
    if (bytes) {
        FileDescriptor out(::open(copy.program.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
        if (!out || ::fchmod(out.get(), 0755) != 0)
            error = errno;
        else if ((error = FileSystem::writeAll(out, bytes->data(), bytes->size())) == 0 && ::fsync(out.get()) != 0)
            error = errno;
    }
    if (!bytes || error != 0) {
        removeFolder(folder);
        return std::unexpected(Failure{Step::copy, bytes ? error : EIO});
    }

    struct stat back {};
    bool same = ::lstat(copy.program.c_str(), &back) == 0 && S_ISREG(back.st_mode) && back.st_uid == ::getuid() &&
                (back.st_mode & 07777) == 0755 && back.st_size == static_cast<off_t>(bytes->size());
    if (same) {
        auto written = readRegular(copy.program, O_NOFOLLOW);
        same = written && Sha256::of(*written) == Sha256::of(*bytes);
    }
    if (!same) {
        removeFolder(folder);
        return std::unexpected(Failure{Step::readBack, 0});
    }
    return copy;
}

}  // namespace orlen
