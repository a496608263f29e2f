// The coordinator over real library files and real servers on loopback: the
// start sequence and its statuses, the remembered port, failures of the
// library file, the household sweep with an injected browse, rescans and the
// Dropbox and music wiring.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <thread>

#include "MediaLibrary/Scanner.hpp"
#include "MediaServe/MeshClient.hpp"
#include "MeshFixture.hpp"
#include "Support/SupportSettings.hpp"
#include "support/ListeningSockets.hpp"
#include "support/Waits.hpp"
#include "Mesh/OrlenLocalNetwork.hpp"
#include "Platform/NotificationCenter.hpp"

namespace orlen {
namespace {

using test::Household;
using Status = MeshCoordinator::Status;

constexpr bool userCopy = false;
constexpr bool testInstance = true;

// Another computer of the household: its own library file and server on loopback.
struct OtherComputer {
    std::filesystem::path folder = test::freshFolder("other");
    std::unique_ptr<LibraryStore> store;
    std::unique_ptr<MeshNode> node;
    explicit OtherComputer(const std::string& name, const std::vector<std::string>& files = {"Film.mkv"}) {
        for (const auto& f : files) test::writeFile(folder / "media" / f, 1000);
        store = std::move(*LibraryStore::open(folder / "library.sqlite"));
        auto items = Scanner().scan(folder / "media");
        EXPECT_TRUE(store->upsertAll(items));
        node = std::make_unique<MeshNode>(*store, name, folder / "artwork", std::make_shared<MeshRoutes>(),
                                          std::make_shared<MeshStreamClock>(Clock::system()));
        node->servedRoots = {(folder / "media").string()};
        EXPECT_TRUE(node->start(0, true, false));
    }
    MeshNode::Found found() const { return {node->displayName(), "127.0.0.1", node->port()}; }
};

// A browse that delivers what the test sets, counting its calls.
struct Browse {
    std::vector<MeshNode::Found> services;
    int calls = 0;
    MeshCoordinator::Discover function() {
        return [this](double, std::function<void(std::vector<MeshNode::Found>)> done) {
            ++calls;
            done(services);
        };
    }
};

TEST(MeshCoordinator, StartsIndexesServesAndComposesItsOwnLibraryFirst) {
    Household h;
    auto media = test::freshFolder("media");
    test::writeFile(media / "Movies" / "Heat (1995).mkv", 4000);
    test::writeFile(media / "Music" / "Song.mp3", 2000);
    h.make(h.setup({(media / "Movies").string(), (media / "Music").string(), (media / "Gone").string()}));
    std::vector<std::string> seen;
    auto watch = h.mesh->status.willSet.connect([&](const Status& s) { seen.push_back(s.text()); });
    h.mesh->start();
    ASSERT_TRUE(h.waitComposedWithSelf());
    ASSERT_TRUE(MainQueue::runUntil([&] { return h.mesh->enrichmentRuns() == 1; }, 30));
    ASSERT_TRUE(h.serving());
    // The statuses in the order of the work; a missing root still gets its
    // turn; the run looks at both files and files nothing.
    const std::string serving = "serving " + std::to_string(h.port()) + " 2";
    EXPECT_EQ(seen, (std::vector<std::string>{"indexing Movies", "indexing Music", "indexing Gone", serving,
                                              "enriching 0 2", serving}));
    EXPECT_EQ(h.shell.myPeerName, "Den");
    EXPECT_EQ(h.shell.attentionCount, 2);
    EXPECT_EQ(h.mesh->selfLibrary()->entries.size(), 2u);
    EXPECT_EQ(h.shell.reachableNames(), std::vector<std::string>{"Den"});
    EXPECT_TRUE(h.mesh->everSeen().empty());
    EXPECT_TRUE(h.mesh->lastSweep.get().has_value());
    EXPECT_TRUE(h.mesh->sweepTimerActive());
    // The first launch records its port.
    EXPECT_EQ(h.defaults->integer("orlen.mesh.port"), h.port());
}

// The remembered port, started directly on a server over an empty library.
TEST(MeshCoordinator, RemembersItsPortByTheTable) {
    auto folder = test::freshFolder("ports");
    auto store = std::move(*LibraryStore::open(folder / "library.sqlite"));
    // A port taken by another program for the whole test.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor busy(io, {boost::asio::ip::tcp::v6(), 0});
    auto busyPort = static_cast<std::int64_t>(busy.local_endpoint().port());
    struct Case {
        const char* what;
        std::optional<std::int64_t> stored;
        bool testInstance;
        bool expectStoredPort;               // the server listens on the stored value
        std::optional<std::int64_t> after;  // the preference afterwards; nullopt: the port got
    };
    const Case cases[] = {
        {"nothing remembered", std::nullopt, userCopy, false, std::nullopt},
        {"busy", busyPort, userCopy, false, busyPort},
        {"80 is never tried", 80, userCopy, false, 80},
        {"test instance records nothing", std::nullopt, testInstance, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Defaults defaults("com.marivone.orlen", test::freshFolder("prefs"), Defaults::Mode::File);
        if (c.stored) defaults.set("orlen.mesh.port", *c.stored);
        MeshNode node(*store, "Den", folder / "artwork", std::make_shared<MeshRoutes>(), std::make_shared<MeshStreamClock>(Clock::system()));
        ASSERT_TRUE(MeshCoordinator::startRemembered(node, defaults, c.testInstance));
        ASSERT_NE(node.port(), 0);
        // A test instance on 127.0.0.1 alone, a user's copy on every interface.
        const auto sockets = test::listeningOn(node.port());
        ASSERT_EQ(sockets.size(), 1u);
        EXPECT_EQ(sockets[0].loopback, c.testInstance) << sockets[0].address;
        if (c.stored) { EXPECT_NE(node.port(), *c.stored); }
        auto pref = defaults.integer("orlen.mesh.port");
        if (!c.after)
            EXPECT_EQ(pref, node.port());
        else if (*c.after == -1)
            EXPECT_FALSE(pref.has_value());
        else
            EXPECT_EQ(pref, *c.after);
    }
    // Recorded, then reused by the next start; 70000 is tried as 65535.
    Defaults defaults("com.marivone.orlen", test::freshFolder("prefs"), Defaults::Mode::File);
    std::uint16_t first = 0;
    {
        MeshNode node(*store, "Den", folder / "artwork", std::make_shared<MeshRoutes>(), std::make_shared<MeshStreamClock>(Clock::system()));
        ASSERT_TRUE(MeshCoordinator::startRemembered(node, defaults, userCopy));
        first = node.port();
    }
    MeshNode again(*store, "Den", folder / "artwork", std::make_shared<MeshRoutes>(), std::make_shared<MeshStreamClock>(Clock::system()));
    ASSERT_TRUE(MeshCoordinator::startRemembered(again, defaults, userCopy));
    EXPECT_EQ(again.port(), first);
    again.stop();
    defaults.set("orlen.mesh.port", std::int64_t{70000});
    MeshNode high(*store, "Den", folder / "artwork", std::make_shared<MeshRoutes>(), std::make_shared<MeshStreamClock>(Clock::system()));
    ASSERT_TRUE(MeshCoordinator::startRemembered(high, defaults, userCopy));
    EXPECT_EQ(high.port(), 65535);  // unless something on this machine holds 65535
}

TEST(MeshCoordinator, AnUnusableLibraryFileFailsWithItsErrorAndTheSweepStillComposes) {
    for (bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "a folder" : "garbage");
        Household h;
        if (folder)
            std::filesystem::create_directories(h.support / "library.sqlite" / "inside");
        else
            test::writeFile(h.support / "library.sqlite", 5000);
        h.dropbox.lib = PeerLibrary{"Dropbox", "http://127.0.0.1:9", {}};
        h.make(h.setup({}));
        h.mesh->start();
        ASSERT_TRUE(MainQueue::runUntil(
            [&] { return std::holds_alternative<Status::Failed>(h.mesh->status->value) && h.shell.meshApplied > 0; }, 30));
        auto message = std::get<Status::Failed>(h.mesh->status->value).message;
        auto opened = LibraryStore::open(h.support / "library.sqlite");
        ASSERT_FALSE(opened);
        EXPECT_EQ(message, opened.error().shown());
        EXPECT_EQ(h.shell.reachableNames(), std::vector<std::string>{"Dropbox"});
        EXPECT_EQ(h.mesh->node(), nullptr);
        // The file is left as it was.
        EXPECT_EQ(std::filesystem::is_directory(h.support / "library.sqlite"), folder);
    }
}

TEST(MeshCoordinator, SweepsComposeTheHouseholdInBrowseOrderThenDropbox) {
    OtherComputer a("Attic"), b("Basement"), c("Cellar");
    Household h;
    h.defaults->set(SupportSettings::localNetworkAsked.key(), true);
    Browse browse;
    // As the browse delivers them: by name. This computer's own service
    // (renamed by a collision) and a family computer named like this one.
    OtherComputer twin("Den");
    MeshNode::Found own{"Den #2", "127.0.0.1", 1, true};
    MeshNode::Found noURL{"Nowhere", "", 80};
    browse.services = {a.found(), b.found(), c.found(), twin.found(), own, noURL};
    auto s = h.setup({});
    s.discover = browse.function();
    h.make(std::move(s));
    h.dropbox.lib = PeerLibrary{"Dropbox", "http://127.0.0.1:9", {}};
    h.dropbox.trouble = "Dropbox is signed out.";
    h.mesh->start();
    ASSERT_TRUE(h.waitComposedWithSelf());
    ASSERT_TRUE(MainQueue::runUntil([&] { return h.shell.reachable.size() == 5; }, 30));
    EXPECT_EQ(h.shell.reachableNames(), (std::vector<std::string>{"Den", "Attic", "Basement", "Cellar", "Dropbox"}));
    // The twin shares this computer's name: the composition keeps one "Den",
    // its own, first; the own service never shows.
    EXPECT_EQ(h.shell.unreachable, std::vector<std::string>{"Nowhere"});
    EXPECT_FALSE(h.mesh->everSeen().contains("Den #2"));
    EXPECT_EQ(h.shell.sourceNotes["Dropbox"], "Dropbox is signed out.");
    EXPECT_EQ(h.music.lastBase, "http://127.0.0.1:9");

    // Cellar is switched off: the next sweep lists it as absent.
    // A sweep of the start may still be on its way with Cellar's answer: the
    // wait is for this one.
    c.node.reset();
    int mine = h.mesh->sweep();
    ASSERT_TRUE(MainQueue::runUntil([&] { return h.mesh->newestSweepApplied() >= mine; }, 30));
    EXPECT_EQ(h.shell.reachableNames(), (std::vector<std::string>{"Den", "Attic", "Basement", "Dropbox"}));
    EXPECT_EQ(h.shell.unreachable, (std::vector<std::string>{"Cellar", "Nowhere"}));
}

TEST(MeshCoordinator, FetchedLibrariesFollowTheListWhateverOrderTheyAnswerIn) {
    auto lib = [](const char* name) { return PeerLibrary{name, "http://127.0.0.1:1", {}}; };
    auto ordered = MeshCoordinator::inListOrder({lib("C"), lib("A"), lib("X"), lib("B")}, {"A", "B", "C"});
    std::vector<std::string> names;
    for (auto& l : ordered) names.push_back(l.peer);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "X"}));
}

