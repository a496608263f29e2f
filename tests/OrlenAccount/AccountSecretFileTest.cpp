// The account secret file on real file systems (the build's ext4 folder and a
// tmpfs under /dev/shm): what a read trusts, what a replacement leaves, and
// the age rule when a file system keeps no birth time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "OrlenAccount/AccountSecretFile.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FileStatus.hpp"
#include "support/TestEnv.hpp"

namespace orlen::secret_file_tests {
namespace {

namespace fs = std::filesystem;

// The cast wraps values past 255. bytesOf(32) runs 1 to 32 and bytesOf(32, 40) runs 40 to 71, so
// two secrets built from different starts cannot be mistaken for each other.
Bytes bytesOf(std::size_t size, std::uint8_t first = 1) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(first + i);
    return b;
}

// The path must name something that exists and can be opened, since the status is used without a
// check. Where no birth time is kept, the modification time stands in, the same rule the last test
// of this file checks.
double bornAt(const fs::path& path) {
    FileDescriptor fd = FileDescriptor::openForReading(path.string());
    auto status = FileStatus::ofDescriptor(fd.get());
    return status->bornAt.value_or(status->modifiedAt);
}

// One folder on each file system the secret may live on.
class AccountSecretFileTest : public ::testing::TestWithParam<const char*> {
protected:
    fs::path folder;
    void SetUp() override {
        if (std::string(GetParam()) == "tmpfs") {
            if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no tmpfs at /dev/shm";
            // The name of a parameterised test holds a slash, as in "Name/1", so this folder lies
            // two levels deep and needs create_directories rather than create_directory.
            folder = fs::path("/dev/shm") / ("orlen-secret-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
            fs::remove_all(folder);
            fs::create_directories(folder);
        } else {
            folder = test::freshFolder("account-secret");
        }
    }
    void TearDown() override {
        // TearDown also runs after SetUp has skipped; the folder is then still empty and nothing
        // may be removed. The prefix keeps the removal to the folders made under /dev/shm.
        if (!folder.empty() && folder.string().starts_with("/dev/shm/")) fs::remove_all(folder);
    }
    fs::path path() const { return folder / "account-pairing-secret"; }
    // Counted from the file's own birth and not from the system clock, so the age is five seconds
    // however slowly the test runs. The file at path() must exist when this is called, even when
    // the question is about another path.
    double now() const { return bornAt(path()) + 5; }
};

TEST_P(AccountSecretFileTest, AReadTrustsOnlyAPrivateOwnFreshFileOf32Bytes) {
    const Bytes secret = bytesOf(32);
    ASSERT_TRUE(AccountSecretFile::replace(path(), secret));
    EXPECT_EQ(AccountSecretFile::trusted(path(), now()), secret);

    struct Mode {
        unsigned mode;
        bool trusted;
    };
    // The mode has to be exactly 0600: group read, owner execute, a missing owner write and a
    // set-user-id bit are each refused. 0600 comes last to show that the earlier refusals came
    // from the mode alone, and to leave the file readable as a secret for the checks below.
    for (const Mode m : {Mode{0640, false}, Mode{0700, false}, Mode{0400, false}, Mode{04600, false}, Mode{0600, true}}) {
        ASSERT_EQ(::chmod(path().c_str(), m.mode), 0);
        EXPECT_EQ(AccountSecretFile::trusted(path(), now()).has_value(), m.trusted) << std::oct << m.mode;
    }

    const double born = bornAt(path());
    // The limit itself is already too old: an age of maxAge fails and maxAge - 1 passes. A birth
    // an hour ahead gives a negative age, which is below the limit.
    EXPECT_FALSE(AccountSecretFile::trusted(path(), born + AccountSecretFile::maxAge)) << "30 days old is stale";
    EXPECT_EQ(AccountSecretFile::trusted(path(), born + AccountSecretFile::maxAge - 1), secret) << "a second younger";
    EXPECT_EQ(AccountSecretFile::trusted(path(), born - 3600), secret) << "a birth in the future passes";

    const fs::path link = folder / "link";
    // The link's target was accepted a moment ago, so the refusal can only come from the link
    // itself.
    fs::create_symlink(path(), link);
    EXPECT_FALSE(AccountSecretFile::trusted(link, now())) << "a link to a trusted file";
    EXPECT_FALSE(AccountSecretFile::trusted(folder / "missing", now()));
    EXPECT_FALSE(AccountSecretFile::trusted(folder, now())) << "a folder";
}

TEST_P(AccountSecretFileTest, AFileOfAnyOtherSizeIsNotTrusted) {
    for (std::size_t size : {0u, 31u, 33u, 64u}) {
        fs::remove(path());
        {
            // The inner block closes the stream, so the bytes are written out before the file is
            // examined. The mode is set to 0600 afterwards, which leaves the size as the only
            // reason for a refusal.
            std::ofstream out(path(), std::ios::binary);
            const Bytes b = bytesOf(size);
            out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        }
        ::chmod(path().c_str(), 0600);
        EXPECT_FALSE(AccountSecretFile::trusted(path(), now())) << size << " bytes";
    }
}

TEST_P(AccountSecretFileTest, AFileOfAnotherUserIsNotTrusted) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    ASSERT_TRUE(AccountSecretFile::replace(path(), bytesOf(32)));
    // Size, mode and age stay acceptable; the owner is all that changes.
    ASSERT_EQ(::chown(path().c_str(), 65534, 65534), 0);  // nobody
    EXPECT_FALSE(AccountSecretFile::trusted(path(), now()));
}

TEST_P(AccountSecretFileTest, AFailedReplacementLeavesNoSecret) {
    // A secret of the wrong size never reads back: false, and nothing stays.
    ASSERT_TRUE(AccountSecretFile::replace(path(), bytesOf(32)));
    EXPECT_FALSE(AccountSecretFile::replace(path(), bytesOf(16)));
    // symlink_status does not follow links, so even a dangling link left under this name would
    // count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path())));

    // A temporary name that cannot be taken (a folder with something in it
    // stays where it is): the old secret goes too.
    ASSERT_TRUE(AccountSecretFile::replace(path(), bytesOf(32)));
    const fs::path blocked = AccountSecretFile::temporaryPath(path());
    fs::create_directories(blocked / "inside");
    // The secret has the right size here, so the failure comes from the occupied temporary name.
    EXPECT_FALSE(AccountSecretFile::replace(path(), bytesOf(32, 9)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path())));
    fs::remove_all(blocked);

