#include "SignInData/SiteArchive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>

#include "Core/Bytes.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Log.hpp"
#include "SignInData/WebKitOrigin.hpp"

namespace orlen {
namespace fs = std::filesystem;

namespace {

constexpr const char* kLocalStorage = "LocalStorage";
constexpr const char* kLocalDatabase = "localstorage.sqlite3";
constexpr const char* kIndexedDB = "IndexedDB";
constexpr const char* kOriginFile = "origin";
constexpr std::size_t kChunk = 1 << 20;
// Deep enough for WebKit's IndexedDB folders (a hashed database folder and its files).
constexpr std::size_t kDeepestMember = 16;

bool isFolder(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

bool isRegular(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// The folders (not links) inside `folder`, by name; a listing that fails is empty.
std::vector<std::string> foldersIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->symlink_status(ec).type() == fs::file_type::directory) names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<Bytes> readBytes(const fs::path& path) {
    if (!isRegular(path)) return std::nullopt;
    auto text = AtomicFile::read(path);
    if (!text) return std::nullopt;
    return toBytes(*text);
}

// A staging folder removed, with everything in it, when its owner goes.
struct StagingFolder {
    fs::path path;
    ~StagingFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

struct ArchiveFree {
    void operator()(archive* a) const { archive_free(a); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveFree>;

struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// A gzip tar written into memory.
class TarWriter {
public:
    TarWriter() : a_(archive_write_new()) {
        ok_ = a_ && archive_write_add_filter_gzip(a_.get()) == ARCHIVE_OK &&
              archive_write_set_format_pax_restricted(a_.get()) == ARCHIVE_OK &&
              archive_write_set_bytes_in_last_block(a_.get(), 1) == ARCHIVE_OK &&
              archive_write_open(a_.get(), &out_, nullptr, &TarWriter::take, nullptr) == ARCHIVE_OK;
    }

    void folder(const std::string& name) {
        if (!ok_ || !folders_.insert(name).second) return;
        std::unique_ptr<archive_entry, EntryFree> e(archive_entry_new());
        archive_entry_set_pathname(e.get(), (name + "/").c_str());
        archive_entry_set_filetype(e.get(), AE_IFDIR);
        archive_entry_set_perm(e.get(), 0700);
        ok_ = archive_write_header(a_.get(), e.get()) == ARCHIVE_OK;
    }

    // The folders of `name`'s path, then the file read from `source`.
    void file(const std::string& name, const fs::path& source) {
        for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
            folder(name.substr(0, slash));
        std::error_code ec;
        auto size = fs::file_size(source, ec);
        std::ifstream in(source, std::ios::binary);
        if (!ok_ || ec || !in) return;
        std::unique_ptr<archive_entry, EntryFree> e(archive_entry_new());
        archive_entry_set_pathname(e.get(), name.c_str());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0600);
        archive_entry_set_size(e.get(), static_cast<la_int64_t>(size));
        if (archive_write_header(a_.get(), e.get()) != ARCHIVE_OK) {
            ok_ = false;
            return;
        }
        std::vector<char> buffer(kChunk);
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            if (in.gcount() > 0 && archive_write_data(a_.get(), buffer.data(), static_cast<size_t>(in.gcount())) < 0) {
                ok_ = false;
                return;
            }
        }
    }

    std::optional<Bytes> finish() {
        if (!ok_ || archive_write_close(a_.get()) != ARCHIVE_OK) return std::nullopt;
        return std::move(out_);
    }

private:
    static la_ssize_t take(archive*, void* out, const void* data, size_t size) {
        auto* bytes = static_cast<const std::uint8_t*>(data);
        static_cast<Bytes*>(out)->insert(static_cast<Bytes*>(out)->end(), bytes, bytes + size);
        return static_cast<la_ssize_t>(size);
    }

    // The bytes come before the archive: an archive freed unfinished (no
    // site carried, a failed write) still flushes what it holds into them
    // while it is freed, so they must still be there.
    Bytes out_;
    ArchiveHandle a_;
    bool ok_ = false;
    std::set<std::string> folders_;
};

struct SqliteClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// The path's parts split at "/"; none when one is empty, "." or "..".
std::optional<std::vector<std::string>> partsOf(std::string_view name) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= name.size()) {
        std::size_t slash = name.find('/', from);
        if (slash == std::string_view::npos) slash = name.size();
        std::string part(name.substr(from, slash - from));
        if (part.empty() || part == "." || part == ".." || part.size() > 255 || part.find('\0') != std::string::npos)
            return std::nullopt;
        parts.push_back(std::move(part));
        from = slash + 1;
    }
    return parts;
}

// Replaces `to` whole with a copy of `from` (a file or a folder, links left
// out): the copy is made beside `to` and renamed over it.
bool replaceItem(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::path incoming = to.parent_path() / (".orlen-incoming-" + to.filename().string());
    fs::remove_all(incoming, ec);
    fs::copy(from, incoming, fs::copy_options::recursive | fs::copy_options::skip_symlinks, ec);
    if (ec) {
        fs::remove_all(incoming, ec);
        return false;
    }
    // The old item goes aside until the new one is in its place, and comes
    // back if it cannot be.
    fs::path old = to.parent_path() / (".orlen-outgoing-" + to.filename().string());
    fs::remove_all(old, ec);
    bool hadOld = fs::exists(fs::symlink_status(to, ec));
    if (hadOld) {
        fs::rename(to, old, ec);
        if (ec) {
            fs::remove_all(incoming, ec);
            return false;
        }
    }
    fs::rename(incoming, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(incoming, ignored);
        if (hadOld) fs::rename(old, to, ignored);
        return false;
    }
    if (hadOld) fs::remove_all(old, ec);
    return true;
}

}  // namespace

SiteArchive::SiteArchive(fs::path stagingRoot) : stagingRoot_(std::move(stagingRoot)) {}

fs::path SiteArchive::stagingRootOf(const EnvMap& environment) {
    if (auto runtime = lookup(environment, "XDG_RUNTIME_DIR"); runtime && !runtime->empty() && isFolder(*runtime))
        return *runtime;
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : temp;
}

bool SiteArchive::compactCopy(const fs::path& source, const fs::path& destination) {
    sqlite3* opened = nullptr;
    int rc = sqlite3_open_v2(source.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, SqliteClose> db(opened);
    if (rc != SQLITE_OK) return false;
    sqlite3_busy_timeout(db.get(), 2000);
    std::error_code ec;
    fs::remove(destination, ec);
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(db.get(), "VACUUM INTO ?", -1, &prepared, nullptr) != SQLITE_OK) return false;
    std::unique_ptr<sqlite3_stmt, StatementFinalize> statement(prepared);
    std::string path = destination.string();
    sqlite3_bind_text(statement.get(), 1, path.c_str(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    return sqlite3_step(statement.get()) == SQLITE_DONE;
}

std::optional<Bytes> SiteArchive::archive(const fs::path& store, Kind kind) const {
    fs::path storage = store / "storage";
    if (!isFolder(storage)) return std::nullopt;
    auto made = FileSystem::makePrivateFolderIn(stagingRoot_, "orlen-stage-");
    if (!made) return std::nullopt;
    StagingFolder staging{*made};
    const std::string root = store.filename().string();
    TarWriter tar;
    bool carried = false;
    int copies = 0;
    for (const std::string& top : foldersIn(storage)) {
        for (const std::string& frame : foldersIn(storage / top)) {
            fs::path site = storage / top / frame;
            if (!isRegular(site / kOriginFile)) continue;
            const std::string into = root + "/Origins/" + top + "/" + frame + "/";
            fs::path compacted = staging.path / (std::to_string(copies++) + ".sqlite3");
            fs::path local = site / kLocalStorage / kLocalDatabase;
            bool localCopied = isRegular(local) && compactCopy(local, compacted);
            std::vector<std::pair<std::string, fs::path>> indexed;
            std::vector<std::string> indexedFolders;
            bool indexedCopied = false;
            if (kind == Kind::file && isFolder(site / kIndexedDB)) {
                std::error_code ec;
                indexedCopied = true;
                indexedFolders.push_back(into + kIndexedDB);
                for (fs::recursive_directory_iterator it(site / kIndexedDB, ec), end; !ec && it != end;
                     it.increment(ec)) {
                    auto type = it->symlink_status(ec).type();
                    std::string name = into + kIndexedDB + "/" + it->path().lexically_relative(site / kIndexedDB).string();
                    if (type == fs::file_type::directory) indexedFolders.push_back(name);
                    if (type == fs::file_type::regular) indexed.emplace_back(name, it->path());
                }
                if (ec) indexedCopied = false;
            }
            if (!indexedCopied && !localCopied) continue;
            tar.file(into + kOriginFile, site / kOriginFile);
            if (localCopied) tar.file(into + kLocalStorage + "/" + kLocalDatabase, compacted);
            if (indexedCopied) {
                for (const std::string& f : indexedFolders) tar.folder(f);
                for (const auto& [name, path] : indexed) tar.file(name, path);
            }
            carried = true;
        }
    }
    if (!carried) return std::nullopt;
    return tar.finish();
}

std::optional<std::string> SiteArchive::acceptedPath(std::string_view name, bool folder) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    if (name.back() == '/') {
        if (!folder) return std::nullopt;
        name.remove_suffix(1);
    }
    auto parts = partsOf(name);
    if (!parts || parts->size() > kDeepestMember) return std::nullopt;
    std::vector<std::string>& p = *parts;
    const std::size_t n = p.size();
    auto below = [&] {
        std::string rel;
        for (std::size_t i = 1; i < n; ++i) rel += (i > 1 ? "/" : "") + p[i];
        return rel;
    };
    if (n == 1) return folder ? std::optional<std::string>("") : std::nullopt;
    if (p[1] != "Origins") return std::nullopt;
    if (n <= 4) return folder ? std::optional(below()) : std::nullopt;  // Origins, T, F
    const std::string& item = p[4];
    if (n == 5) {
        if (item == kOriginFile) return folder ? std::nullopt : std::optional(below());
        if (item == kLocalStorage || item == kIndexedDB) return folder ? std::optional(below()) : std::nullopt;
        return std::nullopt;
    }
    if (item == kLocalStorage) return n == 6 && !folder && p[5] == kLocalDatabase ? std::optional(below()) : std::nullopt;
    if (item == kIndexedDB) return below();
    return std::nullopt;
}

SiteArchive::Restored SiteArchive::restore(ByteView bytes, const fs::path& store) const {
    Restored result;
    auto made = FileSystem::makePrivateFolderIn(stagingRoot_, "orlen-restore-");
    if (!made) {
        result.unreadable = true;
        return result;
    }
    StagingFolder staging{*made};
    ArchiveHandle a(archive_read_new());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        result.unreadable = true;
        return result;
    }
    std::optional<std::string> top;
    std::uint64_t taken = 0;  // bytes of members written or skipped
    std::vector<char> buffer(kChunk);
    while (!result.overCap) {
        archive_entry* entry = nullptr;
        int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc < ARCHIVE_WARN) {
            result.unreadable = true;
            break;
        }
        const char* raw = archive_entry_pathname(entry);
        std::string name = raw ? raw : "";
        const auto type = archive_entry_filetype(entry);
        const bool folder = type == AE_IFDIR;
        std::optional<std::string> why;
        std::optional<std::string> rel;
        if (archive_entry_hardlink(entry)) {
            why = "a hard link";
        } else if (type == AE_IFLNK) {
            why = "a link";
        } else if (!folder && type != AE_IFREG) {
            why = "not a file or a folder";
        } else if (!(rel = acceptedPath(name, folder))) {
            why = "not a path of the format";
        } else {
            std::string first = name.substr(0, name.find('/'));
            if (!top) top = first;
            if (*top != first) why = "outside the archive's top folder";
        }
        if (why) {
            result.refused.push_back(name + " (" + *why + ")");
            std::uint64_t claimed = archive_entry_size_is_set(entry) ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
            if (taken + claimed > capBytes) {
                result.overCap = true;
                break;
            }
            taken += claimed;
            if (archive_read_data_skip(a.get()) < ARCHIVE_WARN) {
                result.unreadable = true;
                break;
            }
            continue;
        }
        if (rel->empty()) continue;
        fs::path target = staging.path / *rel;
        std::error_code ec;
        if (folder) {
            fs::create_directories(target, ec);
            continue;
        }
        // A tar member's size is exact: one that would pass the cap stops the extraction before it is read.
        if (archive_entry_size_is_set(entry) && taken + static_cast<std::uint64_t>(archive_entry_size(entry)) > capBytes) {
            result.overCap = true;
            break;
        }
        fs::create_directories(target.parent_path(), ec);
        int error = 0;
        FileDescriptor out = FileSystem::openExclusive(target, 0600, &error);
        if (!out) {
            result.refused.push_back(name + " (repeated or in the way)");
            archive_read_data_skip(a.get());
            continue;
        }
        for (;;) {
            la_ssize_t n = archive_read_data(a.get(), buffer.data(), buffer.size());
            if (n == 0) break;
            if (n < 0) {
                result.unreadable = true;
                break;
            }
            taken += static_cast<std::uint64_t>(n);
            if (taken > capBytes) {
                result.overCap = true;
                break;
            }
            if (FileSystem::writeAll(out, buffer.data(), static_cast<std::size_t>(n)) != 0) {
                result.unreadable = true;
                break;
            }
        }
        if (result.unreadable) {
            // What came before is put in; the file cut short here is not.
            std::error_code ignored;
            fs::remove(target, ignored);
            break;
        }
    }
    if (result.overCap) {
        Log::line("Orlen sign-ins: website data larger than " + std::to_string(capBytes >> 20) +
                  " MB was left out");
        return result;
    }
    for (const std::string& refused : result.refused) Log::line("Orlen sign-ins: left out of the website data: " + refused);
    result.sites = merge(staging.path, store);
    return result;
}

