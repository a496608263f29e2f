#pragma once
// What grant route tests run against: an installed access helper the route
// trusts (root's folders, writable by no one else, under the build tree: the
// test tree lives under the shared /tmp, which everyone may write to, so
// nothing under it passes the check), and a pkexec of the test's own that
// logs its arguments and each start, then runs a body.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Platform/AtomicFile.hpp"
#include "support/TestEnv.hpp"

namespace orlen::test {

struct HelperInstall {
    std::filesystem::path base;
    std::filesystem::path helper;

    // `prefixName`: the install prefix's folder name (quotes and blanks allowed).
    explicit HelperInstall(const std::string& prefixName = "orlen", const std::string& fixtures = "grant-route-fixtures")
        : base(binaryDir() / fixtures / std::to_string(::getpid())) {
        namespace fs = std::filesystem;
        helper = base / prefixName / "libexec/orlen-player/orlen-access-helper";
        fs::create_directories(helper.parent_path());
        for (fs::path at = helper.parent_path(); at != base.parent_path(); at = at.parent_path())
            fs::permissions(at, fs::perms(0755));
        fs::permissions(base.parent_path(), fs::perms(0755));
        EXPECT_EQ(AtomicFile::write(helper, "#!/bin/sh\nexit 0\n", 0755), std::nullopt);
    }
    ~HelperInstall() {
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
        std::filesystem::remove(base.parent_path(), ec);  // when no other run's is left
    }
};

struct StubPkexec {
    std::filesystem::path folder = freshFolder("pkexec");
    std::filesystem::path program = folder / "pkexec";

    explicit StubPkexec(const std::string& body) {
        const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (folder / "args").string() +
                                   "'\necho run >> '" + (folder / "count").string() + "'\n" + body + "\n";
        EXPECT_EQ(AtomicFile::write(program, script, 0755), std::nullopt);
    }
    int starts() const {
        auto text = AtomicFile::read(folder / "count");
        return text ? static_cast<int>(std::count(text->begin(), text->end(), '\n')) : 0;
    }
    std::string args() const { return AtomicFile::read(folder / "args").value_or(""); }
};

}  // namespace orlen::test