    // A stale temporary file of an earlier attempt is no obstacle.
    { std::ofstream(blocked) << "left over"; }
    const Bytes fresh = bytesOf(32, 40);
    EXPECT_TRUE(AccountSecretFile::replace(path(), fresh));
    EXPECT_EQ(AccountSecretFile::trusted(path(), now()), fresh);
    EXPECT_FALSE(fs::exists(blocked));
}

TEST_P(AccountSecretFileTest, AReplacementIsMadePrivateWhateverTheUmask) {
    // With this umask a file created as 0600 comes out as 0400 (0600 & ~0277), a mode the read
    // refuses, so the mode must be set apart from the creation. The umask belongs to the whole
    // process and is put back before an assertion can leave the test.
    const mode_t before = ::umask(0277);
    const bool placed = AccountSecretFile::replace(path(), bytesOf(32));
    ::umask(before);
    ASSERT_TRUE(placed);
    EXPECT_EQ(fs::status(path()).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
}

// Only "tmpfs" is compared in SetUp; the other value takes the build's folder.
INSTANTIATE_TEST_SUITE_P(FileSystems, AccountSecretFileTest, ::testing::Values("ext4", "tmpfs"));

TEST(AccountSecretFileAge, WithoutABirthTimeTheModificationTimeCounts) {
    FileStatus status;
    status.type = FileStatus::Type::regular;
    status.mode = 0600;
    status.owner = 501;
    status.size = 32;
    status.modifiedAt = 1'000'000;
    struct Case {
        std::optional<double> born;
        double now;
        bool trusted;
    };
    // In the third row the modification time alone would make the file stale by ten seconds, but
    // the later birth keeps it fresh. In the fourth the modification time would still pass, but
    // the birth is exactly maxAge ago.
    const Case cases[] = {
        {std::nullopt, 1'000'000 + AccountSecretFile::maxAge - 1, true},
        {std::nullopt, 1'000'000 + AccountSecretFile::maxAge, false},
        // A birth time, when there is one, is the one that counts.
        {2'000'000, 1'000'000 + AccountSecretFile::maxAge + 10, true},
        {500'000, 500'000 + AccountSecretFile::maxAge, false},
    };
    for (const Case& c : cases) {
        status.bornAt = c.born;
        EXPECT_EQ(AccountSecretFile::trustedStatus(status, 501, c.now), c.trusted) << c.now;
    }
    status.bornAt = std::nullopt;
    // The file is one second old here, so only the owner, 501 against 502, can cause the refusal.
    EXPECT_FALSE(AccountSecretFile::trustedStatus(status, 502, 1'000'001)) << "another user";
}

}  // namespace
}  // namespace orlen::secret_file_tests
