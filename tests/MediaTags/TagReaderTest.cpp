// What the format readers share: the format of an extension, the entry
// points, the number readers, the number pair, the text and year rules, the
// tag value and the error texts.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "MediaTags/BufferedByteSource.hpp"
#include "MediaTags/DataByteSource.hpp"
#include "MediaTags/TagError.hpp"
#include "MediaTags/TagReader.hpp"
#include "MediaTags/TagText.hpp"
#include "TagFixtures.hpp"

using namespace orlen;
using namespace orlen::tagtest;

TEST(TagFormat, ChoosesTheReaderByExtensionWhateverItsCase) {
    const std::vector<std::pair<std::string, std::optional<TagFormat>>> cases{
        {"mp3", TagFormat::id3},   {"MP3", TagFormat::id3},  {"aac", TagFormat::id3},  {"aiff", TagFormat::id3},
        {"wav", TagFormat::id3},   {"Flac", TagFormat::flac}, {"m4a", TagFormat::mp4}, {"m4b", TagFormat::mp4},
        {"mp4", TagFormat::mp4},   {"alac", TagFormat::mp4}, {"Aac4", TagFormat::mp4}, {"aif", std::nullopt},
        {"AIF", std::nullopt},     {"ogg", std::nullopt},    {"opus", std::nullopt},   {"", std::nullopt},
        {".mp3", std::nullopt},
    };
    for (const auto& [extension, format] : cases) EXPECT_EQ(TagFormat::forExtension(extension), format) << extension;
    EXPECT_EQ(std::hash<TagFormat>()(TagFormat::flac), std::hash<TagFormat>()(TagFormat::flac));
}

TEST(TagReader, AnExtensionWithoutAReaderReadsNothing) {
    DataByteSource source(id3Tag(3, id3Frame("TIT2", text("x"))));
    EXPECT_EQ(TagReader::read(source, "ogg"), std::nullopt);
    EXPECT_EQ(source.requests(), 0);
    EXPECT_EQ(TagReader::read(source, "MP3")->title, "x");
}

