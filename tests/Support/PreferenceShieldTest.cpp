/*
 * Checks that a test instance keeps its standard preferences in memory and leaves the real
 * domain's file alone. Two tests start the player with its shield selftest in a home of its own,
 * once with the shield working and once sabotaged, and judge the run by its status, its output and
 * the files it leaves. The last installs the shield on stores made in this process and compares
 * the domain's file with its earlier text. A suite of another name still writes to disk under the
 * shield.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Support/TestPreferenceShield.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

// A home of its own for one run of the player: HOME and the XDG folders, and
// nothing that makes it a test instance unless `extra` says so.
struct PlayerHome {
    fs::path folder;
    // An entry without a value asks for the variable to be unset in the child.
    std::map<std::string, std::optional<std::string>> env;
    explicit PlayerHome(const std::string& hint) : folder(test::freshFolder(hint)) {
        // This replaces the whole map, so the two variables can only be cleared after it.
        env = test::instanceEnv(folder);
        env["ORLEN_VERIFY_TESTRUN"] = std::nullopt;
        env["ORLEN_SUPPORT_DIR"] = std::nullopt;
    }
    // Each domain has one JSON file in a folder named after the bundle identifier. The selftest
    // below passes "x" only to reach that folder through parent_path().
    fs::path domainFile(const std::string& domain) const {
        return folder / "home/.config" / kBundleIdentifier / (domain + ".json");
    }
    test::ProcessResult run(std::vector<std::string> args) {
        args.insert(args.begin(), test::playerBinary().string());
        return test::run(args, env, 90);
    }
};

}  // namespace

TEST(PreferenceShield, SelftestPassesAsAnOrdinaryRunAndAsATestInstance) {
    for (bool instance : {false, true}) {
        PlayerHome home(instance ? "shield-instance" : "shield-plain");
        // The map is handed over at each run, so a change made after construction still reaches
        // the child.
        if (instance) home.env["ORLEN_VERIFY_TESTRUN"] = "1";
        auto r = home.run({"--selftest-pref-shield"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("pref-shield: PASS (setters, getters, removals with their fallback, domain methods, KVO "
                             "and AppKit's window frame kept in memory; 400 concurrent writes read back; the suite "
                             "unchanged value for value through two readings, each with a control)\n"),
                  std::string::npos)
            << r.out;
        // The suites' files are gone again.
        for (auto& e : fs::directory_iterator(home.domainFile("x").parent_path()))
            EXPECT_EQ(e.path().filename().string().find("prefshield"), std::string::npos) << e.path();
    }
}

TEST(PreferenceShield, SabotagedShieldIsCaughtAndTheLeakedKeysAreTakenBack) {
    PlayerHome home("shield-sabotage");
    // The sabotaged shield lets writes through, so the selftest has to notice and end with 1. That
    // shows its PASS above depends on the shield.
    home.env[TestPreferenceShield::sabotageVariable] = "1";
    auto r = home.run({"--selftest-pref-shield"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    for (const char* line : {"decoy: the shield did not install (suite false, standard false)\n",
                             "decoy: another process reads the shielded suite changed (",
                             "decoy: the shielded suite's file changed\n", " reached the real com.marivone.orlen "
                                                                           "domain through the shield\n",
                             "pref-shield: FAIL ("})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    // A missing file counts as an empty domain: "{}" parses to an object without keys, and the
    // loop has nothing to object to.
    auto domain = json::parse(AtomicFile::read(home.domainFile(kBundleIdentifier)).value_or("{}"));
    ASSERT_TRUE(domain && domain->is_object());
    for (auto& [key, value] : domain->items()) {
        EXPECT_EQ(key.find("orlen.prefShieldProbe."), std::string::npos) << key << " left in the real domain";
        EXPECT_EQ(key.find("orlen.window.frame.OrlenPrefShieldProbe"), std::string::npos) << key;
    }
}

TEST(PreferenceShield, ATestInstanceLeavesTheDomainFileAsItWasWhileItsCaptureSuiteWrites) {
    const fs::path folder = test::freshFolder("shield-stores");
    const fs::path standardFile = folder / (std::string(kBundleIdentifier) + ".json");
    // The seed is compared as text later, so even a rewrite with the same values but other blanks
    // would show.
    const std::string before = R"({"orlen.kept": "real", "orlen.removed": 1})";
    ASSERT_FALSE(AtomicFile::write(standardFile, before));
    NotificationCenter notices;
    PreferenceStores stores(folder, Defaults::Mode::File, notices);

    // The ordinary launch is tried first, while the stores are still unshielded; after the install
    // below it could no longer be told apart.
    EXPECT_FALSE(TestPreferenceShield::installIfTestInstance({}, stores)) << "an ordinary launch was shielded";
    EXPECT_FALSE(stores.standardStore().isShielded());
    ASSERT_TRUE(TestPreferenceShield::installIfTestInstance({{"ORLEN_VERIFY_TESTRUN", "1"}}, stores));
    const std::string capture = "com.example.fleet-capture";
    Defaults& standard = stores.standardStore();
    Defaults& suite = stores.suite(capture);
    // Three kinds of write are tried on the standard store: setting a key, removing one and
    // replacing the whole domain.
    standard.set("orlen.kept", "test");
    standard.remove("orlen.removed");
    standard.setPersistentDomain({{"orlen.replaced", true}}, kBundleIdentifier);
    suite.set("captured", 42);
    suite.removePersistentDomain(kBundleIdentifier);  // the application domain, asked of a suite: held
    // Both stores are synchronized before the files are read, so a write still waiting could not
    // go unnoticed.
    standard.synchronize();
    suite.synchronize();

    EXPECT_EQ(AtomicFile::read(standardFile), before);
    auto captured = json::parse(AtomicFile::read(folder / (capture + ".json")).value_or(""));
    ASSERT_TRUE(captured);
    EXPECT_EQ((*captured)["captured"], 42);
    // The removal asked of the suite reached the domain held in memory, so the key set by the
    // replacement is gone. "orlen.kept" reads as absent too, although the file still says "real":
    // the shield does not fall back to the disk.
    EXPECT_FALSE(standard.value("orlen.replaced"));
    EXPECT_FALSE(standard.value("orlen.kept"));
}
