// The streaming reader's strings: what each text reads as, wherever in a long
// string the escapes, multi-byte letters and faults fall.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "MediaLedger/JsonCursor.hpp"
#include "MediaLedger/JsonTextWriter.hpp"

using namespace orlen;

namespace {

// The string the cursor reads from `json`, or none when it refuses it.
std::optional<std::string> readOne(const std::string& json) {
    try {
        JsonCursor c(json);
        std::string out = c.readString();
        c.finish();
        return out;
    } catch (const JsonDecodingError&) {
        return std::nullopt;
    }
}

}  // namespace

TEST(JsonCursor, StringsReadAsTheirTextOrAreRefused) {
    const std::string run(21, 'a');  // longer than the eight bytes read at a time
    struct Case {
        const char* what;
        std::string json;
        std::optional<std::string> read;
    };
    const std::vector<Case> cases = {
        {"plain", "\"" + run + "\"", run},
        {"escaped slashes between plain runs", "\"" + run + "\\/" + run + "\\/b\\/\"", run + "/" + run + "/b/"},
        {"every short escape", R"("x\"\\\/\b\f\n\r\ty")", "x\"\\/\b\f\n\r\ty"},
        {"a \\u escape and a surrogate pair after an escape", "\"\\/" + run + "\\u00e9\\ud83d\\ude00\"",
         "/" + run + "\xc3\xa9\xf0\x9f\x98\x80"},
        {"UTF-8 inside a run after an escape", "\"\\n" + run + "\xc3\xa9" + run + "\"", "\n" + run + "\xc3\xa9" + run},
        {"control character deep in a run after an escape", "\"\\/" + run + "\x01" + run + "\"", std::nullopt},
        {"control character in the plain form", "\"" + run + "\t\"", std::nullopt},
        {"broken UTF-8 in a run after an escape", "\"\\/" + run + "\xc3" + run + "\"", std::nullopt},
        {"unterminated after an escape", "\"\\/" + run, std::nullopt},
        {"unterminated plain", "\"" + run, std::nullopt},
        {"an escape cut off at the end", "\"" + run + "\\", std::nullopt},
        {"unknown escape after a run", "\"\\/" + run + "\\x\"", std::nullopt},
        {"lone surrogate", "\"\\/" + run + "\\ud83d\"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(readOne(c.json), c.read) << c.what;
}

TEST(JsonCursor, TextWrittenWithEscapedSlashesReadsBackAtEveryLength) {
    // Base64-like letters with '/' (written "\/"), quotes, line feeds and a
    // two-byte letter, at every length up to three words and past them.
    const std::string pool = "ABCxyz019+/\"\n\xc3\xa9";
    std::mt19937 rng(11);
    for (std::size_t length = 0; length < 80; ++length) {
        std::string text;
        while (text.size() < length) {
            std::size_t at = rng() % (pool.size() - 1);
            if (pool[at] == '\xc3') text += "\xc3\xa9";
            else if (pool[at] != '\xa9') text += pool[at];
        }
        std::string json;
        JsonTextWriter(json, /*escapeSlash=*/true).string(text);
        EXPECT_EQ(readOne(json), text) << json;
    }
}

TEST(JsonCursor, LongEscapedStringsInARowEachReadWhole) {
    // Long enough that the first leaves with the cursor's own buffer; the
    // strings after it (long, short, plain) are unescaped afresh.
    const std::string first = std::string(6000, 'a') + "/" + std::string(3000, 'b');
    const std::string second = "/" + std::string(5000, 'c') + "\n";
    const std::vector<std::string> texts = {first, second, "x/y", std::string(40, 'd'), "\"q\""};
    std::string json = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) json += ',';
        JsonTextWriter(json, /*escapeSlash=*/true).string(texts[i]);
    }
    json += "]";
    JsonCursor c(json);
    EXPECT_EQ(c.readStrings(), texts);
    c.finish();
}
