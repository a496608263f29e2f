#include "SignInDataSelftest/SignInFormats.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "ChannelKeys/SignInSeal.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/ProcessStart.hpp"
#include "SignInData/SiteArchive.hpp"
#include "SignInData/WebKitOrigin.hpp"

namespace orlen {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSelftestPlaintext = "the quick brown fox, and a jar of cookies";
// Four lower-case words with single spaces, 23 characters.
constexpr std::string_view kVersion1Phrase = "amber fox quiet harbour";
constexpr const char* kStoreName = "0d1e2f3a-1111-4222-8333-444455556666";
constexpr const char* kMarker = "orlen-selftest-token-5f1c";

bool opensTo(const SignInFormats::SealPrimitives& p, ByteView blob, std::string_view code, const Bytes* expected) {
    try {
        Bytes opened = p.open(blob, code);
        return !expected || opened == *expected;
    } catch (...) {
        return false;
    }
}

bool opens(const SignInFormats::SealPrimitives& p, ByteView blob, std::string_view code) {
    return opensTo(p, blob, code, nullptr);
}

struct SelftestDbClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// The marker kept in a local-storage database, read-only; none on any failure.
std::optional<std::string> markerIn(const fs::path& database) {
    sqlite3* opened = nullptr;
    int rc = sqlite3_open_v2(database.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, SelftestDbClose> db(opened);
    if (rc != SQLITE_OK) return std::nullopt;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT value FROM ItemTable WHERE key='fx_token'", -1, &statement, nullptr) !=
        SQLITE_OK)
        return std::nullopt;
    std::optional<std::string> value;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        if (text) value = reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(statement);
    return value;
}

// Whether a path below `folder` has a part named `name`.
bool hasPart(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        fs::path rel = it->path().lexically_relative(folder);
        if (std::any_of(rel.begin(), rel.end(), [&](const fs::path& part) { return part == name; })) return true;
    }
    return false;
}

void writeSelftestFile(const fs::path& path, std::string_view bytes) { (void)AtomicFile::write(path, bytes, 0600); }

// Writes the archive into `folder`, extracts it there with the system's tar and removes the file.
void extractWithTar(const Bytes& archive, const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::path file = folder / "a.tgz";
    writeSelftestFile(file, textOf(archive));
    int pid = ProcessStart::quiet({"/usr/bin/tar", "-xzf", file.string(), "-C", folder.string()});
    if (pid > 0) ProcessStart::waitForExit(pid);
    fs::remove(file, ec);
}

}  // namespace

