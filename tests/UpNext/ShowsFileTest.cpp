// "shows.json" and the evidence files: their bytes, what reads as absent,
// and what refuses a whole file.
#include <gtest/gtest.h>

#include "UpNext/EvidenceFiles.hpp"
#include "UpNext/ReferenceDate.hpp"
#include "UpNext/ShowsFile.hpp"

namespace orlen {
namespace {

// Fills the fields whose keys stand in duneBytes, so the two change together. allEpisodes, lastURL
// and ledgerURL stay unset, and no key for them appears there.
FollowedShow dune() {
    FollowedShow s;
    s.tmdbID = 1399;
    s.name = "Dune";
    s.channelID = "netflix";
    s.posterPath = "/p.jpg";
    s.lastSeenSeason = 1;
    s.lastSeenEpisode = 2;
    // Instants are held in memory as Unix seconds and written less unixOffset, so this one becomes
    // 100.0 in the file.
    s.lastWatchedAt = ReferenceDate::unixOffset + 100;
    s.addedHow = "search";
    // The half second is exact in binary, so taking the offset off loses nothing and the bytes can
    // be compared literally.
    s.addedAt = ReferenceDate::unixOffset + 800'000'000.5;
    s.next = TMDBEpisode{1, 3, "Three", "2026-01-02", std::nullopt};
    TVmazeAiring airing;
    airing.season = 1;
    airing.number = 3;
    airing.name = "Three";
    airing.airDate = "2026-01-02";
    airing.kind = TVmazeAiring::Kind::streaming;
    s.airings = std::vector{airing};
    s.tvmazeID = 82;
    // An instant of zero is still a value: it is written as 0.0, not left out.
    s.scheduleOKAt = ReferenceDate::unixOffset;
    return s;
}

// Keys stand in alphabetical order at both levels, with no spaces between the joined pieces.
// hasTime is written although dune() does not set it.
const std::string duneBytes =
    R"([{"addedAt":800000000.5,"addedHow":"search","airings":[{"airDate":"2026-01-02","hasTime":false,)"
    R"("kind":"streaming","name":"Three","number":3,"season":1}],"channelID":"netflix","lastSeenEpisode":2,)"
    R"("lastSeenSeason":1,"lastWatchedAt":100.0,"name":"Dune","next":{"airDate":"2026-01-02","name":"Three",)"
    R"("number":3,"season":1},"posterPath":"/p.jpg","scheduleOKAt":0.0,"tmdbID":1399,"tvmazeID":82}])";

TEST(ShowsFile, ItsBytesCountInstantsFrom2001AndLeaveAbsentFieldsOut) {
    EXPECT_EQ(ShowsFile::encode({dune()}), duneBytes);
    // decode returns an optional, so a refused file fails this comparison too.
    EXPECT_EQ(ShowsFile::decode(duneBytes), (std::vector{dune()}));
    EXPECT_EQ(ShowsFile::encode({}), "[]");
}

TEST(ShowsFile, NullReadsAsAbsentUnknownKeysAreIgnoredAndTheFirstOfAnIdIsKept) {
    // Id 7 comes twice, around id 8. The later "A again" is dropped without refusing the file, and
    // the order of the others holds.
    auto shows = ShowsFile::decode(
        R"([{"tmdbID":7,"name":"A","channelID":"","addedHow":"synced","addedAt":1,"posterPath":null,"next":null,
             "airings":null,"lastWatchedAt":null,"later":{"x":1}},
            {"tmdbID":8,"name":"B","channelID":"hulu","addedHow":"auto","addedAt":2},
            {"tmdbID":7,"name":"A again","channelID":"","addedHow":"synced","addedAt":3}])");
    ASSERT_TRUE(shows);
    ASSERT_EQ(shows->size(), 2u);
    EXPECT_EQ((*shows)[0].name, "A");
    EXPECT_EQ((*shows)[0].posterPath, std::nullopt);
    EXPECT_EQ((*shows)[0].next, std::nullopt);
    EXPECT_EQ((*shows)[0].airings, std::nullopt);
    // A whole number without a decimal point is accepted as an instant.
    EXPECT_EQ((*shows)[0].addedAt, ReferenceDate::unixOffset + 1);
    EXPECT_EQ((*shows)[1].tmdbID, 8);
}

TEST(ShowsFile, OneBadRecordRefusesTheWholeFile) {
    const char* good = R"({"tmdbID":7,"name":"A","channelID":"","addedHow":"synced","addedAt":1})";
    // Each bad record follows a good one, so the check passes only if decoding gives up the good
    // record as well. The fourth one is bad only inside its airings.
    for (std::string bad : {
             R"({"tmdbID":8,"name":"B","channelID":"","addedHow":"synced"})",             // no addedAt
             R"({"tmdbID":"8","name":"B","channelID":"","addedHow":"synced","addedAt":1})",  // id as text
             R"({"tmdbID":8,"name":null,"channelID":"","addedHow":"synced","addedAt":1})",
             R"({"tmdbID":8,"name":"B","channelID":"","addedHow":"synced","addedAt":1,"airings":[{"season":1}]})",
             R"(7)",
         })
        EXPECT_FALSE(ShowsFile::decode("[" + std::string(good) + "," + bad + "]")) << bad;
    // The top level must be an array, even when the text is valid JSON.
    EXPECT_FALSE(ShowsFile::decode("{}"));
    EXPECT_FALSE(ShowsFile::decode("[{]"));
}

TEST(EvidenceFiles, RoundTripsAndRequiredKeys) {
    EvidenceRecord record;
    record.days["netflix|dark"] = {"2026-01-01", "2026-01-02"};
    record.seconds["netflix|dark"]["2026-01-01"] = 12.5;
    record.urls["netflix|dark"] = "https://www.netflix.com/watch/1";
    record.dismissed = {"hulu|x"};
    EXPECT_EQ(EvidenceRecord::decode(record.encode()), record);
    // An unset autoTried leaves its key out, while the last two checks show that a missing
    // "dismissed" or seconds given as text refuse the record.
    EXPECT_EQ(record.encode().find("autoTried"), std::string::npos);
    record.autoTried = std::map<std::string, std::string>{{"netflix|dark", "2026-01-02"}};
    EXPECT_EQ(EvidenceRecord::decode(record.encode()), record);
    EXPECT_FALSE(EvidenceRecord::decode(R"({"days":{},"seconds":{},"urls":{}})"));
    EXPECT_FALSE(EvidenceRecord::decode(R"({"days":{},"seconds":{"k":{"d":"1"}},"urls":{},"dismissed":[]})"));

    std::vector<PendingTick> ticks{{"netflix", "dark", "2026-01-01", 4.5}};
    EXPECT_EQ(PendingTick::decode(PendingTick::encode(ticks)), ticks);
    EXPECT_EQ(PendingTick::encode({}), "[]");
    // A tick without its seconds refuses the list instead of counting as zero.
    EXPECT_FALSE(PendingTick::decode(R"([{"channel":"netflix","title":"dark","day":"2026-01-01"}])"));
}

}  // namespace
}  // namespace orlen
