// The Dropbox source signed out with rclone: listing passes and folder
// choices through Debian's rclone over an alias remote (and stub scripts),
// title matching over its own library store, the verification report, the
// speaker check's answer on rclone, and the settings render samples.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "Dropbox/DropboxReport.hpp"
#include "Dropbox/DropboxSource.hpp"
#include "DropboxVerify/DropboxSourceVerify.hpp"
#include "Dropbox/SignInStandIn.hpp"
#include "MediaLibrary/LibraryStore.hpp"
#include "MediaMetadata/MusicBrainz.hpp"
#include "MediaMetadata/ProviderCooldown.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Music/MusicFixture.hpp"
#include <sqlite3.h>
#include "support/EnvScope.hpp"
#include "support/FakeCatalogue.hpp"
#include "support/LoopWaits.hpp"
#include "support/SilentListener.hpp"
#include "support/TestEnv.hpp"
#include "support/ThreadCount.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

// A signed-out source with everything it needs around it, in a fresh folder. Tests fill the public
// members first, then call make(), then drive the source. The members are declared in dependency
// order: support is built from folder, and signIn takes the timeline, so moving one of those above
// what it uses would break construction.
struct RcloneWorld {
    fs::path folder = test::freshFolder("dropbox-rclone-pass");
    fs::path support = folder / "support";
    Defaults defaults{"orlen.test", support, Defaults::Mode::Memory};
    NotificationCenter notifications;
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>(1'700'000'000);
    test::SignInStandIn signIn{timeline};
    // Read through a lambda that captures this world, not copied into the services, so the path
    // can be swapped for a stub script.
    std::optional<std::string> rclone = "/usr/bin/rclone";
    EnvMap environment;
    std::vector<std::string> lines;
    // Counts changed notifications. They are delivered on the main loop, so the number is settled
    // only after test::drainPosted().
    int changed = 0;
    NotificationCenter::Token counting;
    RequestPacer pacer{0};
    std::unique_ptr<test::EnvScope> config;
    DropboxMusic* music = nullptr;
    // Last word on the services before the source is built; tests use it to put in a TMDB client.
    std::function<void(DropboxSourceServices&)> more;
    std::unique_ptr<DropboxSource> source;

    RcloneWorld() {
        // With nobody signed in, the source works as the owner "rclone", the key that choose()
        // stores under and that the index checks name.
        signIn.signedIn = false;
        fs::create_directories(support);
        fs::create_directories(folder / "tree/Films/Sub");
        fs::create_directories(folder / "tree/Empty");
        fs::create_directories(folder / "tree/Music");
        // Films holds one video with an upper-case extension, one file that is not playable and
        // one episode in a subfolder. That gives two expected ids out of three files, and shows
        // that the listing goes below the chosen folder.
        std::ofstream(folder / "tree/Films/FILM.MKV") << "0123456789";
        std::ofstream(folder / "tree/Films/notes.txt") << "x";
        std::ofstream(folder / "tree/Films/Sub/Show.S01E02.Pilot.mp4") << "01";
        std::ofstream(folder / "tree/Music/song.mp3") << "ID3";
        // The alias makes the remote "dropbox" point at the local tree, so a chosen folder such as
        // "Films" resolves to tree/Films and real rclone runs without a network.
        std::ofstream(folder / "rclone.conf") << "[dropbox]\ntype = alias\nremote = " << (folder / "tree").string()
                                              << "\n";
        config = std::make_unique<test::EnvScope>("RCLONE_CONFIG", (folder / "rclone.conf").c_str());
        counting = notifications.observe(DropboxSource::changedNotification, [this](const Notification&) { ++changed; },
                                         NotificationCenter::Delivery::MainLoop);
    }
    // The source goes first, then the main loop is drained, so that work it had already posted
    // runs while the counter and the lines it may touch still exist.
    ~RcloneWorld() {
        source.reset();
        EXPECT_TRUE(test::drainPosted());
    }
    void choose(std::vector<std::string> folders) {
        // Folder choices are kept per owner: the setting is an object from owner to list, here
        // with the single key "rclone".
        defaults.set("orlen.dropbox.foldersByOwner", json::Value{{"rclone", folders}});
    }
    // Builds the source from the members as they stand now. The environment is read for
    // verification settings here, so entries added later would not reach that reading.
    void make() {
        // The services are filled by position, so this order has to follow the order of the
        // struct's fields.
        DropboxSourceServices services{defaults, notifications, signIn, support, environment,
                                       [this] { return rclone; }, timeline, "test.will-terminate",
                                       [this](std::string_view line) { lines.emplace_back(line); }, std::nullopt};
        services.makeBrainz = [this] {
            MusicBrainz::Options options;
            // A loopback base keeps any lookup by this client away from the public MusicBrainz
            // service.
            options.base = ServiceBase::parse("http://127.0.0.1:9").value();
            return std::make_unique<MusicBrainz>("OrlenMediaLibrary", "0.1", "https://example.invalid", pacer, Clock::system(),
                                                 options);
        };
        services.reportFile = folder / "report.txt";
        services.music = music;
        services.run = DropboxSourceVerify::read(environment);
        // Runs after the defaults above, so a test can replace any of them.
        if (more) more(services);
        source = std::make_unique<DropboxSource>(std::move(services));
    }
    // Waits until exactly this many passes were attempted and none is running. The count is
    // compared for equality, so an unexpected extra pass makes the wait fail instead of slipping
    // by.
    bool passDone(int attempts) {
        return test::waitFor([&] { return source->life().attempts == attempts && !source->scanning.get(); });
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& entry : source->entries()) out.push_back(entry.id);
        return out;
    }
    // Writes a shell script to stand in for rclone; it ignores its arguments, so it behaves the
    // same for any command. The file name is fixed, so a second stub in the same world replaces
    // the first.
    fs::path stub(const std::string& body) {
        auto path = folder / "rclone-stub";
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        // Without the execute permission the script could not be started as a program.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
};

const char* missingSentence =
    "Could not list: Missing (Dropbox may be rate-limiting; the previous listing is kept; try again in a few "
    "minutes).";

TEST(DropboxSourceRclone, APassListsEachChosenFolderAndNamesTheFailedOnes) {
    RcloneWorld world;
    // One folder with videos, one that exists but is empty and one that does not exist, so a
    // single pass meets all three outcomes.
    world.choose({"Films", "Empty", "Missing"});
    world.make();
    world.source->scan();
    ASSERT_TRUE(world.passDone(1));
    // notes.txt is left out, FILM.MKV is taken despite its capitals, and the failure of Missing
    // does not cost Films its entries.
    EXPECT_EQ(world.ids(), (std::vector<std::string>{"Films/FILM.MKV", "Films/Sub/Show.S01E02.Pilot.mp4"}));
    EXPECT_EQ(world.source->entries().front().kind, "video");
    EXPECT_EQ(world.source->problem.get(), std::optional<std::string>(missingSentence));
    // An empty folder is a successful listing of zero items: it gets a count and an index record,
    // and it is not named in the problem sentence.
    EXPECT_EQ(world.source->counts.get().at("Empty"), 0u);
    EXPECT_TRUE(world.source->index().has("Empty", std::string("rclone")));
    EXPECT_EQ(world.source->scanningFolder.get(), std::nullopt);
    // The listing went to the rclone owner's file.
    EXPECT_TRUE(fs::exists(world.support / "dropbox-index-rclone.json"));
}

TEST(DropboxSourceRclone, AListingThatExitsWithAnErrorFailsWhateverItPrinted) {
    RcloneWorld world;
    // The output is a well-formed listing with one playable file, so only the exit status of 1 can
    // be what makes the folder fail.
    world.rclone = world.stub("echo '[{\"Path\":\"a.mp4\",\"Size\":1}]'; exit 1").string();
    world.choose({"Films"});
    world.make();
    world.source->scan();
    ASSERT_TRUE(world.passDone(1));
    EXPECT_TRUE(world.ids().empty());
    EXPECT_EQ(world.source->problem.get(),
              std::optional<std::string>("Could not list: Films (Dropbox may be rate-limiting; the previous listing "
                                         "is kept; try again in a few minutes)."));
}

TEST(DropboxSourceRclone, ASignInDuringAPassDropsItsResults) {
    RcloneWorld world;
    auto gate = world.folder / "go";
    // The script loops until the gate file appears, which holds the pass open for as long as the
    // test needs. Only then does it print a listing that would otherwise be accepted.
    world.rclone =
        world.stub("while [ ! -e '" + gate.string() + "' ]; do sleep 0.05; done; echo '[{\"Path\":\"a.mp4\",\"Size\":1}]'")
            .string();
    world.choose({"Films"});
    world.make();
    world.source->scan();
    // The sign-in has to fall inside the pass, so the test first sees the folder being scanned.
    ASSERT_TRUE(test::waitFor([&] { return world.source->scanningFolder.get() == std::optional<std::string>("Films"); }));
    world.signIn.signedIn = true;  // a new viewer: the pass's ticket is no longer current
    std::ofstream(gate) << "";
    // Any attempt count from one up is accepted here, unlike in passDone(); the cleared folder
    // name marks the end of the listing.
    ASSERT_TRUE(test::waitFor([&] { return world.source->life().attempts >= 1 && !world.source->scanningFolder.get(); }));
    // Back to the signed-out state the pass began in before looking at the entries. The index
    // check names its owner, so it shows that nothing was stored for "rclone" either.
    world.signIn.signedIn = false;
    EXPECT_TRUE(world.ids().empty());
    EXPECT_FALSE(world.source->index().has("Films", std::string("rclone")));
}

TEST(DropboxSourceRclone, ChoicesAreTheFoldersBelowEachParentInOneSortedList) {
    RcloneWorld world;
    // Gives this parent two levels, so the list has to reach Videos/Old and not stop at Videos.
    fs::create_directories(world.folder / "tree/1_non-synced folders/Videos/Old");
    fs::create_directories(world.folder / "tree/1_non-synced folders/Books");
    world.choose({"Films"});
    world.make();
    world.source->loadChoices();
    ASSERT_TRUE(test::waitFor([&] { return !world.source->choices.get().empty(); }));
    // Not every subfolder is offered: Films/Sub exists in the tree but is absent, while
    // 1_non-synced folders/Videos/Old is present. The results for the different parents are merged
    // and sorted as plain strings, so the digit comes before the capitals.
    EXPECT_EQ(world.source->choices.get(),
              (std::vector<std::string>{"1_non-synced folders", "1_non-synced folders/Books",
                                        "1_non-synced folders/Videos", "1_non-synced folders/Videos/Old", "Empty",
                                        "Films", "Music"}));
}

TEST(DropboxSourceRclone, VideosTakeWhatTheirLibraryStoreMatchedInOneRunAtATime) {
    RcloneWorld world;
    {
        // The store is filled inside its own block so that this handle is released before the
        // source starts using the same file.
        auto store = LibraryStore::open(world.support / "dropbox-library.sqlite");
        ASSERT_TRUE(store);
        // The sizes 10 here and 2 for the episode are the byte lengths the world wrote to disk, so
        // the rows agree with what rclone lists.
        ASSERT_TRUE((*store)->upsert(MediaItem{"Films/FILM.MKV", MediaKind::video, 10, 0}));
        ASSERT_TRUE((*store)->setMatch("Films/FILM.MKV", LibraryStore::Match{"The Film", "1999", "/art/tmdb-1.jpg",
                                                                            "tmdb", "tmdb-1", std::nullopt,
                                                                            std::nullopt}));
        // The episode was refused before; without a film service it stays unmatched.
        ASSERT_TRUE((*store)->upsert(MediaItem{"Films/Sub/Show.S01E02.Pilot.mp4", MediaKind::video, 2, 0}));
        ASSERT_TRUE((*store)->setMatchFailed("Films/Sub/Show.S01E02.Pilot.mp4", "No episode found."));
    }
    world.choose({"Films", "Music"});
    world.make();
    world.source->scan();
    ASSERT_TRUE(world.passDone(1));
    // The pass asked for a run; a second request while it runs is dropped.
    world.source->enrichVideos();
    // Not enriching is also true before a run starts, so the wait asks for a published result as
    // well.
    ASSERT_TRUE(test::waitFor([&] { return !world.source->enriching() && !world.source->enrichment.get().empty(); }));
    EXPECT_TRUE(test::drainPosted());
    // Taken after draining, so notifications from the first run are already in the baseline and
    // cannot be counted against the second.
    int afterRun = world.changed;
    // Only the film counts; the episode with the recorded refusal gets no entry.
    EXPECT_EQ(world.source->enrichment.get().size(), 1u);
    // A second run republishes once.
    world.source->enrichVideos();
    world.source->enrichVideos();
    ASSERT_TRUE(test::waitFor([&] { return world.changed > afterRun && !world.source->enriching(); }));
    EXPECT_TRUE(test::drainPosted());
    // Two requests, one notification: the second call came while the first run was going and was
    // dropped, not queued.
    EXPECT_EQ(world.changed, afterRun + 1);

    // The library: serving through rclone once the child listens.
    ASSERT_TRUE(test::waitFor([&] { return world.source->library().has_value(); }));
    auto library = *world.source->library();
    std::map<std::string, MeshEntry> byID;
    for (auto& entry : library.entries) byID[entry.id] = entry;
    EXPECT_EQ(byID.at("Films/FILM.MKV").title, "The Film");
    EXPECT_EQ(byID.at("Films/FILM.MKV").artwork, "file:///art/tmdb-1.jpg");
    const auto& episode = byID.at("Films/Sub/Show.S01E02.Pilot.mp4");
    // With no match to draw on, these come from the file name: Show.S01E02.Pilot.mp4 gives series
    // Show, season 1, episode 2.
    EXPECT_EQ(episode.series, "Show");
    EXPECT_EQ(episode.season, 1);
    EXPECT_EQ(episode.episode, 2);
    EXPECT_EQ(byID.at("Music/song.mp3").artwork, std::nullopt);  // no music library given
}

// A poster made by ffmpeg, as TMDB's image host would serve it.
std::string posterJPEG(const fs::path& folder) {
    auto path = folder / "poster.jpg";
    auto made = test::run({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x64", "-frames:v",
                           "1", "-y", path.string()});
    // gtest's ASSERT macros return nothing and so cannot be used in a function that returns a
    // string. A failed ffmpeg is recorded here, and the caller gets whatever could be read, or an
    // empty body.
    EXPECT_EQ(made.status, 0) << made.err;
    return AtomicFile::read(path).value_or("");
}

// The run against the tests' own TMDB: a film and an episode of the listing
// are matched live, the poster is cached beside the store, and the library
// shows the matched titles; a name TMDB does not know stays as listed.
TEST(DropboxSourceRclone, ARunMatchesListedVideosAgainstTMDB) {
    RcloneWorld world;
    // Joins FILM.MKV, which the catalogue does not know, so one run meets both a hit and a miss
    // among films.
    std::ofstream(world.folder / "tree/Films/Heat.1995.mkv") << "0123";
    test::FakeCatalogue catalogue(json::parse(R"({
        "films": [{"id": 949, "title": "Heat", "year": "1995", "votes": 900, "poster": "/heat.jpg"}],
        "shows": [{"id": 10, "name": "Show", "firstAir": "2011-03-01", "votes": 400,
                   "seasons": {"1": [{"number": 1, "name": "Opening"}, {"number": 2, "name": "Second Night"}]}}]})")
                                      .value());
    // The path is the image prefix and size followed by the poster value "/heat.jpg" from the
    // catalogue above.
    catalogue.fake.route("/t/p/w500/heat.jpg",
                         test::FakeReply{200, {{"Content-Type", "image/jpeg"}}, posterJPEG(world.folder)});
    ProviderCooldown cooldown;
    world.more = [&](DropboxSourceServices& services) {
        services.makeTMDB = [&]() -> std::unique_ptr<TMDB> {
            // One origin serves as both endpoints, so searches and poster downloads reach the same
            // fake and can be counted there.
            auto base = *ServiceBase::parse(catalogue.fake.origin());
            auto client = std::make_unique<TMDB>("test-key", TMDB::Endpoints{base, base}, cooldown, Clock::system());
            // An empty pause keeps the client from spending real time on its waits.
            client->setPause([](double) {});
            return client;
        };
    };
    world.choose({"Films", "Music"});
    world.make();
    world.source->scan();
    ASSERT_TRUE(world.passDone(1));
    // The pass itself asks for the run.
    ASSERT_TRUE(test::waitFor([&] { return !world.source->enriching() && !world.source->enrichment.get().empty(); }));
    // Each title is searched once, without extension or year: Heat.1995.mkv is asked for as
    // "Heat". The song in Music leads to no search.
    EXPECT_EQ(catalogue.asked("/3/search/movie"), (std::vector<std::string>{"FILM", "Heat"}));
    EXPECT_EQ(catalogue.asked("/3/search/tv"), std::vector<std::string>{"Show"});
    // Only Heat has a poster in the catalogue, so there is one image request.
    EXPECT_EQ(catalogue.count("/t/p/"), 1u);
    ASSERT_TRUE(test::waitFor([&] { return world.source->library().has_value(); }));
    auto library = *world.source->library();
    std::map<std::string, MeshEntry> byID;
    for (auto& entry : library.entries) byID[entry.id] = entry;
    const auto& heat = byID.at("Films/Heat.1995.mkv");
    EXPECT_EQ(heat.title, "Heat");
    // Stops the test before the optional is dereferenced below.
    ASSERT_TRUE(heat.artwork);
    ASSERT_TRUE(heat.artwork->starts_with("file://" + (world.support / "artwork").string() + "/")) << *heat.artwork;
    EXPECT_TRUE(fs::exists(heat.artwork->substr(std::string_view("file://").size())));
    const auto& episode = byID.at("Films/Sub/Show.S01E02.Pilot.mp4");
    // The matched episode name replaces the "Pilot" of the file name, while series and numbers
    // stay the same.
    EXPECT_EQ(episode.title, "Second Night");
    EXPECT_EQ(episode.series, "Show");
    EXPECT_EQ(episode.season, 1);
    EXPECT_EQ(episode.episode, 2);
    const auto& film = byID.at("Films/FILM.MKV");
    // A miss falls back to the title derived from the path and leaves the artwork unset, not
    // empty.
    EXPECT_EQ(film.title, DropboxIndex::title("Films/FILM.MKV"));
    EXPECT_EQ(film.artwork, std::nullopt);
    // Heat and the episode; FILM was searched for but adds no entry.
    EXPECT_EQ(world.source->enrichment.get().size(), 2u);
}

