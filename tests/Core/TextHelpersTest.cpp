// The ASCII text helpers, hexadecimal, SHA-256 and the JSON writer's pieces every library shares.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

#include "Core/Ascii.hpp"
#include "Core/Bytes.hpp"
#include "Core/Hex.hpp"
#include "Core/Json.hpp"
#include "Core/Sha256.hpp"
#include "Core/Uuid.hpp"

using namespace orlen;

// Checks the small shared helpers against fixed tables, mostly at the edges of what each accepts:
// the characters next to a range, bytes beyond ASCII, zero bytes and empty input. Where a helper
// has an inverse or a second path to the same result, the tests compare the two, as with
// hexadecimal and its decoding or a string written alone and inside a whole JSON document.
TEST(Ascii, CaseChangesOnlyAsciiLetters) {
    struct Case {
        std::string_view text, lower, upper;
    } cases[] = {
        {"", "", ""},
        {"Content-Length", "content-length", "CONTENT-LENGTH"},
        {"GET /a?B=1", "get /a?b=1", "GET /A?B=1"},
        {"@[`{", "@[`{", "@[`{"},  // the neighbours of A-Z and a-z
        {"\xc3\x89t\xc3\xa9", "\xc3\x89t\xc3\xa9", "\xc3\x89T\xc3\xa9"},  // "Été": bytes beyond ASCII stay
        {std::string_view("A\0b", 3), std::string_view("a\0b", 3), std::string_view("A\0B", 3)},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Ascii::lower(c.text), c.lower) << c.text;
        EXPECT_EQ(Ascii::upper(c.text), c.upper) << c.text;
    }
    EXPECT_TRUE(Ascii::equalIgnoringCase("HTTPS", "https"));
    EXPECT_FALSE(Ascii::equalIgnoringCase("https", "http"));
    // The second bytes, 0x89 and 0xa9, differ by 0x20 just as 'A' and 'a' do, so a comparison that
    // ignored that bit in every byte would wrongly match them.
    EXPECT_FALSE(Ascii::equalIgnoringCase("\xc3\x89", "\xc3\xa9"));
    EXPECT_TRUE(Ascii::startsWithIgnoringCase("ORLEN:pair", "orlen:"));
    // The text is shorter than the prefix, which must give false and not a read past its end.
    EXPECT_FALSE(Ascii::startsWithIgnoringCase("orle", "orlen:"));
}

TEST(Ascii, TwoDigitsReadsOnlyAPairOfAsciiDigits) {
    struct Case {
        std::string_view text;
        std::size_t at;
        int number;
    };
    // A number of -1 means refused. "x07y" at 1 reads "07" and gives 7, while "12" at 1 has only
    // one character left and gives -1.
    const std::vector<Case> cases = {
        {"00", 0, 0},     {"09", 0, 9},    {"99", 0, 99},   {"x07y", 1, 7},
        {"0/", 0, -1},    {"/0", 0, -1},   {"0:", 0, -1},   {":0", 0, -1},  // the neighbours of '0' and '9'
        {"1a", 0, -1},    {" 1", 0, -1},   {"-1", 0, -1},   {"\xd9\xa1\xd9\xa1", 0, -1},  // other scripts' digits
        {"12", 1, -1},    {"12", 2, -1},   {"", 0, -1},     {"1", 0, -1},   // past the end
    };
    for (const auto& c : cases) EXPECT_EQ(Ascii::twoDigits(c.text, c.at), c.number) << c.text << " at " << c.at;
}

TEST(Ascii, TrimTakesTheBlanksAskedFromBothEnds) {
    struct Case {
        std::string_view text, blanks, want;
    } cases[] = {
        {"", Ascii::spaceAndTab, ""},
        {" \t ", Ascii::spaceAndTab, ""},
        {"\t value with  inner space \t", Ascii::spaceAndTab, "value with  inner space"},
        {" a\n", Ascii::spaceAndTab, "a\n"},  // a line break is no blank of this set
        {"\r\n\v\fsecret \t\n", Ascii::whiteSpace, "secret"},
        {"\xc2\xa0x\xc2\xa0", Ascii::whiteSpace, "\xc2\xa0x\xc2\xa0"},  // no-break space is not ASCII
    };
    for (auto& c : cases) EXPECT_EQ(Ascii::trim(c.text, c.blanks), c.want) << c.text;
}

