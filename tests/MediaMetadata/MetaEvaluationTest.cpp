/*
 * Checks the measurement of the film and episode matchers against labelled file names. Small parts
 * come first: judging one match, folding titles and reading a set. Whole runs against a fake
 * catalogue follow, where a run resolves its rows, writes a report ending in a verdict and returns
 * a code: 0 for a pass, 1 for a fail and 3 when nothing could be decided. Film runs compare the
 * rules alone with the rules plus a model, while episode runs have no model and can demand a
 * minimum share. The report is compared literally, so a change of its wording or spacing shows up
 * here.
 */
#include <gtest/gtest.h>

#include <set>

#include "Fixtures.hpp"
#include "MediaMetadata/MetaEvaluation.hpp"
#include "Platform/AtomicFile.hpp"
#include "support/FakeCatalogue.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using Verdict = MetaEvaluation::Verdict;
using Candidates = std::vector<TitleCandidate>;

// A proposer with one answer per question, whatever the name.
class FixedProposer : public TitleProposer {
public:
    // By default the model calls every hit a release and proposes no titles, so a test replaces
    // only the answer it is about.
    ModelAnswer<Candidates> proposal = ModelAnswer<Candidates>::answer({});
    ModelAnswer<bool> release = ModelAnswer<bool>::answer(true);
    ModelAnswer<Candidates> propose(const std::string&, std::stop_token) override { return proposal; }
    ModelAnswer<bool> isRelease(const std::string&, std::stop_token) override { return release; }
};

TEST(MetaEvaluation, JudgeAndFold) {
    // Returns an optional because judge also takes the case of no film found. Only title and year
    // are filled in, the two things a label holds.
    auto film = [](std::string title, std::optional<std::string> year) {
        Film f;
        f.title = std::move(title);
        f.year = std::move(year);
        return std::optional<Film>(f);
    };
    using E = MetaEvaluation::Expect;
    // Without a label the right result is no film, so finding nothing is correct and finding
    // something is a false match. With a label, finding nothing is a miss.
    EXPECT_EQ(MetaEvaluation::judge(std::nullopt, std::nullopt), Verdict::correct);
    EXPECT_EQ(MetaEvaluation::judge(std::nullopt, E{"Heat", "1995"}), Verdict::missed);
    EXPECT_EQ(MetaEvaluation::judge(film("Heat", "1995"), std::nullopt), Verdict::falseMatch);
    EXPECT_EQ(MetaEvaluation::judge(film("Amélie", "2001"), E{"Amelie", "2001"}), Verdict::correct);
    EXPECT_EQ(MetaEvaluation::judge(film("WALL·E", "2008"), E{"WALL-E", "2008"}), Verdict::correct);
    // Canonical equivalents are equal: a decomposed é folds like a composed one.
    EXPECT_EQ(MetaEvaluation::judge(film("Ame\u0301lie", "2001"), E{"Am\u00E9lie", "2001"}), Verdict::correct);
    // A film that differs from its label is a false match, not a miss. Titles are folded before
    // comparison but years are not: a missing year and one with a trailing space both differ from
    // "1995".
    EXPECT_EQ(MetaEvaluation::judge(film("Heat", std::nullopt), E{"Heat", "1995"}), Verdict::falseMatch);
    EXPECT_EQ(MetaEvaluation::judge(film("Heat", "1995"), E{"Heat", "1995 "}), Verdict::falseMatch);
    EXPECT_EQ(MetaEvaluation::fold("Spider-Man: Far From Home"), MetaEvaluation::fold("spider man far from home"));
}

TEST(MetaEvaluation, SetsAreReadStrictly) {
    auto readable = [](const char* text) { return MetaEvaluation::EvalSet::decode(text).has_value(); };
    // A null label counts as none, and an unknown key such as "source" is ignored.
    EXPECT_TRUE(readable(R"({"films": [{"name": "a.mkv", "expect": null, "source": "x"}], "kind": null})"));
    EXPECT_TRUE(readable(R"({"films": [{"name": "a.mkv", "show": {"name": "A", "season": 1, "episode": 2}}],
                             "minCorrectShare": 1})"));
    // Types are not converted: a year must be text, and a season written 1.0 is not a whole
    // number. A share must be a number within range, where 1 is still accepted above. An empty
    // list is refused too, since a run over no rows would have nothing to measure.
    for (const char* bad : {
             R"({"films": []})",
             R"({"films": [], "kind": "episodes"})",
             R"({"films": [{"name": "a.mkv", "expect": {"title": "A", "year": 1999}}]})",
             R"({"films": [{"name": "a.mkv", "show": {"name": "A", "season": 1.0, "episode": 2}}]})",
             R"({"films": [{"name": "a.mkv", "show": {"name": "A", "year": 2001, "season": 1, "episode": 2}}]})",
             R"({"films": [{"name": 5}]})",
             R"({"films": [{"name": "a.mkv"}], "kind": 1})",
             R"({"films": [{"name": "a.mkv"}], "minCorrectShare": "0.5"})",
             R"({"films": [{"name": "a.mkv"}], "minCorrectShare": 1e300})",
             R"({"films": [{"name": "a.mkv"}], "minCorrectShare": -0.1})",
             R"([])",
         })
        EXPECT_FALSE(readable(bad)) << bad;
}

