#include "UpdaterService/UpdateArchive.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "Platform/DescriptorCalls.hpp"
#include "Platform/FileSystem.hpp"

namespace qx {

namespace {

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

std::string archiveErrno(int e) { return std::generic_category().message(e); }

// The parts of a name between slashes, empty ones and "." left out.
std::vector<std::string> namedParts(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        auto slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        std::string part = name.substr(start, slash - start);
        start = slash + 1;
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
    }
    return parts;
}

// The parts of an entry's name; nullopt when it is absolute or climbs.
std::optional<std::vector<std::string>> partsOf(const std::string& name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    auto parts = namedParts(name);
    if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return std::nullopt;
    return parts;
}

// Whether a link in the folder `depth` levels below the top, holding
// `target`, stays inside by its spelling (the links it may pass through are
// the seal's to judge: nothing here follows one).
bool staysInside(std::size_t depth, const std::string& target) {
    if (target.empty() || target.front() == '/') return false;
    long level = static_cast<long>(depth);
    for (const auto& part : namedParts(target))
        if ((level += part == ".." ? -1 : 1) < 0) return false;
    return true;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += (i ? "/" : "") + parts[i];
    return out;
}

// The folders written so far, held open by their paths below the top, so
// that every entry is made through its parent's descriptor.
class Folders {
public:
    explicit Folders(const orlen::DirectoryHandle& top) : top_(top) {}

    // The folder holding `parts` but the last, made (0700 until the end)
    // when missing; nullopt with why.
    std::optional<std::string> parentOf(const std::vector<std::string>& parts, const orlen::DirectoryHandle** out) {
        const orlen::DirectoryHandle* at = &top_;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            const std::string path = joined(parts, i + 1);
            auto found = open_.find(path);
            if (found == open_.end()) {
                int e = at->makeFolder(parts[i], 0700);
                if (e && e != EEXIST) return path + " cannot be made: " + archiveErrno(e);
                int error = 0;
                auto sub = at->openFolder(parts[i], &error);
                if (!sub) return path + " is not a folder (" + archiveErrno(error) + ")";
                found = open_.emplace(path, std::move(*sub)).first;
            }
            at = &found->second;
        }
        *out = at;
        return std::nullopt;
    }

    // Gives every folder its mode from the archive, deepest first, once
    // nothing more is written into them.
    std::optional<std::string> settle(const std::vector<std::pair<std::string, unsigned>>& modes) {
        auto ordered = modes;
        std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [path, mode] : ordered) {
            auto it = open_.find(path);
            if (it == open_.end()) continue;
            if (int e = it->second.setMode(mode)) return path + " cannot take its mode: " + archiveErrno(e);
        }
        return std::nullopt;
    }

    void remember(const std::string& path, orlen::DirectoryHandle handle) { open_.emplace(path, std::move(handle)); }
    bool has(const std::string& path) const { return open_.count(path) > 0; }

private:
    const orlen::DirectoryHandle& top_;
    std::map<std::string, orlen::DirectoryHandle> open_;
};

}  // namespace

std::optional<std::string> UpdateArchive::unpack(int fd, const orlen::DirectoryHandle& into, const Limits& limits) {
    if (int e = orlen::DescriptorCalls::rewind(fd)) return "the archive cannot be read: " + archiveErrno(e);
    std::unique_ptr<archive, ReadFree> a(archive_read_new());
    if (!a) return std::string("the archive reader could not start");
    archive_read_support_filter_zstd(a.get());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open_fd(a.get(), fd, 1 << 20) != ARCHIVE_OK)
        return std::string("not a tar archive compressed with zstd or gzip: ") + archive_error_string(a.get());

    Folders folders(into);
    std::vector<std::pair<std::string, unsigned>> folderModes;
    std::uint64_t total = 0;
    std::size_t entries = 0;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        archive_entry* entry = nullptr;
        int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc < ARCHIVE_WARN) return std::string("the archive is damaged: ") + archive_error_string(a.get());
        const char* raw = archive_entry_pathname(entry);
        const std::string name = raw ? raw : "";
        if (++entries > limits.maxEntries)
            return "more than " + std::to_string(limits.maxEntries) + " entries";
        auto parts = partsOf(name);
        if (!parts) return name + " is an absolute name or climbs out with \"..\"";
        if (parts->empty()) continue;  // the top itself ("./")
        if (archive_entry_hardlink(entry)) return name + " is a hard link";
        const unsigned mode = static_cast<unsigned>(archive_entry_perm(entry));
        if (mode & 06000) return name + " has a set-user or set-group bit";
        const std::string path = joined(*parts, parts->size());
        const orlen::DirectoryHandle* parent = nullptr;
        if (auto why = folders.parentOf(*parts, &parent)) return *why;
        const std::string& leaf = parts->back();
        switch (archive_entry_filetype(entry)) {
            case AE_IFDIR: {
                if (!folders.has(path)) {
                    int e = parent->makeFolder(leaf, 0700);
                    if (e && e != EEXIST) return path + " cannot be made: " + archiveErrno(e);
                    int error = 0;
                    auto sub = parent->openFolder(leaf, &error);
                    if (!sub) return path + " is not a folder (" + archiveErrno(error) + ")";
                    folders.remember(path, std::move(*sub));
                }
                folderModes.emplace_back(path, mode & 0777);
                break;
            }
            case AE_IFREG: {
                const la_int64_t declared = archive_entry_size(entry);
                if (declared < 0 || static_cast<std::uint64_t>(declared) > limits.maxBytes - std::min(total, limits.maxBytes))
                    return "more than " + std::to_string(limits.maxBytes) + " bytes unpacked (" + path + ")";
                int error = 0;
                auto file = parent->createFile(leaf, 0600, &error);
                if (!file) return path + " cannot be made: " + archiveErrno(error);
                std::uint64_t written = 0;
                for (;;) {
                    la_ssize_t n = archive_read_data(a.get(), buffer.data(), buffer.size());
                    if (n == 0) break;
                    if (n < 0) return std::string("the archive is damaged: ") + archive_error_string(a.get());
                    written += static_cast<std::uint64_t>(n);
                    if (written > static_cast<std::uint64_t>(declared)) return path + " is longer than it says";
                    if (int e = orlen::FileSystem::writeAll(*file, buffer.data(), static_cast<std::size_t>(n)))
                        return path + " cannot be written: " + archiveErrno(e);
                }
                total += written;
                if (int e = orlen::DescriptorCalls::setMode(file->get(), mode & 0777))
                    return path + " cannot take its mode: " + archiveErrno(e);
                break;
            }
            case AE_IFLNK: {
                const char* target = archive_entry_symlink(entry);
                if (!target || !staysInside(parts->size() - 1, target))
                    return path + " is a link that leads out of the archive";
                if (int e = parent->makeLink(leaf, target)) return path + " cannot be made: " + archiveErrno(e);
                break;
            }
            default:
                return path + " is a device, FIFO or socket";
        }
    }
    return folders.settle(folderModes);
}

}  // namespace qx