TEST(MeshCoordinator, WithoutTheStoredAnswerNothingBrowsesEvenInATestInstance) {
    Household h;
    Browse browse;
    auto s = h.setup({});
    s.testInstance = testInstance;
    s.discover = browse.function();
    h.make(std::move(s));
    // The row counts as answered in a test instance; the network does not.
    EXPECT_TRUE(h.mesh->localNetworkAsked.get());
    h.dropbox.chosen = {"/Films"};
    h.mesh->start();
    ASSERT_TRUE(h.waitComposedWithSelf());
    EXPECT_EQ(browse.calls, 0);
    // Folders chosen but signed out: Dropbox is listed as absent.
    EXPECT_EQ(h.shell.unreachable, std::vector<std::string>{"Dropbox"});
    EXPECT_FALSE(h.mesh->node()->advertised());

    // The answer given: stored, a serving restart, a sweep that browses, the rooms.
    h.mesh->allowLocalNetwork();
    EXPECT_EQ(h.defaults->boolean(SupportSettings::localNetworkAsked.key()), true);
    EXPECT_EQ(h.rooms.refreshes, 1);
    ASSERT_TRUE(MainQueue::runUntil([&] { return browse.calls == 1; }, 30));
}

TEST(MeshCoordinator, FindFamilyBeforeTheAskShowsTheRowAgain) {
    Household h;
    Browse browse;
    auto s = h.setup({});
    s.testInstance = userCopy;
    s.discover = browse.function();
    h.make(std::move(s));
    ASSERT_FALSE(h.mesh->localNetworkAsked.get());
    h.mesh->localNetworkLater = true;
    h.mesh->findFamily();
    EXPECT_FALSE(h.mesh->localNetworkLater.get());
    test::drainMainLoop();
    EXPECT_EQ(h.shell.meshApplied, 0);
}