class FilmMeasure : public ::testing::Test {
protected:
    // Birthday Party has 30 votes, too few for the rules to accept it by name and year but enough
    // to make it a question for the model. That makes it the film a wrong model can add.
    test::FakeCatalogue catalogue{json::parse(R"({"films": [
        {"id": 1, "title": "Heat", "year": "1995", "votes": 900},
        {"id": 2, "title": "Birthday Party", "year": "2015", "votes": 30},
        {"id": 3, "title": "Amélie", "year": "2001", "votes": 900}
    ]})")
                                      .value()};
    ProviderCooldown table;
    std::unique_ptr<TMDB> tmdb = test::tmdbOf(catalogue.fake, table);
    std::shared_ptr<FixedProposer> proposer = std::make_shared<FixedProposer>();

    // Goes through a real file, so reading the set is covered as well. The write returns an error
    // if there is one, hence the check for false.
    MetaEvaluation::Result measure(const std::string& set, bool withProposer = true) {
        auto path = test::freshFolder("set") / "set.json";
        EXPECT_FALSE(AtomicFile::write(path, set));
        return MetaEvaluation::run(path.string(), tmdb.get(), withProposer ? proposer : nullptr);
    }
    // The verdict ends the report without a line break after it. A report of one line comes back
    // whole, because adding 1 to npos gives 0.
    static std::string lastLine(const std::string& report) { return report.substr(report.rfind('\n') + 1); }
};

// Three kinds of row: a bare title that the model is asked about, a tagged release that the rules
// settle alone, and a camera name that must stay without a film.
const char* heatAndAmelie = R"({"films": [
    {"name": "Heat.mp4", "expect": {"title": "Heat", "year": "1995"}},
    {"name": "Amelie.2001.1080p.BluRay.mkv", "expect": {"title": "Amelie", "year": "2001"}},
    {"name": "IMG_1234.MOV"}
]})";

TEST_F(FilmMeasure, PassWhenTheModelChangesNothing) {
    auto result = measure(heatAndAmelie);
    EXPECT_EQ(result.code, 0) << result.report;
    EXPECT_EQ(lastLine(result.report), "PASS: the model path added no false match and lost no correct film");
    EXPECT_NE(result.report.find("\nrules+model: correct 3, missed 0, false matches 0, unreachable 0\n"),
              std::string::npos);
    // Both passes of a row ask each search once.
    auto asked = catalogue.asked("/3/search/movie");
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), asked.size());
    // Three rows but two searches: the camera name costs none, and the second pass over a row
    // reuses the answers of the first.
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(FilmMeasure, FailOnALostCorrectFilmWithWhatTheModelRead) {
    // The model now rejects every hit it is shown. Only "Heat.mp4" is doubtful enough to be shown,
    // so one correct film is lost and the tagged one is not touched.
    proposer->release = ModelAnswer<bool>::answer(false);
    auto result = measure(heatAndAmelie);
    EXPECT_EQ(result.code, 1);
    // The rows end at the first blank line and the totals follow. A row prints the model's side
    // only where it differs from the rules.
    EXPECT_EQ(result.report.substr(0, result.report.find("\n\n")),
              "Heat.mp4\n"
              "    rules: Heat (1995, 900 votes) [correct]   model set aside: Heat (1995, 900 votes) [missed]\n"
              "    model read: not a release\n"
              "Amelie.2001.1080p.BluRay.mkv\n"
              "    rules: Amélie (2001, 900 votes) [correct]\n"
              "IMG_1234.MOV\n"
              "    rules: none [correct]");
    EXPECT_NE(result.report.find("correct films it lost 1,"), std::string::npos);
    EXPECT_EQ(lastLine(result.report), "FAIL: the model path made something worse than the rules alone");
}

