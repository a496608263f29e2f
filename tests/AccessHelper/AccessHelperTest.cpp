#include "AccessHelper/RemoteAccessRules.hpp"
#include "AccessHelper/AccessHelperTool.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "Platform/AtomicFile.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;

namespace {

int countLines(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += std::regex_match(line, re);
    return n;
}

}  // namespace

TEST(RemoteAccessRules, TagOnlyTheRemotesForms) {
    const auto rules = RemoteAccessRules::udevRules();
    EXPECT_EQ(countLines(rules, R"(SUBSYSTEM=="hidraw", KERNELS=="000[35]:(004C|05AC):(0266|026D|0314|0315)\.\*", TAG\+="uaccess")"),
              16);
    EXPECT_EQ(countLines(rules, R"([^#].*)"), 16) << "nothing else but comments";
    const auto hwdb = RemoteAccessRules::hwdb();
    EXPECT_EQ(countLines(hwdb, R"(evdev:input:b000[35]v(004C|05AC)p(0266|026D|0314|0315)\*)"), 16);
    EXPECT_EQ(countLines(hwdb, R"( KEYBOARD_KEY_(c004[0-5]|c0060|c0080|c0223|c0224|10080|10086)=reserved)"), 12);
}

TEST(RemoteAccessRules, InstallAndRemoveUnderARoot) {
    const auto root = orlen::test::freshFolder("root");
    ASSERT_EQ(RemoteAccessRules::install(root), std::nullopt);
    EXPECT_EQ(AtomicFile::read(root / RemoteAccessRules::rulesPath), RemoteAccessRules::udevRules());
    EXPECT_EQ(AtomicFile::read(root / RemoteAccessRules::hwdbPath), RemoteAccessRules::hwdb());
    const auto perms = std::filesystem::status(root / RemoteAccessRules::rulesPath).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms(0644));
    ASSERT_EQ(RemoteAccessRules::install(root), std::nullopt) << "again: replaced";
    ASSERT_EQ(RemoteAccessRules::remove(root), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(root / RemoteAccessRules::rulesPath));
    EXPECT_FALSE(std::filesystem::exists(root / RemoteAccessRules::hwdbPath));
    EXPECT_EQ(RemoteAccessRules::remove(root), std::nullopt) << "nothing there is fine";
    std::filesystem::remove_all(root);
}

TEST(RemoteAccessRules, HwdbCompilesAndAnswersPerModalias) {
    const auto root = orlen::test::freshFolder("hwdb");
    ASSERT_EQ(RemoteAccessRules::install(root), std::nullopt);
    const std::string tool = "/usr/bin/systemd-hwdb";  // from the udev package
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "systemd-hwdb is not installed";
    const auto update = orlen::test::run({tool, "--root", root.string(), "update"});
    ASSERT_EQ(update.status, 0) << update.err;
    struct Case {
        std::string modalias;
        bool mapped;
    };
    const std::vector<Case> cases = {
        {"evdev:input:b0005v004Cp0266e0001", true},
        {"evdev:input:b0003v05ACp0315e0110", true},
        {"evdev:input:b0003v046DpC31Ce0111", false},  // a keyboard
    };
    for (const auto& c : cases) {
        const auto q = orlen::test::run({tool, "--root", root.string(), "query", c.modalias});
        EXPECT_EQ(q.out.find("KEYBOARD_KEY_c0043=reserved") != std::string::npos, c.mapped) << c.modalias;
        EXPECT_EQ(q.out.find("KEYBOARD_KEY_10086=reserved") != std::string::npos, c.mapped) << c.modalias;
    }
    std::filesystem::remove_all(root);
}

TEST(AccessHelperProgram, RefusesAnythingButItsVerbs) {
    const auto helper = orlen::test::binaryDir() / "libexec/orlen-player/orlen-access-helper";
    const bool before = std::filesystem::exists(std::filesystem::path("/") / RemoteAccessRules::rulesPath);
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"remote-access"},
        {"remote-access", "enable"},
        {"remote-access", "install", "/tmp/x"},
        {"remote-access", "remove", "--root=/tmp"},
        {"other", "install"},
        {"pointer-access", "enable"},
    };
    for (auto args : refused) {
        args.insert(args.begin(), helper.string());
        const auto r = orlen::test::run(args);
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_EQ(r.err, AccessHelperTool::usage);
    }
    EXPECT_EQ(std::filesystem::exists(std::filesystem::path("/") / RemoteAccessRules::rulesPath), before)
        << "nothing written";
}
