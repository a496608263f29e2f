/*
 * Checks which ingest key `FeedbackKey::load` settles on when a stored setting and a JSON file in
 * the shared folder may each hold one. A valid setting wins, an invalid one gives way to the file,
 * and an empty string comes back when neither yields a valid key. The last test runs the same
 * lookup on the source tree's resources and on the build's share folder, which must agree.
 */
#include <gtest/gtest.h>

#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Shell/FeedbackKey.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

const std::string keyA(40, 'a');
const std::string keyB = "0123456789abcdef0123456789abcdef01234567";

TEST(FeedbackKey, Validity) {
    EXPECT_TRUE(FeedbackKey::valid(keyB));
    // Valid means exactly 40 lower-case hex digits; these strings miss by length, by case, by a
    // letter past f, or by a trailing space.
    for (std::string bad : {std::string(39, 'a'), std::string(41, 'a'), std::string(40, 'A'), std::string(40, 'g'),
                            std::string(""), std::string(39, 'a') + " "})
        EXPECT_FALSE(FeedbackKey::valid(bad)) << bad;
}

TEST(FeedbackKey, SettingOverFileOverNothing) {
    struct Row {
        const char* name;
        std::optional<std::string> file;  // the shipped file's bytes; none: no file
        std::optional<std::string> setting;
        std::string want;
    };
    const Row rows[] = {
        {"shipped file", "{\"ingestKey\":\"" + keyA + "\"}", {}, keyA},
        {"setting wins", "{\"ingestKey\":\"" + keyA + "\"}", keyB, keyB},
        {"invalid setting falls back", "{\"ingestKey\":\"" + keyA + "\"}", "XYZ", keyA},
        {"no file", {}, {}, ""},
        {"not JSON", "ingestKey=" + keyA, {}, ""},
        {"upper-case key", "{\"ingestKey\":\"" + std::string(40, 'A') + "\"}", {}, ""},
        {"key of another type", "{\"ingestKey\":42}", {}, ""},
        {"setting without a file", {}, keyB, keyB},
    };
    for (auto& row : rows) {
        auto folder = test::freshFolder("share");
        if (row.file) {
            // The write reports failure with a value that tests true, so false here means the file
            // is in place.
            ASSERT_FALSE(AtomicFile::write(folder / FeedbackKey::fileName, *row.file));
        }
        Defaults defaults("feedback", test::freshFolder("defaults"), Defaults::Mode::Memory);
        if (row.setting) defaults.set("orlen.feedback.ingestKey", *row.setting);
        EXPECT_EQ(FeedbackKey::load(folder, defaults), row.want) << row.name;
    }
}

TEST(FeedbackKey, ShippedConfigurationHoldsAValidKey) {
    Defaults defaults("feedback", test::freshFolder("defaults"), Defaults::Mode::Memory);
    auto key = FeedbackKey::load(test::sourceDir() / "resources", defaults);
    EXPECT_TRUE(FeedbackKey::valid(key));
    EXPECT_EQ(FeedbackKey::load(test::binaryDir() / "share/orlen-player", defaults), key)
        << "the build does not carry the shipped key";
}

}  // namespace
}  // namespace orlen