TEST_F(FilmMeasure, FailOnAnAddedFalseMatch) {
    // The row has no label, so any film is wrong. The rules set the hit aside, but the model's yes
    // brings it back. The dash after "via" stands where a proposed title would be: the film came
    // from the first search.
    auto result = measure(R"({"films": [{"name": "birthday party 2015.mp4"}]})");
    EXPECT_EQ(result.code, 1) << result.report;
    EXPECT_NE(result.report.find("    rules: none [correct] (set aside Birthday Party (2015, 30 votes): the name reads "
                                 "like a personal recording)   model: Birthday Party (2015, 30 votes) via \u201C-\u201D "
                                 "[FALSE MATCH]"),
              std::string::npos)
        << result.report;
    EXPECT_NE(result.report.find("false matches it added 1,"), std::string::npos);
}

TEST_F(FilmMeasure, CouldNotAskAndUnreachableRowsLeaveItUnmeasured) {
    // Only Heat needs the model, so one name goes unanswered. That alone prevents a verdict,
    // though the rules were right on all three rows.
    proposer->release = ModelAnswer<bool>::failed("timed out after 8 s");
    auto result = measure(heatAndAmelie);
    EXPECT_EQ(result.code, 3);
    EXPECT_NE(result.report.find("Heat.mp4\n    rules: Heat (1995, 900 votes) [correct]   model: COULD NOT ASK (timed "
                                 "out after 8 s)\nAmelie"),
              std::string::npos)
        << result.report;
    EXPECT_EQ(lastLine(result.report), "NOT MEASURED: the model could not answer for 1 names");

    // A row that fails only in the model's searches is unreachable in both
    // tallies, and outranks a false match the model added.
    proposer->release = ModelAnswer<bool>::answer(true);
    // The search for the parsed name works and finds nothing, so the model is asked, and its
    // proposal "Mystery" is the query that breaks.
    proposer->proposal = ModelAnswer<Candidates>::answer({{"Mystery", "2001"}});
    catalogue.breakQuery("Mystery");
    result = measure(R"({"films": [{"name": "Mystery.Title.2001.mkv"}, {"name": "birthday party 2015.mp4"}]})");
    // The second row would fail the run by itself, yet the code is 3: with a row missing, the
    // comparison of the two modes is incomplete.
    EXPECT_EQ(result.code, 3) << result.report;
    EXPECT_NE(result.report.find("Mystery.Title.2001.mkv\n    unreachable: could not read TMDB's answer: "),
              std::string::npos)
        << result.report;
    // The one correct row is the birthday party, which the rules leave without a film. The broken
    // row counts as unreachable here too, although the rules' own search for it succeeded.
    EXPECT_NE(result.report.find("\nrules: correct 1, missed 0, false matches 0, unreachable 1\n"), std::string::npos);
    EXPECT_EQ(lastLine(result.report), "NOT MEASURED: 1 of 2 names never reached TMDB");
}

TEST_F(FilmMeasure, WithoutAProposerBothModesAgreeAndNothingIsDecided) {
    // Without a model there is nothing to compare, so the last line is the model's tally in place
    // of a pass or a fail, even with the rules right throughout.
    auto result = measure(heatAndAmelie, false);
    EXPECT_EQ(result.code, 3);
    EXPECT_EQ(lastLine(result.report),
              "model: NOT MEASURED (on-device model unavailable), matches found through it 0, rules matches it set "
              "aside 0, false matches it added 0, correct films it lost 0, rows it could not answer 0");
}

class EpisodeMeasure : public ::testing::Test {
protected:
    // Two gaps are deliberate: episode 3 of Glass House has no name, and Harbor Lights has a
    // season 1 with no episodes in it.
    test::FakeCatalogue catalogue{json::parse(R"({"shows": [
        {"id": 10, "name": "Glass House", "firstAir": "2011-03-01", "votes": 400,
         "seasons": {"1": [{"number": 1, "name": "Pilot"}, {"number": 2, "name": "Two"}, {"number": 3, "name": ""}]}},
        {"id": 11, "name": "Harbor Lights", "firstAir": "2001-01-01", "votes": 400, "seasons": {"1": []}}
    ]})")
                                      .value()};
    ProviderCooldown table;
    std::unique_ptr<TMDB> tmdb = test::tmdbOf(catalogue.fake, table);

    // Builds a row that expects an episode; the empty second field is the film label, which
    // episode runs don't need. Without a year, only the show, season and episode are compared.
    static MetaEvaluation::Row labelled(std::string name, std::string show, int season, int episode,
                                        std::optional<std::string> year = std::nullopt) {
        return {std::move(name), std::nullopt, MetaEvaluation::ShowExpect{std::move(show), std::move(year), season, episode}};
    }
    // Hands the rows over directly, without a file. The floor is the smallest share of labelled
    // episodes that must be filed right; leaving it out sets no minimum.
    MetaEvaluation::Result measure(std::vector<MetaEvaluation::Row> rows, std::optional<double> floor = std::nullopt) {
        return MetaEvaluation::runEpisodes({std::move(rows), std::string("episodes"), floor}, *tmdb);
    }
};

