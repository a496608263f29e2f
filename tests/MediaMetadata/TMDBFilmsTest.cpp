/*
 * Runs the TMDB client's film side against a scripted service: file names become a title and year,
 * searches become requests and decoded films, and one film or none is chosen as the match. The
 * name and title tests are plain calls on static functions. The fixture tests first set the fake's
 * reply, then call the client, then inspect the requests the fake recorded, so each checks both
 * what was sent and how the answer was read.
 */
#include <gtest/gtest.h>

#include "Fixtures.hpp"
#include "MediaMetadata/TMDB.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using test::FakeService;

// The default of 100 votes lies well above the floor of 5 that BestMatch uses, so votes only
// matter where a test passes a count of its own. No overview is set, which is why the decoded film
// in the search test expects an empty one.
json::Value row(int id, const std::string& title, const std::string& date, int votes = 100) {
    return {{"id", id}, {"title", title}, {"release_date", date}, {"vote_count", votes}, {"popularity", 1.5}};
}

// An empty list still gives a body with "results" in it, which reads as "nothing found"; a body
// without that member is a decode failure instead.
FakeReply results(std::vector<json::Value> rows) {
    json::Value body = json::Value::object();
    body["results"] = json::Value(rows);
    return FakeReply::json(body.dump());
}

TEST(TMDBFileNames, TitleAndYearFromFileNames) {
    struct Case {
        const char* name;
        const char* title;
        std::optional<std::string> year;
    };
    // Of two year-like numbers the last is the year, so 2049 stays in the title and 2017 is taken.
    // A number with no title before it is not a year: "1917" remains the title, and a leading
    // "(1995)" is dropped. "TEST - " goes as a prefix while "Testament" stays whole, and the Alien
    // row expects the directories gone and mismatched brackets accepted.
    const Case cases[] = {
        {"The.Matrix.1999.1080p.BluRay.x264.mkv", "The Matrix", "1999"},
        {"Heat (1995) [1080p].mkv", "Heat", "1995"},
        {"Blade.Runner.2049.2017.mkv", "Blade Runner 2049", "2017"},
        {"1917.mkv", "1917", std::nullopt},
        {"(1995) Heat.mkv", "Heat", std::nullopt},
        {"TEST - Sample Film (2020).mp4", "Sample Film", "2020"},
        {"[Group] Some Film 2004.mkv", "Some Film", "2004"},
        {"Film.Directors.Cut.2001.mkv", "Film", "2001"},
        {"Film.Extended.mkv", "Film", std::nullopt},
        {"Testament (1983).mkv", "Testament", "1983"},
        {"/media/films/Alien_(1979].avi", "Alien", "1979"},
        {"", "", std::nullopt},
    };
    for (auto& c : cases)
        EXPECT_EQ(TMDB::parseFilename(c.name), (TMDB::ParsedName{c.title, c.year})) << c.name;
    // The bracketed part goes, the text from WEB-DL on is cut, and the double space becomes one.
    EXPECT_EQ(TMDB::tidy("  Some  Film [x] WEB-DL more "), "Some Film");
}

// Naming forms beyond the plain ones: the article written after a comma for
// sorting, names written as one hyphen-joined slug, and technical or edition
// tags that end a title once a title word stands before them.
TEST(TMDBFileNames, SortingArticlesSlugsAndFurtherTags) {
    struct Case {
        const char* name;
        const char* title;
        std::optional<std::string> year;
    };
    // The comma form needs a title before the comma and nothing but an article after it, so "Me,
    // Myself and Irene" and ", The" stay as they are. Hyphens turn into spaces in
    // "the-big-sleep-1946" but not in "Spider-Man". A tag in first place belongs to the title, as
    // in "IMAX Hubble", and "Hdrive" is no HDR tag because only whole words count.
    const Case cases[] = {
        {"Matrix, The (1999).mkv", "The Matrix", "1999"},
        {"Beautiful Mind, A (2001).mkv", "A Beautiful Mind", "2001"},
        {"American Tail, an.mkv", "an American Tail", std::nullopt},
        {"Me, Myself and Irene (2000).mkv", "Me, Myself and Irene", "2000"},
        {", The.mkv", ", The", std::nullopt},
        {"the-big-sleep-1946.mkv", "the big sleep", "1946"},
        {"Spider-Man 2002.mkv", "Spider-Man", "2002"},
        {"Spider-Man.2002.mkv", "Spider-Man", "2002"},
        {"X-Men.mkv", "X-Men", std::nullopt},
        {"Memento.DVDRip.XviD.avi", "Memento", std::nullopt},
        {"Arrival.HDR.2160p.mkv", "Arrival", std::nullopt},
        {"Dunkirk.IMAX.mkv", "Dunkirk", std::nullopt},
        {"Some Film 2004 HDR10 H265.mkv", "Some Film", "2004"},
        {"IMAX Hubble (2010).mkv", "IMAX Hubble", "2010"},
        {"Hdrive.mkv", "Hdrive", std::nullopt},
    };
    for (auto& c : cases)
        EXPECT_EQ(TMDB::parseFilename(c.name), (TMDB::ParsedName{c.title, c.year})) << c.name;
}

