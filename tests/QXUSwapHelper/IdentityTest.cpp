// File identities, what lies at a path, install folder identities, the
// folder handle every move goes through, and version order.
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/DirectoryHandle.hpp"
#include "QXUSwapHelper/FileID.hpp"
#include "QXUSwapHelper/Folder.hpp"
#include "QXUSwapHelper/VersionOrder.hpp"
#include "SwapTestSupport.hpp"

using namespace qx;
using namespace swaptest;

// Text is split at the colons and exactly two non-empty pieces must remain, so "1:" leaves one
// piece and "1:2:3" leaves three, and both give nullopt. The device piece is signed 64-bit and the
// inode piece unsigned. A minus sign on the inode is refused even for "-0", while a plus sign is
// accepted on either piece. No whitespace is skipped, before or after.
TEST(FileID, TextFormParsesOnlyTwoDecimalPieces) {
    struct Case {
        const char* text;
        std::optional<FileID> id;
    } cases[] = {
        {"1:2", FileID{1, 2}},
        {"-5:7", FileID{-5, 7}},
        {"1::2", FileID{1, 2}},  // the empty piece is dropped before counting
        {"+3:+4", FileID{3, 4}},
        {"-9223372036854775808:18446744073709551615", FileID{INT64_MIN, UINT64_MAX}},
        {"1", std::nullopt},
        {":1", std::nullopt},
        {"1:", std::nullopt},
        {"1:2:3", std::nullopt},
        {"a:2", std::nullopt},
        {"1:-2", std::nullopt},
        {"1:-0", std::nullopt},
        {"", std::nullopt},
        {"9223372036854775808:1", std::nullopt},  // past the signed device
        {"1:18446744073709551616", std::nullopt},  // past the unsigned inode
        {" 1:2", std::nullopt},
        {"1:2\n", std::nullopt},
    };
    // The text is printed in quotes so that a failing case with a leading space, a newline or
    // nothing at all can be told apart.
    for (const auto& c : cases) EXPECT_EQ(FileID::parse(c.text), c.id) << '"' << c.text << '"';
    EXPECT_EQ((FileID{-5, 7}).description(), "-5:7");
    // The two extreme values must survive being written and parsed back, which fails if either
    // piece passes through a narrower type or the wrong signedness.
    EXPECT_EQ(FileID::parse(FileID{INT64_MIN, UINT64_MAX}.description()), (FileID{INT64_MIN, UINT64_MAX}));
}