// The source goes while its run waits on a TMDB that never answers (and
// would wait far longer than the bound below): the run's request is let go
// at once and its thread joined, and nothing of it reaches the program after.
TEST(DropboxSourceRclone, ASourceGoneWhileItsRunWaitsOnTMDBEndsTheRunAtOnce) {
    // Twenty times the 30 second bound below, so a run that merely timed out could not pass for
    // one that was ended.
    constexpr double longWait = 600;
    test::SilentListener silent;
    ASSERT_FALSE(silent.origin().empty());
    RcloneWorld world;
    // Connect, idle and request waits are all raised; a shorter one left in place could end the
    // request by itself and hide a source that does not cancel it.
    HttpClient::Options patient;
    patient.connectTimeout = longWait;
    patient.idleTimeout = longWait;
    auto session = std::make_shared<HttpClient>(patient);
    ProviderCooldown cooldown;
    world.more = [&](DropboxSourceServices& services) {
        services.makeTMDB = [&]() -> std::unique_ptr<TMDB> {
            auto base = *ServiceBase::parse(silent.origin());
            auto client =
                std::make_unique<TMDB>("test-key", TMDB::Endpoints{base, base}, cooldown, Clock::system(), session);
            client->setRequestWait(longWait);
            return client;
        };
    };
    world.choose({"Films"});
    world.make();
    world.source->scan();
    ASSERT_TRUE(world.passDone(1));
    ASSERT_TRUE(world.source->enriching());
    // The request must really be waiting at the listener. Destroying the source earlier would
    // prove nothing about ending a blocked run.
    ASSERT_TRUE(test::pollFor([&] { return silent.pending(); }));
    ASSERT_TRUE(test::drainPosted());
    // The baseline for the last check, taken after the pass's own notifications were delivered.
    const int changed = world.changed;

    const auto start = std::chrono::steady_clock::now();
    // The destructor under test. The world's own destructor later resets a pointer that is already
    // empty, which does nothing.
    world.source.reset();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30);
    EXPECT_TRUE(silent.firstLetGo()) << "the run's request still waits for its answer";
    EXPECT_EQ(test::threadsNamed("orlen.dropbox"), 0) << "a thread of the source still runs";
    // Gives anything the run may still have posted a chance to arrive before the count is
    // compared.
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(world.changed, changed) << "the ended run told the program of a change";
}

