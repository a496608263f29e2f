// Files read only when they are this user's own: the secret form, which also
// refuses a file others may read, and the own-file form of another program's
// requests, which takes any mode. Both test the descriptor they read from.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "Platform/PrivateFile.hpp"
#include "Platform/UinputAccess.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"

namespace fs = std::filesystem;
using orlen::PrivateFile;
using Refusal = PrivateFile::Refusal;

// The chown to another user needs the privilege to give files away; without it the ASSERT ends the
// test before any read is checked.
TEST(PrivateFile, OwnFilesOfAnyModeButNeverALinkOrAnotherUsers) {
    const fs::path folder = orlen::test::freshFolder("private");
    const fs::path shared = folder / "shared.json", secret = folder / "secret", link = folder / "link",
                   foreign = folder / "foreign", big = folder / "big";
    orlen::test::writeFile(shared, "{}", fs::perms(0644));
    orlen::test::writeFile(secret, "s", fs::perms(0600));
    // The link's target passes both reads below, so its refusal can only come from the link
    // itself.
    fs::create_symlink(secret, link);
    orlen::test::writeFile(foreign, "f", fs::perms(0600));
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    // 100 bytes against the limit of 64 passed to readOwn: the file is refused as unreadable, not
    // cut to its first 64.
    orlen::test::writeFile(big, std::string(100, 'x'), fs::perms(0600));
    // Nobody writes to this fifo, so a plain blocking open for reading would hang the test instead
    // of failing it.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);

    EXPECT_EQ(PrivateFile::readOwn(shared, 64).text, "{}");
    // The same 0644 file was just read by readOwn: the mode alone makes the difference.
    EXPECT_EQ(PrivateFile::read(shared).refusal, Refusal::shared);
    EXPECT_EQ(PrivateFile::readOwn(secret, 64).text, "s");
    EXPECT_EQ(PrivateFile::read(secret).text, "s");
    struct Case {
        fs::path path;
        Refusal refusal;
    };
    for (const auto& k : {Case{link, Refusal::link}, Case{foreign, Refusal::notOwned}, Case{big, Refusal::unreadable},
                          Case{folder / "fifo", Refusal::notRegular}, Case{folder, Refusal::notRegular},
                          Case{folder / "none", Refusal::missing}}) {
        const auto read = PrivateFile::readOwn(k.path, 64);
        EXPECT_FALSE(read.text) << k.path;
        EXPECT_EQ(read.refusal, k.refusal) << k.path;
    }
}

TEST(UinputAccess, DeviceNamesAreEachFolderFirstLine) {
    const fs::path inputClass = orlen::test::freshFolder("input-class");
    orlen::test::writeFile(inputClass / "input3" / "name", "orlen-act-n1\n");
    orlen::test::writeFile(inputClass / "input1" / "name", "Power Button\nrest\n");
    fs::create_directories(inputClass / "event0");  // no name
    // input3 is written first, yet input1's name is expected first, so the order must not follow
    // creation. event0 adds no entry, not even an empty one.
    EXPECT_EQ(orlen::UinputAccess::deviceNames(inputClass), (std::vector<std::string>{"Power Button", "orlen-act-n1"}));
    EXPECT_TRUE(orlen::UinputAccess::deviceNames(inputClass / "missing").empty());
}