TEST(MeshCoordinator, AnOlderSweepFinishingLastChangesNothing) {
    OtherComputer a("Attic");
    Household h;
    h.defaults->set(SupportSettings::localNetworkAsked.key(), true);
    std::vector<std::function<void(std::vector<MeshNode::Found>)>> held;
    auto s = h.setup({});
    s.discover = [&](double, std::function<void(std::vector<MeshNode::Found>)> done) { held.push_back(std::move(done)); };
    h.make(std::move(s));
    h.mesh->sweep();  // first: will see nobody
    h.mesh->sweep();  // second: sees Attic
    ASSERT_EQ(held.size(), 2u);
    held[1]({a.found()});
    ASSERT_TRUE(MainQueue::runUntil([&] { return h.shell.meshApplied == 1; }, 30));
    EXPECT_EQ(h.shell.reachableNames(), std::vector<std::string>{"Attic"});
    held[0]({});
    ASSERT_TRUE(MainQueue::runUntil([&] { return h.mesh->sweepsOvertaken() == 1; }, 30));
    EXPECT_EQ(h.shell.meshApplied, 1);
    EXPECT_EQ(h.shell.reachableNames(), std::vector<std::string>{"Attic"});
}

TEST(MeshCoordinator, WithdrawnFoldersAndDeletedFilesAreNoLongerOffered) {
    Household h;
    auto media = test::freshFolder("media");
    test::writeFile(media / "Films" / "Heat.mkv", 3000);
    test::writeFile(media / "Films" / "Ronin.mkv", 3000);
    test::writeFile(media / "Home" / "Birthday.mp4", 3000);
    h.make(h.setup({(media / "Films").string(), (media / "Home").string()}));
    h.mesh->start();
    ASSERT_TRUE(h.waitComposedWithSelf());
    ASSERT_EQ(h.mesh->selfLibrary()->entries.size(), 3u);
    std::optional<UnifiedItem> birthday;
    for (auto& item : MeshClient::unified({*h.mesh->selfLibrary()}))
        if (item.entry.title.find("Birthday") != std::string::npos) birthday = item;
    ASSERT_TRUE(birthday);
    auto range = MeshClient::fetchRange(*birthday, 0, 9, 4);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->status, 206);

    // The home videos withdrawn and one film deleted.
    Roots fewer;
    fewer.paths = {(media / "Films").string()};
    h.mesh->roots = fewer;
    std::filesystem::remove(media / "Films" / "Ronin.mkv");
    h.mesh->rescan();
    EXPECT_EQ(h.saves, 1);
    EXPECT_EQ(h.stored, fewer);
    ASSERT_TRUE(MainQueue::runUntil([&] { return h.mesh->selfLibrary() && h.mesh->selfLibrary()->entries.size() == 1; }, 30));
    EXPECT_EQ(h.mesh->selfLibrary()->entries[0].title.find("Heat"), 0u);
    birthday->streamURL = MeshItems::appendingPath(h.mesh->selfLibrary()->base, "stream/" + birthday->entry.id);
    auto gone = MeshClient::fetchRange(*birthday, 0, 9, 4);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 404);
    // The rows stay in the library file (names survive an unplugged drive);
    // the count shows what is served.
    EXPECT_EQ(h.mesh->store()->list(100)->size(), 3u);
    // The new serving's enrichment run may still be telling its progress.
    ASSERT_TRUE(MainQueue::runUntil([&] {
        auto* serving = std::get_if<Status::Serving>(&h.mesh->status->value);
        return serving && serving->items == 1;
    }, 30));
    EXPECT_TRUE(h.mesh->sweepTimerActive());

    // Named by hand while withdrawn, then shared again: the name is back.
    ASSERT_TRUE(h.mesh->store()->setManualTitle((media / "Home" / "Birthday.mp4").string(), "Anna at Five"));
    Roots again;
    again.paths = {(media / "Films").string(), (media / "Home").string()};
    h.mesh->roots = again;
    h.mesh->rescan();
    ASSERT_TRUE(MainQueue::runUntil([&] { return h.mesh->selfLibrary() && h.mesh->selfLibrary()->entries.size() == 2; }, 30));
    bool named = false;
    for (const auto& e : h.mesh->selfLibrary()->entries) named |= e.title == "Anna at Five";
    EXPECT_TRUE(named);
}