TEST(DropboxSourceRclone, AListingWithoutVideosStartsNoRun) {
    RcloneWorld world;
    // Music holds a single mp3, so the listing has an entry but no video to match.
    world.choose({"Music"});
    world.make();
    world.source->scan();
    ASSERT_TRUE(world.passDone(1));
    EXPECT_TRUE(test::drainPosted());
    int before = world.changed;
    world.source->enrichVideos();
    // Checked straight after the call, without waiting: the request is turned down before a run is
    // marked as started.
    EXPECT_FALSE(world.source->enriching());
    EXPECT_TRUE(test::drainPosted());
    EXPECT_EQ(world.changed, before);
    EXPECT_TRUE(world.source->enrichment.get().empty());
}

TEST(DropboxSourceRclone, AVerificationInstanceReportsAFolderWithNothingPlayable) {
    RcloneWorld world;
    // No choose() here: the folder to list comes from this variable, not from the stored choices.
    world.environment["ORLEN_VERIFY_DROPBOX"] = "Empty";
    // (A folder with playable files is listed: see the music report.)
    auto speaker = world.folder / "speaker.txt";
    world.environment["ORLEN_VERIFY_SPEAKER"] = speaker.string();
    world.make();
    // The pass is started by the timeline once this delay has gone by, so the test moves the
    // manual clock and does not call scan().
    world.timeline->advance(DropboxSource::verifyPassDelay);
    ASSERT_TRUE(world.passDone(1));
    auto report = AtomicFile::read(world.folder / "report.txt");
    ASSERT_TRUE(report);
    int port = world.source->servePort();
    // The whole text is compared, so key order and the closing newline count too. The port is
    // taken from the source because it is not fixed. No items means no probe, yet the report still
    // ends as done.
    EXPECT_EQ(*report, "folder=Empty\nitems=0\nrail=rclone\nserve=false\nport=" + std::to_string(port) +
                           "\nasked=47839\nseconds=0\nprobe=none\nstate=done\n");
    // Owner read and write and nothing else, so group and others have no access to the report.
    EXPECT_EQ(fs::status(world.folder / "report.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The speaker check on rclone: its one line, once per process.
    auto lines = AtomicFile::read(speaker);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, "NOT MEASURED: the native Dropbox rail is not up (rail=rclone)\n");
    // The same sentence also goes to the log, with the variable's name in front and without the
    // newline.
    EXPECT_NE(std::find(world.lines.begin(), world.lines.end(),
                        "ORLEN_VERIFY_SPEAKER NOT MEASURED: the native Dropbox rail is not up (rail=rclone)"),
              world.lines.end());
    // With the file removed, a second answer would show up as a new file. Neither a direct repeat
    // nor one after restarting the server may write it.
    fs::remove(speaker);
    world.source->verifySpeakerPathIfAsked();
    world.source->restartServe();
    world.source->verifySpeakerPathIfAsked();
    EXPECT_FALSE(fs::exists(speaker));
    // No enrichment in a verification instance.
    world.source->enrichVideos();
    EXPECT_FALSE(world.source->enriching());
}

TEST(DropboxSourceRclone, RenderSamplesShowTheListedAndTheLoadingState) {
    RcloneWorld world;
    world.environment["ORLEN_VERIFY_SETTINGS_RENDER"] = "1";
    world.make();
    // The argument picks the state: false shows a finished listing with counts and a time, true
    // shows a scan in progress.
    world.source->renderSamplePhase(false);
    EXPECT_FALSE(world.source->scanning.get());
    EXPECT_EQ(world.source->counts.get(),
              (std::map<std::string, std::size_t>{{"Sample folder 1", 120}, {"Sample folder 2", 240}}));
    EXPECT_EQ(world.source->lastScan.get(), std::optional<double>(1'793'000'000));
    world.source->renderSamplePhase(true);
    EXPECT_TRUE(world.source->scanning.get());
    EXPECT_EQ(world.source->scanningFolder.get(), std::optional<std::string>("Sample folder 1"));
    // The loading state clears what the listed state set, so the two calls can follow one another
    // on one source.
    EXPECT_TRUE(world.source->counts.get().empty());
    EXPECT_EQ(world.source->lastScan.get(), std::nullopt);

    RcloneWorld ordinary;
    ordinary.choose({"Films"});
    ordinary.make();
    // Without the render variable the same call must leave the source's own counts and scan time
    // alone.
    ordinary.source->renderSamplePhase(false);
    EXPECT_FALSE(ordinary.source->counts.get().contains("Sample folder 1"));
    EXPECT_FALSE(ordinary.source->lastScan.get() == std::optional<double>(1'793'000'000));
}

TEST(DropboxSourceRclone, WithMusicTheReportWaitsForTheFirstTagOfTheOneAlbum) {
    RcloneWorld world;
    fs::create_directories(world.folder / "tree/Songs/Artist/Album");
    std::vector<MeshEntry> tracks;
    for (const char* name : {"1 one.mp3", "2 two.mp3", "3 three.mp3"}) {
        std::ofstream(world.folder / "tree/Songs/Artist/Album" / name) << "ID3";
        // The same three paths rclone will list, given to the music library by hand so that it
        // knows them before the pass.
        tracks.push_back(musictest::listed(std::string("Songs/Artist/Album/") + name));
    }
    // One of the three read already, as a music store another run left.
    auto home = world.folder / "music";
    fs::create_directories(home);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((home / "dropbox-music.sqlite").c_str(), &db), SQLITE_OK);
    // Only the first track gets a row, with tagged_at set and failed_at left null. The other two
    // stay unread, which is where the total of 3 and tagged of 1 below come from.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE meta(k TEXT PRIMARY KEY, v TEXT);INSERT INTO meta VALUES('schema','1');"
                           "CREATE TABLE tracks(path TEXT PRIMARY KEY, title TEXT, artist TEXT, album TEXT, "
                           "album_artist TEXT, track INTEGER, disc INTEGER, year INTEGER, artwork TEXT, tagged_at "
                           "REAL, failed_at REAL);"
                           "INSERT INTO tracks(path,title,artist,album,tagged_at) VALUES('Songs/Artist/Album/1 "
                           "one.mp3','One','Artist','Album',1.7e9);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before DropboxMusic is built on the same file.
    sqlite3_close(db);
    musictest::Rig rig;
    DropboxMusic::Setup setup;
    setup.home = home;
    DropboxMusic music(setup, rig.services());
    music.update(tracks, musictest::base);
    // Confirms the starting state before the source is involved: the two unread tracks do not add
    // albums of their own.
    ASSERT_EQ(music.total.get(), 3);
    ASSERT_EQ(music.tagged.get(), 1);
    ASSERT_EQ(music.state().albums->size(), 1u);

    // Has to be set before make(), which copies the pointer into the services. The world does not
    // own the library.
    world.music = &music;
    world.environment["ORLEN_VERIFY_DROPBOX"] = "Songs";
    world.environment["ORLEN_VERIFY_MUSIC"] = "1";
    world.make();
    world.timeline->advance(DropboxSource::verifyPassDelay);
    ASSERT_TRUE(world.passDone(1));
    // The first poll falls due 2 s after the probe: move on until the report is there.
    std::optional<std::string> report;
    ASSERT_TRUE(test::waitFor([&] {
        report = AtomicFile::read(world.folder / "report.txt");
        // Each look that finds no report moves the clock one more poll interval. A single advance
        // could come before the poll was scheduled and then never trigger it.
        if (!report) world.timeline->advance(DropboxReport::pollSeconds);
        return report.has_value();
    }));
    // The newlines around each fragment pin whole lines, so items=3 cannot be satisfied by
    // items=30.
    EXPECT_NE(report->find("\nitems=3\nrail=rclone\n"), std::string::npos) << *report;
    // The probe is the track that already has tags.
    EXPECT_NE(report->find("\nprobe_id=Songs/Artist/Album/1 one.mp3\n"), std::string::npos) << *report;
    EXPECT_NE(report->find("\ntracks=3\ntagged=1\nalbums=1\n"), std::string::npos) << *report;
    EXPECT_NE(report->find("\nwindow=0\n"), std::string::npos) << *report;
    EXPECT_TRUE(report->ends_with("\nstate=done\n")) << *report;
}

}  // namespace
}  // namespace orlen