TEST(VersionOrder, ComparesPartsAsNumbersOfAnyLength) {
    using V = std::optional<std::string>;
    struct Case {
        V a, b;
        // Holds 1, -1 or 0 for the first version against the second. It is nullopt when either
        // side is absent or malformed, which must stay distinct from 0, the answer for equal
        // versions.
        std::optional<int> order;
    } cases[] = {
        {"1.10", "1.9", 1},
        {"1.9", "1.10", -1},
        {"1", "1.0", 0},
        {"1", "1.0.0", 0},
        {"01.2", "1.2", 0},
        {"0", "000", 0},
        {"18446744073709551616", "1", 1},
        {"18446744073709551616", "18446744073709551617", -1},
        {"99999999999999999999999999.1", "99999999999999999999999999.0", 1},
        {"1.2.1", "1.2", 1},
        {"1.2", "1.2.0.1", -1},
        {"1\n", "2", std::nullopt},
        {"", "1", std::nullopt},
        {".1", "1", std::nullopt},
        {"1.", "1", std::nullopt},
        {"1..2", "1", std::nullopt},
        {"1a", "1", std::nullopt},
        {" 1", "1", std::nullopt},
        {"+1", "1", std::nullopt},
        {"1", "\xd9\xa1", std::nullopt},  // an Arabic-Indic digit is no ASCII digit
        {std::nullopt, "1", std::nullopt},
        {"1", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vcmp(c.a, c.b), c.order) << c.a.value_or("(absent)") << " vs " << c.b.value_or("(absent)");
}

TEST(Paths, KindInfoAndDescribeReadWithoutFollowingTheLastLink) {
    fs::path top = test::freshFolder("kinds");
    makeBundle(top / "App", "com.example.app", "2.4", "318");
    fs::create_directory_symlink(top / "App", top / "Alias");
    writeFile(top / "file", "x");
    EXPECT_EQ(kind((top / "App").string()), Kind::realFolder);
    EXPECT_EQ(kind((top / "Alias").string()), Kind::other);
    EXPECT_EQ(kind((top / "file").string()), Kind::other);
    EXPECT_EQ(kind((top / "none").string()), Kind::missing);
    // The second argument says whether a final link is followed: with true the alias yields the
    // folder's own device and inode, with false those of the link itself.
    EXPECT_EQ(fileID((top / "Alias").string(), true), fileID((top / "App").string(), false));
    EXPECT_NE(fileID((top / "Alias").string(), false), fileID((top / "App").string(), false));
    EXPECT_EQ(fileID((top / "none").string(), true), std::nullopt);
    // Root passes permission checks, so for root the closed folder would still be searchable and
    // the inner one would read as a real folder.
    if (::geteuid() != 0) {
        fs::create_directories(top / "closed/inner");
        ::chmod((top / "closed").c_str(), 0);
        // A failed lookup counts as missing only when the name is known not to exist. Reporting a
        // folder hidden by permissions as missing would make an occupied name look free.
        EXPECT_EQ(kind((top / "closed/inner").string()), Kind::other) << "unsearchable is not missing";
        ::chmod((top / "closed").c_str(), 0755);
    }

    auto app = info((top / "App").string());
    ASSERT_TRUE(app);
    EXPECT_EQ(describe(app), "com.example.app v2.4 (318)");
    EXPECT_EQ(info((top / "Alias").string()), std::nullopt) << "a link to a bundle has no identity";
    EXPECT_EQ(describe(std::nullopt), "nothing");
    // The build is a JSON number here, not a string, so it is read as absent rather than
    // converted, and the description shows "?" in its place.
    writeFile(top / "Num" / BundleIdentity::kRelativePath, R"({"identifier":"com.n","version":"1","build":318})");
    EXPECT_EQ(info((top / "Num").string()), (BundleInfo{"com.n", "1", std::nullopt}));
    EXPECT_EQ(describe(info((top / "Num").string())), "com.n v1 (?)");
    // An empty object still counts as an identity with every field absent, whereas the array below
    // gives no identity at all.
    writeFile(top / "Bare" / BundleIdentity::kRelativePath, "{}");
    EXPECT_EQ(describe(info((top / "Bare").string())), "no id v? (?)");
    writeFile(top / "List" / BundleIdentity::kRelativePath, "[]");
    EXPECT_EQ(info((top / "List").string()), std::nullopt);

    EXPECT_EQ(realpathOrSelf((top / "Alias").string()), fs::canonical(top / "App").string());
    EXPECT_EQ(realpathOrSelf("/no/such/x"), "/no/such/x");
    // Trailing slashes are dropped before the last name is taken, so "App///" ends as "/App" under
    // the resolved parent.
    EXPECT_EQ(canonicalBundlePath((top / "App///").string()), fs::canonical(top).string() + "/App");
}

// An executable name that is missing, empty, not a string, ".." or contains a slash falls back to
// the default instead of failing the read, so the rest of the identity stays usable and the name
// cannot lead out of the folder.
TEST(BundleIdentity, TheExecutableNameIsAPlainNameUnderBin) {
    fs::path top = test::freshFolder("exe");
    struct Case {
        const char* json;
        const char* executable;
    } cases[] = {
        {R"({"identifier":"a"})", "orlen-player"},
        {R"({"identifier":"a","executable":"Sleeper-r7"})", "Sleeper-r7"},
        {R"({"identifier":"a","executable":"../../bin/sh"})", "orlen-player"},
        {R"({"identifier":"a","executable":".."})", "orlen-player"},
        {R"({"identifier":"a","executable":""})", "orlen-player"},
        {R"({"identifier":"a","executable":7})", "orlen-player"},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same identity file, so the read must reflect the file's present
        // content.
        writeFile(top / BundleIdentity::kRelativePath, c.json);
        auto id = BundleIdentity::read(top.string());
        ASSERT_TRUE(id) << c.json;
        EXPECT_EQ(id->executable, c.executable) << c.json;
    }
    BundleIdentity named{"a", "A", "1", "2"};
    named.executable = "Other";
    writeFile(top / BundleIdentity::kRelativePath, named.json());
    EXPECT_EQ(BundleIdentity::read(top.string()), named);
    EXPECT_EQ((BundleIdentity{"a", "", "", ""}).json().find("executable"), std::string::npos) << "the default is not written";
}

TEST(Folder, HoldsTheFolderItOpenedAndMovesInOneCall) {
    fs::path top = test::freshFolder("folder");
    fs::create_directories(top / "Apps");
    fs::create_directory_symlink(top / "Apps", top / "Link");
    EXPECT_EQ(Folder::open((top / "Link").string()), nullptr) << "a link is never opened";
    EXPECT_EQ(Folder::open((top / "none").string()), nullptr);

    ::chmod((top / "Apps").c_str(), 02775);
    // The second argument is only kept and handed back by rawPath(); at() builds on the path that
    // was opened, as checked below.
    auto folder = Folder::open((top / "Apps").string(), std::string("/raw/Apps"));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->rawPath(), "/raw/Apps");
    // The mode includes the setgid bit, not just the nine permission bits.
    EXPECT_EQ(folder->mode(), 02775);
    struct stat st {};
    ASSERT_EQ(::stat((top / "Apps").c_str(), &st), 0);
    EXPECT_EQ(folder->gid(), st.st_gid);
    EXPECT_EQ(folder->at("X"), (top / "Apps/X").string());
    EXPECT_TRUE(folder->stillHere());

    // Both bundles share identifier and version, but the checks below rest on device and inode,
    // which travel with a folder when it is renamed.
    makeBundle(top / "Apps/Old", "com.a", "1", "1");
    makeBundle(top / "Apps/New", "com.a", "1", "2");
    auto oldID = folder->idOf("Old"), newID = folder->idOf("New");
    // Without this check two absent identities would compare equal, and the exchange checks below
    // would pass even if nothing had moved.
    ASSERT_TRUE(oldID && newID);
    EXPECT_EQ(folder->kindOf("Old"), Kind::realFolder);
    EXPECT_EQ(folder->kindOf("none"), Kind::missing);
    // A move returns the call's result paired with its errno, (0, 0) on success. An exchange needs
    // both names to exist, hence ENOENT for "Gone" below; noReplace needs the target name to be
    // free, hence EEXIST for "Old".
    EXPECT_EQ(folder->move("New", "Old", Folder::Move::exchange), std::make_pair(0, 0));
    EXPECT_EQ(folder->idOf("Old"), newID) << "the exchange trades identities";
    EXPECT_EQ(folder->idOf("New"), oldID);
    EXPECT_EQ(folder->move("New", "Old", Folder::Move::noReplace), std::make_pair(-1, EEXIST));
    EXPECT_EQ(folder->idOf("Old"), newID) << "a refused move changes nothing";
    EXPECT_EQ(folder->move("New", "Gone", Folder::Move::exchange), std::make_pair(-1, ENOENT));
    EXPECT_EQ(folder->move("New", "Fresh", Folder::Move::noReplace), std::make_pair(0, 0));
    EXPECT_EQ(folder->idOf("Fresh"), oldID);

    // The path now names another folder: the handle still holds the first.
    fs::rename(top / "Apps", top / "Moved");
    fs::create_directories(top / "Apps");
    EXPECT_FALSE(folder->stillHere());
    // Names are looked up relative to the held folder, so "Fresh" is found although the new folder
    // at the old path is empty.
    EXPECT_EQ(folder->idOf("Fresh"), oldID);
    // A link put in its place is not the folder either.
    fs::remove(top / "Apps");
    fs::create_directory_symlink(top / "Moved", top / "Apps");
    // The link leads to the very folder being held, so this holds only if the path is checked
    // without following its last link.
    EXPECT_FALSE(folder->stillHere());
}

