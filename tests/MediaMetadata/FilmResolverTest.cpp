/*
 * Checks how a film file name becomes a film, a film set aside with a reason, or no decision. A
 * fake catalogue answers title searches from a short list, and a scripted proposer plays the
 * model, asked either whether a doubtful hit is a release or which titles to search when there is
 * no hit. Tests fill the catalogue, resolve a name and then read the outcome along with the
 * searches and questions it cost. Vote counts sit close to the resolver's limits, so a changed
 * number there can turn a test's meaning around.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>

#include "Fixtures.hpp"
#include "MediaMetadata/FilmResolver.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using test::FakeRequest;
using test::FakeService;
using Candidates = std::vector<TitleCandidate>;
using Reason = FilmResolver::SetAsideReason;

// The year is text because it is compared as it stands with the request's "year" parameter and
// pasted into a release date.
struct CatalogueFilm {
    std::string title;
    std::string year;
    std::int64_t votes;
    std::string poster;
};

// A TMDB of a few films: "search/movie" answers the films whose title folds
// to the query's (and of the asked year), and fails for the queries in `broken`.
class FakeCatalogue {
public:
    // The handler captures this object and reads the lists at the time of each request, so films
    // added after construction are found. Requests are served while the client waits, hence the
    // lock shared with add, clear and fail.
    FakeCatalogue() {
        fake.route("/3/search/movie", [this](const FakeRequest& request, std::size_t) {
            std::lock_guard guard(lock);
            auto query = request.param("query").value_or("");
            // The reply arrives but can't be parsed, so the client reports a decode error and not
            // a failed status. A test below relies on that kind.
            if (broken.contains(query)) return FakeReply::json("not json");
            json::Value results = json::Value::array();
            for (std::size_t i = 0; i < films.size(); ++i) {
                const auto& f = films[i];
                // Whole titles must agree once folded. A query for "Lost Highway" therefore never
                // returns "The Lost Highway Again", and a misspelt one gives an empty but valid
                // page.
                if (TMDB::comparisonForm(f.title) != TMDB::comparisonForm(query)) continue;
                // A request without a year gets the films of any year.
                if (auto year = request.param("year"); year && *year != f.year) continue;
                // The id follows from the position in the list: the first film is 100, the second
                // 101. After clear, the numbers start again.
                results.push_back({{"id", 100 + i}, {"title", f.title}, {"release_date", f.year + "-06-01"},
                                   {"vote_count", f.votes}, {"poster_path", f.poster}, {"overview", ""}});
            }
            return FakeReply::json(json::Value{{"page", 1}, {"results", results}}.dump());
        });
    }
    void add(CatalogueFilm film) {
        std::lock_guard guard(lock);
        films.push_back(std::move(film));
    }
    // Drops the films but neither the failing queries nor the record of requests, so asked still
    // lists the searches made before.
    void clear() {
        std::lock_guard guard(lock);
        films.clear();
    }
    void fail(std::string query) {
        std::lock_guard guard(lock);
        broken.insert(std::move(query));
    }
    // The queries asked, with their years, in order.
    std::vector<std::string> asked() const {
        std::vector<std::string> list;
        // An entry reads "Heat @1995" with a year and just "Heat" without one, so a test can tell
        // whether the year was sent.
        for (auto& r : fake.requests())
            list.push_back(r.param("query").value_or("") + (r.param("year") ? " @" + *r.param("year") : ""));
        return list;
    }

    // The client is built from the fake and the table, so it has to be declared after them.
    FakeService fake;
    ProviderCooldown table;
    std::unique_ptr<TMDB> tmdb = test::tmdbOf(fake, table);

private:
    std::mutex lock;
    std::vector<CatalogueFilm> films;
    std::set<std::string> broken;
};

// A proposer that answers, declines, fails or hangs as told, counting questions.
class ScriptedProposer : public TitleProposer {
public:
    // Declining and failing differ in effect: after a refusal the resolver goes on as if there
    // were no model, while a failure leaves the outcome inconclusive.
    enum class Mode { answer, decline, fail, hang };
    Mode mode = Mode::answer;
    bool release = true;
    Candidates candidates;
    // Atomic because a question may run on another thread than the test that reads the count; the
    // hanging mode needs exactly that.
    std::atomic<int> releaseQuestions{0}, titleQuestions{0};
    // Set when a hanging question has been told to stop. A promise can be fulfilled only once, so
    // a proposer may hang for one question only.
    std::promise<void> stopped;

    ModelAnswer<Candidates> propose(const std::string&, std::stop_token stop) override {
        ++titleQuestions;
        return act<Candidates>(candidates, stop);
    }
    ModelAnswer<bool> isRelease(const std::string&, std::stop_token stop) override {
        ++releaseQuestions;
        return act<bool>(release, stop);
    }

private:
    // Both questions go through here, so a mode acts the same on a yes-or-no answer as on a list
    // of titles.
    template <typename T>
    ModelAnswer<T> act(T value, std::stop_token stop) {
        switch (mode) {
            case Mode::answer:
                return ModelAnswer<T>::answer(std::move(value));
            case Mode::decline:
                return ModelAnswer<T>::declined("refusal");
            case Mode::fail:
                return ModelAnswer<T>::failed("model unavailable");
            case Mode::hang:
                break;
        }
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock guard(m);
        // The predicate is never true, so only a stop request ends this wait. A token that can't
        // be stopped would block here for good.
        cv.wait(guard, stop, [] { return false; });
        stopped.set_value();
        // The answer comes too late on purpose: the caller must report the timeout and not this
        // value.
        return ModelAnswer<T>::answer(std::move(value));
    }
};

class FilmResolverTest : public ::testing::Test {
protected:
    // Without a proposer the call runs on the rules alone, as on a machine that has no model.
    FilmResolver::Outcome resolve(const std::string& name, std::shared_ptr<TitleProposer> proposer = nullptr) {
        return FilmResolver::resolve(name, *catalogue.tmdb, proposer);
    }
    std::shared_ptr<ScriptedProposer> scripted(ScriptedProposer::Mode mode, bool release = true) {
        auto p = std::make_shared<ScriptedProposer>();
        p->mode = mode;
        p->release = release;
        return p;
    }
    // True when the resolver found nothing and decided nothing: no film, no terms from the model,
    // nothing set aside and no failure.
    static bool onlyParsed(const FilmResolver::Outcome& o) {
        return !o.film() && !o.modelTerms() && !o.setAside && !o.inconclusive;
    }
    FakeCatalogue catalogue;
};

// A name made by a camera or a recorder carries no title, so neither TMDB nor the model may be
// asked. The proposer is ready to answer, which makes a count of zero mean something.
TEST_F(FilmResolverTest, CameraNamesAskNothing) {
    for (const char* name : {"IMG_0042.MOV", "pxl_20230101_123456789.mp4", "Screen Recording 2024-05-01 at 10.00.00.mov",
                             "20190704_181500.mp4"}) {
        auto proposer = scripted(ScriptedProposer::Mode::answer);
        auto out = resolve(name, proposer);
        EXPECT_TRUE(onlyParsed(out)) << name;
        EXPECT_EQ(out.parsed(), TMDB::parseFilename(name));
        EXPECT_EQ(proposer->releaseQuestions + proposer->titleQuestions, 0);
    }
    EXPECT_EQ(catalogue.fake.count(), 0u);
    // Not camera names: each costs a search.
    for (const char* name : {"RPReplay_Final1612345678.mp4", "2019070_181500.mp4", "img.mp4"}) resolve(name);
    // The second of these names has one digit fewer than the date in "20190704_181500", and "img"
    // has no number after it, so neither fits a camera's pattern.
    EXPECT_EQ(catalogue.fake.count(), 3u);
}

TEST_F(FilmResolverTest, HitsFollowTheTableInOrder) {
    // The votes pick the rule each name meets: nobody rated the first two, Casablanca has a few
    // votes, and 49 and 50 lie on either side of the limit for a name with a year but no release
    // tag.
    catalogue.add({"Birthday Party", "2015", 0, "/b.jpg"});
    catalogue.add({"Some Film", "2003", 0, "/s.jpg"});
    catalogue.add({"Casablanca", "1942", 3, "/c.jpg"});
    catalogue.add({"Paper Moon", "1973", 49, "/p.jpg"});
    catalogue.add({"Lost Highway", "1997", 50, "/l.jpg"});

    // This model would call anything a release, so a film set aside below shows that the rule came
    // first.
    auto proposer = scripted(ScriptedProposer::Mode::answer, true);
    auto party = resolve("birthday party.mp4", proposer);
    ASSERT_TRUE(party.setAside);
    EXPECT_EQ(party.setAside->reason, Reason::nobodyRated);
    EXPECT_EQ(party.setAside->film.title, "Birthday Party");
    EXPECT_FALSE(party.film());
    EXPECT_EQ(proposer->releaseQuestions, 0);  // the model is not asked

    // Also without votes, yet accepted: the tag "1080p" marks the file as a release, which
    // outweighs the missing ratings.
    auto tagged = resolve("Some Film 2003 1080p.mkv", proposer);
    ASSERT_TRUE(tagged.film());
    EXPECT_EQ(tagged.film()->posterPath, "/s.jpg");
    EXPECT_FALSE(tagged.setAside);

    auto casablanca = resolve("Casablanca.1942.1080p.BluRay.x264-GROUP.mkv");
    ASSERT_TRUE(casablanca.film());
    EXPECT_EQ(casablanca.film()->year, "1942");
    EXPECT_EQ(casablanca.parsed(), (TMDB::ParsedName{"Casablanca", "1942"}));

    // One vote short of the limit, so the hit is doubtful; with no model to settle it, it is set
    // aside as personal.
    auto fortyNine = resolve("Paper Moon 1973.mp4");
    EXPECT_FALSE(fortyNine.film());
    ASSERT_TRUE(fortyNine.setAside);
    EXPECT_EQ(fortyNine.setAside->reason, Reason::looksPersonal);
    auto fifty = resolve("Lost Highway 1997.mp4");
    EXPECT_TRUE(fifty.film());
    // With 50 votes and no year, the bare title decides: two words stay doubtful...
    EXPECT_EQ(resolve("Lost Highway.mp4", scripted(ScriptedProposer::Mode::answer, false)).setAside->reason,
              Reason::modelPersonal);
    catalogue.add({"The Lost Highway Again", "1997", 50, ""});
    // ...three are enough.
    EXPECT_TRUE(resolve("The Lost Highway Again.mp4", scripted(ScriptedProposer::Mode::answer, false)).film());
    // The doubtful names had proposers of their own; this one was given only to names that the
    // rules settle.
    EXPECT_EQ(proposer->releaseQuestions, 0);
}

// "grandpa" after the year suggests a home recording, and even 5000 votes don't outweigh it. The
// model then has the last word: yes gives the film, no changes the reason, and a refusal leaves
// the same result as having no model.
TEST_F(FilmResolverTest, PlainWordsAfterTheYearMakeAHitDoubtful) {
    catalogue.add({"Jaws", "1975", 5000, "/j.jpg"});
    auto alone = resolve("jaws 1975 grandpa.mp4");
    ASSERT_TRUE(alone.setAside);
    EXPECT_EQ(alone.setAside->reason, Reason::looksPersonal);
    EXPECT_EQ(alone.setAside->film.title, "Jaws");

    auto no = scripted(ScriptedProposer::Mode::answer, false);
    EXPECT_EQ(resolve("jaws 1975 grandpa.mp4", no).setAside->reason, Reason::modelPersonal);
    EXPECT_EQ(no->releaseQuestions, 1);
    EXPECT_TRUE(resolve("jaws 1975 grandpa.mp4", scripted(ScriptedProposer::Mode::answer, true)).film());
    EXPECT_EQ(resolve("jaws 1975 grandpa.mp4", scripted(ScriptedProposer::Mode::decline)).setAside->reason,
              Reason::looksPersonal);
}

// The opposite default to the Jaws case: with no word after the title, a hit of 50 votes is
// accepted unless the model objects. Silence or a refusal therefore keeps the film here, where
// there it set the film aside.
TEST_F(FilmResolverTest, AShortTitleHitAndTheModel) {
    catalogue.add({"Up", "2009", 50, "/u.jpg"});
    using Mode = ScriptedProposer::Mode;
    EXPECT_TRUE(resolve("Up.mp4").film());
    EXPECT_TRUE(resolve("Up.mp4", scripted(Mode::decline)).film());
    EXPECT_TRUE(resolve("Up.mp4", scripted(Mode::answer, true)).film());
    auto personal = resolve("Up.mp4", scripted(Mode::answer, false));
    EXPECT_FALSE(personal.film());
    EXPECT_EQ(personal.setAside->reason, Reason::modelPersonal);
    // A failed model is not taken as a refusal. The film is neither accepted nor set aside, though
    // the rules alone would have taken it.
    auto failed = resolve("Up.mp4", scripted(Mode::fail));
    EXPECT_EQ(failed.inconclusive, "model unavailable");
    EXPECT_FALSE(failed.film());
    EXPECT_FALSE(failed.setAside);
}

TEST_F(FilmResolverTest, AModelThatHangsGivesUpAfterEightSeconds) {
    catalogue.add({"Up", "2009", 50, "/u.jpg"});
    auto hanging = scripted(ScriptedProposer::Mode::hang);
    auto start = std::chrono::steady_clock::now();
    auto out = resolve("Up.mp4", hanging);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(out.inconclusive, "timed out after 8 s");
    EXPECT_FALSE(out.film());
    EXPECT_FALSE(out.setAside);
    // It waited the whole timeout; that it came back at all shows it gave
    // up, since the hanging model never answers. (How soon after the eight
    // seconds is the machine's load, not the resolver's.)
    EXPECT_GE(waited, 8.0);
    // Shows that the abandoned question was really asked to stop and left its wait, and is not
    // still blocked. The limit of 30 seconds only keeps a broken build from hanging the run.
    EXPECT_EQ(hanging->stopped.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST_F(FilmResolverTest, WithoutAHitTheModelProposesTitles) {
    catalogue.add({"The Dark Knight", "2008", 99, "/d.jpg"});
    auto proposer = scripted(ScriptedProposer::Mode::answer);
    // The catalogue matches folded titles that keep their word breaks, so the run-together name
    // finds nothing and only the second proposal can lead to the film.
    proposer->candidates = {{"thedarkknight", std::nullopt}, {"The Dark Knight", std::nullopt}};
    // The first proposal is the parsed title itself: not searched again.
    EXPECT_TRUE(onlyParsed(resolve("thedarkknight.mkv", proposer)));
    EXPECT_EQ(catalogue.asked(), (std::vector<std::string>{"thedarkknight", "The Dark Knight"}));

    // 99 votes without a year in the name are not enough; 100 are.
    catalogue.clear();
    catalogue.add({"The Dark Knight", "2008", 100, "/d.jpg"});
    auto out = resolve("thedarkknight.mkv", proposer);
    ASSERT_TRUE(out.film());
    EXPECT_EQ(out.film()->voteCount, 100);
    EXPECT_EQ(out.modelTerms(), "The Dark Knight");
    EXPECT_EQ(out.parsed().title, "thedarkknight");
    // One question for each of the two calls: the resolver doesn't remember the proposals for a
    // name.
    EXPECT_EQ(proposer->titleQuestions, 2);
}

TEST_F(FilmResolverTest, AProposalIsTakenOnlyWithTheNamesYear) {
    // The film of the wrong year has few votes and the right one many, but the year decides, as
    // the list of searches shows.
    catalogue.add({"Heat", "1995", 10, ""});
    catalogue.add({"Heat", "1986", 9000, ""});
    auto proposer = scripted(ScriptedProposer::Mode::answer);
    // The name holds 1986 and a search with the proposal's year finds 1995.
    proposer->candidates = {{"Heat", "1995"}, {"Heat", std::nullopt}};
    // The last year belongs to the name and the earlier one stays in the title, giving "heat tape
    // 1995" of 1986. "Heat" of 1995 is found and turned down because its year differs. The second
    // proposal has no year, so it is searched with 1986 and accepted.
    auto out = resolve("heat tape 1995 1986.mkv", proposer);
    ASSERT_TRUE(out.film());
    EXPECT_EQ(out.film()->year, "1986");
    EXPECT_EQ(catalogue.asked(), (std::vector<std::string>{"heat tape 1995 @1986", "Heat @1995", "Heat @1986"}));
}

TEST_F(FilmResolverTest, HostileProposalsAreNeverSearched) {
    auto proposer = scripted(ScriptedProposer::Mode::answer);
    // The first three lists repeat pieces of the name: a two-letter word, a bare number, and its
    // letter x at great length. The last offers titles that share no word with it.
    for (Candidates c : {Candidates{{"It", std::nullopt}}, Candidates{{"1917", std::nullopt}},
                         Candidates{{std::string(10240, 'x'), std::nullopt}},
                         Candidates{{"Some Other Film", std::nullopt}, {"The Matrix", "1999"}}}) {
        proposer->candidates = c;
        EXPECT_TRUE(onlyParsed(resolve("It xxxxxxxx 1917.mkv", proposer)));
    }
    EXPECT_EQ(proposer->titleQuestions, 4);
    EXPECT_EQ(catalogue.fake.count(), 4u);  // the first search of each call only
}

TEST_F(FilmResolverTest, OnlyTheFirstTwoCandidatesAreTried) {
    // With 900 votes this film would be accepted if its title were searched, so an empty outcome
    // proves that the third proposal was left alone.
    catalogue.add({"Gamma Ray", "2001", 900, ""});
    auto proposer = scripted(ScriptedProposer::Mode::answer);
    proposer->candidates = {{"Alpha", std::nullopt}, {"Beta", std::nullopt}, {"Gamma Ray", std::nullopt}};
    EXPECT_TRUE(onlyParsed(resolve("alpha beta gamma ray.mkv", proposer)));
    EXPECT_EQ(catalogue.asked(), (std::vector<std::string>{"alpha beta gamma ray", "Alpha", "Beta"}));
}

TEST_F(FilmResolverTest, WhenTheModelIsNotAskedOrGivesNothing) {
    using Mode = ScriptedProposer::Mode;
    // No hit and plain words after the year: no question.
    auto proposer = scripted(Mode::answer);
    // The words around the year already read like a home recording, so the model's titles could
    // only turn it into a wrong film.
    EXPECT_TRUE(onlyParsed(resolve("skiing 2014 tahoe.mp4", proposer)));
    EXPECT_EQ(proposer->titleQuestions, 0);
    EXPECT_TRUE(onlyParsed(resolve("unknown film.mp4")));
    EXPECT_TRUE(onlyParsed(resolve("unknown film.mp4", scripted(Mode::decline))));
    EXPECT_EQ(resolve("unknown film.mp4", scripted(Mode::fail)).inconclusive, "model unavailable");
}

TEST_F(FilmResolverTest, ASearchErrorEndsTheCallWithNoOutcome) {
    catalogue.fail("broken name");
    EXPECT_THROW(resolve("broken name.mkv"), TMDB::Err);
    // Only the proposal's query fails. The first search, for "knownfilm but", succeeds with no
    // films, which is what leads to the model.
    catalogue.fail("Known Film");
    auto proposer = scripted(ScriptedProposer::Mode::answer);
    proposer->candidates = {{"Known Film", std::nullopt}};
    try {
        resolve("knownfilm but.mkv", proposer);
        ADD_FAILURE() << "no error";
    } catch (const TMDB::Err& e) {
        EXPECT_EQ(e.kind(), TMDB::Err::Kind::decode);
    }
    // The error came from the search after the question, so an error there must reach the caller
    // just as one from the first search does.
    EXPECT_EQ(proposer->titleQuestions, 1);
}

TEST(FilmResolverReasons, RawValuesRoundTrip) {
    // The text is the stored form of a reason and is read back by exact comparison: one added full
    // stop gives no reason at all. Changing the wording therefore changes which texts can still be
    // read.
    for (auto r : {Reason::nobodyRated, Reason::looksPersonal, Reason::modelPersonal})
        EXPECT_EQ(FilmResolver::reason(FilmResolver::rawValue(r)), r);
    EXPECT_EQ(std::string(FilmResolver::rawValue(Reason::nobodyRated)),
              "nobody on TMDB has rated it and the name carries no release tag");
    EXPECT_EQ(std::string(FilmResolver::rawValue(Reason::looksPersonal)), "the name reads like a personal recording");
    EXPECT_EQ(std::string(FilmResolver::rawValue(Reason::modelPersonal)),
              "the on-device model read the name as a personal recording");
    EXPECT_FALSE(FilmResolver::reason("the name reads like a personal recording."));
}

}  // namespace
}  // namespace orlen