// A rescan asked for while other work still runs on the worker: the work
// before it (an earlier rescan, or serving afresh as a naming does) binds the
// remembered port first and is still on its way to the main loop when the
// rescan's start wants the port.
TEST(MeshCoordinator, ARescanBehindWorkOnTheWorkerKeepsOneServerOnTheRememberedPort) {
    struct Case {
        const char* what;
        bool republishFirst;  // else a rescan first
        int saves;            // the roots saved by the rescans
    };
    for (const Case c : {Case{"two rescans in a row", false, 2}, Case{"serving afresh, then a rescan", true, 1}}) {
        SCOPED_TRACE(c.what);
        Household h;
        auto media = test::freshFolder("media");
        test::writeFile(media / "Heat.mkv", 3000);
        h.make(h.setup({media.string()}));
        h.mesh->start();
        ASSERT_TRUE(h.waitComposedWithSelf());
        // The enrichment run that follows the first serving tells its progress
        // in place of the port, and a match serves afresh on the worker: the
        // rescans come once it has ended and the port shows again.
        ASSERT_TRUE(MainQueue::runUntil([&] { return h.mesh->enrichmentRuns() > 0 && h.serving(); }, 30));
        auto remembered = h.defaults->integer("orlen.mesh.port");
        ASSERT_EQ(remembered, h.port());
        // Only the last start is served and enriched.
        int runs = h.mesh->enrichmentRuns();
        bool firstDone = false;
        if (c.republishFirst) {
            h.mesh->republish([&] { firstDone = true; });
        } else {
            h.mesh->rescan();
            firstDone = true;
        }
        h.mesh->rescan();
        ASSERT_TRUE(MainQueue::runUntil(
            [&] { return firstDone && h.mesh->enrichmentRuns() > runs && h.mesh->node() && h.serving(); }, 30));
        test::drainMainLoop();
        EXPECT_EQ(h.mesh->node()->port(), remembered);
        EXPECT_EQ(h.port(), remembered);
        EXPECT_EQ(h.defaults->integer("orlen.mesh.port"), remembered);
        EXPECT_TRUE(h.mesh->sweepTimerActive());
        EXPECT_EQ(h.saves, c.saves);
    }
}

TEST(MeshCoordinator, DropboxWiringIsInstalledOnceAndEndsGoToTheMusicQueue) {
    Household h;
    h.make(h.setup({}));
    h.mesh->watchDropbox();
    h.mesh->watchDropbox();
    EXPECT_EQ(h.music.attached, 1);
    EXPECT_EQ(h.nowPlaying.installs, 1);
    EXPECT_EQ(h.music.updates, 1);
    h.notifications.post("orlen.playback.ended", {{"id", "abc"}});
    h.notifications.post("orlen.dropbox.changed");
    ASSERT_TRUE(MainQueue::runUntil([&] { return !h.music.ended.empty() && h.shell.meshApplied == 1; }, 30));
    EXPECT_EQ(h.music.ended, (std::vector<std::optional<std::string>>{"abc"}));
    h.mesh.reset();  // the observers go with it
    h.notifications.post("orlen.playback.ended", {{"id", "def"}});
    test::drainMainLoop();
    EXPECT_EQ(h.music.ended.size(), 1u);
}

}  // namespace
}  // namespace orlen