std::vector<std::string> SiteArchive::carriedHosts(ByteView bytes) {
    std::set<std::string> hosts;
    ArchiveHandle a(archive_read_new());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) return {};
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a.get(), &entry) >= ARCHIVE_WARN) {
        const char* raw = archive_entry_pathname(entry);
        auto parts = partsOf(raw ? raw : "");
        const bool originFile = archive_entry_filetype(entry) == AE_IFREG && parts && parts->size() == 5 &&
                                (*parts)[1] == "Origins" && (*parts)[4] == kOriginFile;
        // An origin file is two short origins; anything larger is not one.
        if (!originFile || archive_entry_size(entry) > 4096) continue;
        std::string text(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
        if (archive_read_data(a.get(), text.data(), text.size()) != static_cast<la_ssize_t>(text.size())) continue;
        if (auto site = WebKitSite::parse(asBytes(text))) {
            hosts.insert(site->top.host);
            hosts.insert(site->frame.host);
        }
    }
    return {hosts.begin(), hosts.end()};
}

std::optional<Bytes> SiteArchive::storeSalt(const fs::path& store) {
    fs::path path = store / "storage" / "salt";
    if (auto salt = readBytes(path); salt && salt->size() == WebKitOrigin::saltBytes) return salt;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    Bytes salt = randomBytes(WebKitOrigin::saltBytes);
    if (AtomicFile::write(path, textOf(salt), 0600)) return std::nullopt;
    return salt;
}

