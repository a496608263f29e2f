#pragma once
// A channel store's website data as a sign-in bundle's jar carries it: a gzip
// tar with one top folder named like the store (its identifier), holding
// "Origins/<T>/<F>/" for each site that has storage worth carrying, with
// "origin" (WebKit's origin file, unchanged), "LocalStorage/localstorage.sqlite3"
// (a compacted copy that already holds what was only in the write-ahead log;
// never a "-wal") and, for the file kind only, the whole "IndexedDB" folder.
// Nothing else of the store travels: no cache, no cookie file, no salt.
//
// WebKitGTK keeps a site at "<store>/storage/<T>/<F>/" under names made from
// its origins and the store's own salt (WebKitOrigin), so a restore reads each
// carried site's "origin" and puts the site under this store's names.
//
// Archives are made and read in memory; the only files written outside the
// store are in a private staging folder (mode 0700, files 0600, made
// exclusively) under the staging root, removed before the call returns.
// Blocking; callable from any thread (not the main one: a restore copies up
// to 256 MB).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Bytes.hpp"
#include "Platform/Environment.hpp"

namespace orlen {

class SiteArchive {
public:
    enum class Kind {
        account,  // LocalStorage only: the account's document has a size limit
        file,     // LocalStorage and IndexedDB
    };

    // What an extracted archive may hold, at most, per jar.
    static constexpr std::uint64_t capBytes = 256ull << 20;

    // `stagingRoot`: where the private staging folders are made.
    explicit SiteArchive(std::filesystem::path stagingRoot);
    // The user's runtime folder ($XDG_RUNTIME_DIR) when the environment names
    // one that exists, else the system's temporary folder.
    static std::filesystem::path stagingRootOf(const EnvMap& environment);

    // The archive of the store at `store`; none when no site has anything to
    // carry, or when it cannot be made.
    std::optional<Bytes> archive(const std::filesystem::path& store, Kind kind) const;

    // A compacted, self-contained copy of a SQLite database opened read-only
    // (waiting up to 2000 ms for a writer); whether `destination` was written.
    static bool compactCopy(const std::filesystem::path& source, const std::filesystem::path& destination);

    struct Restored {
        int sites = 0;                     // sites put into the store
        std::vector<std::string> refused;  // archive members left out, with why
        bool overCap = false;              // extraction stopped at capBytes; nothing was put in
        bool unreadable = false;           // not a gzip tar, or damaged (what came before is put in)
    };
    // Puts the archive's sites into the store at `store`: each carried item
    // ("origin", "LocalStorage", "IndexedDB") replaces the site's item whole;
    // everything else of the store stays. Only folders and regular files on
    // the format's paths are taken.
    Restored restore(ByteView archive, const std::filesystem::path& store) const;
    // The hosts of the sites the archive carries (each site's top and frame
    // origin), sorted and once each; none for an archive that cannot be read.
    static std::vector<std::string> carriedHosts(ByteView archive);
    // The member path below the top folder when the format allows it ("" for
    // the top folder itself), else none.
    static std::optional<std::string> acceptedPath(std::string_view name, bool folder);

    // Puts the sites of an extracted archive's top folder ("Origins/T/F/...")
    // into the store under the store's own folder names; a site whose origin
    // cannot be read is left out and logged. The count of sites put in.
    static int merge(const std::filesystem::path& extracted, const std::filesystem::path& store);
    // The store's salt, made the way WebKit makes it when it has none (or one
    // of the wrong size); none when it can be neither read nor made.
    static std::optional<Bytes> storeSalt(const std::filesystem::path& store);

private:
    std::filesystem::path stagingRoot_;
};

}  // namespace orlen
