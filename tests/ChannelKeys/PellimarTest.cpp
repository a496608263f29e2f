#include <gtest/gtest.h>

#include "ChannelKeys/PellimarPack.hpp"
#include "ChannelKeysSelftest/PellimarPackSelftest.hpp"
#include "ChannelKeys/PellimarRows.hpp"
#include "ChannelKeysSelftest/PellimarRowsSelftest.hpp"

using namespace orlen;

namespace {
// Reduces rows to their titles in order, so a comparison covers which rows came back and their
// sequence but not their links or icons.
std::vector<std::string> titles(const std::vector<PellimarRows::Row>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.title);
    return out;
}
}  // namespace

TEST(PellimarRows, SelftestHolds) { EXPECT_EQ(PellimarRowsSelftest::selftest(), std::vector<std::string>{}); }

// Places are offered only for a query that is not blank, and they follow the channels: "h" gives
// both channels and then Orlen Home, while blank text gives the channels alone. The query is
// matched as one phrase, so "home x" finds nothing although "home" would.
TEST(PellimarRows, PlacesFollowTheWholeTrimmedQuery) {
    const std::vector<PellimarRows::Channel> list = {{"hbo", "HBO Max", false, true}, {"hulu", "Hulu", false, false}};
    struct Case {
        const char* query;
        std::vector<std::string> want;
    } cases[] = {
        {"  \t", {"HBO Max", "Hulu"}},
        {"  Home ", {"Orlen Home"}},
        {"h", {"HBO Max", "Hulu", "Orlen Home"}},
        {"home x", {}},
        {"LIB", {"Orlen Library"}},
    };
    for (const auto& c : cases) EXPECT_EQ(titles(PellimarRows::rows(list, c.query)), c.want) << "'" << c.query << "'";
}

// Compares exact bytes, so key order matters too: the keys come out alphabetically, not in the
// order of the Row's fields.
TEST(PellimarRows, JsonBytes) {
    PellimarRows::Row row{"Disney+", "TV", "orlen://channel/disneyplus", "play.tv"};
    EXPECT_EQ(PellimarRows::json({row}),
              R"([{"arg":"orlen://channel/disneyplus","icon":"play.tv","subtitle":"TV","title":"Disney+"}])");
    EXPECT_EQ(PellimarRows::json({}), "[]");
    // Text that is not UTF-8 cannot be written: the whole answer is "[]".
    row.title = "\xff";
    EXPECT_EQ(PellimarRows::json({row}), "[]");
}

// Each case expects the full list of problems in order, so an extra message fails as surely as a
// missing one. One fault does not stop the reading: a wrong version and absent commands are both
// reported.
TEST(PellimarPack, Problems) {
    struct Case {
        const char* name;
        std::string pack;
        std::vector<std::string> want;
    } cases[] = {
        {"not JSON", "{", {"pack: not a JSON object"}},
        {"an array", "[]", {"pack: not a JSON object"}},
        {"no commands", R"({"version":2})", {"pack: version is not 1", "pack: no commands"}},
        {"version as text", R"({"version":"1","commands":[]})", {"pack: version is not 1", "pack: no commands"}},
        {"keywords apart only in case",
         R"({"version":1,"commands":[{"id":"a","name":"A","keyword":"x","kind":"open","urls":["orlen://home"]},)"
         R"({"id":"b","name":"B","keyword":"X","kind":"open","urls":["orlen://library"]}]})",
         {"pack: duplicate keyword x"}},
        {"an empty list script",
         R"({"version":1,"commands":[{"id":"w","name":"W","kind":"list","script":""}]})",
         {"pack: w is list with no script", "pack: w does not ask Orlen for its rows",
          "pack: w can run a Orlen that predates the rows flag", "pack: w runs Orlen with no time limit"}},
        {"blank id, own prefix, unknown kind",
         R"({"version":1,"commands":[{"id":" ","name":"N","kind":"open","urls":["orlen://home"]},)"
         R"({"id":"pack:x","name":" ","kind":"warp"}]})",
         {"pack: a command has no id", "pack: pack:x prefixes itself; Pellimar namespaces ids", "pack: pack:x has no name",
          "pack: pack:x has unknown kind \"warp\""}},
        {"open links",
         R"({"version":1,"commands":[{"id":"o","name":"O","kind":"open","urls":["", "orlen://pair?c=1", "orlen://channel/A", "a b"]},)"
         R"({"id":"e","name":"E","kind":"open","urls":[""]}]})",
         {"pack: o opens orlen://channel/A, which the app refuses (\"A\" is not a channel id)",
          "pack: o opens a b, which the app refuses (not a orlen link)", "pack: e is open with no urls"}},
        {"a list command with everything wrong but its rows",
         R"({"version":1,"commands":[{"id":"w","name":"W","kind":"list","onSelect":null,)"
         R"("script":"alarm 2; test -f /usr/bin/orlen-player/../share/orlen-player/Pellimar.commands.json && x --pellimar-rows"}]})",
         {"pack: w hardcodes an install path", "pack: w has onSelect; a row's arg is a link Pellimar opens itself"}},
    };
    for (const auto& c : cases) EXPECT_EQ(PellimarPack::problems(c.pack), c.want) << c.name;
}

// Walks through the pack file's outcomes: unreadable, acceptable, a faulty channel row, and no
// channel rows at all.
TEST(PellimarPack, SelftestReadsTheChannelRows) {
    EXPECT_EQ(PellimarPackSelftest::selftest(std::nullopt), std::vector<std::string>{"pack file: could not be read"});
    const std::string good =
        R"({"version":1,"commands":[{"id":"ch.crunchyroll","name":"Crunchyroll on Orlen","kind":"open","urls":["orlen://channel/crunchyroll"]}]})";
    EXPECT_EQ(PellimarPackSelftest::selftest(good), std::vector<std::string>{});
    // One row with three faults: its name lacks "on Orlen", its link opens netflix although its id
    // says hulu, and it has a keyword.
    const std::string bad =
        R"({"version":1,"commands":[{"id":"ch.hulu","name":"Hulu","keyword":"h","kind":"open","urls":["orlen://channel/netflix"]}]})";
    auto lines = PellimarPackSelftest::selftest(bad);
    // Stops the test on a wrong count, since the lines below index into the vector without a
    // bounds check.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "pack file: hulu's row is not named '<Channel> on Orlen' (Hulu)");
    EXPECT_EQ(lines[1], "pack file: hulu's row does not open its own channel");
    EXPECT_EQ(lines[2], "pack file: hulu's row carries a keyword, so it is no longer a bare-query row");
    // The fourth line concerns Crunchyroll, which this pack leaves out; the good pack above passes
    // with that row alone. Only the beginning is compared, so the rest of the wording may change.
    EXPECT_TRUE(lines[3].starts_with("pack file: Crunchyroll")) << lines[3];
    // The id has no "ch." prefix and the kind is not open, so nothing here counts as a channel
    // row.
    auto none = PellimarPackSelftest::selftest(R"({"version":1,"commands":[{"id":"x","name":"X","kind":"app"}]})");
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[0], "pack file: no bare-query channel rows, so typing a channel's name never finds Orlen");
}
