#pragma once
// What grant route tests run against: an installed access helper the route
// trusts (root's folders, writable by no one else: under the build tree when
// every folder above it is so, else under /var/lib; the test tree lives under
// the shared /tmp, which everyone may write to, so nothing under it passes the
// check, and a checkout may lie there too), and a pkexec of the test's own
// that logs its arguments and each start, then runs a body.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "PermissionKit/GrantRoute.hpp"
#include "Platform/AtomicFile.hpp"
#include "support/TestEnv.hpp"

namespace orlen::test {

struct HelperInstall {
    std::filesystem::path top;   // the build tree, or the folder made for these under /var/lib
    std::filesystem::path base;
    std::filesystem::path helper;

    // `prefixName`: the install prefix's folder name (quotes and blanks allowed).
    explicit HelperInstall(const std::string& prefixName = "orlen", const std::string& fixtures = "grant-route-fixtures") {
        namespace fs = std::filesystem;
        for (const fs::path& root : {binaryDir(), fs::path("/var/lib/orlen-test")}) {
            top = root;
            base = root / fixtures / std::to_string(::getpid());
            helper = base / prefixName / "libexec/orlen-player/orlen-access-helper";
            std::error_code ec;
            fs::create_directories(helper.parent_path(), ec);
            if (ec) continue;
            for (fs::path at = helper.parent_path(); at != root.parent_path(); at = at.parent_path())
                fs::permissions(at, fs::perms(0755), ec);
            EXPECT_EQ(AtomicFile::write(helper, "#!/bin/sh\nexit 0\n", 0755), std::nullopt);
            if (qx::GrantRoute::safeInstall(helper)) return;
            remove();
        }
        ADD_FAILURE() << "no folder here is root's alone all the way up: the grant route trusts no helper";
    }
    ~HelperInstall() { remove(); }
    void remove() {
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
        std::filesystem::remove(base.parent_path(), ec);  // when no other run's is left
        if (top != binaryDir()) std::filesystem::remove(top, ec);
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