std::vector<std::string> SignInFormats::cryptoSelftest(const SealPrimitives& p) {
    std::vector<std::string> lines;
    const Bytes plain = toBytes(kSelftestPlaintext);
    const std::string code = p.newCode();
    Bytes s1, s2;
    try {
        s1 = p.seal(plain, code);
    } catch (...) {
        return {"seal threw"};
    }
    Bytes opened;
    try {
        opened = p.open(s1, code);
    } catch (...) {
        return {"could not open what it just sealed"};
    }
    if (opened != plain) lines.push_back("round trip changed the bytes");
    auto startsWith = [](const Bytes& blob, std::string_view magic) {
        return blob.size() >= magic.size() && std::equal(magic.begin(), magic.end(), blob.begin());
    };
    if (!startsWith(s1, SignInSeal::magicV2)) lines.push_back("a new bundle was not written in the v2 format");
    try {
        s2 = p.seal(plain, code);
    } catch (...) {
        return {"second seal threw"};
    }
    if (s1 == s2) lines.push_back("two seals of the same data are byte-identical: the salt is not random");
    const std::size_t m = SignInSeal::magicBytes;
    if (s1.size() >= m + 16 && s2.size() >= m + 16 && std::equal(s1.begin() + m, s1.begin() + m + 16, s2.begin() + m))
        lines.push_back("the salt repeated across two bundles");
    if (opens(p, s1, p.newCode())) lines.push_back("a DIFFERENT phrase opened the bundle");
    if (opens(p, s1, "")) lines.push_back("an empty phrase opened the bundle");
    std::string typed = code;
    for (char& c : typed) c = c == '-' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!opensTo(p, s1, typed, &plain))
        lines.push_back("the same phrase typed with capitals and spaces did not open the bundle");
    if (opens(p, s1, code + "-extra")) lines.push_back("a phrase with an extra word opened the bundle");

    std::optional<Bytes> v1;
    try {
        Bytes box = SignInSeal::sealBox(plain, SignInSeal::keyV1(kVersion1Phrase));
        v1 = toBytes(SignInSeal::magicV1);
        v1->insert(v1->end(), box.begin(), box.end());
    } catch (...) {
        lines.push_back("could not build a v1 bundle to test against");
    }
    if (v1 && !opensTo(p, *v1, kVersion1Phrase, &plain))
        lines.push_back("a v1 bundle no longer opens: existing sign-ins would be stranded");
    if (opens(p, asBytes("not a bundle at all"), code)) lines.push_back("random bytes were accepted as a bundle");
    if (opens(p, asBytes(SignInSeal::magicV2), code)) lines.push_back("a header with no body was accepted");

    Bytes a1;
    try {
        a1 = p.sealForAccount(plain);
    } catch (...) {
        lines.push_back("v3 seal threw");
        return lines;
    }
    if (!p.isAccountHeld(a1)) lines.push_back("an account-held bundle was not written in the v3 format");
    if (!opensTo(p, a1, "", &plain)) lines.push_back("a v3 bundle did not open without a code");
    if (p.isAccountHeld(s1)) lines.push_back("a code-locked bundle read as account-held: it would skip the code");
    try {
        Bytes a2 = p.sealForAccount(plain);
        const std::size_t head = m + SignInSeal::keyBytes;
        if (a1.size() >= head && a2.size() >= head && std::equal(a1.begin(), a1.begin() + head, a2.begin()))
            lines.push_back("two v3 bundles share a key");
    } catch (...) {
    }
    Bytes damaged = a1;
    if (!damaged.empty()) damaged.back() ^= 1;
    if (opens(p, damaged, "")) lines.push_back("a damaged v3 bundle was accepted");
    Bytes cut = toBytes(SignInSeal::magicV3);
    cut.insert(cut.end(), 8, 0);
    if (opens(p, cut, "")) lines.push_back("a cut-off v3 bundle was accepted");
    return lines;
}