TEST_F(EpisodeMeasure, TheFloorCountsEpisodesFiledRight) {
    // Two rows are filed with a name. The third finds its show but gets only the fallback title,
    // so it counts as missed, as does the one the parser can't read. The holiday video is right to
    // stay unfiled.
    std::vector<MetaEvaluation::Row> rows = {
        labelled("Glass.House.S01E01.mkv", "Glass House", 1, 1, "2011"),
        labelled("Glass.House.S01E02.mkv", "Glass House", 1, 2),
        labelled("Glass.House.S01E03.mkv", "Glass House", 1, 3),  // TMDB has no name for it
        labelled("Some Film.mkv", "Glass House", 1, 4),           // the parser reads no episode
        {"Holiday 2019.mp4", std::nullopt, std::nullopt},
    };
    // 2 of 4 episodes is exactly 50%, so meeting the floor is enough. The holiday row is among the
    // 3 correct ones but not in this share, which counts labelled episodes only.
    auto pass = measure(rows, 0.5);
    EXPECT_EQ(pass.code, 0) << pass.report;
    EXPECT_EQ(pass.report,
              "Glass.House.S01E01.mkv\n    Glass House (2011, 400 votes) S1 E1: \u201CPilot\u201D [correct]\n"
              "Glass.House.S01E02.mkv\n    Glass House (2011, 400 votes) S1 E2: \u201CTwo\u201D [correct]\n"
              "Glass.House.S01E03.mkv\n    Glass House (2011, 400 votes) S1 E3: \u201CGlass House S1 E3\u201D [missed]\n"
              "Some Film.mkv\n    not an episode to the parser [missed]\n"
              "Holiday 2019.mp4\n    not an episode to the parser [correct]\n"
              "\n"
              "set: 5 names (4 episodes, 1 that must stay unfiled)\n"
              "episodes: correct 3 (2 filed under the right show, 1 kept unfiled as they should be), missed 2 (1 not "
              "read as episodes), false matches 0, unreachable 0\n"
              "PASS: no false matches; 2 of 4 episodes filed with TMDB's episode name");

    // TMDB dates the show 2011, so a label of 2012 turns the same match into a false one. This
    // fails the run before the floor matters.
    rows[1] = labelled("Glass.House.S01E02.mkv", "Glass House", 1, 2, "2012");
    auto fail = measure(rows, 0.5);
    EXPECT_EQ(fail.code, 1);
    EXPECT_EQ(fail.report.substr(fail.report.rfind('\n') + 1), "FAIL: the episode matcher filed something under the wrong show");
    // The show exists but its season lists no episode 2, so nothing is filed and the row is a
    // miss. That leaves 1 of 4, or 25%, under the floor with no false match.
    rows[1] = labelled("Harbor.Lights.S01E02.mkv", "Harbor Lights", 1, 2);
    fail = measure(rows, 0.5);
    EXPECT_EQ(fail.code, 1);
    EXPECT_EQ(fail.report.substr(fail.report.rfind('\n') + 1),
              "FAIL: 1 of 4 episodes filed, under the set's floor of 50%");
}

TEST_F(EpisodeMeasure, AFalseMatchOutranksUnreachableAndNoLabelsPass) {
    catalogue.breakQuery("Broken Show");
    // Neither row has a label, so filing the first one is a false match. It decides the run
    // although the second is unreachable, the reverse of the order in film runs: a wrong filing is
    // proven whatever the other rows hold.
    auto result = measure({{"Glass.House.S01E01.mkv", std::nullopt, std::nullopt},
                           {"Broken.Show.S01E01.mkv", std::nullopt, std::nullopt}});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.report.find("Broken.Show.S01E01.mkv\n    unreachable: could not read TMDB's answer: "),
              std::string::npos);

    result = measure({{"Broken.Show.S01E01.mkv", std::nullopt, std::nullopt}});
    EXPECT_EQ(result.report.substr(result.report.rfind('\n') + 1), "NOT MEASURED: 1 unreachable");
    EXPECT_EQ(result.code, 3);

    // The search works and finds no show, so the row rightly stays unfiled. With no labelled
    // episodes the share is 0 of 0, and without a floor that is still a pass.
    result = measure({{"Unknown.Show.S01E01.mkv", std::nullopt, std::nullopt}});
    EXPECT_EQ(result.report.substr(result.report.rfind('\n') + 1),
              "PASS: no false matches; 0 of 0 episodes filed with TMDB's episode name");
    EXPECT_EQ(result.code, 0);
}

}  // namespace
}  // namespace orlen
