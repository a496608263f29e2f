// The record of where an installed copy's program lives, for the command
// launcher: judged on install trees laid out in a scratch folder.
#include <gtest/gtest.h>

#include "App/LinkBinding.hpp"
#include "Platform/AtomicFile.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

struct Tree {
    fs::path top = test::freshFolder("install-tree");
    fs::path support = top / "home/someone/.local/share/Orlen";
    // An installation at `path` (below the scratch root).
    std::string install(const std::string& path) {
        fs::path folder = top.string() + path;
        fs::create_directories(folder / "bin");
        AtomicFile::write(folder / qx::BundleIdentity::kExecutable, "", 0755);
        AtomicFile::write(folder / qx::BundleIdentity::kRelativePath,
                          qx::BundleIdentity{"com.example.app", "Example App", "1.0", "1"}.json());
        return folder.string();
    }
    void record(const std::string& bundle) {
        InstalledBinaryRecord([&] {
            return InstalledBinaryRecord::Place{bundle, top.string() + "/home/someone", top.string(),
                                                bundle + "/bin/orlen-player", support};
        }).recordInstalledBinary();
    }
    std::optional<std::string> recorded() const { return AtomicFile::read(support / "pellimar-binary"); }
};

TEST(InstalledBinaryRecord, OnlyAnInstalledCopyIsRecordedAndOnlyWhenItMoved) {
    Tree tree;
    tree.record(tree.install("/home/someone/Downloads/Orlen Player"));
    EXPECT_FALSE(tree.recorded()) << "a copy outside an install place was recorded";

    const std::string opt = tree.install("/opt/Orlen Player");
    tree.record(opt);
    EXPECT_EQ(tree.recorded(), opt + "/bin/orlen-player");  // no line feed

    // The same path again leaves the file untouched.
    const auto file = tree.support / "pellimar-binary";
    fs::last_write_time(file, fs::file_time_type{});
    tree.record(opt);
    EXPECT_EQ(fs::last_write_time(file), fs::file_time_type{});

    const std::string local = tree.install("/home/someone/.local/opt/Orlen Player");
    tree.record(local);
    EXPECT_EQ(tree.recorded(), local + "/bin/orlen-player");
}

}  // namespace
}  // namespace orlen
