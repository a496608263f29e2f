#include <gtest/gtest.h>

#include "LedgerFixtures.hpp"
#include "MediaLedger/InlineText.hpp"
#include "MediaLedger/JsonCursor.hpp"

namespace orlen {
namespace {

// Texts on either side of the in-place limit of a 24-byte field (23 bytes),
// with a NUL byte inside, and long.
std::vector<std::string> boundaryTexts() {
    return {"", "a", std::string(22, 'x'), std::string(23, 'y'), std::string(24, 'z'), std::string("n\0ul", 4),
            std::string(25, 'w') + std::string("\0", 1), std::string(1000, 'q')};
}

TEST(InlineText, KeepsEveryTextThroughCopiesMovesAndReassignment) {
    for (const std::string& first : boundaryTexts()) {
        for (const std::string& second : boundaryTexts()) {
            SCOPED_TRACE(testing::Message() << first.size() << " then " << second.size() << " bytes");
            InlineText<24> text(first);
            EXPECT_EQ(text.view(), first);
            EXPECT_EQ(text.size(), first.size());
            InlineText<24> copy = text;
            text = second;  // in place <-> heap, either way
            EXPECT_EQ(text.view(), second);
            EXPECT_EQ(copy.view(), first);
            InlineText<24> moved = std::move(copy);
            EXPECT_EQ(moved.view(), first);
            EXPECT_TRUE(copy.empty());
            copy = moved;
            moved = std::move(text);
            EXPECT_EQ(moved.view(), second);
            EXPECT_EQ(copy.view(), first);
            EXPECT_EQ(copy == moved, first == second);
            EXPECT_EQ(copy < moved, first < second);
        }
    }
    // A part of the text's own heap block assigned to it.
    InlineText<16> text(std::string(40, 'a') + "tail");
    text = text.substr(30);
    EXPECT_EQ(text.view(), std::string(10, 'a') + "tail");
}

TEST(InlineText, OptionalTellsAbsentFromEmptyThroughCopiesAndMoves) {
    OptionalText<16> absent;
    OptionalText<16> empty = std::string();
    EXPECT_FALSE(absent.has_value());
    EXPECT_TRUE(empty.has_value());
    EXPECT_NE(absent, empty);
    EXPECT_EQ(absent, std::nullopt);
    EXPECT_EQ(empty, "");

    OptionalText<16> copy = absent;
    EXPECT_FALSE(copy.has_value());
    copy = empty;
    EXPECT_TRUE(copy.has_value());
    copy = absent;
    EXPECT_FALSE(copy.has_value());

    for (const std::string& text : boundaryTexts()) {
        OptionalText<24> value = std::optional<std::string>(text);
        OptionalText<24> moved = std::move(value);
        EXPECT_FALSE(value.has_value());
        EXPECT_EQ(moved.optional(), std::optional<std::string>(text));
        value = moved;
        EXPECT_EQ(value, moved);
        value.reset();
        EXPECT_EQ(value.optional(), std::nullopt);
    }
}

// Ids and texts at and past the width of their fields read back and write
// the same bytes, and a malformed day is quoted whole in the refusal.
TEST(InlineText, OpsWithTextsOfEveryLengthReadBackTheSame) {
    for (std::size_t length : {1u, 15u, 16u, 22u, 23u, 24u, 30u, 31u, 32u, 200u}) {
        SCOPED_TRACE(length);
        const std::string dev(length, 'd');
        LedgerOp op = test::watch(dev, 1234567, 1700000000, std::string(length, 'c'), std::string(length, 'k'),
                                  "2024-05-01", 60);
        EXPECT_EQ(op.id, dev + "-1234567");
        EXPECT_NO_THROW(op.validate());
        const std::string json = op.json();
        JsonCursor cursor(json);
        const LedgerOp back = LedgerOp::read(cursor);
        EXPECT_EQ(back, op);
        EXPECT_EQ(back.json(), json);

        op.day = std::string(length, '9');
        EXPECT_NE(test::ledgerRefusal([&] { op.validate(); }).find("got \"" + std::string(length, '9') + "\""),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace orlen