// The client's initializer uses the fake and the cooldown table, so it must be declared after
// them; it is then also destroyed before them. Each test gets a fresh fixture, so request counts
// start at zero.
class TMDBFilms : public ::testing::Test {
protected:
    FakeService fake;
    ProviderCooldown table;
    std::unique_ptr<TMDB> client = test::tmdbOf(fake, table);
};

TEST_F(TMDBFilms, SearchKeepsTheReplyOrderUpToTheLimitAndAsksEvenForNone) {
    // The second row's empty date must give no year rather than an empty string, and the third row
    // is cut off by the limit of 2.
    fake.route("/3/search/movie", results({row(1, "B", "2001-04-25"), row(2, "A", "", 3), row(3, "C", "199")}));
    auto films = client->search("Some Title", "2001", 2);
    ASSERT_EQ(films.size(), 2u);
    EXPECT_EQ(films[0], (Film{"B", "2001", "", 1, std::nullopt, 1.5, 100}));
    EXPECT_EQ(films[1].year, std::nullopt);
    EXPECT_EQ(films[1].voteCount, 3);
    auto sent = fake.requests().back();
    // The comparison covers the order of the parameters as well as their values.
    EXPECT_EQ(sent.query, (std::vector<std::pair<std::string, std::string>>{
                              {"api_key", "test-key"}, {"query", "Some Title"}, {"include_adult", "false"}, {"year", "2001"}}));
    // A limit of 0 still costs a request, which the count of 2 shows, and a search without a year
    // leaves the parameter out altogether.
    EXPECT_TRUE(client->search("Some Title", std::nullopt, 0).empty());
    EXPECT_EQ(fake.count(), 2u);
    EXPECT_FALSE(fake.requests().back().param("year"));
}

TEST_F(TMDBFilms, AReplyThatDoesNotDecodeFailsWhole) {
    // Each body breaks one rule. In the first, the bad row lies beyond the limit of 1 and still
    // fails the search, so a good row ahead of it is not returned alone. A vote count of 12.0 is
    // refused as not being an integer, and an id in quotes as not being a number.
    const char* bodies[] = {
        R"({"results":[{"id":1,"title":"A"},{"title":"no id"}]})",
        R"({"results":[{"id":1}]})",
        R"({"results":{"id":1,"title":"A"}})",
        R"({"page":1})",
        R"({"results":[{"id":1,"title":"A","vote_count":12.0}]})",
        R"({"results":[{"id":"1","title":"A"}]})",
        R"(not json)",
    };
    for (const char* body : bodies) {
        fake.route("/3/search/movie", FakeReply::json(body));
        try {
            client->search("x", std::nullopt, 1);
            // Reached only when the search returned instead of throwing.
            ADD_FAILURE() << "decoded " << body;
        } catch (const TMDB::Err& e) {
            EXPECT_EQ(e.kind(), TMDB::Err::Kind::decode) << body;
            EXPECT_TRUE(e.description().starts_with("could not read TMDB's answer: ")) << e.description();
        }
    }
}

TEST_F(TMDBFilms, TheMemoAnswersRepeatsButNeverKeepsAFailure) {
    // The replies are given in turn: the first search gets the 404, the second the film.
    fake.script("/3/search/movie", {FakeReply::withStatus(404), results({row(1, "Heat", "1995-12-15")})});
    client->memoizeSearches();
    EXPECT_THROW(client->search("Heat", "1995", 5), TMDB::Err);
    auto first = client->search("Heat", "1995", 5);
    EXPECT_EQ(client->search("Heat", "1995", 5), first);
    // Three calls made two requests: the failure was asked again, the success was not.
    EXPECT_EQ(fake.count(), 2u);
    // Year and limit are both part of what the memo matches on, so changing either one sends a new
    // request.
    client->search("Heat", std::nullopt, 5);
    client->search("Heat", "1995", 4);
    EXPECT_EQ(fake.count(), 4u);
    auto sent = fake.requests();
    EXPECT_EQ(sent[2].param("year"), std::nullopt);
    EXPECT_EQ(sent[3].param("year"), "1995");
}

