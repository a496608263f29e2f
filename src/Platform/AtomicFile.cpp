/*
 * Replaces, reads and sets aside whole files through plain POSIX calls. A replacement goes to a
 * freshly named sibling file first and reaches its final name only by a rename, so readers of that
 * name see either the old bytes or the new ones. The order of steps carries the guarantee: write,
 * flush, close, rename, flush the folder, then optionally check the result. Each failure is
 * recorded as a step plus an errno or mismatch, which is turned into text separately.
 */
#include "Platform/AtomicFile.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/FileDescriptor.hpp"
#include "Platform/FileSystem.hpp"

namespace orlen {
namespace fs = std::filesystem;

namespace {

// The generator is per thread, so concurrent writers need no lock and each thread seeds its own
// sequence.
std::string randomSuffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    for (int i = 0; i < 10; ++i) s += digits[rng() % 36];
    return s;
}

// ".<name>.tmp-<random>": hidden, beside the file it will replace. Built by
// appending to the leading dot: g++ 12 at -O3 misreads the insertion that
// "." + name compiles to as a copy past any object's size.
std::string temporaryName(const fs::path& path) {
    // For "/a/key.txt" this gives ".key.txt.tmp-" followed by ten characters.
    std::string name(1, '.');
    name += path.filename().native();
    name += ".tmp-";
    name += randomSuffix();
    return name;
}

// A bare file name has an empty parent path, which stands for the current folder here. Errors are
// ignored, since the rename or link has already happened by then.
void fsyncFolder(const fs::path& folder) {
    FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

}  // namespace

std::string AtomicFile::Failure::text() const {
    auto withError = [&](const char* what) {
        return error ? std::string(what) + ": " + std::strerror(error) : std::string(what);
    };
    switch (step) {
    case Step::createTemporary: return withError("cannot create a temporary file");
    case Step::write: return withError("cannot write");
    case Step::flush: return withError("cannot flush");
    case Step::replace: return withError("cannot replace the file");
    // Leaves this switch so that the mismatch below picks the wording.
    case Step::readBack: break;
    }
    switch (mismatch) {
    case Mismatch::none: return withError("cannot read the file back");
    case Mismatch::notRegular: return "the file written is not a regular file";
    case Mismatch::notOwned: return "the file written is not owned by this user";
    case Mismatch::mode: {
        char oct[16];
        std::snprintf(oct, sizeof oct, "%o", static_cast<unsigned>(foundMode));
        return std::string("the file written has mode ") + oct;
    }
    case Mismatch::content: return "the file did not read back as written";
    }
    return "cannot write the file";
}

std::optional<AtomicFile::Failure> AtomicFile::replace(const fs::path& path, std::string_view bytes, Options options) {
    fs::path folder = path.parent_path();
    std::error_code ec;
    // The error code is not examined: if the folder is still absent, creating the temporary file
    // fails and reports it.
    if (!folder.empty() && options.createFolders) fs::create_directories(folder, ec);
    auto failure = [](Step step, int error, const fs::path& temp) {
        return Failure{step, error, Mismatch::none, 0, temp.filename().string()};
    };
    fs::path temp;
    FileDescriptor fd;
    // Only a name collision (EEXIST) earns another try, up to eight names; other errors end the
    // call at once.
    for (int attempt = 0; attempt < 8 && !fd; ++attempt) {
        temp = folder / temporaryName(path);
        fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.mode));
        if (!fd && errno != EEXIST) return failure(Step::createTemporary, errno, temp);
    }
    if (!fd) return failure(Step::createTemporary, 0, temp);
    // The umask may have narrowed the mode; a private file must stay private,
    // and a public one gets the mode asked for.
    ::fchmod(fd.get(), options.mode);
    // `error` is taken by value, so the close and unlink here cannot overwrite the errno being
    // reported.
    auto abandon = [&](Step step, int error) {
        fd.reset();
        ::unlink(temp.c_str());
        return failure(step, error, temp);
    };
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd.get(), p, left);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing would take nothing again.
        if (n <= 0) return abandon(Step::write, n < 0 ? errno : EIO);
        // A short write is normal: if 4096 of 10000 bytes are taken, the next round offers the
        // remaining 5904.
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name
    // pointing at incomplete contents.
    if (options.durable && ::fsync(fd.get()) != 0) return abandon(Step::flush, errno);
    fd.reset();
    int renamed = options.noReplace ? FileSystem::renameNoReplace(temp, path)
                                    : (::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno);
    if (renamed != 0) {
        int error = renamed;
        ::unlink(temp.c_str());
        return failure(Step::replace, error, temp);
    }
    if (options.durable) fsyncFolder(folder);
    if (!options.readBack) return std::nullopt;

    // From here on the new file is already in place; a failed check reports the problem but does
    // not bring the old file back.
    Failure check = failure(Step::readBack, 0, temp);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        check.error = errno;
        return check;
    }
    if (!S_ISREG(st.st_mode)) check.mismatch = Mismatch::notRegular;
    else if (st.st_uid != ::getuid()) check.mismatch = Mismatch::notOwned;
    else if ((st.st_mode & 07777) != options.mode) {
        check.mismatch = Mismatch::mode;
        // Masks off the file type bits: st_mode 0100640 is reported as 640.
        check.foundMode = st.st_mode & 07777;
    } else if (read(path) != bytes) {
        // A failed read lands here too, because an empty optional never equals the bytes.
        check.mismatch = Mismatch::content;
    } else {
        return std::nullopt;
    }
    return check;
}

std::optional<std::string> AtomicFile::write(const fs::path& path, std::string_view bytes, mode_t mode) {
    if (auto failed = replace(path, bytes, {.mode = mode})) return failed->text();
    return std::nullopt;
}

std::optional<std::string> AtomicFile::read(const fs::path& path, bool* missing) {
    if (missing) *missing = false;
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // Stays false for other open errors, such as a permission refusal, and for a read that
        // fails midway.
        if (missing) *missing = (errno == ENOENT);
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

std::optional<fs::path> AtomicFile::setAside(const fs::path& path) {
    fs::path folder = path.parent_path();
    std::string base = "refused-" + path.filename().string();
    fs::path target = folder / base;
    // Tries "refused-x", then "refused-x.1" and so on up to "refused-x.998", 999 names in all,
    // before giving up.
    for (int n = 1; n < 1000; ++n) {
        // RENAME_NOREPLACE semantics through link + unlink keeps an earlier
        // refused copy intact.
        if (::link(path.c_str(), target.c_str()) == 0) {
            ::unlink(path.c_str());
            fsyncFolder(folder);
            return target;
        }
        if (errno != EEXIST) {
            // Some file systems have no hard links: fall back to a rename when
            // the name is free.
            std::error_code ec;
            if (!fs::exists(target, ec) && ::rename(path.c_str(), target.c_str()) == 0) return target;
            return std::nullopt;
        }
        target = folder / (base + "." + std::to_string(n));
    }
    return std::nullopt;
}

}  // namespace orlen
