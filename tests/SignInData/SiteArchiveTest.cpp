// The website data of a WebKitGTK store as a sign-in jar carries it: what the
// archive holds of each kind, its restore into another store (another salt,
// so other folder names), and archives made to do harm.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>
#include <zlib.h>

#include <set>

#include "Channels/ChannelTestSupport.hpp"
#include "SignInData/SiteArchive.hpp"
#include "SignInData/StoreFixture.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {
namespace fs = std::filesystem;

const WebKitOrigin kSite{"https", "a.example", std::nullopt};
const WebKitOrigin kOther{"http", "127.0.0.1", 8080};

std::set<std::string> filesOf(const Bytes& archive) {
    std::set<std::string> files;
    for (auto& name : test::membersOf(archive))
        if (name.back() != '/') files.insert(name);
    return files;
}

std::string write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    (void)AtomicFile::write(path, text, 0600);
    return text;
}

class SiteArchives : public ::testing::Test {
protected:
    void SetUp() override {
        a = std::make_unique<test::FakeStore>(folder / "stores" / "AAAA-ID", "saltAAAA");
        b = std::make_unique<test::FakeStore>(folder / "stores" / "BBBB-ID", "saltBBBB");
        fs::path site = a->addSite(kSite);
        walHeld = test::writeLocalStorage(site, "fx", "tokenA", true);
        write(site / "IndexedDB" / "v1" / "IndexedDB.sqlite3", "idb");
        // A site with IndexedDB only, a folder without an origin, the cache and the cookie file.
        write(a->addSite(kOther) / "IndexedDB" / "records", "other");
        write(a->root / "storage" / "nameless" / "nameless" / "LocalStorage" / "localstorage.sqlite3", "x");
        write(a->root / "NetworkCache" / "blob", std::string(4096, '\0'));
        write(a->root / "cookies.sqlite", "cookies");
    }

    fs::path folder = test::freshFolder("sitearchive");
    fs::path staging = test::freshFolder("staging");
    SiteArchive archiver{staging};
    std::unique_ptr<test::FakeStore> a, b;
    test::Db walHeld;
};

TEST_F(SiteArchives, EachKindCarriesOnlyTheFormatsItems) {
    ASSERT_TRUE(fs::exists(a->site(kSite) / "LocalStorage" / "localstorage.sqlite3-wal"));
    const std::string t = WebKitOrigin::folderName(kSite, a->salt), o = WebKitOrigin::folderName(kOther, a->salt);
    auto account = archiver.archive(a->root, SiteArchive::Kind::account);
    ASSERT_TRUE(account);
    EXPECT_EQ(filesOf(*account), (std::set<std::string>{"AAAA-ID/Origins/" + t + "/" + t + "/origin",
                                                        "AAAA-ID/Origins/" + t + "/" + t + "/LocalStorage/localstorage.sqlite3"}));
    auto file = archiver.archive(a->root, SiteArchive::Kind::file);
    ASSERT_TRUE(file);
    EXPECT_EQ(filesOf(*file),
              (std::set<std::string>{"AAAA-ID/Origins/" + t + "/" + t + "/origin",
                                     "AAAA-ID/Origins/" + t + "/" + t + "/LocalStorage/localstorage.sqlite3",
                                     "AAAA-ID/Origins/" + t + "/" + t + "/IndexedDB/v1/IndexedDB.sqlite3",
                                     "AAAA-ID/Origins/" + o + "/" + o + "/origin",
                                     "AAAA-ID/Origins/" + o + "/" + o + "/IndexedDB/records"}));
    // The hosts each kind carries, for the network process to let go of first.
    EXPECT_EQ(SiteArchive::carriedHosts(*account), std::vector<std::string>{"a.example"});
    EXPECT_EQ(SiteArchive::carriedHosts(*file), (std::vector<std::string>{"127.0.0.1", "a.example"}));
    EXPECT_TRUE(SiteArchive::carriedHosts(asBytes("not an archive")).empty());
    // Nothing is left in the staging folder.
    EXPECT_TRUE(fs::is_empty(staging));
    // A store with nothing to carry gives no archive.
    test::FakeStore empty(folder / "stores" / "EMPTY", "saltEEEE");
    EXPECT_FALSE(archiver.archive(empty.root, SiteArchive::Kind::file));
}

