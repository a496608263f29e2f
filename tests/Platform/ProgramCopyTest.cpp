// A program's private copy: made in a new folder from the template with the
// source's bytes and mode 0755; a source that is no executable file, or a
// folder that cannot be made, gives the step that failed and leaves nothing.
#include <gtest/gtest.h>

#include <cerrno>

#include "Platform/ProgramCopy.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"

namespace fs = std::filesystem;
namespace test = orlen::test;
using orlen::ProgramCopy;

// The steps build on each other: the first call needs copies to be absent, the later ones need it
// present, and the last check needs the good copy removed again.
TEST(ProgramCopy, CopiesIntoAFolderOfItsOwnOrSaysWhichStepFailed) {
    const fs::path top = test::freshFolder("program-copy");
    const std::string bytes = "#!/bin/sh\nexit 0\n" + std::string(100000, 'x');
    // The source is 0700, so the 0755 expected of the copy cannot have been carried over from it.
    test::writeFile(top / "tool", bytes, fs::perms(0700));

    auto made = ProgramCopy::make(top / "tool", (top / "copies/run.XXXXXX").string(), "tool");
    EXPECT_FALSE(made) << "the folder's parent is missing";
    // EXPECT_FALSE lets the test go on, so error() is read only when there is one.
    if (!made) {
        EXPECT_EQ(made.error().step, ProgramCopy::Step::folder);
        EXPECT_EQ(made.error().error, ENOENT);
    }

    fs::create_directories(top / "copies");
    made = ProgramCopy::make(top / "tool", (top / "copies/run.XXXXXX").string(), "tool");
    ASSERT_TRUE(made);
    EXPECT_TRUE(fs::path(made->folder).filename().string().starts_with("run."));
    EXPECT_EQ(made->program, made->folder + "/tool");
    EXPECT_EQ(test::slurp(made->program), bytes);
    EXPECT_EQ(fs::status(made->program).permissions(), fs::perms(0755));
    ProgramCopy::removeFolder(made->folder);
    EXPECT_FALSE(fs::exists(made->folder));

    struct Row {
        const char* what;
        std::function<fs::path()> lay;
    } rows[] = {
        {"missing", [&] { return top / "absent"; }},
        {"not executable", [&] {
             test::writeFile(top / "plain", "data", fs::perms(0644));
             return top / "plain";
         }},
        {"a folder", [&] {
             // A folder normally has execute bits too, so a check of those bits alone would let it
             // through.
             fs::create_directories(top / "folder");
             return top / "folder";
         }},
    };
    for (auto& row : rows) {
        // The row's source is laid just before the call. The parent folder exists by now, so the
        // source is the only thing left to refuse.
        auto refused = ProgramCopy::make(row.lay(), (top / "copies/run.XXXXXX").string(), "tool");
        ASSERT_FALSE(refused) << row.what;
        EXPECT_EQ(refused.error().step, ProgramCopy::Step::source) << row.what;
    }
    // This holds only because removeFolder took the successful copy away; one run folder left by
    // any of the three refusals would show here.
    EXPECT_TRUE(fs::is_empty(top / "copies")) << "a refusal leaves no folder";
}
