// "--meta-eval SET REPORT" through the real player binary, against a fake
// TMDB catalogue on loopback; reports compared byte for byte with the golden
// files beside the sets.
#include <gtest/gtest.h>

#include "Platform/AtomicFile.hpp"
#include "support/FakeCatalogue.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

fs::path fixtures() { return test::sourceDir() / "tests" / "Foundation" / "metaeval"; }

class MetaEval : public ::testing::Test {
protected:
    // A missing catalogue is read as empty text, which is not JSON, so the ASSERT fails here and
    // gtest skips the test body.
    void SetUp() override {
        auto catalogue = json::parse(AtomicFile::read(fixtures() / "catalogue.json").value_or(""));
        ASSERT_TRUE(catalogue);
        tmdb.load(*catalogue);
        folder = test::freshFolder("metaeval");
    }

    // The player with the fake's address in its settings, no bus, and a key
    // unless told otherwise.
    test::ProcessResult evaluate(const std::string& set, const fs::path& report, bool key = true) {
        auto env = test::instanceEnv(folder);
        // Written before the child starts, because the address of the fake is known only at run
        // time and reaches the player through this file.
        test::writeInstancePreferences(folder, json::Value{{"orlen.tmdb.apiBase", tmdb.fake.origin()}}.dump());
        // The type is spelled out because a string literal and nullopt have no common type for the
        // conditional.
        env["TMDB_API_KEY"] = key ? std::optional<std::string>("test-key") : std::nullopt;
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent";
        env["DISPLAY"] = std::nullopt;
        env["WAYLAND_DISPLAY"] = std::nullopt;
        return test::run({test::playerBinary().string(), "--meta-eval", set, report.string()}, env, 60);
    }
    fs::path writeSet(const std::string& name, const std::string& text) {
        auto path = folder / name;
        // write returns an error, if there was one, so false is success. ASSERT cannot be used in
        // a function that returns a value.
        EXPECT_FALSE(AtomicFile::write(path, text));
        return path;
    }

    test::FakeCatalogue tmdb;
    fs::path folder;
};

// Status 3 does not mean an empty report: the films run ends with 3 and its report must still
// equal the golden file in full.
TEST_F(MetaEval, ReportsMatchTheGoldenFiles) {
    struct Case {
        const char* set;
        const char* golden;
        int status;
    } cases[] = {{"films.json", "films.report", 3}, {"episodes.json", "episodes.report", 0}};
    for (const auto& c : cases) {
        // The output goes to the test's folder, as in "films.report.out", so a run never
        // overwrites a golden file.
        auto report = folder / (std::string(c.golden) + ".out");
        auto r = evaluate((fixtures() / c.set).string(), report);
        EXPECT_EQ(r.status, c.status) << c.set << ": " << r.err;
        auto written = AtomicFile::read(report);
        ASSERT_TRUE(written) << c.set;
        EXPECT_EQ(*written, AtomicFile::read(fixtures() / c.golden).value_or("")) << c.set << " wrote:\n" << *written;
    }
}

TEST_F(MetaEval, UnreadableSetsMissingKeysAndUnwritableReports) {
    // The year is a string here. The same film with the number 1995 is in numberyear.json below,
    // and that set counts as unreadable.
    const std::string label = R"({"name": "Heat.1995.mkv", "expect": {"title": "Heat", "year": "1995"}})";
    // Four ways to have no usable set: no file, an empty list, a year that is a number, and a
    // season written as 1.0.
    const std::vector<std::string> unreadable = {
        (folder / "missing.json").string(),
        writeSet("empty.json", R"({"kind": "episodes", "films": []})").string(),
        writeSet("numberyear.json", R"({"films": [{"name": "Heat.1995.mkv", "expect": {"title": "Heat", "year": 1995}}]})")
            .string(),
        writeSet("season.json",
                 R"({"kind": "episodes", "films": [{"name": "a.S01E01.mkv", "show": {"name": "A", "season": 1.0, "episode": 1}}]})")
            .string(),
    };
    for (const auto& set : unreadable) {
        // The message is the same with and without a key, so the check of the set must come before
        // the check of the key.
        for (bool key : {true, false}) {
            auto report = folder / "report.txt";
            auto r = evaluate(set, report, key);
            EXPECT_EQ(r.status, 3) << set;
            EXPECT_EQ(AtomicFile::read(report), "NOT MEASURED: no evaluation set at " + set);
        }
    }

    // This set is well formed, so the missing key is the only thing left to report.
    auto readable = writeSet("one.json", "{\"films\": [" + label + "]}");
    auto report = folder / "nokey.txt";
    auto r = evaluate(readable.string(), report, false);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(AtomicFile::read(report), "NOT MEASURED: no TMDB key");

    auto nowhere = folder / "no-such-folder" / "report.txt";
    r = evaluate(readable.string(), nowhere);
    EXPECT_EQ(r.status, 3);
    // rfind from position 0 can match only at the start, so this is a prefix test; the reason
    // after the colon is left open.
    EXPECT_EQ(r.err.rfind("NOT MEASURED: could not write the report: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    // The player must not create the missing parent folder in order to write its report.
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

}  // namespace