TEST_F(SiteArchives, RestorePutsEachSiteUnderThisStoresNamesAndKeepsTheRest) {
    auto account = archiver.archive(a->root, SiteArchive::Kind::account);
    ASSERT_TRUE(account);
    // B already has the site, with a stale log beside an old database, another site and a cache.
    fs::path mine = b->addSite(kSite);
    write(mine / "LocalStorage" / "localstorage.sqlite3", "old");
    write(mine / "LocalStorage" / "localstorage.sqlite3-wal", "stale");
    fs::path other = b->addSite(kOther);
    test::writeLocalStorage(other, "keep", "mine", false);
    write(b->root / "NetworkCache" / "keep", "keep");

    auto restored = archiver.restore(*account, b->root);
    EXPECT_EQ(restored.sites, 1);
    EXPECT_TRUE(restored.refused.empty());
    EXPECT_EQ(test::readLocalStorage(mine, "fx"), "tokenA");
    EXPECT_FALSE(fs::exists(mine / "LocalStorage" / "localstorage.sqlite3-wal"));
    EXPECT_EQ(test::readLocalStorage(other, "keep"), "mine");
    EXPECT_TRUE(fs::exists(b->root / "NetworkCache" / "keep"));
    // Nothing under A's names: WebKit would never read it there.
    EXPECT_FALSE(fs::exists(b->root / "storage" / WebKitOrigin::folderName(kSite, a->salt)));

    // A store that never ran gets a salt as WebKit makes it, and the site under it.
    fs::path fresh = folder / "stores" / "FRESH";
    EXPECT_EQ(archiver.restore(*account, fresh).sites, 1);
    auto salt = SiteArchive::storeSalt(fresh);
    ASSERT_TRUE(salt);
    EXPECT_EQ(salt->size(), 8u);
    std::string name = WebKitOrigin::folderName(kSite, *salt);
    EXPECT_EQ(test::readLocalStorage(fresh / "storage" / name / name, "fx"), "tokenA");
}

TEST(SiteArchivePaths, OnlyTheFormatsPathsAreTaken) {
    struct Case {
        const char* name;
        bool folder;
        std::optional<std::string> rel;
    } cases[] = {
        {"ID/", true, ""},
        {"ID/Origins/T/F/", true, "Origins/T/F"},
        {"ID/Origins/T/F/origin", false, "Origins/T/F/origin"},
        {"ID/Origins/T/F/LocalStorage/localstorage.sqlite3", false, "Origins/T/F/LocalStorage/localstorage.sqlite3"},
        {"ID/Origins/T/F/IndexedDB/v1/x/IndexedDB.sqlite3", false, "Origins/T/F/IndexedDB/v1/x/IndexedDB.sqlite3"},
        {"ID/Origins/T/F/LocalStorage/localstorage.sqlite3-wal", false, std::nullopt},
        {"ID/Origins/T/F/origin", true, std::nullopt},
        {"ID/Origins/T/F/LocalStorage", false, std::nullopt},
        {"ID/Origins/T/F/Cache/x", false, std::nullopt},
        {"ID/cookies.sqlite", false, std::nullopt},
        {"ID/storage/salt", false, std::nullopt},
        {"ID/Origins/T/../../../etc/passwd", false, std::nullopt},
        {"/ID/Origins/T/F/origin", false, std::nullopt},
        {"ID/Origins//F/origin", false, std::nullopt},
        {"ID/Origins/./F/origin", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(SiteArchive::acceptedPath(c.name, c.folder), c.rel) << c.name;
}

// A gzip tar with members of every kind, made the way an attacker would.
class TarBuilder {
public:
    TarBuilder() : a_(archive_write_new()) {
        archive_write_add_filter_gzip(a_);
        archive_write_set_format_pax_restricted(a_);
        archive_write_open(a_, &out_, nullptr,
                           [](archive*, void* out, const void* data, size_t size) -> la_ssize_t {
                               auto* b = static_cast<const std::uint8_t*>(data);
                               static_cast<Bytes*>(out)->insert(static_cast<Bytes*>(out)->end(), b, b + size);
                               return static_cast<la_ssize_t>(size);
                           },
                           nullptr);
    }
    ~TarBuilder() { archive_write_free(a_); }
    void add(const std::string& name, unsigned type, const std::string& data = "", const std::string& link = "",
             bool hard = false) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, type);
        archive_entry_set_perm(e, 0644);
        if (type == AE_IFLNK) archive_entry_set_symlink(e, link.c_str());
        if (hard) archive_entry_set_hardlink(e, link.c_str());
        if (type == AE_IFCHR) archive_entry_set_rdev(e, makedev(1, 3));
        archive_entry_set_size(e, type == AE_IFREG && !hard ? static_cast<la_int64_t>(data.size()) : 0);
        archive_write_header(a_, e);
        if (type == AE_IFREG && !hard) archive_write_data(a_, data.data(), data.size());
        archive_entry_free(e);
    }
    Bytes finish() {
        archive_write_close(a_);
        return out_;
    }

private:
    archive* a_;
    Bytes out_;
};

std::string fileText(const fs::path& path) { return AtomicFile::read(path).value_or("<none>"); }

