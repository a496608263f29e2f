// The copy lint's eight rules, its self-test, and the lines it prints when a
// rule stops catching the decoy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "PermissionKit/QXPermissionSpecLint.hpp"
#include "PermissionKitSelftest/QXPermissionSpecLintSelftest.hpp"
#include "support/TestEnv.hpp"

namespace {

using qx::QXPermissionLintFinding;
using qx::QXPermissionSpec;
using qx::QXPermissionSpecLint;
using qx::QXPermissionSpecLintSelftest;

const QXPermissionSpecLint::ImageTest noPictures = [](const std::string&, bool) { return false; };

// A permission record that meets the bar; each case changes what it tests.
QXPermissionSpec clean(std::string id = "clean") {
    QXPermissionSpec s;
    s.id = std::move(id);
    s.title = "Pointer control";
    s.benefit = "So the phone moves the pointer.";
    s.bullets = {"Move", "Click", "Scroll"};
    s.boundary = "Only when your phone asks, never otherwise.";
    s.settingsURL = std::string(qx::QXPermissionProbes::Pane::accessibility);
    return s;
}

std::vector<std::string> rules(const std::vector<QXPermissionLintFinding>& findings) {
    std::vector<std::string> out;
    for (const auto& f : findings) out.push_back(f.rule + (f.detail == "a bullet is blank" ? " (blank)" : ""));
    return out;
}

TEST(QXPermissionSpecLint, DuplicateIdsAreReportedOnEveryLaterHolder) {
    EXPECT_TRUE(QXPermissionSpecLint::check({}, noPictures).empty());
    EXPECT_TRUE(QXPermissionSpecLint::check({clean()}, noPictures).empty());
    EXPECT_TRUE(QXPermissionSpecLint::check({QXPermissionSpecLintSelftest::selftestControl()}, noPictures).empty());
    const auto two = QXPermissionSpecLint::check({clean("a"), clean("a")}, noPictures);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].description(), "[a] duplicate-id: two permissions share the id 'a'");
    EXPECT_EQ(QXPermissionSpecLint::check({clean("a"), clean("b"), clean("a"), clean("a")}, noPictures).size(), 2u);
}

TEST(QXPermissionSpecLint, TheCaseTable) {
    struct Case {
        const char* what;
        std::function<void(QXPermissionSpec&)> change;
        std::vector<std::string> rules;
        std::string firstDetail;
    };
    const std::vector<Case> cases = {
        {"four bullets", [](auto& s) { s.bullets.push_back("More"); }, {"three-bullets"},
         "needs exactly 3 concrete bullets, has 4. One benefit line is not enough; three specifics is what converts."},
        {"no bullets", [](auto& s) { s.bullets.clear(); }, {"three-bullets"},
         "needs exactly 3 concrete bullets, has 0. One benefit line is not enough; three specifics is what converts."},
        {"two blank bullets", [](auto& s) { s.bullets = {"Move", " ", "\n"}; }, {"three-bullets (blank)"},
         "a bullet is blank"},
        {"a blank boundary", [](auto& s) { s.boundary = " \t\n"; }, {"privacy-boundary"},
         "no boundary sentence. This is the highest-value element in the flow: say what the app will NOT do."},
        {"no limit word", [](auto& s) { s.boundary = "Moves the pointer for you."; }, {"privacy-boundary"},
         "boundary does not state a limit. A boundary names what is NOT done ('only\u2026, never\u2026'), it does "
         "not describe the feature."},
        {"a limit inside a word", [](auto& s) { s.boundary = "Plays the piano softly."; }, {}, ""},
        {"commonly", [](auto& s) { s.boundary = "It is commonly used."; }, {}, ""},
        {"capitals", [](auto& s) { s.boundary = "NEVER reads keys."; }, {}, ""},
        {"marketing with never", [](auto& s) { s.boundary = "  We take your privacy seriously and never sell it. "; },
         {"privacy-boundary"},
         "boundary is marketing, not a checkable commitment: 'We take your privacy seriously and never sell it.'"},
        {"a blank benefit", [](auto& s) { s.benefit = "  "; }, {"benefit"}, "no one-line benefit tied to the outcome"},
        {"optional, blank cost", [](auto& s) { s.isOptional = true; s.costOfSkipping = "   "; }, {"cost-of-skipping"},
         "optional permission does not say what declining costs. A flow that lets someone say no, and says what no "
         "costs, earns trust."},
        {"optional, no cost", [](auto& s) { s.isOptional = true; }, {"cost-of-skipping"}, ""},
        {"not optional, no cost", [](auto& s) { s.costOfSkipping = ""; }, {}, ""},
        {"https", [](auto& s) { s.settingsURL = "https://example.com/screen"; }, {"deep-link"},
         "settingsURL is not an x-apple.systempreferences: pane link ('https://example.com/screen'). 'Open Settings "
         "and find it' is the failure this replaces."},
        {"no scheme", [](auto& s) { s.settingsURL = "com.apple.preference.security"; }, {"deep-link"}, ""},
        {"the scheme in capitals", [](auto& s) { s.settingsURL = "X-APPLE.SYSTEMPREFERENCES:com.apple.preference.security"; },
         {"deep-link"}, ""},
        {"drag-in without rows", [](auto& s) { s.requiresManualDrag = true; }, {"rows-to-tick"},
         "a drag-in permission must name the exact row(s) to add, or the animation teaches a gesture with no target."},
        {"drag-in with rows", [](auto& s) { s.requiresManualDrag = true; s.rowsToTick = {"Orlen Player"}; }, {}, ""},
        {"a blank picture name", [](auto& s) { s.dialogImageName = " "; }, {"dialog-image"},
         "dialogImageName is set but empty."},
        {"a picture nowhere", [](auto& s) { s.dialogImageName = "grant"; }, {"dialog-image"},
         "dialogImageName 'grant' does not resolve for both themes in this bundle, so the wizard will silently show no "
         "dialog picture in at least one appearance. Ship 'grant-dark' and 'grant-light', or a single 'grant' that "
         "suits both."},
    };
    for (const auto& c : cases) {
        QXPermissionSpec s = clean();
        c.change(s);
        const auto found = QXPermissionSpecLint::check({s}, noPictures);
        EXPECT_EQ(rules(found), c.rules) << c.what;
        if (!c.firstDetail.empty() && !found.empty()) {
            EXPECT_EQ(found[0].detail, c.firstDetail) << c.what;
        }
    }
}

