/*
 * Checks that files are replaced whole, read back and set aside, that JSON is spelled one way by
 * each of its writers, and that log text stays on one line. The file cases work in fresh folders
 * and several count the entries afterwards, so a temporary file left behind shows as one too many.
 * The JSON cases hold the writers that append to a string to the text of the whole writer. The log
 * case puts its own sink in a setting shared by the process and has to take it out before the
 * vector it fills is gone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Log.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
namespace fs = std::filesystem;

TEST(AtomicFile, WritesWithTheModeAskedAndReplacesWhole) {
    // Neither of the two inner folders exists yet, so write has to make the missing parents
    // itself.
    fs::path folder = test::freshFolder("atomic") / "deeper" / "still";
    fs::path file = folder / "secret.json";
    ASSERT_FALSE(AtomicFile::write(file, "first", 0600));
    ASSERT_FALSE(AtomicFile::write(file, "second", 0600));
    EXPECT_EQ(*AtomicFile::read(file), "second");
    struct stat st{};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(AtomicFile, TheStrictReplaceReadsBackWhatItWrote) {
    fs::path folder = test::freshFolder("strict");
    fs::path file = folder / "key.json";
    // The mask clears only group and other bits, so 0600 passes through it whole. It belongs to
    // the whole process and is put back before any check can end the test early.
    mode_t mask = ::umask(0077);
    auto failed = AtomicFile::replace(file, "secret", {.mode = 0600, .readBack = true});
    ::umask(mask);
    // The streamed text is evaluated only when the check fails, so the empty result of a success
    // is never dereferenced.
    EXPECT_FALSE(failed) << failed->text();
    EXPECT_EQ(*AtomicFile::read(file), "secret");
    struct stat st{};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Masks with 07777, so a stray setuid, setgid or sticky bit would fail here too.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(AtomicFile, FailuresNameTheirStep) {
    fs::path folder = test::freshFolder("failing");
    // A folder in the file's place: the temporary file is written, the rename
    // fails and the temporary file goes.
    fs::create_directories(folder / "taken" / "inside");
    auto failure = AtomicFile::replace(folder / "taken", "x", {.mode = 0600, .readBack = true});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, AtomicFile::Step::replace);
    EXPECT_NE(failure->error, 0);
    // rfind from position 0 can match only at the start, so a result of 0 means "begins with". The
    // temporary is reported by its bare name, without the folder.
    EXPECT_EQ(failure->temporary.rfind(".taken.tmp-", 0), 0u) << failure->temporary;
    EXPECT_EQ(failure->text().rfind("cannot replace the file: ", 0), 0u) << failure->text();
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    // These are two separate attempts, so the text must hold nothing that differs from one to the
    // next.
    EXPECT_EQ(AtomicFile::write(folder / "taken", "x"), failure->text());

    // The read-back's findings, as text.
    using M = AtomicFile::Mismatch;
    // The mode matters only to M::mode, which prints it in octal without the leading zero: 0644
    // becomes "644".
    struct Case {
        M mismatch;
        mode_t mode;
        std::string want;
    } cases[] = {
        {M::notRegular, 0, "the file written is not a regular file"},
        {M::notOwned, 0, "the file written is not owned by this user"},
        {M::mode, 0644, "the file written has mode 644"},
        {M::content, 0, "the file did not read back as written"},
    };
    for (auto& c : cases) {
        AtomicFile::Failure f{AtomicFile::Step::readBack, 0, c.mismatch, c.mode, ".key.tmp-x"};
        EXPECT_EQ(f.text(), c.want);
    }
}

TEST(AtomicFile, ReadTellsMissingFromUnreadable) {
    bool missing = false;
    EXPECT_FALSE(AtomicFile::read(test::root() / "nope", &missing));
    EXPECT_TRUE(missing);
    // missing is still true from the call before, so read has to write the flag in both directions
    // and not only set it.
    EXPECT_FALSE(AtomicFile::read(test::root(), &missing));  // a folder cannot be read as a file
    EXPECT_FALSE(missing);
}

TEST(AtomicFile, SetAsideKeepsEveryRefusedCopy) {
    fs::path folder = test::freshFolder("aside");
    for (auto text : {"one", "two", "three"}) {
        ASSERT_FALSE(AtomicFile::write(folder / "roots.json", text));
        // Each round moves the file away, so the next write starts without one. The first copy
        // takes the plain refused- name and later ones count up, .1 then .2, so the lowest name is
        // the oldest copy.
        ASSERT_TRUE(AtomicFile::setAside(folder / "roots.json"));
    }
    EXPECT_FALSE(fs::exists(folder / "roots.json"));
    EXPECT_EQ(*AtomicFile::read(folder / "refused-roots.json"), "one");
    EXPECT_EQ(*AtomicFile::read(folder / "refused-roots.json.1"), "two");
    EXPECT_EQ(*AtomicFile::read(folder / "refused-roots.json.2"), "three");
}

TEST(Json, CanonicalTextSortsKeysAndEscapesSlashOnlyWhenAsked) {
    // The keys come in as b, a, c and leave as a, b, c. Inside "a", z goes before é because the
    // order is by code and not by alphabet: é begins with byte 0xC3, above 0x7A for z.
    auto v = json::Value::parse(R"({"b":[1,2.5,"a/b"],"a":{"z":null,"é":true},"c":"line\nbreak\u0001"})");
    EXPECT_EQ(json::write(v), R"({"a":{"z":null,"é":true},"b":[1,2.5,"a/b"],"c":"line\nbreak\u0001"})");
    EXPECT_EQ(json::write(v, {.escapeSlash = true}),
              R"({"a":{"z":null,"é":true},"b":[1,2.5,"a\/b"],"c":"line\nbreak\u0001"})");
    // JSON has no spelling for NaN, and the bytes 0xFF and 0xFE never occur in UTF-8. Both are
    // refused with an exception rather than written as something else.
    EXPECT_THROW(json::write(json::Value(std::nan(""))), std::invalid_argument);
    EXPECT_THROW(json::write(json::Value(std::string("\xff\xfe"))), std::invalid_argument);
}

TEST(Json, StreamedPiecesSpellWhatTheWholeWriterSpells) {
    for (bool slash : {false, true}) {
        for (std::string_view text : {"", "a/b//", "quote \" back \\ tab \t nl \n \x01 \x1f \x7f", "caf\xc3\xa9 \xe2\x82\xac"}) {
            // Begins with a character of its own, so a writer that overwrote the text instead of
            // appending would be caught.
            std::string out = "[";
            json::appendString(out, text, {.escapeSlash = slash});
            EXPECT_EQ(out, "[" + json::write(json::Value(text), {.escapeSlash = slash})) << text;
        }
    }
    // Takes in the awkward doubles: a negative zero, which equals 0.0 but has its own sign, and
    // 5e-324, the smallest positive one.
    for (double value : {0.0, -0.0, 100.0, 754.25, 0.1, 1e-7, 1e21, -3600.5, 787437112.123456, 5e-324}) {
        std::string out = "x";
        json::appendNumber(out, value);
        EXPECT_EQ(out, "x" + json::write(json::Value(value))) << value;
    }
    // A failure leaves the text as it was.
    std::string out = "{";
    EXPECT_THROW(json::appendString(out, "\xff\xfe"), std::invalid_argument);
    EXPECT_THROW(json::appendNumber(out, std::nan("")), std::invalid_argument);
    EXPECT_THROW(json::appendNumber(out, -INFINITY), std::invalid_argument);
    EXPECT_EQ(out, "{");
}

TEST(Json, IntegersAreStrict) {
    // Only a number spelled as an integer that fits 64 bits counts. 9223372036854775807 passes,
    // one more gives nothing rather than wrapping, and 1.0 is refused although its value is whole.
    struct Case {
        const char* text;
        std::optional<std::int64_t> want;
    } cases[] = {
        {"1", 1},       {"-7", -7}, {"9223372036854775807", INT64_MAX}, {"9223372036854775808", std::nullopt},
        {"1.0", std::nullopt}, {"1e20", std::nullopt}, {"\"1\"", std::nullopt}, {"true", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(json::strictInt(*json::parse(c.text)), c.want) << c.text;
    EXPECT_FALSE(json::parse("{\"a\":"));
}

TEST(Log, EscapesControlCharactersSoALineCannotBeForged) {
    EXPECT_EQ(Log::escape("a\nORLEN_OPEN fake\r\t\x01z"), "a\\nORLEN_OPEN fake\\r\\t\\x01z");
    std::vector<std::string> lines;
    // The lambda captures nothing; the vector reaches it through the context pointer, so it has to
    // outlive the time the sink is set.
    Log::setSink([](std::string_view l, void* ctx) { static_cast<std::vector<std::string>*>(ctx)->emplace_back(l); },
                 &lines);
    Log::tagged("ORLEN_RATE ", "1.5\nforged");
    Log::setSink(nullptr, nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"ORLEN_RATE 1.5\\nforged"});
}