TEST_F(SiteArchives, AHostileArchiveLandsNothingOutsideTheFormatsPaths) {
    fs::path home = test::freshFolder("home");
    fs::path absolute = test::freshFolder("absolute") / "evil";
    const std::string t = "T", site = "top/Origins/T/F/";
    // The real database of the site, made in a scratch folder.
    fs::path scratch = test::freshFolder("scratch");
    test::writeLocalStorage(scratch, "fx", "tokenH", false);
    const std::string database = fileText(scratch / "LocalStorage" / "localstorage.sqlite3");

    TarBuilder tar;
    tar.add("top/", AE_IFDIR);
    tar.add("top/../escaped", AE_IFREG, "evil");
    tar.add(absolute.string(), AE_IFREG, "evil");
    tar.add(site + "LocalStorage", AE_IFLNK, "", home.string());
    tar.add(site + "origin", AE_IFREG, textOf(WebKitSite::encode({kSite, kSite})));
    tar.add(site + "IndexedDB/linked", AE_IFREG, "", "/etc/passwd", true);
    tar.add(site + "IndexedDB/device", AE_IFCHR);
    tar.add("top/cookies.sqlite", AE_IFREG, "replaced cookies");
    tar.add("other/Origins/T/F/origin", AE_IFREG, "second top");
    tar.add(site + "LocalStorage/localstorage.sqlite3", AE_IFREG, database);
    tar.add("top/Origins/U/G/origin", AE_IFREG, "not an origin file");
    tar.add("top/Origins/U/G/LocalStorage/localstorage.sqlite3", AE_IFREG, database);

    test::LogCatcher log;
    auto restored = archiver.restore(tar.finish(), b->root);
    EXPECT_EQ(restored.refused.size(), 7u);
    EXPECT_FALSE(restored.overCap);
    EXPECT_EQ(restored.sites, 1);  // the unreadable origin's site is left out
    EXPECT_TRUE(fs::is_empty(home));
    EXPECT_FALSE(fs::exists(absolute));
    EXPECT_FALSE(fs::exists(b->root.parent_path() / "escaped"));
    EXPECT_FALSE(fs::exists(b->root / "cookies.sqlite"));
    EXPECT_FALSE(fs::exists(b->site(kSite) / "IndexedDB"));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(b->site(kSite) / "LocalStorage")));
    EXPECT_EQ(test::readLocalStorage(b->site(kSite), "fx"), "tokenH");
    EXPECT_GE(log.countContaining("a site whose origin cannot be read was left out (U/G)"), 1);
}

// A gzip tar whose one member claims `size` zero bytes, without compressing
// them: after a full flush, deflate's output for a run of zeros repeats.
Bytes zeroBomb(const std::string& name, std::uint64_t size) {
    // The member's ustar header, written by hand: a writer would pad the
    // member to its size on closing.
    Bytes header(512, 0);
    auto field = [&](std::size_t at, const std::string& text) { std::copy(text.begin(), text.end(), header.begin() + at); };
    auto octal = [](std::uint64_t v, int digits) {
        std::string t(digits, '0');
        for (int i = digits - 1; i >= 0 && v; --i, v >>= 3) t[i] = static_cast<char>('0' + (v & 7));
        return t;
    };
    field(0, name);
    field(100, octal(0644, 7));
    field(108, octal(0, 7));
    field(116, octal(0, 7));
    field(124, octal(size, 11));
    field(136, octal(0, 11));
    field(148, "        ");
    header[156] = '0';
    field(257, std::string("ustar\0", 6));
    field(263, "00");
    unsigned sum = 0;
    for (std::uint8_t c : header) sum += c;
    field(148, octal(sum, 6));
    header[154] = 0;
    header[155] = ' ';

    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
    auto deflateSome = [&](const Bytes& in, int flush) {
        Bytes chunk(in.size() + 1024);
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = chunk.data();
        z.avail_out = static_cast<uInt>(chunk.size());
        deflate(&z, flush);
        chunk.resize(chunk.size() - z.avail_out);
        return chunk;
    };
    auto head = deflateSome(header, Z_FULL_FLUSH);
    out.insert(out.end(), head.begin(), head.end());
    const Bytes zeros(1 << 20, 0);
    deflateSome(zeros, Z_FULL_FLUSH);
    const Bytes repeated = deflateSome(zeros, Z_FULL_FLUSH);
    uLong crc = crc32(0, header.data(), static_cast<uInt>(header.size()));
    const uLong zerosCrc = crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
    for (std::uint64_t i = 0; i < size / zeros.size(); ++i) {
        out.insert(out.end(), repeated.begin(), repeated.end());
        crc = crc32_combine(crc, zerosCrc, static_cast<z_off_t>(zeros.size()));
    }
    const Bytes end(1024, 0);  // the archive's two end blocks
    auto tail = deflateSome(end, Z_FINISH);
    deflateEnd(&z);
    out.insert(out.end(), tail.begin(), tail.end());
    crc = crc32_combine(crc, crc32(0, end.data(), static_cast<uInt>(end.size())), static_cast<z_off_t>(end.size()));
    const std::uint64_t total = header.size() + size + end.size();
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(total >> (8 * i)));
    return out;
}

TEST_F(SiteArchives, ExtractionStopsAtTheCap) {
    const std::string t = WebKitOrigin::folderName(kSite, b->salt);
    Bytes bomb = zeroBomb("top/Origins/T/F/IndexedDB/bomb", 2ull << 30);
    EXPECT_LT(bomb.size(), 20u << 20);
    auto restored = archiver.restore(bomb, b->root);
    EXPECT_TRUE(restored.overCap);
    EXPECT_EQ(restored.sites, 0);
    EXPECT_FALSE(fs::exists(b->root / "storage" / t));
    EXPECT_TRUE(fs::is_empty(staging));
}

}  // namespace
}  // namespace orlen