int SiteArchive::merge(const fs::path& extracted, const fs::path& store) {
    fs::path origins = extracted / "Origins";
    if (!isFolder(origins)) return 0;
    auto salt = storeSalt(store);
    if (!salt) {
        Log::line("Orlen sign-ins: the store's salt could not be read or made: " + store.string());
        return 0;
    }
    int sites = 0;
    for (const std::string& top : foldersIn(origins)) {
        for (const std::string& frame : foldersIn(origins / top)) {
            fs::path site = origins / top / frame;
            auto bytes = readBytes(site / kOriginFile);
            auto parsed = bytes ? WebKitSite::parse(*bytes) : std::nullopt;
            if (!parsed) {
                Log::line("Orlen sign-ins: a site whose origin cannot be read was left out (" + top + "/" + frame + ")");
                continue;
            }
            fs::path into = store / "storage" / WebKitOrigin::folderName(parsed->top, *salt) /
                            WebKitOrigin::folderName(parsed->frame, *salt);
            std::error_code ec;
            fs::create_directories(into, ec);
            bool any = false;
            for (const char* item : {kOriginFile, kLocalStorage, kIndexedDB}) {
                std::error_code missing;
                if (!fs::exists(fs::symlink_status(site / item, missing))) continue;
                any = replaceItem(site / item, into / item) || any;
            }
            if (any) ++sites;
        }
    }
    return sites;
}

}  // namespace orlen