TEST_F(TMDBFilms, BestMatch) {
    // The fake answers by the query sent.
    fake.route("/3/search/movie", [](const test::FakeRequest& r, std::size_t) {
        std::string q = r.param("query").value_or("");
        if (q == "Amelie") return results({row(1, "Amélie", "2001-04-25")});
        if (q == "Solaris") return results({row(2, "Solaris", "2002-11-27"), row(3, "Solaris 2", "2001-01-01")});
        if (q == "Heat") return results({row(4, "Heat Wave", "1995-05-05", 10)});
        if (q == "office") return results({row(5, "The Office", "2005-03-24", 50)});
        if (q == "an american tail") return results({row(6, "American Tail", "1986-11-21", 50)});
        if (q == "Dune") return results({row(7, "Dune", ""), row(8, "Dune", "1984-12-14"), row(9, "Dune", "2021-09-15")});
        return results({});
    });
    // Reduces the match to its id, so that a miss can be compared as nullopt.
    auto id = [&](const std::string& title, std::optional<std::string> year, int minVotes = 5) -> std::optional<int> {
        auto f = client->bestMatch(title, year, minVotes);
        return f ? std::optional<int>(f->tmdbID) : std::nullopt;
    };
    EXPECT_EQ(id("Amelie", "2001"), 1);
    EXPECT_EQ(id("Solaris", "2001"), 2);  // a neighbouring year
    // Three years from 2002 is too far, even for an exact title.
    EXPECT_EQ(id("Solaris", "1999"), std::nullopt);
    EXPECT_EQ(id("Solaris", std::nullopt), 2);
    EXPECT_EQ(id("Solaris", "20x2"), 2);  // a year that is no number
    // "Heat Wave" is not the exact title, so it needs the same year and enough votes: 1995 with 10
    // votes passes a floor of 5. The next three lines take away the year, raise the floor to 11
    // and move the year by one, and each gives none.
    EXPECT_EQ(id("Heat", "1995"), 4);
    EXPECT_EQ(id("Heat", std::nullopt), std::nullopt);
    EXPECT_EQ(id("Heat", "1995", 11), std::nullopt);
    EXPECT_EQ(id("Heat", "1996"), std::nullopt);
    EXPECT_EQ(id("office", "2005"), 5);
    EXPECT_EQ(id("an american tail", "1986"), 6);
    // The first exact title has no year: only an exact title of that year will do.
    EXPECT_EQ(id("Dune", "2021"), 9);
    // 2021 is a neighbouring year, but that allowance does not reach past the undated first
    // "Dune".
    EXPECT_EQ(id("Dune", "2020"), std::nullopt);
    EXPECT_EQ(id("Nothing", "2020"), std::nullopt);
}

TEST(TMDBFilm, JSONAndPoster) {
    Film film{"Heat", std::nullopt, "A heist.", 949, std::nullopt, 12.5, 7000};
    // The keys come out sorted, and the unset year and poster path are left out rather than
    // written as null.
    EXPECT_EQ(json::canonical(film.toJSON()),
              R"({"overview":"A heist.","popularity":12.5,"title":"Heat","tmdbID":949,"voteCount":7000})");
    EXPECT_EQ(Film::fromJSON(film.toJSON()), film);
    film.year = "1995";
    film.posterPath = "/abc.jpg";
    EXPECT_EQ(Film::fromJSON(film.toJSON()), film);
    // Unlike the year and the poster path, the overview is required, and the reason given must
    // name it.
    json::Value noOverview = film.toJSON();
    noOverview.erase("overview");
    std::string why;
    EXPECT_EQ(Film::fromJSON(noOverview, &why), std::nullopt);
    EXPECT_NE(why.find("overview"), std::string::npos);

    auto image = *ServiceBase::parse("https://images.example.org");
    EXPECT_EQ(film.posterURL("w500", image), "https://images.example.org/t/p/w500/abc.jpg");
    // A size with a space in it gives no URL at all, rather than an escaped one.
    EXPECT_EQ(film.posterURL("w 500", image), std::nullopt);
    film.posterPath.reset();
    EXPECT_EQ(film.posterURL("w500", image), std::nullopt);
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {

// Case and accents are folded, and "ß" becomes "ss". Punctuation vanishes without leaving a gap,
// so "WALL·E" is one word, while a run of spaces or tabs becomes a single space and the ends are
// trimmed.
TEST(TMDBTitles, TheComparisonForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"Amélie", "amelie"},         {"  ÉCOLE   de  Paris! ", "ecole de paris"},
        {"Straße", "strasse"},        {"Ocean's Eleven", "oceans eleven"},
        {"WALL·E", "walle"},          {"Tom\t\tand Jerry", "tom and jerry"},
    };
    for (auto& [title, form] : cases) EXPECT_EQ(TMDB::comparisonForm(title), form) << title;
}

}  // namespace
}  // namespace orlen