TEST(Hex, EncodesAndDecodesStrictly) {
    Bytes bytes{0x00, 0x01, 0x7f, 0x80, 0xab, 0xff};
    EXPECT_EQ(Hex::encode(bytes), "00017f80abff");
    EXPECT_EQ(Hex::encode(bytes, Hex::Case::upper), "00017F80ABFF");
    EXPECT_EQ(Hex::encode(Bytes{}), "");
    EXPECT_EQ(Hex::decode("00017F80abFF"), bytes);
    EXPECT_EQ(Hex::decode(""), Bytes{});
    // Odd lengths fail, and so do even ones with a foreign character: "0x00" has four characters,
    // but 'x' is no digit.
    for (auto bad : {"0", "abc", "0g", "0x00", " 00", "00 ", "-1"}) EXPECT_FALSE(Hex::decode(bad)) << bad;
    EXPECT_EQ(Hex::digit('7'), 7);
    EXPECT_EQ(Hex::digit('F'), 15);
    EXPECT_EQ(Hex::digit('g'), -1);
    EXPECT_EQ(Hex::digit('/'), -1);
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(Sha256::hex(std::string_view()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256::hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    auto digest = Sha256::of(toBytes("abc"));
    EXPECT_EQ(Hex::encode(digest), Sha256::hex("abc"));
}

TEST(Bytes, TextAndRandomBytes) {
    // The explicit length keeps the zero byte and what follows it; without it the view would end
    // after "a".
    std::string_view text("a\0\xff", 3);
    EXPECT_EQ(toBytes(text), (Bytes{'a', 0, 0xff}));
    EXPECT_EQ(textOf(toBytes(text)), text);
    EXPECT_EQ(randomBytes(0).size(), 0u);
    std::set<Bytes> drawn;
    // A set drops duplicates, so a size of 8 means that no two draws were equal.
    for (int i = 0; i < 8; ++i) drawn.insert(randomBytes(16));
    EXPECT_EQ(drawn.size(), 8u);
}

TEST(Uuid, TextRoundTripsAndRandomOnesAreVersionFour) {
    auto parsed = Uuid::parse("0a1b2c3d-4e5f-6789-abcd-ef0123456789");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->text(), "0A1B2C3D-4E5F-6789-ABCD-EF0123456789");
    // The first text has the right 36 characters, but its hyphens are in the wrong places.
    for (auto bad : {"0a1b2c3d4e5f-6789-abcd-ef0123456789-", "{0a1b2c3d-4e5f-6789-abcd-ef012345678}",
                     "0a1b2c3d-4e5f-6789-abcd-ef012345678g", ""})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    Uuid a = Uuid::random(), b = Uuid::random();
    EXPECT_NE(a, b);
    std::string t = a.text();
    // Position 14 opens the third group (8 + 1 + 4 + 1) and holds the version.
    EXPECT_EQ(t[14], '4');
    // Position 19 opens the fourth group. Its top two bits are the variant, 10, which leaves the
    // digits 8, 9, A and B.
    EXPECT_NE(std::string("89AB").find(t[19]), std::string::npos);
    EXPECT_EQ(Uuid::parse(t), a);
}

TEST(JsonPieces, StringsAreSpelledAsTheWholeWriterSpellsThem) {
    const std::vector<std::string> texts = {"",        "plain text",   "a/b",         "quote \" here", "back\\slash",
                                            "tab\there", "\x01\x1f\x7f", "caf\xc3\xa9", "\xf0\x9f\x98\x80 / x"};
    for (const auto& text : texts) {
        for (bool slash : {false, true}) {
            // appendString adds to what is there, so starting from "[" and closing with "]" gives
            // the array of one string that the whole writer produces.
            std::string piece = "[";
            json::appendString(piece, text, {.escapeSlash = slash});
            EXPECT_EQ(piece + "]", json::write(json::Value::array({text}), {.escapeSlash = slash})) << text;
        }
    }
    std::string untouched = "x";
    EXPECT_THROW(json::appendString(untouched, "bad \xff"), std::invalid_argument);
    // The valid part, "bad ", must not be left behind when the call throws.
    EXPECT_EQ(untouched, "x");
}

TEST(JsonPieces, APrettyTextIsTheCompactOneLaidOut) {
    const json::Value value = {{"b", json::Value::array({1, "x/y"})}, {"a", json::Value::object()}};
    // The members come out in the order of their names, though "b" was given first.
    EXPECT_EQ(json::write(value), R"({"a":{},"b":[1,"x/y"]})");
    EXPECT_EQ(json::write(value, {.indent = 2}), "{\n  \"a\": {},\n  \"b\": [\n    1,\n    \"x/y\"\n  ]\n}");
    // An indent of 0 still breaks the lines; only leaving the indent out gives the compact form.
    EXPECT_EQ(json::write(value, {.escapeSlash = true, .indent = 0}), "{\n\"a\": {},\n\"b\": [\n1,\n\"x\\/y\"\n]\n}");
    EXPECT_THROW(json::write(json::Value("bad \xff"), {.indent = 2}), std::invalid_argument);
}