// Links are removed as entries of the tree and never entered. One points to a folder and one to a
// file, since a recursive removal could go wrong on either.
TEST(DirectoryHandle, RemovesATreeWithoutFollowingItsLinks) {
    fs::path top = test::freshFolder("remove");
    writeFile(top / "outside/keep.txt", "keep");
    writeFile(top / "tree/a/b/c.txt", "c");
    fs::create_directory_symlink(top / "outside", top / "tree/a/toOutside");
    fs::create_symlink(top / "outside/keep.txt", top / "tree/fileLink");
    auto handle = orlen::DirectoryHandle::open(top);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->removeTree("tree"), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(top / "tree")));
    EXPECT_EQ(slurp(top / "outside/keep.txt"), "keep");
    EXPECT_EQ(handle->removeTree("tree"), 0) << "a missing name is already gone";
    // The argument must be a plain name inside the held folder; a path that climbs out is refused
    // with EINVAL before anything is removed.
    EXPECT_EQ(handle->removeTree("../outside"), EINVAL);
    // A link named as the tree is removed as a link, its target untouched.
    fs::create_directory_symlink(top / "outside", top / "asLink");
    EXPECT_EQ(handle->removeTree("asLink"), 0);
    EXPECT_TRUE(fs::exists(top / "outside/keep.txt"));
}
