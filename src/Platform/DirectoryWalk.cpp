/*
 * Walks a tree depth first by recursion. walkFolder lists a whole folder, then hands the visitor
 * one Entry per name and descends through openat when the visitor allows it. An Entry borrows its
 * folder's descriptor, against which status() and readHead() resolve the name, so it must not be
 * used after its visit. One descriptor stays open for each level being walked.
 */
#include "Platform/DirectoryWalk.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Platform/FileDescriptor.hpp"

namespace orlen {

namespace {

struct Listed {
    std::string name;
    unsigned char type;
};

// The names of an open folder (without "." and ".."); the descriptor stays open.
std::optional<std::vector<Listed>> list(int folder) {
    // closedir closes this duplicate and leaves `folder` open for the later openat and fstatat
    // calls. Both share one read position, hence the rewinddir below.
    int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return std::nullopt;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return std::nullopt;
    }
    ::rewinddir(dir);
    std::vector<Listed> out;
    while (true) {
        errno = 0;
        dirent* e = ::readdir(dir);
        if (!e) break;
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        out.push_back({std::string(n), e->d_type});
    }
    ::closedir(dir);
    return out;
}

}  // namespace

DirectoryWalk::Entry::Entry(int folder, std::string path, std::size_t nameOffset, unsigned char listedType)
    : folder_(folder), path_(std::move(path)), listedType_(listedType) {
    // The view points into this object's own `path_`, so it is taken after the move; a copied
    // Entry would still point into the original.
    name_ = std::string_view(path_).substr(nameOffset);
}

const std::optional<DirectoryWalk::EntryStatus>& DirectoryWalk::Entry::status() const {
    if (statusRead_) return status_;
    // Set before the call, so a failure is remembered too and the lstat is not repeated.
    statusRead_ = true;
    struct stat st {};
    std::string name(name_);
    if (::fstatat(folder_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return status_;
    EntryStatus s;
    s.type = S_ISREG(st.st_mode)   ? FileStatus::Type::regular
             : S_ISDIR(st.st_mode) ? FileStatus::Type::folder
             : S_ISLNK(st.st_mode) ? FileStatus::Type::link
                                   : FileStatus::Type::other;
    s.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // 10 s and 500000000 ns become 10.5.
    s.modified = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    status_ = s;
    return status_;
}

bool DirectoryWalk::Entry::isFolder() const {
    // A link to a folder is listed as DT_LNK, so it is no folder here.
    if (listedType_ != DT_UNKNOWN) return listedType_ == DT_DIR;
    const auto& s = status();
    return s && s->type == FileStatus::Type::folder;
}

std::optional<std::string> DirectoryWalk::Entry::readHead(std::size_t count) const {
    std::string name(name_);
    FileDescriptor fd(::openat(folder_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat st {};
    // O_NONBLOCK lets a FIFO open without waiting; this check then turns it away before any read.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string out(count, '\0');
    std::size_t got = 0;
    // One read may return less than asked, so it repeats until `count` or the end: a 10-byte file
    // with `count` 16 gives 10 bytes.
    while (got < count) {
        ssize_t n = ::read(fd.get(), out.data() + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

void DirectoryWalk::walkFolder(int folder, const std::string& prefix, const std::function<Step(const Entry&)>& visit) {
    auto names = list(folder);
    if (!names) return;
    for (auto& listed : *names) {
        std::string path = prefix;
        // For the prefix "/a" and the name "b.txt" the offset is 3 and the path "/a/b.txt"; a root
        // of "/" gets no second slash.
        if (path.empty() || path.back() != '/') path += '/';
        std::size_t offset = path.size();
        path += listed.name;
        Entry entry(folder, std::move(path), offset, listed.type);
        Step step = visit(entry);
        // doNotEnter is tested first, which spares the lstat isFolder() may need.
        if (step == Step::doNotEnter || !entry.isFolder()) continue;
        // O_NOFOLLOW makes this fail if a link has replaced the folder since the listing, and the
        // entry is passed over.
        FileDescriptor child(::openat(folder, listed.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!child) continue;
        walkFolder(child.get(), entry.path(), visit);
    }
}

bool DirectoryWalk::walk(const std::filesystem::path& root, const std::function<Step(const Entry&)>& visit) {
    // Without O_NOFOLLOW, the root itself may be a link to a folder.
    FileDescriptor fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return false;
    walkFolder(fd.get(), root.string(), visit);
    return true;
}

}  // namespace orlen