TEST(QXPermissionSpecLint, PicturesAreAskedForDarkFirstThenLight) {
    QXPermissionSpec s = clean();
    s.dialogImageName = "grant ";
    std::vector<std::string> asked;
    auto darkOnly = [&](const std::string& name, bool dark) {
        asked.push_back(name + (dark ? "|dark" : "|light"));
        return dark;
    };
    EXPECT_EQ(rules(QXPermissionSpecLint::check({s}, darkOnly)), std::vector<std::string>{"dialog-image"});
    EXPECT_EQ(asked, (std::vector<std::string>{"grant |dark", "grant |light"})) << "the name as written";
    asked.clear();
    auto none = [&](const std::string& name, bool dark) {
        asked.push_back(name + (dark ? "|dark" : "|light"));
        return false;
    };
    QXPermissionSpecLint::check({s}, none);
    EXPECT_EQ(asked, std::vector<std::string>{"grant |dark"}) << "light is asked only when dark passed";
}

TEST(QXPermissionSpecLint, TheApplicationsImageTestWantsBothAppearances) {
    const auto images = orlen::test::freshFolder("lint-images");
    std::ofstream(images / "only-dark-dark.png") << "png";
    std::ofstream(images / "plain.png") << "png";
    auto with = [](const char* picture) {
        return qx::QXPermission("p", "T", "Benefit.", {"a", "b", "c"}, "Only this, never that.",
                                std::string(qx::QXPermissionProbes::Pane::accessibility), {}, {}, {}, false, std::nullopt,
                                {}, std::nullopt, false, std::string(picture), {}, false, false);
    };
    EXPECT_EQ(rules(QXPermissionSpecLint::check(std::vector{with("only-dark")}, images)),
              std::vector<std::string>{"dialog-image"});
    EXPECT_TRUE(QXPermissionSpecLint::check(std::vector{with("plain")}, images).empty());
}

TEST(QXPermissionSpecLint, SelftestPassesAndABrokenRuleSaysWhich) {
    std::ostringstream out, err;
    EXPECT_TRUE(QXPermissionSpecLintSelftest::selftest(out, err));
    EXPECT_EQ(out.str(), "permission-lint selftest OK (1 control clean, decoy caught by 5 rules)\n");
    EXPECT_EQ(err.str(), "");

    std::ostringstream brokenOut, brokenErr;
    auto noDeepLink = [](const std::vector<QXPermissionSpec>& specs, const QXPermissionSpecLint::ImageTest& images) {
        auto found = QXPermissionSpecLint::check(specs, images);
        std::erase_if(found, [](const QXPermissionLintFinding& f) { return f.rule == "deep-link"; });
        return found;
    };
    EXPECT_FALSE(QXPermissionSpecLintSelftest::selftest(brokenOut, brokenErr, noDeepLink));
    EXPECT_EQ(brokenOut.str(), "permission-lint selftest FAILED\n");
    EXPECT_EQ(brokenErr.str(), "SELFTEST FAIL: decoy was not caught by rule 'deep-link'\n");

    std::ostringstream noisyOut, noisyErr;
    auto noisy = [](const std::vector<QXPermissionSpec>& specs, const QXPermissionSpecLint::ImageTest&) {
        std::vector<QXPermissionLintFinding> found;
        for (const auto& s : specs) found.push_back({s.id, "benefit", "made up"});
        found.push_back({"x", "rule", "always"});
        return found;
    };
    EXPECT_FALSE(QXPermissionSpecLintSelftest::selftest(noisyOut, noisyErr, noisy));
    EXPECT_EQ(noisyErr.str(),
              "SELFTEST FAIL: control produced findings: [[control.screen] benefit: made up, [x] rule: always]\n"
              "SELFTEST FAIL: decoy was not caught by rule 'three-bullets'\n"
              "SELFTEST FAIL: decoy was not caught by rule 'privacy-boundary'\n"
              "SELFTEST FAIL: decoy was not caught by rule 'deep-link'\n"
              "SELFTEST FAIL: decoy was not caught by rule 'cost-of-skipping'\n"
              "SELFTEST FAIL: decoy was not caught by rule 'dialog-image'\n"
              "SELFTEST FAIL: an empty permission record produced findings\n");
}

TEST(QXPermissionSpecLint, TheDecoyYieldsSixFindings) {
    const QXPermissionSpec decoy = QXPermissionSpecLintSelftest::selftestDecoy();
    EXPECT_EQ(rules(QXPermissionSpecLint::check({decoy}, noPictures)),
              (std::vector<std::string>{"three-bullets", "privacy-boundary", "privacy-boundary", "cost-of-skipping",
                                        "deep-link", "dialog-image"}));
}

}  // namespace
