// A folder tree copied through descriptors: what it keeps, what it refuses,
// and that it never writes through a name that is already taken.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "Platform/TreeCopy.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"

namespace fs = std::filesystem;
using orlen::DirectoryHandle;
using orlen::TreeCopy;
using orlen::test::slurp;
using orlen::test::writeFile;

namespace {

// A small source tree with a program, a text file, a link inside the tree and an empty folder,
// beside an open handle on the target folder. Members are initialised in order of declaration, so
// top must come before from and into.
struct Bed {
    fs::path top = orlen::test::freshFolder("treecopy");
    fs::path from = top / "from";
    DirectoryHandle into = [&] {
        fs::create_directories(top / "into");
        return *DirectoryHandle::open(top / "into");
    }();
    Bed() {
        // The literal is split because E is a hex digit and would otherwise be read as part of the
        // \x7f escape.
        writeFile(from / "bin/prog", "\x7f" "ELF rest", fs::perms(0750));
        writeFile(from / "share/a.txt", "a");
        fs::create_symlink("../share/a.txt", from / "bin/link");
        fs::create_directories(from / "empty");
    }
};

}  // namespace

TEST(TreeCopy, KeepsContentModesTimesAndInTreeLinks) {
    Bed bed;
    ::chmod((bed.from / "share").c_str(), 0710);
    // The second entry is the modification time; its 500 nanoseconds show whether the copy keeps
    // more than whole seconds.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 500}};
    ::utimensat(AT_FDCWD, (bed.from / "share/a.txt").c_str(), old, 0);
    ASSERT_EQ(TreeCopy::copyInto(bed.from.string(), bed.into, "copy"), 0);
    const fs::path copy = bed.top / "into/copy";
    EXPECT_EQ(slurp(copy / "bin/prog"), "\x7f" "ELF rest");
    EXPECT_EQ(slurp(copy / "share/a.txt"), "a");
    EXPECT_EQ(fs::read_symlink(copy / "bin/link"), "../share/a.txt");
    EXPECT_TRUE(fs::is_directory(copy / "empty"));
    struct stat st {};
    ASSERT_EQ(::stat((copy / "bin/prog").c_str(), &st), 0);
    // The mask covers the set-user, set-group and sticky bits too, so one that appeared in the
    // copy would fail the check.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    ASSERT_EQ(::stat((copy / "share").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0710u);
    ASSERT_EQ(::stat((copy / "share/a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500);

    auto bin = bed.into.openFolder("copy")->openFolder("bin");
    EXPECT_TRUE(TreeCopy::isProgram(*bin, "prog"));
    EXPECT_FALSE(TreeCopy::isProgram(*bin, "link")) << "a link is not followed";
    writeFile(copy / "bin/script", "#!/bin/sh\n", fs::perms(0755));
    EXPECT_FALSE(TreeCopy::isProgram(*bin, "script")) << "only an ELF file";
    // Has the ELF mark but no execute bit, the opposite of the script above.
    writeFile(copy / "bin/plain", "\x7f" "ELF", fs::perms(0644));
    EXPECT_FALSE(TreeCopy::isProgram(*bin, "plain")) << "only an executable one";
}

// Each case plants one forbidden entry in an otherwise good tree and names the errno that copyInto
// must return.
TEST(TreeCopy, RefusesWhatACopyMayNotHoldAndATakenName) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
        int error;
    } cases[] = {
        {"an absolute link", [](const fs::path& f) { fs::create_symlink("/etc/passwd", f / "bin/abs"); }, EPERM},
        {"a link out of the tree", [](const fs::path& f) { fs::create_symlink("../../x", f / "bin/out"); }, EPERM},
        {"a FIFO", [](const fs::path& f) { ::mkfifo((f / "share/fifo").c_str(), 0644); }, EPERM},
        {"a set-user file",
         [](const fs::path& f) {
             writeFile(f / "bin/suid", "x");
             ::chmod((f / "bin/suid").c_str(), 04755);
         },
         EPERM},
        {"a socket",
         [](const fs::path& f) {
             // Binding creates the socket's entry in the folder, and that entry stays after the
             // descriptor is closed.
             int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un a{};
             a.sun_family = AF_UNIX;
             const std::string p = (f / "share/sock").string();
             std::snprintf(a.sun_path, sizeof a.sun_path, "%s", p.c_str());
             ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
             ::close(s);
         },
         EPERM},
    };
    for (const auto& c : cases) {
        // A new Bed each round makes the planted entry the one reason for the refusal, not
        // something left by the round before.
        Bed bed;
        c.plant(bed.from);
        EXPECT_EQ(TreeCopy::copyInto(bed.from.string(), bed.into, "copy"), c.error) << c.what;
    }

    // A name already taken, by a link to a folder elsewhere: nothing is written through it.
    Bed bed;
    fs::create_directories(bed.top / "trap");
    fs::create_directory_symlink(bed.top / "trap", bed.top / "into/copy");
    // The source is good here, so EEXIST can come only from the taken name; the empty trap shows
    // that the link was not followed.
    EXPECT_EQ(TreeCopy::copyInto(bed.from.string(), bed.into, "copy"), EEXIST);
    EXPECT_TRUE(fs::is_empty(bed.top / "trap"));
}
