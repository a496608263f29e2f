// Strict base64: the bytes and the text forms of the decode read the same
// letters the same way and refuse the same faults.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "Core/Base64.hpp"

using namespace orlen;

// Puts one table of inputs through decodeText and decode and expects the same verdict from both,
// then encodes random data of every length from 0 to 63 and reads it back through both. A row
// holds the expected text, or nullopt where the input must be refused, so the empty input, which
// decodes to an empty text, stays apart from a refusal.
TEST(Base64, BytesAndTextDecodesAgreeOnEveryCase) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> decoded;
    };
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"one group", "YWJj", "abc"},
        {"one padding", "YWI=", "ab"},
        {"two paddings", "YQ==", "a"},
        {"several groups", "aGVsbG8gd29ybGQ=", "hello world"},
        {"slash and plus", "+/8=", "\xfb\xff"},
        {"length not a multiple of four", "YWI", std::nullopt},
        {"padding inside", "YW=I", std::nullopt},
        {"padding in an earlier group", "YWI=YWJj", std::nullopt},
        {"URL letter in a whole group", "Y-Jj", std::nullopt},
        {"bad letter in the last group", "YWJjYW*j", std::nullopt},
        {"bad letter with padding after", "YW*=", std::nullopt},
        {"line break", "YWJj\nYWJj", std::nullopt},
        {"only padding", "====", std::nullopt},
        {"a zero byte", std::string("YW\0j", 4), std::nullopt},
    };
    for (const auto& c : cases) {
        auto text = Base64::decodeText(c.text);
        auto bytes = Base64::decode(c.text);
        EXPECT_EQ(text, c.decoded) << c.what;
        EXPECT_EQ(bytes.has_value(), c.decoded.has_value()) << c.what;
        // Both results must exist before they are dereferenced. A refusal by only one decoder has
        // already failed one of the two checks above.
        if (bytes && text) { EXPECT_EQ(textOf(*bytes), *text) << c.what; }
    }
}

TEST(Base64, EveryLengthReadsBackAsWritten) {
    std::mt19937 rng(5);
    // Consecutive lengths cover each remainder by three, so encodings with no, one and two padding
    // signs all occur; the fixed seed repeats the same data on each run.
    for (std::size_t length = 0; length < 64; ++length) {
        Bytes data(length);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        const std::string encoded = Base64::encode(data);
        EXPECT_EQ(Base64::decode(encoded), data) << length;
        EXPECT_EQ(Base64::decodeText(encoded), textOf(data)) << length;
    }
}
