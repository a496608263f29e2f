/*
 * Runs Enricher over a real SQLite library in a fresh folder, with local fake services in place of
 * TMDB, MusicBrainz, the cover archive and its mirror. The usual path is to add rows, script the
 * replies, call run, then check the summary, the requests the fakes recorded, the artwork folder
 * and the row itself, read through a separate SQLite connection. Enrichers built within one test
 * share the store, the art folder, the clients and the log, so a later run sees what an earlier
 * one filed or refused. Replies have to be routed before the call that needs them.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "Fixtures.hpp"
#include "MediaMetadata/Enricher.hpp"
#include "Platform/AtomicFile.hpp"
#include "support/FakeCatalogue.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using test::FakeReply;
using test::FakeRequest;
using test::FakeService;

// Three different ids, so that a wrong id in match_id or in a cover's file name shows up. The
// sound test also uses groupID as the id of a second recording.
const std::string recordingID = "3f2a9b1c-0d4e-4f5a-8b6c-7d8e9f0a1b2c";
const std::string releaseID = "11111111-2222-4333-8444-555555555555";
const std::string groupID = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

// Images made by ffmpeg once for the whole program.
struct Images {
    std::string jpeg, png;
    // The static is filled on the first call and reused afterwards, so ffmpeg's cost is paid once.
    // A failed EXPECT in here counts against whichever test happened to call first.
    static const Images& get() {
        static const Images images = [] {
            Images i;
            fs::path folder = test::freshFolder("images");
            for (auto [name, size] : {std::pair{"poster.jpg", "64x64"}, std::pair{"poster.png", "128x128"}}) {
                // ffmpeg picks the format from the output name's extension. The test source has no
                // end of its own, so "-frames:v 1" is what makes the command finish.
                auto made = test::run({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i", std::string("testsrc=size=") + size,
                                       "-frames:v", "1", "-y", (folder / name).string()});
                EXPECT_EQ(made.status, 0) << made.err;
            }
            // A file that cannot be read becomes an empty string instead of stopping the program;
            // the tests that compare image bytes or expect artwork then have nothing valid to work
            // with.
            i.jpeg = AtomicFile::read(folder / "poster.jpg").value_or("");
            i.png = AtomicFile::read(folder / "poster.png").value_or("");
            return i;
        }();
        return images;
    }
};

// Labels the bytes as JPEG even when they are a PNG, which is how the Heat poster is served.
FakeReply image(const std::string& bytes) { return {200, {{"Content-Type", "image/jpeg"}}, bytes}; }

// The score decides whether a run files the recording: 89 is refused and 90 accepted. Without a
// release there is no date to take a year from and no release id to form a cover address, so such
// a recording is filed without artwork.
json::Value recordingJSON(const std::string& id, const std::string& title, int score, bool withRelease = true) {
    json::Value r{{"id", id}, {"title", title}, {"score", score}, {"artist-credit", {{{"name", "The Band"}}}}};
    if (withRelease)
        r["releases"] = {{{"id", releaseID}, {"title", "The Album"}, {"date", "1999-03-01"},
                          {"release-group", {{"id", groupID}}}}};
    return r;
}

using test::recordings;

// Answers to the searches of a few file names.
class IdentifierScript : public RecordingIdentifier {
public:
    // The scripted result is handed out for whatever path is asked, so one instance stands for one
    // outcome and a test builds a new one to change it.
    explicit IdentifierScript(RecordingIdentification answer) : answer_(std::move(answer)) {}
    RecordingIdentification identify(const std::string&) noexcept override { return answer_; }

private:
    RecordingIdentification answer_;
};

// A model that reads one title in every name.
class OneTitleProposer : public TitleProposer {
public:
    // The same title goes to each row of a run, so a run over several films can match just those
    // this title fits.
    explicit OneTitleProposer(TitleCandidate title) : title_(std::move(title)) {}
    ModelAnswer<std::vector<TitleCandidate>> propose(const std::string&, std::stop_token) override {
        return ModelAnswer<std::vector<TitleCandidate>>::answer({title_});
    }
    // Saying yes to each name means that a refusal in these tests cannot come from this question.
    ModelAnswer<bool> isRelease(const std::string&, std::stop_token) override { return ModelAnswer<bool>::answer(true); }

private:
    TitleCandidate title_;
};

// Members are destroyed in reverse order of declaration, which matters here: tmdb is built from
// catalogue and table, and brainz from pacer, with callbacks that use clock. Keep the clients
// declared after what they are built from.
class EnricherTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::freshFolder("enrich");
        // Just a path; the folder is not created here, so whatever stores artwork has to make it.
        art = folder / "art";
        auto opened = LibraryStore::open(folder / "library.sqlite");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test dereferences an
        // empty store.
        ASSERT_TRUE(opened);
        store = std::move(*opened);
        // The entries cover the poster cases: Heat has one that loads, Nosferatu lists none, and
        // Arrival names one that answers 404. Glass House has two words, many votes and listed
        // episodes, while Harbor is a single word whose seasons are empty, which is what gets its
        // episodes refused.
        catalogue.load(json::parse(R"({
            "films": [
              {"id": 949, "title": "Heat", "year": "1995", "votes": 900, "poster": "/heat.png"},
              {"id": 500, "title": "Nosferatu", "year": "1922", "votes": 300},
              {"id": 77, "title": "Arrival", "year": "2016", "votes": 900, "poster": "/gone.jpg"}
            ],
            "shows": [
              {"id": 10, "name": "Glass House", "firstAir": "2011-03-01", "votes": 400, "poster": "/gh.jpg",
               "seasons": {"1": [{"number": 1, "name": "Pilot"}, {"number": 2, "name": "Two"}],
                           "2": [{"number": 1, "name": "Back"}]}},
              {"id": 20, "name": "Harbor", "firstAir": "2019-01-01", "votes": 250,
               "seasons": {"1": [], "2": []}}
            ]})")
                           .value());
        // Film posters are requested at width w500 and show posters at w342, so the routes must
        // use those sizes.
        catalogue.fake.route("/t/p/w500/heat.png", image(Images::get().png));
        catalogue.fake.route("/t/p/w342/gh.jpg", image(Images::get().jpeg));
        catalogue.fake.route("/t/p/w500/gone.jpg", FakeReply::withStatus(404));
        tmdb = test::tmdbOf(catalogue.fake, table);

        MusicBrainz::Options o;
        o.base = *ServiceBase::parse(brainzFake.origin());
        // Time is simulated: a sleep moves the clock forward by the seconds asked for, say from
        // 1000 to 1001, and returns at once. Both callbacks must be replaced together, since a
        // sleep that left now unchanged would look as if no time had passed.
        o.now = [this] { return clock; };
        o.sleep = [this](double s) { clock += s; };
        brainz = std::make_unique<MusicBrainz>("OrlenMediaLibrary", "0.1", "https://example.org/orlen", pacer,
                                                Clock::system(), o);
        // The cover is reached in two hops on two different origins: the archive answers 307 and
        // the mirror holds the bytes. This is routed for releaseID alone.
        coverFake.route("/release/" + releaseID + "/front-500",
                        FakeReply{307, {{"Location", mirror.origin() + "/cover.jpg"}}, ""});
        mirror.route("/cover.jpg", image(Images::get().jpeg));
    }

    // Builds a new Enricher on each call, so what carries over between two runs is in the rows,
    // the art files and the shared clients, not in the object. With withTmdb false it gets a null
    // TMDB although the fixture's client still exists.
    std::unique_ptr<Enricher> enricher(bool withTmdb = true, std::shared_ptr<RecordingIdentifier> identifier = nullptr,
                                       std::shared_ptr<TitleProposer> proposer = nullptr) {
        Enricher::Options o;
        o.coverArtBase = *ServiceBase::parse(coverFake.origin());
        o.contact = "https://example.org/orlen";
        // The view is copied into a string, because its text may be gone once the callback
        // returns. Lines pile up over all enrichers of one test.
        o.log = [this](std::string_view line) { logged.emplace_back(line); };
        return std::make_unique<Enricher>(*store, art, withTmdb ? tmdb.get() : nullptr, *brainz, std::move(proposer),
                                          std::move(identifier), o);
    }

    // A failed ASSERT leaves this helper but not the calling test, which carries on without the
    // row.
    void add(const std::string& path, MediaKind kind = MediaKind::video) {
        ASSERT_TRUE(store->upsert(MediaItem{path, kind, 100, 1'700'000'000}));
    }

    // The match columns of a row, NULL as "<null>".
    std::map<std::string, std::string> row(const std::string& path) {
        // Reads through its own connection, so a test sees what was written to the database file
        // and not what the store may hold in memory. The two IS NOT NULL expressions have no
        // alias; their text is the map key and their value "0" or "1". For a path without a row
        // the map is empty, and looking up a column then gives "" and not "<null>".
        std::map<std::string, std::string> out;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((folder / "library.sqlite").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT matched_title,matched_year,artwork_path,match_source,match_id,match_note,"
                           "matched_series,matched_at IS NOT NULL,match_failed_at IS NOT NULL FROM items WHERE path=?",
                           -1, &s, nullptr);
        // Parameters are numbered from 1, while the result columns below are numbered from 0.
        sqlite3_bind_text(s, 1, path.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(s) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                auto* text = sqlite3_column_text(s, i);
                // SQLite owns the text and drops it when the statement is finalized, so it is
                // copied here; a null pointer stands for SQL NULL.
                out[sqlite3_column_name(s, i)] = text ? reinterpret_cast<const char*>(text) : "<null>";
            }
        sqlite3_finalize(s);
        sqlite3_close(db);
        return out;
    }
    // Goes past the store to set up states directly, such as a reopened row, an emptied table or a
    // trigger that blocks writes.
    void sql(const std::string& statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "library.sqlite").c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        // The message is allocated by SQLite, so sqlite3_free has to release it; a null pointer is
        // fine when there was no error.
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // True for a row that is neither filed nor refused and has no note, which is the state a later
    // run picks up again. It does not look at the title or artwork columns, and a path without a
    // row gives false, because "" is not "0".
    bool untouched(const std::string& path) {
        auto r = row(path);
        return r["matched_at IS NOT NULL"] == "0" && r["match_failed_at IS NOT NULL"] == "0" &&
               r["match_note"] == "<null>";
    }

    fs::path folder, art;
    std::unique_ptr<LibraryStore> store;
    test::FakeCatalogue catalogue;
    ProviderCooldown table;
    std::unique_ptr<TMDB> tmdb;
    FakeService brainzFake, coverFake, mirror;
    double clock = 1000;
    RequestPacer pacer{1.0};
    std::unique_ptr<MusicBrainz> brainz;
    std::vector<std::string> logged;
};

// Without TMDB a video is counted as skipped and keeps its row unchanged, so it can be looked up
// once a key exists, while audio goes ahead through MusicBrainz.
TEST_F(EnricherTest, WithoutTmdbVideosWaitAndAudioIsFiled) {
    add("/Movies/Heat.1995.mkv");
    add("/Music/01 - Some Song.mp3", MediaKind::audio);
    brainzFake.route("/ws/2/recording", recordings({recordingJSON(recordingID, "Some Song", 95)}));

    auto summary = enricher(false)->run(Enricher::defaultLimit);
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_EQ(summary.matched, 1);
    EXPECT_EQ(summary.artworkCached, 1);
    // The text leaves out the skipped video; that count can be read only from the field.
    EXPECT_EQ(summary.text(), "matched 1, refused 0, unreachable 0, artwork 1");
    EXPECT_TRUE(untouched("/Movies/Heat.1995.mkv"));
    EXPECT_EQ(catalogue.fake.count(), 0u);

    auto song = row("/Music/01 - Some Song.mp3");
    EXPECT_EQ(song["matched_title"], "Some Song");
    // Taken from the release's date, "1999-03-01", cut to its year.
    EXPECT_EQ(song["matched_year"], "1999");
    EXPECT_EQ(song["match_source"], "musicbrainz");
    EXPECT_EQ(song["match_id"], recordingID);
    EXPECT_EQ(song["match_note"], "<null>");
    // The release's cover, through the archive's redirect, named by the release's MBID.
    EXPECT_EQ(song["artwork_path"], (art / ("caa-" + releaseID + ".jpg")).string());
    EXPECT_EQ(AtomicFile::read(art / ("caa-" + releaseID + ".jpg")), Images::get().jpeg);
    auto search = brainzFake.requests().at(0);
    // The track number "01 - " and the extension are gone from the query, and the title is
    // searched as a quoted phrase.
    EXPECT_EQ(search.param("query"), "recording:\"Some Song\"");
    EXPECT_EQ(search.param("limit"), "5");
    // The mirror is the second hop, so the agent string has to be sent again after the redirect to
    // another origin.
    EXPECT_EQ(mirror.requests().at(0).header("user-agent"), "OrlenMediaLibrary/0.1 ( https://example.org/orlen )");
}

// Five rows end in three ways: Heat is filed with its poster; Nosferatu and Arrival are filed with
// a note that there is none; the last two are refused. That gives matched 3, refused 2 and artwork
// 1.
TEST_F(EnricherTest, FilmsAreFiledWithPostersOrRefusedWithTheirNote) {
    add("/Movies/Heat.1995.1080p.BluRay.x264.mkv");
    add("/Movies/Nosferatu (1922).mkv");
    add("/Movies/Arrival.2016.mkv");
    add("/Movies/Unknown Thing 2003.mkv");
    add("/Movies/1080p.x264.mkv");
    std::vector<std::string> names;
    auto summary = enricher()->run(Enricher::defaultLimit, std::nullopt,
                                   [&](const std::string& name) { names.push_back(name); });
    // The callback runs once per row, including the refused ones and the one that sent no search.
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(summary.matched, 3);
    EXPECT_EQ(summary.refused, 2);
    EXPECT_EQ(summary.artworkCached, 1);

    auto heat = row("/Movies/Heat.1995.1080p.BluRay.x264.mkv");
    EXPECT_EQ(heat["matched_title"], "Heat");
    EXPECT_EQ(heat["matched_year"], "1995");
    EXPECT_EQ(heat["match_source"], "tmdb");
    EXPECT_EQ(heat["match_id"], "949");
    EXPECT_EQ(heat["match_note"], "<null>");
    EXPECT_EQ(heat["matched_series"], "<null>");
    // A PNG poster keeps its bytes under the ".jpg" name.
    EXPECT_EQ(heat["artwork_path"], (art / "tmdb-949.jpg").string());
    EXPECT_EQ(AtomicFile::read(art / "tmdb-949.jpg"), Images::get().png);

    EXPECT_EQ(row("/Movies/Nosferatu (1922).mkv")["match_note"], Enricher::Note::noPoster);
    auto arrival = row("/Movies/Arrival.2016.mkv");
    EXPECT_EQ(arrival["artwork_path"], "<null>");
    EXPECT_EQ(arrival["match_note"], Enricher::Note::noPoster);
    EXPECT_EQ(row("/Movies/Unknown Thing 2003.mkv")["match_note"],
              "Searched for \u201CUnknown Thing\u201D and TMDB had no confident match.");
    // Nothing is left of this name once the quality and codec words are removed, so it is refused
    // without a request; the list of searches below has four titles for five rows.
    EXPECT_EQ(row("/Movies/1080p.x264.mkv")["match_note"], Enricher::Note::noSignal);
    EXPECT_EQ(catalogue.asked("/3/search/movie"),
              (std::vector<std::string>{"Heat", "Nosferatu", "Arrival", "Unknown Thing"}));

    // Filed and refused rows are not looked up again.
    EXPECT_EQ(enricher()->run(Enricher::defaultLimit), Enricher::Summary{});
}

// Two rows and a proposer that knows one title: the first run finds Heat for the 1995 file, but
// the same answer does not fit the 1922 one, so matchedByModel is 1.
TEST_F(EnricherTest, AFilmFoundThroughTheModelSaysSo) {
    add("/Movies/Heat.Special.Edition.1995.mkv");
    add("/Movies/Nosferatu.Restored.Print.1922.mkv");
    auto model = std::make_shared<OneTitleProposer>(TitleCandidate{"Heat", "1995"});
    auto summary = enricher(true, nullptr, model)->run(Enricher::defaultLimit);
    EXPECT_EQ(summary.matchedByModel, 1);
    auto heat = row("/Movies/Heat.Special.Edition.1995.mkv");
    EXPECT_EQ(heat["matched_title"], "Heat");
    EXPECT_EQ(heat["match_note"], "Found by searching \u201CHeat\u201D, cleaned from the file name on this computer.");

    // Without a poster the no-poster note follows the model's sentence.
    model = std::make_shared<OneTitleProposer>(TitleCandidate{"Nosferatu", "1922"});
    // The first run refused this row, and a refused row is not read again. Clearing both columns
    // puts it back in its first state for the run with the other proposer.
    sql("UPDATE items SET match_failed_at=NULL, match_note=NULL WHERE path='/Movies/Nosferatu.Restored.Print.1922.mkv';");
    enricher(true, nullptr, model)->run(Enricher::defaultLimit);
    EXPECT_EQ(row("/Movies/Nosferatu.Restored.Print.1922.mkv")["match_note"],
              std::string("Found by searching \u201CNosferatu\u201D, cleaned from the file name on this computer. ") +
                  Enricher::Note::noPoster);
}

// Ten rounds over two shows with two seasons give 40 rows, and the two added below make 42. They
// need two show searches and four season listings, which shows that answers are shared within a
// run and not fetched per file.
TEST_F(EnricherTest, EpisodesShareOneSearchPerShowAndOneListingPerSeason) {
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i)
        for (auto [show, season] : {std::pair{"Glass.House", 1}, std::pair{"Glass.House", 2},
                                    std::pair{"Harbor", 1}, std::pair{"Harbor", 2}}) {
            // The first path is "/Downloads/Glass.House.S01E10.720p.WEB-DL.mkv". Numbers start at
            // 10 so that none of these episodes is in the listings, which stop at 2. The fixed "0"
            // works for one-digit seasons.
            std::string p = std::string("/Downloads/") + show + ".S0" + std::to_string(season) + "E" +
                            std::to_string(10 + i) + ".720p.WEB-DL.mkv";
            paths.push_back(p);
            add(p);
        }
    // This name has only an episode number, so the season must come from the folder.
    add("/TV/Glass House/Season 1/Glass House - 01.mkv");
    add("/TV/Glass House/Season 2/Glass.House.S02E01.mkv");

    auto summary = enricher()->run(Enricher::defaultLimit);
    EXPECT_EQ(catalogue.count("/3/search/tv"), 2u);
    EXPECT_EQ(catalogue.count("/3/tv/"), 4u);
    EXPECT_EQ(catalogue.count("/3/search/movie"), 0u);
    // Glass House (two words, 400 votes) needs no listed episode; Harbor (one
    // word) does, and TMDB lists none.
    EXPECT_EQ(summary.matched, 22);
    // Glass House has 20 generated files and the two in its own folders, 22 in all; the 20 Harbor
    // files are refused. Artwork counts rows that got a poster, so it is 22 as well, although the
    // image is downloaded once.
    EXPECT_EQ(summary.matchedEpisodes, 22);
    EXPECT_EQ(summary.artworkCached, 22);
    EXPECT_EQ(summary.refused, 20);
    EXPECT_EQ(catalogue.count("/t/p/"), 1u);

    auto pilot = row("/TV/Glass House/Season 1/Glass House - 01.mkv");
    EXPECT_EQ(pilot["matched_title"], "Pilot");
    EXPECT_EQ(pilot["matched_year"], "2011");
    EXPECT_EQ(pilot["match_source"], "tmdb-tv");
    // The id is built from show 10, season 1 and episode 1. The year beside it comes from the
    // show's first air date.
    EXPECT_EQ(pilot["match_id"], "tv:10:1:1");
    EXPECT_EQ(pilot["matched_series"], "Glass House");
    EXPECT_EQ(pilot["match_note"], "Glass House, season 1, episode 1.");
    EXPECT_EQ(pilot["artwork_path"], (art / "tmdb-tv-10.jpg").string());
    auto unnamed = row(paths[0]);
    // An episode that TMDB does not list is filed under a title made from show, season and number.
    EXPECT_EQ(unnamed["matched_title"], "Glass House S1 E10");
    auto harbor = row(paths[2]);
    EXPECT_EQ(harbor["match_failed_at IS NOT NULL"], "1");
    EXPECT_EQ(harbor["match_note"], "Searched TMDB for the show \u201CHarbor\u201D and found no confident match.");
}

// An episode is reopened only when its note is one that the film search leaves. Left alone are the
// episode search's own refusal, a name without a usable title, and a real film, even though its
// note has the same wording as the first.
TEST_F(EnricherTest, RetryReopensOnlyEpisodesRefusedAsFilms) {
    const std::string filmStyle = "/TV/Glass.House.S01E01.mkv", setAside = "/TV/Glass.House.S01E02.mkv",
                      ownNote = "/TV/Harbor.S01E01.mkv", noSignal = "/TV/Glass.House.S02E01.mkv",
                      film = "/Movies/Heat.1995.mkv";
    for (auto p : {filmStyle, setAside, ownNote, noSignal, film}) add(p);
    ASSERT_TRUE(store->setMatchFailed(filmStyle, "Searched for \u201CGlass House\u201D and TMDB had no confident match."));
    ASSERT_TRUE(store->setMatchFailed(setAside, "TMDB has \u201CGlass\u201D, left unfiled because the name reads like a personal recording."));
    ASSERT_TRUE(store->setMatchFailed(ownNote, EpisodeResolver::refusalNote("Harbor")));
    ASSERT_TRUE(store->setMatchFailed(noSignal, std::string(Enricher::Note::noSignal)));
    ASSERT_TRUE(store->setMatchFailed(film, "Searched for \u201CHeat\u201D and TMDB had no confident match."));

    // The path set narrows the step: filmStyle would qualify too, but it is not in the set, so the
    // count is 1.
    EXPECT_EQ(Enricher::retryEpisodeRefusals(*store, std::set<std::string>{setAside}), 1);
    EXPECT_TRUE(untouched(setAside));
    // The run's own retry step reopens the other film-style refusal and files it.
    auto summary = enricher()->run(Enricher::defaultLimit);
    // One match is the row reopened by the call above, the other is filmStyle, reopened by the
    // run.
    EXPECT_EQ(summary.matched, 2);
    EXPECT_EQ(row(filmStyle)["matched_title"], "Pilot");
    EXPECT_EQ(row(ownNote)["match_note"], EpisodeResolver::refusalNote("Harbor"));
    EXPECT_EQ(row(noSignal)["match_note"], Enricher::Note::noSignal);
    // TMDB would find Heat now, but the row is still refused because a film's refusal is not
    // reopened.
    EXPECT_EQ(row(film)["match_failed_at IS NOT NULL"], "1");

    // An empty path set reads no rows at all.
    add("/TV/Glass.House.S01E01.again.mkv");
    EXPECT_EQ(enricher()->run(Enricher::defaultLimit, std::set<std::string>{}), Enricher::Summary{});
}

TEST_F(EnricherTest, ArtworkIsKeptOnlyWhenItIsAnImage) {
    const std::string& jpeg = Images::get().jpeg;
    // Cut from a real JPEG, so its first bytes and its type look right and it has to be refused
    // for what is missing.
    catalogue.fake.route("/small", image(jpeg.substr(0, 512)));
    // At 2013 bytes this is longer than the cut image above, so it is not the same case again:
    // here the content is wrong.
    catalogue.fake.route("/page", FakeReply{200, {{"Content-Type", "text/html"}}, "<html>" + std::string(2000, ' ') + "</html>"});
    // A valid JPEG followed by 25 * 1,048,576 zero bytes, so the reply starts as an image and only
    // its length is at fault.
    catalogue.fake.route("/huge", image(jpeg + std::string(25u << 20, '\0')));
    catalogue.fake.route("/moved", FakeReply{307, {{"Location", mirror.origin() + "/cover.jpg"}}, ""});
    auto e = enricher();
    const std::string base = catalogue.fake.origin();
    EXPECT_FALSE(e->cacheArtwork(base + "/small", "small"));
    EXPECT_FALSE(e->cacheArtwork(base + "/page", "page"));
    EXPECT_FALSE(e->cacheArtwork(base + "/huge", "huge"));
    EXPECT_FALSE(e->cacheArtwork(base + "/missing", "missing"));
    EXPECT_EQ(e->cacheArtwork(base + "/moved", "moved"), (art / "moved.jpg").string());
    std::vector<std::string> kept;
    for (auto& entry : fs::directory_iterator(art)) kept.push_back(entry.path().filename().string());
    // Exactly one file may be in the folder: a refused download must not leave a partial or
    // temporary file behind.
    EXPECT_EQ(kept, std::vector<std::string>{"moved.jpg"});

    // An existing file is used as it is, without a request.
    std::size_t before = catalogue.fake.count() + mirror.count();
    EXPECT_EQ(e->cacheArtwork(base + "/moved", "moved"), (art / "moved.jpg").string());
    EXPECT_EQ(catalogue.fake.count() + mirror.count(), before);

    // Ids that could leave the folder are refused; a release id that is no
    // MBID forms no address at all.
    EXPECT_FALSE(e->cacheArtwork(base + "/moved", "../escape"));
    EXPECT_FALSE(e->cacheArtwork(base + "/moved", "caa-a/b"));
    Recording hostile;
    hostile.releaseMBID = "x%2F..%2F..%2Fescape";
    hostile.releaseGroupMBID = "../../escape";
    EXPECT_TRUE(e->coverArt(hostile).empty());
    // These are the places the ids would lead to from the art folder: "../escape" ends in the
    // test's folder, and "../../escape" one level above it.
    EXPECT_FALSE(fs::exists(folder / "escape.jpg"));
    EXPECT_FALSE(fs::exists(art.parent_path().parent_path() / "escape.jpg"));
}

// Shows the score limit from both sides and keeps three failures apart: a low score, an empty
// result and a failing service. The first two refuse the row with different notes, while the third
// leaves it open for a later run.
TEST_F(EnricherTest, AudioScoresNotFoundAndUnreachable) {
    const std::map<std::string, FakeReply> answers = {
        {"recording:\"Eighty Nine\"", recordings({recordingJSON(recordingID, "Eighty Nine", 89)})},
        {"recording:\"Ninety\"", recordings({recordingJSON(recordingID, "Ninety", 90, false)})},
        {"recording:\"Nobody Knows\"", recordings({})},
        {"recording:\"Broken Wire\"", FakeReply::withStatus(500)},
    };
    // The handler holds a reference to the local map, so the fake must get no more searches after
    // this test body ends. A query that is not in the map is answered with an empty list.
    brainzFake.route("/ws/2/recording", [&](const FakeRequest& r, std::size_t) {
        auto it = answers.find(r.param("query").value_or(""));
        return it == answers.end() ? recordings({}) : it->second;
    });
    for (auto name : {"Eighty Nine", "Ninety", "Nobody Knows", "Broken Wire"}) add(std::string("/Music/") + name + ".flac", MediaKind::audio);
    // A bare track number is no title, so this row is the third refusal, beside the score of 89
    // and the empty result.
    add("/Music/07.mp3", MediaKind::audio);

    auto summary = enricher()->run(Enricher::defaultLimit);
    EXPECT_EQ(summary.matched, 1);
    EXPECT_EQ(summary.refused, 3);
    EXPECT_EQ(summary.unreachable, 1);
    EXPECT_EQ(row("/Music/Eighty Nine.flac")["match_note"],
              "Searched for \u201CEighty Nine\u201D and MusicBrainz had no confident match.");
    auto ninety = row("/Music/Ninety.flac");
    EXPECT_EQ(ninety["match_source"], "musicbrainz");
    // Filed at 90, but without a release there is no cover to ask for, which the note records.
    EXPECT_EQ(ninety["match_note"], Enricher::Note::noScan);
    EXPECT_EQ(row("/Music/Nobody Knows.flac")["match_note"],
              "Searched for \u201CNobody Knows\u201D and MusicBrainz had never heard of it.");
    EXPECT_TRUE(untouched("/Music/Broken Wire.flac"));
    EXPECT_EQ(row("/Music/07.mp3")["match_note"], Enricher::Note::noSignal);
}

// Two answers that each wait until the other one is asked for.
class Rendezvous {
public:
    // False when the other side was not asked within the wait.
    bool meet(int side) {
        // The flag is set under the lock and stays set, so the side that comes second finds the
        // other's flag and returns without waiting. The predicate also guards against spurious
        // wake-ups.
        std::unique_lock l(lock_);
        arrived_[side] = true;
        changed_.notify_all();
        // The time limit turns a run that asks one after the other into a false result instead of
        // a hang. The side must be 0 or 1, since 1 - side is the other one's index.
        return changed_.wait_for(l, std::chrono::seconds(15), [&] { return arrived_[1 - side]; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    // Nothing resets these flags, so an object serves for one meeting.
    bool arrived_[2] = {false, false};
};

TEST_F(EnricherTest, EpisodesAndRecordingsAreLookedUpBesideTheFilms) {
    // The film's poster is answered only once the other row's service has
    // been asked, and that answer waits for the poster's request in turn: a
    // run that looked rows up one after another would leave the first one
    // asked waiting for the second, and get an error in the end instead.
    struct Case {
        std::string other;
        MediaKind kind;
        std::string route;  // the other row's request that meets the poster's
        std::string artwork;
    };
    const std::vector<Case> cases = {
        {"/Music/01 - Some Song.mp3", MediaKind::audio, "/ws/2/recording", "caa-" + releaseID + ".jpg"},
        {"/TV/Glass House/Season 1/Glass House - 01.mkv", MediaKind::video, "/t/p/w342/gh.jpg", "tmdb-tv-10.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other);
        // Both the rows and the art files must go between cases. A poster already on disk is used
        // without a request, and then the film's side would never arrive at the meeting.
        sql("DELETE FROM items;");
        fs::remove_all(art);
        add("/Movies/Heat.1995.mkv");
        add(c.other, c.kind);
        // Shared by the two handlers, which stay routed in the fixture after this loop pass is
        // over, so a local object would be gone too early.
        auto meeting = std::make_shared<Rendezvous>();
        catalogue.fake.route("/t/p/w500/heat.png", [meeting](const FakeRequest&, std::size_t) {
            return meeting->meet(0) ? image(Images::get().png) : FakeReply::withStatus(503);
        });
        FakeReply otherReply = c.kind == MediaKind::audio ? recordings({recordingJSON(recordingID, "Some Song", 95)})
                                                          : image(Images::get().jpeg);
        (c.kind == MediaKind::audio ? brainzFake : catalogue.fake)
            .route(c.route, [meeting, otherReply](const FakeRequest&, std::size_t) {
                return meeting->meet(1) ? otherReply : FakeReply::withStatus(503);
            });
        // The vector has no lock, so the test counts on the callback not being run by two threads
        // at once.
        std::vector<std::string> names;
        auto summary = enricher()->run(Enricher::defaultLimit, std::nullopt,
                                       [&](const std::string& name) { names.push_back(name); });

        EXPECT_EQ(summary.text(), "matched 2, refused 0, unreachable 0, artwork 2");
        EXPECT_EQ(row("/Movies/Heat.1995.mkv")["artwork_path"], (art / "tmdb-949.jpg").string());
        EXPECT_EQ(row(c.other)["artwork_path"], (art / c.artwork).string());
        // Which row finishes first is not fixed. Once sorted, both other names, starting with "0"
        // and "G", come before "Heat.1995.mkv".
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{fs::path(c.other).filename().string(), "Heat.1995.mkv"}));
    }
}

// Rows are added just before the run that should look them up; the earlier ones are filed by then,
// so each run here deals with one song. The identifier is asked first, and the name search takes
// over when its answer leads nowhere.
TEST_F(EnricherTest, SoundComesFirstAndFallsBackToTheName) {
    add("/Music/Some Song.mp3", MediaKind::audio);
    brainzFake.route("/ws/2/recording/" + recordingID, FakeReply::withStatus(404));
    // The name search returns a different id from the one found by sound, so match_id tells which
    // of the two ways filed the row.
    brainzFake.route("/ws/2/recording", recordings({recordingJSON(groupID, "Some Song", 100, false)}));
    auto lacking = std::make_shared<IdentifierScript>(RecordingIdentification::matched(recordingID, 0.9));
    auto summary = enricher(true, lacking)->run(Enricher::defaultLimit);
    EXPECT_EQ(summary.matched, 1);
    EXPECT_EQ(summary.matchedBySound, 0);
    EXPECT_EQ(row("/Music/Some Song.mp3")["match_id"], groupID);
    EXPECT_EQ(logged, std::vector<std::string>{"ORLEN_ACOUSTID path=filename file=Some Song.mp3: MusicBrainz has no recording " + recordingID});

    add("/Music/Other Song.mp3", MediaKind::audio);
    // Takes the place of the 404 above: the recording found by sound now exists, so no fallback is
    // needed.
    brainzFake.route("/ws/2/recording/" + recordingID, FakeReply::json(recordingJSON(recordingID, "Other Song", 100).dump()));
    auto known = std::make_shared<IdentifierScript>(RecordingIdentification::matched(recordingID, 0.9));
    summary = enricher(true, known)->run(Enricher::defaultLimit);
    EXPECT_EQ(summary.matchedBySound, 1);
    EXPECT_EQ(row("/Music/Other Song.mp3")["match_note"], Enricher::Note::namedBySound);

    add("/Music/Third Song.mp3", MediaKind::audio);
    // An identifier that refuses is logged with its reason, under the same prefix as the recording
    // that MusicBrainz lacked.
    auto unsure = std::make_shared<IdentifierScript>(RecordingIdentification::refused("no fingerprint match"));
    enricher(true, unsure)->run(Enricher::defaultLimit);
    EXPECT_EQ(logged.back(), "ORLEN_ACOUSTID path=filename file=Third Song.mp3: by sound, no fingerprint match");
}

// Lookups work as usual and just the final write fails. One row would have been refused and the
// other filed, and both count as unreachable, so the other counters go up only for results the
// store has accepted.
TEST_F(EnricherTest, AWriteTheStoreRefusesIsUnreachable) {
    add("/Movies/Unknown Thing 2003.mkv");
    add("/Movies/Heat.1995.mkv");
    // The trigger fires on updates that set either time, so adding rows and reading them still
    // work. ABORT undoes the whole statement, which is why both rows stay untouched.
    sql("CREATE TRIGGER nope BEFORE UPDATE ON items WHEN new.match_failed_at IS NOT NULL OR new.matched_at IS NOT NULL "
        "BEGIN SELECT RAISE(ABORT, 'read only'); END;");
    auto summary = enricher()->run(Enricher::defaultLimit);
    EXPECT_EQ(summary.refused, 0);
    EXPECT_EQ(summary.matched, 0);
    EXPECT_EQ(summary.unreachable, 2);
    EXPECT_TRUE(untouched("/Movies/Unknown Thing 2003.mkv"));
    EXPECT_TRUE(untouched("/Movies/Heat.1995.mkv"));
}

// Follows the calls behind naming by hand: candidates lists choices, apply files the picked one,
// and illustrate looks for a picture for a given title. The steps build on each other, since the
// same two rows are reused to the end.
TEST_F(EnricherTest, ManualNaming) {
    add("/Movies/home movie.mkv");
    add("/Music/tune.mp3", MediaKind::audio);
    // Adds to the films loaded in SetUp, so the search for "Heat" now finds two. This one has no
    // year, which is why its detail is just "TMDB".
    catalogue.load(json::parse(R"({"films": [{"id": 5, "title": "Heat Wave", "votes": 2, "poster": "/wave.jpg"}]})").value());
    catalogue.fake.route("/t/p/w500/wave.jpg", FakeReply::withStatus(500));

    auto e = enricher();
    auto films = e->candidates("Heat", MediaKind::video, 6);
    ASSERT_EQ(films.size(), 2u);
    EXPECT_EQ(films[0].id, "tmdb-949");
    EXPECT_EQ(films[0].detail, "1995 \u00B7 TMDB");
    EXPECT_EQ(films[0].posterURL, catalogue.fake.origin() + "/t/p/w500/heat.png");
    EXPECT_EQ(films[1].detail, "TMDB");

    // A poster that cannot be had: filed all the same, with the picked-no-art note.
    EXPECT_TRUE(e->apply(films[1], "/Movies/home movie.mkv", MediaKind::video));
    auto picked = row("/Movies/home movie.mkv");
    // A picked film is filed under the candidate's own id, prefix included, where a run stores the
    // bare number, such as "949".
    EXPECT_EQ(picked["match_id"], "tmdb-5");
    EXPECT_EQ(picked["match_source"], "tmdb");
    EXPECT_EQ(picked["match_note"], Enricher::Note::pickedNoArt);

    try {
        enricher(false)->candidates("Heat", MediaKind::video, 6);
        // Reached only if candidates returns without throwing.
        ADD_FAILURE() << "no film service";
    } catch (const Enricher::CandidateError& error) {
        EXPECT_EQ(std::string(error.what()), "Add a TMDB key in Settings and we can search for films.");
    }
    std::size_t asked = catalogue.fake.count();
    // Without TMDB no request is sent and the result is false, but the row still gets a note that
    // gives the reason.
    EXPECT_FALSE(enricher(false)->illustrate("/Movies/home movie.mkv", "Heat", MediaKind::video));
    EXPECT_EQ(catalogue.fake.count(), asked);
    EXPECT_EQ(row("/Movies/home movie.mkv")["match_note"], Enricher::Note::namedNoKey);
    EXPECT_TRUE(e->illustrate("/Movies/home movie.mkv", "Heat", MediaKind::video));
    EXPECT_EQ(row("/Movies/home movie.mkv")["artwork_path"], (art / "tmdb-949.jpg").string());

    // Recordings: the score decides, and the detail lists what is known.
    brainzFake.route("/ws/2/recording", recordings({recordingJSON(recordingID, "Tune", 89)}));
    auto tunes = e->candidates("Tune", MediaKind::audio, 6);
    ASSERT_EQ(tunes.size(), 1u);
    EXPECT_EQ(tunes[0].detail, "The Band \u00B7 The Album \u00B7 1999");
    EXPECT_EQ(tunes[0].confidence, 89);
    EXPECT_FALSE(e->illustrate("/Music/tune.mp3", "Tune", MediaKind::audio));
    EXPECT_EQ(row("/Music/tune.mp3")["match_note"], Enricher::Note::namedNoArt);
    // Applying it searches once more for the same recording and takes its cover.
    EXPECT_TRUE(e->apply(tunes[0], "/Music/tune.mp3", MediaKind::audio));
    EXPECT_EQ(row("/Music/tune.mp3")["artwork_path"], (art / ("caa-" + releaseID + ".jpg")).string());
    // The search made by apply asks for 6 results, where a run asks for 5.
    EXPECT_EQ(brainzFake.requests().back().param("limit"), "6");

    brainzFake.route("/ws/2/recording", FakeReply::withStatus(500));
    // A failing service throws, so it cannot be mistaken for an empty list of candidates.
    EXPECT_THROW(e->candidates("Tune", MediaKind::audio, 6), Enricher::CandidateError);
}

}  // namespace
}  // namespace orlen