std::vector<std::string> SignInFormats::archiveSelftest(const fs::path& workRoot) {
    auto work = FileSystem::makePrivateFolderIn(workRoot, "orlen-archive-selftest-");
    if (!work) return {"could not make the test folder"};
    std::vector<std::string> lines;
    std::unique_ptr<sqlite3, SelftestDbClose> db;
    auto finish = [&](std::vector<std::string> out) {
        db.reset();
        std::error_code ec;
        fs::remove_all(*work, ec);
        return out;
    };
    std::error_code ec;
    // The made-up store: one site of a made-up https origin under the store's
    // own salt, its local storage and IndexedDB, and a cache beside.
    const fs::path store = *work / "src" / kStoreName;
    const WebKitOrigin origin{"https", "selftest.orlen.invalid", std::nullopt};
    const Bytes salt = toBytes("srcsalt1");
    const std::string siteName = WebKitOrigin::folderName(origin, salt);
    const fs::path site = store / "storage" / siteName / siteName;
    fs::create_directories(site / "LocalStorage", ec);
    fs::create_directories(site / "IndexedDB", ec);
    fs::create_directories(store / "NetworkCache", ec);
    writeSelftestFile(store / "storage" / "salt", textOf(salt));
    writeSelftestFile(site / "origin", textOf(WebKitSite::encode({origin, origin})));
    writeSelftestFile(site / "IndexedDB" / "records", "idb");
    writeSelftestFile(store / "NetworkCache" / "blob", std::string(65536, '\0'));

    const fs::path database = site / "LocalStorage" / "localstorage.sqlite3";
    sqlite3* opened = nullptr;
    int rc = sqlite3_open(database.c_str(), &opened);
    db.reset(opened);
    if (rc != SQLITE_OK) return finish({"could not make the test database"});
    std::string script =
        "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT "
        "REPLACE, value BLOB NOT NULL ON CONFLICT FAIL); INSERT INTO ItemTable VALUES ('fx_token', '" +
        std::string(kMarker) + "');";
    sqlite3_exec(db.get(), script.c_str(), nullptr, nullptr, nullptr);
    if (!fs::exists(database.string() + "-wal", ec))
        return finish({"the test database has no log: the decoy cannot work"});
    if (!hasPart(store, "NetworkCache"))
        lines.push_back("the made-up store has no cache: the cache check would pass vacuously");

    SiteArchive archiver(workRoot);
    auto account = archiver.archive(store, SiteArchive::Kind::account);
    if (!account) {
        lines.push_back("the account archive was empty");
        return finish(lines);
    }
    extractWithTar(*account, *work / "acct");
    const fs::path extracted = *work / "acct" / kStoreName;
    const fs::path carried = extracted / "Origins" / siteName / siteName;
    if (!fs::exists(carried / "origin", ec)) lines.push_back("the account archive lost the origin file");
    if (markerIn(carried / "LocalStorage" / "localstorage.sqlite3") != kMarker)
        lines.push_back("the account archive lost a token that was only in the write-ahead log");
    if (fs::exists(carried / "LocalStorage" / "localstorage.sqlite3-wal", ec))
        lines.push_back("the account archive carried a -wal");
    if (hasPart(extracted, "NetworkCache")) lines.push_back("the account archive carried the cache");
    if (hasPart(extracted, "IndexedDB"))
        lines.push_back("the account archive carried IndexedDB, which the size limit leaves out");

    auto file = archiver.archive(store, SiteArchive::Kind::file);
    if (!file) {
        lines.push_back("the file archive was empty");
        return finish(lines);
    }
    extractWithTar(*file, *work / "file");
    if (!hasPart(*work / "file" / kStoreName, "IndexedDB")) lines.push_back("the file archive left out IndexedDB");
    if (hasPart(*work / "file" / kStoreName, "NetworkCache")) lines.push_back("the file archive carried the cache");

    // Another store, with a salt of its own: the site must land under its names.
    const fs::path dest = *work / "dest" / kStoreName;
    const Bytes destSalt = toBytes("dstsalt2");
    const std::string destName = WebKitOrigin::folderName(origin, destSalt);
    const fs::path destSite = dest / "storage" / destName / destName;
    fs::create_directories(destSite / "LocalStorage", ec);
    fs::create_directories(dest / "NetworkCache", ec);
    writeSelftestFile(dest / "storage" / "salt", textOf(destSalt));
    writeSelftestFile(dest / "NetworkCache" / "keep", "keep");
    writeSelftestFile(destSite / "LocalStorage" / "localstorage.sqlite3", "old");
    writeSelftestFile(destSite / "LocalStorage" / "localstorage.sqlite3-wal", "stale");
    SiteArchive::merge(extracted, dest);
    if (!fs::exists(dest / "NetworkCache" / "keep", ec)) lines.push_back("a merge deleted the other computer's cache");
    if (fs::exists(destSite / "LocalStorage" / "localstorage.sqlite3-wal", ec))
        lines.push_back("a merge left a stale -wal beside the new database");
    if (markerIn(destSite / "LocalStorage" / "localstorage.sqlite3") != kMarker)
        lines.push_back("a merge did not bring the token");
    return finish(lines);
}

}  // namespace orlen