TEST(TagReader, UsesACallersBufferedSourceWithWhatItFetchedBefore) {
    DataByteSource inner(id3Tag(3, id3Frame("TIT2", text("x"))));
    BufferedByteSource source(inner, 65'536, 16'777'216);
    source.read(0, 4);
    EXPECT_EQ(TagReader::read(source, TagFormat::id3)->title, "x");
    // The head fetched before the call served the reader too.
    EXPECT_EQ(inner.requests(), 1);
    EXPECT_EQ(source.requests(), 1);
}

namespace {

// A file on this computer: the in-memory source, answering as local.
class LocalSource final : public ByteSource {
public:
    explicit LocalSource(Bytes b) : inner(std::move(b)) {}
    std::int64_t size() override { return inner.size(); }
    Bytes read(std::int64_t offset, std::int64_t length) override { return inner.read(offset, length); }
    bool local() const override { return true; }
    DataByteSource inner;
};

}  // namespace

TEST(TagReader, ALocalFileIsReadWithASmallHeadARemoteOneWithItsTagsHead) {
    // A 600-byte tag in front of 200 KB of audio frames.
    Bytes file = id3Tag(3, cat({id3Frame("TIT2", text("Tune")), id3Frame("APIC", Bytes(600, 0x5A))}));
    const auto tagEnd = static_cast<std::int64_t>(file.size());
    ASSERT_LT(tagEnd, TagReader::localHeadWindow);
    file.resize(file.size() + 200'000, 0xFF);
    DataByteSource remote(file);
    LocalSource local(file);
    EXPECT_EQ(TagReader::read(remote, TagFormat::id3)->title, "Tune");
    EXPECT_EQ(TagReader::read(local, TagFormat::id3)->title, "Tune");
    EXPECT_EQ(remote.requests(), 1);
    EXPECT_EQ(remote.bytesServed(), TagReader::headWindow);
    EXPECT_EQ(local.inner.requests(), 1);
    EXPECT_EQ(local.inner.bytesServed(), TagReader::localHeadWindow);
    // A larger tag: the head's bytes are not fetched again, only what follows them.
    Bytes big = id3Tag(4, cat({id3Frame("TIT2", text("Tune"), 4), id3Frame("APIC", Bytes(10'000, 0x5A), 4)}));
    const auto bigEnd = static_cast<std::int64_t>(big.size());
    big.resize(big.size() + 200'000, 0xFF);
    LocalSource second(big);
    EXPECT_EQ(TagReader::read(second, TagFormat::id3)->title, "Tune");
    EXPECT_EQ(second.inner.requests(), 2);
    EXPECT_EQ(second.inner.bytesServed(), bigEnd);
}

TEST(TagReader, NumberReadersGiveZeroPastTheEnd) {
    const Bytes b{0x81, 0x02, 0x83, 0x04, 0xFF, 0x7F};
    EXPECT_EQ(TagReader::be16(b, 0), 0x8102);
    EXPECT_EQ(TagReader::be24(b, 3), 0x04FF7F);
    EXPECT_EQ(TagReader::be32(b, 0), 0x81028304u);
    EXPECT_EQ(TagReader::le32(b, 2), 0x7FFF0483);
    EXPECT_EQ(TagReader::le32(Bytes{0xFF, 0xFF, 0xFF, 0xFF}, 0), 4'294'967'295);
    EXPECT_EQ(TagReader::syncsafe(b, 0), (0x01 << 21) | (0x02 << 14) | (0x03 << 7) | 0x04);
    EXPECT_EQ(TagReader::ascii(b, 4, 2), "\xC3\xBF\x7F");
    // Two bytes before the end, and offsets no sum can reach.
    EXPECT_EQ(TagReader::be32(b, 4), 0u);
    EXPECT_EQ(TagReader::ascii(b, 4, 4), "");
    for (std::int64_t offset : {std::int64_t{-1}, std::numeric_limits<std::int64_t>::max(),
                                std::numeric_limits<std::int64_t>::min()}) {
        EXPECT_EQ(TagReader::be16(b, offset), 0);
        EXPECT_EQ(TagReader::syncsafe(b, offset), 0);
        EXPECT_EQ(TagReader::le32(b, offset), 0);
        EXPECT_EQ(TagReader::ascii(b, offset, 2), "");
    }
    EXPECT_EQ(TagReader::ascii(b, 1, std::numeric_limits<std::int64_t>::max()), "");
}

TEST(TagReader, SlashPairReadsNumberAndTotal) {
    using Pair = std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>;
    const std::vector<std::pair<std::optional<std::string>, Pair>> cases{
        {"3/12", {3, 12}},
        {" \t07 \n", {7, std::nullopt}},
        {"/12", {12, std::nullopt}},
        {"//12", {12, std::nullopt}},
        {"3/", {3, std::nullopt}},
        {"1/2/3", {1, std::nullopt}},
        {"A/12", {std::nullopt, 12}},
        {"+4/-1", {4, -1}},
        {"3 / 12", {3, 12}},
        {std::string("1\0/\x00" "2", 5), {1, 2}},
        {std::string(" \0 \0", 4), {}},
        {"", {}},
        {std::nullopt, {}},
        {"9223372036854775807/9223372036854775808", {std::numeric_limits<std::int64_t>::max(), std::nullopt}},
        {"1 2/3", {std::nullopt, 3}},
    };
    for (const auto& [text, pair] : cases) EXPECT_EQ(TagReader::slashPair(text), pair) << text.value_or("(absent)");
}

TEST(TagText, CleaningAndYearRules) {
    EXPECT_EQ(TagText::cleaned(std::string("A\0B\0", 4)), "AB");
    EXPECT_EQ(TagText::cleaned(std::string(" \0\n\t\u3000", 7)), std::nullopt);
    EXPECT_EQ(TagText::cleaned(" Caf\u00e9 "), "Caf\u00e9");
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> years{
        {"2004-05-01", 2004}, {"1999", 1999}, {"99", 99},           {"c. 1990", std::nullopt},
        {" 2001 ", 2001},     {"-5", -5},     {"+12", 12},          {"+", std::nullopt},
        {"", std::nullopt},   {"2OO4", std::nullopt},
        // The fourth character is a 3 with an accent on it: no number.
        {"2003\u0301", std::nullopt},
        {"\u0661\u0669\u0669\u0669", std::nullopt},
    };
    for (const auto& [text, year] : years) EXPECT_EQ(TagText::year(text), year) << text;
    EXPECT_EQ(TagText::year(std::nullopt), std::nullopt);
    EXPECT_EQ(TagText::decimal("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(TagText::decimal(" 1"), std::nullopt);
    EXPECT_EQ(TagText::latin1(Bytes{0x43, 0xE9, 0xA9, 0x00}), std::string("C\u00e9\u00a9\0", 6));
    EXPECT_EQ(TagText::utf8(Bytes{0xC3, 0x28}), std::nullopt);
}

TEST(AudioTags, EmptinessCountsTheFourTextsAndEqualityEveryField) {
    AudioTags tags;
    EXPECT_TRUE(tags.isEmpty());
    tags.artwork = Bytes{1, 2};
    tags.year = 1999;
    tags.track = 1;
    EXPECT_TRUE(tags.isEmpty());
    tags.albumArtist = "X";
    EXPECT_FALSE(tags.isEmpty());

    AudioTags other = tags;
    EXPECT_EQ(tags, other);
    other.artwork = Bytes{1, 3};
    EXPECT_NE(tags, other);
    other = tags;
    other.disc = 0;
    EXPECT_NE(tags, other);
}

TEST(TagError, TextsNameThePartAndTheSize) {
    EXPECT_STREQ(TagError::truncated("ID3v2 tag").what(), "truncated: ID3v2 tag");
    EXPECT_EQ(TagError::tooLarge("moov", 13'000'000).description(),
              "moov is 13000000 bytes, more than this reader will fetch");
    EXPECT_EQ(TagError::tooLarge("moov", 1), TagError::tooLarge("moov", 1));
    EXPECT_FALSE(TagError::tooLarge("moov", 1) == TagError::tooLarge("moov", 2));
}
