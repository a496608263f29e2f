// The Dropbox source on the GLib loop with in-memory preferences, a fresh
// support folder, a loopback Dropbox and a ranged content host, the real link
// proxy, and Debian's rclone serving a fixture tree through an alias remote
// named "dropbox": the listing bound to its sign-in, folded passes and their
// sentences, the stale test at start, the ports and both ways of serving, and
// the watchdog that ends rclone when the application is killed.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "Dropbox/DropboxLinkProxy.hpp"
#include "Dropbox/DropboxSource.hpp"
#include "DropboxVerify/DropboxSourceVerify.hpp"
#include "Dropbox/SignInStandIn.hpp"
#include "DropboxCore/FakeDropbox.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/Defaults.hpp"
#include "RoomDevices/LanAddress.hpp"
#include "RoomDevices/SonosControl.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/ProcessStart.hpp"
#include "support/EnvScope.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using test::FakeRequest;

// The manual clock's first reading. Tests that never advance it can expect this exact number back,
// as with lastScan after a good pass, and the stale cases subtract hours from it.
constexpr double start = 1'700'000'000;
constexpr const char* rclonePath = "/usr/bin/rclone";

// An unparsable body, a missing key and a value that is not a string all come back as "", which a
// handler cannot tell apart from a request that names the root with an empty path.
std::string field(const FakeRequest& request, const char* name) {
    auto body = json::parse(request.body).value_or(json::Value());
    return body.is_object() && body[name].is_string() ? body[name].get<std::string>() : "";
}

// Paths come in without a leading slash and get one here, the reverse of what listing() strips.
// One page holds everything, and has_more is false, so a listing needs no second request. The
// lower path keeps the case of the display path.
std::string pageOf(const std::vector<std::string>& paths) {
    json::Value entries = json::Value::array();
    for (const auto& path : paths)
        entries.push_back({{".tag", "file"}, {"path_display", "/" + path}, {"path_lower", "/" + path}, {"size", 4}});
    return json::Value{{"entries", entries}, {"cursor", "c1"}, {"has_more", false}}.dump();
}

// One source's world.
struct SourceWorld {
    // Members are built in this order and several lean on earlier ones: defaults takes support,
    // signIn takes timeline, and credentials is copied out of signIn. Keep that order when adding
    // fields.
    test::FakeDropbox fake;
    std::filesystem::path support = test::freshFolder("dropbox-source");
    Defaults defaults{"orlen.test", support, Defaults::Mode::Memory};
    NotificationCenter notifications;
    // Shared by the sign-in and the source. Time stands still until a test calls advance(), so
    // timers fire at a point the test picks.
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>(start);
    test::SignInStandIn signIn{timeline};
    std::shared_ptr<DropboxCredentials> credentials = signIn.credentials;
    // Read through a lambda each time the source asks. Left empty, the source is told there is no
    // rclone.
    std::optional<std::string> rclone;
    EnvMap environment;
    std::optional<std::filesystem::path> serveLog;
    // Guards accountID and listed, which the fake's handlers read away from the test's thread: a
    // handler can sit blocked while the test goes on, as HeldWorld shows.
    std::mutex lock;
    std::string accountID = "dbid:A";                   // what the fake's account answers
    std::map<std::string, std::vector<std::string>> listed;  // folder -> files the fake lists
    // What the source logs, in order, so tests can check the sentences as well as the state.
    std::vector<std::string> lines;
    // Null until make(), so a test can arrange preferences, index files and environment first and
    // have the source find them as it starts.
    std::unique_ptr<DropboxSource> source;

    SourceWorld() {
        fake.setCurrentToken("tok");
        signIn.session = fake.session();
        // The account is read when the request arrives, not when the handler is registered, so
        // signInAs() can change the answer halfway through a test.
        fake.api("users/get_current_account", [this](const FakeRequest&, std::size_t) {
            std::lock_guard g(lock);
            return FakeReply::json(json::Value{{"account_id", accountID}}.dump());
        });
        // Goes through the virtual listing(), so a derived world changes the answer by overriding
        // that method and need not register a handler again.
        fake.api("files/list_folder", [this](const FakeRequest& request, std::size_t n) { return listing(request, n); });
        // Nothing changed since the cursor.
        fake.api("files/list_folder/continue",
                 FakeReply::json(R"({"entries":[],"cursor":"c2","has_more":false})"));
    }
    virtual ~SourceWorld() {
        // The source goes first, while the fake, the preferences and the notification center it
        // was given still exist. Draining afterwards lets callbacks it had already posted run
        // before those members are destroyed.
        source.reset();
        EXPECT_TRUE(test::drainPosted());
    }

    // Answers from the listed map: "/Films" is looked up as "Films". The path must have at least
    // one character, since substr(1) throws on an empty string, so a test that lists the root
    // registers its own handler.
    virtual FakeReply listing(const FakeRequest& request, std::size_t) {
        std::lock_guard g(lock);
        auto path = field(request, "path").substr(1);
        auto found = listed.find(path);
        // A folder nobody put in the map is a 409, which is how tests make a folder fail: they
        // leave it out.
        if (found == listed.end())
            return FakeReply::json(R"({"error_summary":"path/not_found/..","error":{".tag":"path"}})", 409);
        return FakeReply::json(pageOf(found->second));
    }

    // The key under which folder choices and index files are kept for an account. The optional is
    // dereferenced unchecked, so the id has to be one that owner() accepts.
    static std::string owner(const std::string& accountID) { return *DropboxCredentials::owner(accountID); }
    // A sign-in as `accountID`: a new generation bound to its owner.
    void signInAs(const std::string& id) {
        {
            std::lock_guard g(lock);
            accountID = id;
        }
        // The order matters: generation() is read after replace(), so the confirmation names the
        // new generation and not the one just retired.
        credentials->replace(std::nullopt, std::nullopt);
        credentials->confirm(owner(id), credentials->generation());
    }
    void choose(const std::map<std::string, std::vector<std::string>>& byOwner) {
        defaults.set("orlen.dropbox.foldersByOwner", json::Value(byOwner));
    }
    // Plants a saved listing for one owner, as if an earlier run had left it. Call it before
    // make(). With no files, the folder gets no entry in the index at all.
    void writeIndex(const std::string& who, const std::string& folder, const std::vector<std::string>& files) {
        DropboxIndex::File file;
        file.owner = who;
        for (const auto& id : files)
            file.roots[folder].rows.push_back({id, DropboxIndex::title(id), "video", 4});
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement and is complete when the source looks for it.
        std::ofstream(support / ("dropbox-index-" + who + ".json")) << DropboxIndex::encode(file);
    }
    // Anything more a test hands the source.
    std::function<void(DropboxSourceServices&)> more;
    void make() {
        DropboxSourceServices services{
            defaults, notifications, signIn, support, environment, [this] { return rclone; }, timeline,
            "test.will-terminate", [this](std::string_view line) { lines.emplace_back(line); }, serveLog};
        // The run kind comes from the test's own environment map, not from the process, so cases
        // with different variables can follow one another in one binary.
        services.run = DropboxSourceVerify::read(environment);
        // Runs last, so a test's hook can override anything set above. It is called within make(),
        // which is why hooks may capture a test's locals by reference.
        if (more) more(services);
        source = std::make_unique<DropboxSource>(std::move(services));
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& entry : source->entries()) out.push_back(entry.id);
        return out;
    }
    // Both halves are needed: attempts already counts a pass that is still running, and scanning
    // alone would also be false before a pass begins. The count must match exactly, so one pass
    // too many fails the wait. With 0 attempts and nothing running it succeeds at once.
    bool passesDone(int attempts) {
        return test::waitFor([&] { return source->life().attempts == attempts && !source->scanning.get(); });
    }
    // The prefix also matches list_folder/continue, so a pass that resumes from a cursor counts
    // just like one that lists from the beginning.
    std::size_t listRequests() const {
        std::size_t n = 0;
        for (const auto& request : fake.service.requests())
            if (request.path.starts_with("/2/files/list_folder")) ++n;
        return n;
    }
};

// With follow false the caller sees the redirect itself. The ca is for a redirect that ends at the
// HTTPS content host, whose certificate comes from a test authority that the system does not know.
HttpClient::Response fetch(const std::string& url, std::vector<std::pair<std::string, std::string>> headers = {},
                           bool follow = true, std::optional<std::filesystem::path> ca = std::nullopt) {
    HttpClient http(HttpClient::Options{.extraCAFile = std::move(ca)});
    HttpClient::Request request{url, std::move(headers), 10};
    request.followRedirects = follow;
    request.direct = true;
    return http.get(request);
}

// Both owners choose a folder of the same name, so rows can be told apart by owner alone. A has
// one indexed file, B has two, and the fake lists three for B. The row count therefore shows the
// stage reached: 1 is A's index, 2 is B's index, 3 is B's fresh listing.
TEST(DropboxSource, TheListingIsHandedOutOnlyUnderTheSignInItWasPublishedFor) {
    SourceWorld world;
    auto a = SourceWorld::owner("dbid:A"), b = SourceWorld::owner("dbid:B");
    world.credentials->confirm(a, world.credentials->generation());
    world.choose({{a, {"Films"}}, {b, {"Films"}}});
    world.writeIndex(a, "Films", {"Films/A one.mkv"});
    world.writeIndex(b, "Films", {"Films/B one.mkv", "Films/B two.mkv"});
    world.listed["Films"] = {"Films/B one.mkv", "Films/B two.mkv", "Films/B three.mkv"};
    world.make();
    // No pass has run yet, so this row can only have come from A's index file.
    EXPECT_EQ(world.ids(), std::vector<std::string>{"Films/A one.mkv"});
    EXPECT_EQ(world.source->counts.get(), (std::map<std::string, std::size_t>{{"Films", 1}}));

    // Signed in as B: A's rows are gone at once, before anything republishes.
    world.signInAs("dbid:B");
    // Checked before the notification is posted: the rows must be withheld by comparing sign-ins
    // when they are asked for, not by a later cleanup.
    EXPECT_TRUE(world.source->entries().empty());
    EXPECT_FALSE(world.source->library());
    world.notifications.post("orlen.dropbox.auth.changed");
    ASSERT_TRUE(test::waitFor([&] { return world.ids().size() == 2; }));
    EXPECT_EQ(world.ids(), (std::vector<std::string>{"Films/B one.mkv", "Films/B two.mkv"}));
    // The reaction lists B's folders: its third file arrives.
    ASSERT_TRUE(world.passesDone(1));
    EXPECT_EQ(world.ids().size(), 3u);

    // Only the generation moves on for the same owner: hidden until republished.
    world.signInAs("dbid:B");
    // The owner is the same and the rows would be right, yet they stay hidden, because a listing
    // is tied to the generation and not to the owner alone.
    EXPECT_TRUE(world.source->entries().empty());
    world.notifications.post("orlen.dropbox.auth.changed");
    ASSERT_TRUE(test::waitFor([&] { return world.ids().size() == 3; }));
    ASSERT_TRUE(world.passesDone(2));
}

// A world whose folder listings block until release(), so a test can act while a pass is surely
// under way.
struct HeldWorld : SourceWorld {
    // Separate from the base's lock, so a blocked listing does not keep signInAs() or the account
    // handler waiting.
    std::mutex held;
    std::condition_variable released;
    bool holding = true;
    std::atomic<int> arrived{0};
    FakeReply listing(const FakeRequest& request, std::size_t n) override {
        // Counted before the wait, so a test can see that a request has arrived even though its
        // answer is held back.
        ++arrived;
        std::unique_lock l(held);
        released.wait(l, [&] { return !holding; });
        // Let go before the base answers, so requests released together do not queue behind this
        // mutex while each builds its page.
        l.unlock();
        return SourceWorld::listing(request, n);
    }
    void release() {
        {
            // The flag changes under the mutex. Otherwise a handler could test it, find it still
            // holding, and go to sleep just after the notification had passed.
            std::lock_guard g(held);
            holding = false;
        }
        released.notify_all();
    }
    // Runs before the base destructor, so when an assertion leaves the test early no handler is
    // still blocked while the source is taken down.
    ~HeldWorld() override { release(); }
};

TEST(DropboxSource, RequestsDuringAPassFoldIntoOneMore) {
    HeldWorld world;
    auto a = SourceWorld::owner("dbid:A");
    world.credentials->confirm(a, world.credentials->generation());
    world.choose({{a, {"Films"}}});
    world.listed["Films"] = {"Films/x.mkv"};
    world.make();
    world.source->scan();
    // Waits until the first pass is inside its listing. A scan() sent earlier might not overlap
    // it, and the test would then prove nothing about folding.
    ASSERT_TRUE(test::waitFor([&] { return world.arrived.load() == 1; }));
    // Three requests during one pass become a single further pass: 1 running plus 1 folded makes 2
    // attempts, not 4.
    for (int i = 0; i < 3; ++i) world.source->scan();
    EXPECT_EQ(world.source->life().attempts, 1);
    world.release();
    ASSERT_TRUE(world.passesDone(2));
    // passesDone(2) could be met just before a third pass begins. Draining the loop and checking
    // the count again rules that out.
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(world.source->life().attempts, 2);
    EXPECT_EQ(world.listRequests(), 2u);
    EXPECT_EQ(world.ids(), std::vector<std::string>{"Films/x.mkv"});
}

// Neither folder is in the fake's map at first, so both answer 409. The sentence then has the
// shape "Could not list: F1 (...); F2 (...). The previous listing is kept.", with the reasons in
// brackets left unchecked.
TEST(DropboxSource, FailedFoldersSaySoAndKeepTheLastScanUntilAPassSucceeds) {
    SourceWorld world;
    auto a = SourceWorld::owner("dbid:A");
    world.credentials->confirm(a, world.credentials->generation());
    world.choose({{a, {"F1", "F2"}}});
    world.make();
    world.source->scan();
    ASSERT_TRUE(world.passesDone(1));
    const auto& problem = world.source->problem.get();
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->starts_with("Could not list: F1 (")) << *problem;
    EXPECT_NE(problem->find("); F2 ("), std::string::npos) << *problem;
    EXPECT_TRUE(problem->ends_with("). The previous listing is kept.")) << *problem;
    // A failed pass leaves no scan time, in memory or in the preferences, so it cannot make the
    // listing look fresh at the next start.
    EXPECT_FALSE(world.source->lastScan.get());
    EXPECT_FALSE(world.defaults.has("orlen.dropbox.lastScan"));
    EXPECT_TRUE(world.source->life().canRetry());
    ASSERT_FALSE(world.lines.empty());
    EXPECT_TRUE(world.lines.back().starts_with("scan: ")) << world.lines.back();
    EXPECT_TRUE(world.lines.back().ends_with(" 2 roots, 0 from cursors, 2 failed, 0 dropped")) << world.lines.back();

    world.listed["F1"] = {"F1/a.mp3"};
    world.listed["F2"] = {"F2/b.mkv", "F2/notes.txt"};
    world.source->scan();
    ASSERT_TRUE(world.passesDone(2));
    EXPECT_FALSE(world.source->problem.get());
    // The clock was never advanced, so the time of the good pass is exactly start.
    EXPECT_EQ(world.source->lastScan.get(), std::optional<double>(start));
    EXPECT_EQ(world.defaults.number("orlen.dropbox.lastScan"), std::optional<double>(start));
    // notes.txt was listed by the fake but is not among the entries, while the audio and the video
    // file are.
    EXPECT_EQ(world.ids(), (std::vector<std::string>{"F1/a.mp3", "F2/b.mkv"}));
}

// The cases put the age limit between 19 and 21 hours. The third shows that age is not the only
// test: a scan one hour old still leads to a pass when no index file backs it.
TEST(DropboxSource, AStartListsAgainOnlyWhenTheListingIsStale) {
    struct Case {
        double hoursOld;
        bool indexed;
        int passes;
    } cases[] = {{19, true, 0}, {21, true, 1}, {1, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hoursOld);
        SourceWorld world;
        auto a = SourceWorld::owner("dbid:A");
        world.credentials->confirm(a, world.credentials->generation());
        world.choose({{a, {"Films"}}});
        if (c.indexed) world.writeIndex(a, "Films", {"Films/x.mkv"});
        world.listed["Films"] = {"Films/x.mkv"};
        // For the 19 hour case this is 1,700,000,000 - 68,400 = 1,699,931,600.
        world.defaults.set("orlen.dropbox.lastScan", start - c.hoursOld * 3600);
        world.make();
        // The refresh and the enrichment always; the pass only when stale.
        EXPECT_EQ(world.timeline->waiting(), c.passes ? 3u : 2u);
        // The two steps bracket the delay: nothing at 5.9 s, and the pass, if one is due, has
        // begun by 6.1 s.
        world.timeline->advance(5.9);
        EXPECT_EQ(world.source->life().attempts, 0);
        world.timeline->advance(0.2);
        EXPECT_EQ(world.source->life().attempts, c.passes);
        // For the fresh case this waits for 0 attempts and returns at once; for the others it lets
        // the pass end before the world is torn down.
        ASSERT_TRUE(world.passesDone(c.passes));
    }
}

TEST(DropboxSource, WithNoBackEndAPassOnlySaysHowToGetOne) {
    SourceWorld world;
    // Signed out and with rclone left empty, so neither way of reaching Dropbox exists.
    world.signIn.signedIn = false;
    world.make();
    world.source->scan();
    EXPECT_EQ(world.source->problem.get(), std::optional<std::string>(DropboxSource::noBackEnd));
    // The refused scan still asks the sign-in to look again, once, but it does not count as an
    // attempt and never shows as scanning.
    EXPECT_EQ(world.signIn.rechecks, 1);
    EXPECT_EQ(world.source->life().attempts, 0);
    EXPECT_FALSE(world.source->scanning.get());
    EXPECT_FALSE(world.source->viewer());
    // The base names the default port even though nothing is serving on it.
    EXPECT_EQ(world.source->base(), "http://127.0.0.1:47831");
}

TEST(DropboxSource, ChoicesAreTheAccountsTopFoldersListedOncePerAccount) {
    SourceWorld world;
    // Each page also carries a loose file and claims there is more, so the test covers leaving
    // files out and coping with a page that is not the last.
    auto folderPage = [](const std::vector<std::string>& paths) {
        json::Value entries = json::Value::array();
        for (const auto& path : paths) entries.push_back({{".tag", "folder"}, {"path_display", path}, {"path_lower", path}});
        entries.push_back({{".tag", "file"}, {"path_display", "/loose.mkv"}, {"path_lower", "/loose.mkv"}, {"size", 1}});
        return FakeReply::json(json::Value{{"entries", entries}, {"cursor", "c"}, {"has_more", true}}.dump());
    };
    // Takes the place of the handler from the constructor, whose listing() cannot take the root's
    // empty path.
    world.fake.api("files/list_folder", [&](const FakeRequest& request, std::size_t) {
        auto path = field(request, "path");
        if (path.empty()) return folderPage({"/Movies", "/1_non-synced folders"});
        if (path == "/1_non-synced folders") return folderPage({"/1_non-synced folders/Videos"});
        return FakeReply::json(R"({"error_summary":"path/not_found/.."})", 409);
    });
    world.signIn.bind("dbid:A");
    world.make();
    world.source->loadChoices();
    ASSERT_TRUE(test::waitFor([&] { return !world.source->choices->empty(); }));
    // The slashes in front are gone, the names are sorted, loose.mkv is absent, and the folder
    // inside "1_non-synced folders" is offered beside its parent.
    EXPECT_EQ(world.source->choices.get(),
              (std::vector<std::string>{"1_non-synced folders", "1_non-synced folders/Videos", "Movies"}));
    auto asked = world.listRequests();
    EXPECT_EQ(asked, 3u);
    // A second call for the same account must be answered from what is held: the request count
    // stays where it was after the loop is drained.
    world.source->loadChoices();
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(world.listRequests(), asked);
    // A sign-in change empties them for the next account.
    world.signInAs("dbid:B");
    world.notifications.post("orlen.dropbox.auth.changed");
    ASSERT_TRUE(test::waitFor([&] { return world.source->choices->empty(); }));
}

// An instance that may write marks rootsV2 and clears the two old cursor keys. One that may not
// leaves both keys in place and adds no mark, so running it does not alter the user's preferences.
TEST(DropboxSource, EachKindOfInstanceWritesWhatItMay) {
    struct Case {
        const char* name;
        EnvMap environment;
        std::vector<std::string> folders;
        bool writes;
        std::size_t timers;  // the refresh (and, with folders, the pass and the enrichment), or a verification's pass
    } cases[] = {
        {"normal", {}, {}, true, 1},
        {"headless", {{"ORLEN_VERIFY_HEADLESS", "1"}}, {}, false, 1},
        {"verification", {{"ORLEN_VERIFY_DROPBOX", ""}}, {""}, false, 1},
        {"render sampling", {{"ORLEN_VERIFY_SETTINGS_RENDER", "folders"}}, {"Sample folder 1", "Sample folder 2"}, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SourceWorld world;
        world.signIn.signedIn = false;
        world.environment = c.environment;
        world.defaults.set("orlen.dropbox.cursor.Films", "old");
        world.defaults.set("orlen.dropbox.cursorAt.Films", 1.0);
        world.make();
        EXPECT_EQ(world.source->writesPreferences(), c.writes);
        EXPECT_EQ(world.source->folders(), c.folders);
        EXPECT_EQ(world.timeline->waiting(), c.timers);
        EXPECT_EQ(world.defaults.has("orlen.dropbox.rootsV2"), c.writes);
        EXPECT_EQ(world.defaults.has("orlen.dropbox.cursor.Films"), !c.writes);
        EXPECT_EQ(world.defaults.has("orlen.dropbox.cursorAt.Films"), !c.writes);
        // Render sampling lists nothing; the others say there is no back end.
        world.source->scan();
        // The name is made a std::string because comparing two char pointers would compare
        // addresses, not text.
        EXPECT_EQ(world.source->problem->has_value(), std::string(c.name) != "render sampling");
    }
}

// A preference of 1024 is refused and 1025 taken; 65536 is past the last TCP port and falls back
// to the default. A verification gets 47839 even when the preference is valid, so it does not ask
// for the port of a normal instance.
TEST(DropboxSource, TheAskedPort) {
    struct Case {
        bool verification;
        std::optional<std::int64_t> preference;
        int port;
    } cases[] = {{false, std::nullopt, 47831}, {false, 1024, 47831}, {false, 1025, 1025},
                 {false, 65536, 47831},        {true, 1025, 47839},   {true, std::nullopt, 47839}};
    for (const auto& c : cases) EXPECT_EQ(DropboxSource::askedPort(c.verification, c.preference), c.port);
}

TEST(DropboxSource, SignedInTheProxyRedirectsToARangedHostAndKeysSpeakerURLs) {
    SourceWorld world;
    auto ca = test::TestCA::make(test::freshFolder("dropbox-source-ca"));
    test::FakeService content(&ca);
    content.route("/content/a.mkv", [](const FakeRequest& request, std::size_t) {
        // Only this exact range earns a 206, so getting one below proves that the Range header
        // survived the redirect to the content host.
        if (request.header("range") == "bytes=0-3")
            return FakeReply{206, {{"Content-Range", "bytes 0-3/10"}}, "0123"};
        return FakeReply{200, {}, "0123456789"};
    });
    world.fake.api("files/get_temporary_link", FakeReply::json(json::Value{{"link", content.origin() + "/content/a.mkv"}}.dump()));
    auto a = SourceWorld::owner("dbid:A");
    world.credentials->confirm(a, world.credentials->generation());
    world.choose({{a, {"Films"}}});
    world.writeIndex(a, "Films", {"Films/a.mkv"});
    world.rclone = rclonePath;  // signed in, only the proxy serves
    world.make();
    const auto* proxy = world.source->proxy();
    ASSERT_TRUE(proxy);
    ASSERT_NE(proxy->port(), 0);
    EXPECT_EQ(world.source->servePid(), 0);
    auto base = world.source->base();
    EXPECT_EQ(base, "http://127.0.0.1:" + std::to_string(proxy->port()));
    auto library = world.source->library();
    ASSERT_TRUE(library);
    EXPECT_EQ(library->peer, "Dropbox");
    EXPECT_EQ(library->base, base);
    // Not followed, to show that the proxy answers with a redirect and does not carry the bytes
    // itself.
    EXPECT_EQ(fetch(base + "/stream/Films/a.mkv", {}, false).status, 302);
    auto ranged = fetch(base + "/stream/Films/a.mkv", {{"Range", "bytes=0-3"}}, true, ca.certificate());
    EXPECT_EQ(ranged.status, 206);
    EXPECT_EQ(ranged.body, "0123");
    // The fake hands out a link for whatever path it is asked about, so this 404 is the proxy's
    // own: the file is not in the listing.
    EXPECT_EQ(fetch(base + "/stream/Films/other.mkv", {}, false).status, 404);

    // Both stale k values are dropped, the unrelated a=1 stays, and the current key goes at the
    // end. A URL that does not start at this source's base comes back untouched.
    auto keyed = world.source->speakerURL(base + "/stream/Films/a.mkv?k=old&a=1&k=older");
    EXPECT_EQ(keyed, base + "/stream/Films/a.mkv?a=1&k=" + proxy->key());
    std::string elsewhere = "http://192.168.1.4:1/stream/Films/a.mkv";
    EXPECT_EQ(world.source->speakerURL(elsewhere), elsewhere);

    // Without folders nothing serves and no library is offered.
    world.source->setFolders({});
    ASSERT_TRUE(test::drainPosted());
    EXPECT_FALSE(world.source->proxy());
    EXPECT_FALSE(world.source->library());
}

// A tree rclone serves as the remote "dropbox".
struct RcloneTree {
    std::filesystem::path folder = test::freshFolder("dropbox-rclone");
    RcloneTree() {
        std::filesystem::create_directories(folder / "tree/Films");
        std::ofstream(folder / "tree/Films/a.mkv") << "0123456789";
        // An alias remote points the name "dropbox" at a local directory, so rclone runs for real
        // without an account or a network.
        std::ofstream(folder / "rclone.conf") << "[dropbox]\ntype = alias\nremote = " << (folder / "tree").string()
                                              << "\n";
    }
    std::string config() const { return (folder / "rclone.conf").string(); }
};

TEST(DropboxSource, SignedOutRcloneServesWithItsPasswordAndMovesOffAHeldPort) {
    RcloneTree tree;
    // Declared before the world, so the variable is set when the source starts rclone, and the
    // world is gone before either this or the tree is.
    test::EnvScope config("RCLONE_CONFIG", tree.config().c_str());
    boost::asio::io_context io;
    // Port 0 lets the kernel pick a free port. The acceptor keeps it for the whole test, so the
    // port the preference asks for is surely taken.
    boost::asio::ip::tcp::acceptor held(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    int heldPort = held.local_endpoint().port();
    SourceWorld world;
    world.signIn.signedIn = false;
    world.rclone = rclonePath;
    world.defaults.set("orlen.dropbox.port", heldPort);
    // Signed out there is no account to own the choices, so they and the index are filed under the
    // owner "rclone".
    world.choose({{"rclone", {"Films"}}});
    world.writeIndex("rclone", "Films", {"Films/a.mkv"});
    world.make();
    ASSERT_NE(world.source->servePid(), 0);
    int port = world.source->servePort();
    ASSERT_NE(port, heldPort);
    EXPECT_NE(std::find(world.lines.begin(), world.lines.end(),
                        "serve: port " + std::to_string(heldPort) +
                            " was busy (another copy of Orlen); rclone listening on " + std::to_string(port) +
                            " instead"),
              world.lines.end());
    auto base = world.source->base();
    EXPECT_TRUE(base.starts_with("http://orlen:")) << base;
    EXPECT_TRUE(base.ends_with("@127.0.0.1:" + std::to_string(port))) << base;
    auto library = world.source->library();
    ASSERT_TRUE(library);
    EXPECT_EQ(library->base, base);
    // Unlike the proxy's URLs, these gain no key: the base already carries the user and password.
    EXPECT_EQ(world.source->speakerURL(base + "/stream/Films/a.mkv"), base + "/stream/Films/a.mkv");

    // rclone may answer before its view of the remote is ready: refused, then not found, a moment after it starts.
    HttpClient::Response ranged;
    // Status 0 (no connection) and 404 are retried; another status ends the wait and is judged
    // below, so a real failure such as a 401 shows at once and not as a timeout.
    ASSERT_TRUE(test::waitFor([&] {
        ranged = fetch(base + "/stream/Films/a.mkv", {{"Range", "bytes=2-5"}});
        return ranged.status != 0 && ranged.status != 404;
    })) << ranged.status;
    // Ranges include both ends, so bytes 2 to 5 of "0123456789" are the four characters "2345".
    EXPECT_EQ(ranged.status, 206);
    EXPECT_EQ(ranged.body, "2345");
    EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(port) + "/stream/Films/a.mkv").status, 401);
    // The password is on no command line another account can read.
    std::ifstream cmdline("/proc/" + std::to_string(world.source->servePid()) + "/cmdline");
    // The arguments in this file are separated by NUL bytes. Reading it with stream buffer
    // iterators keeps every byte, so the search covers all of them.
    std::string arguments((std::istreambuf_iterator<char>(cmdline)), {});
    EXPECT_EQ(arguments.find(base.substr(13, 32)), std::string::npos);

    // A restart ends the child; the will-terminate notification ends the next.
    int first = world.source->servePid();
    world.source->restartServe();
    EXPECT_NE(world.source->servePid(), first);
    // Signal 0 delivers nothing and only asks whether the pid exists. A child that has exited but
    // was not reaped still exists, so this waits for the reaping as well.
    EXPECT_TRUE(test::waitFor([&] { return ::kill(first, 0) != 0; }));
    int second = world.source->servePid();
    world.notifications.post("test.will-terminate");
    EXPECT_TRUE(test::waitFor([&] { return ::kill(second, 0) != 0 || !world.source->serving(); }));
    EXPECT_FALSE(world.source->library());
}

// Lists the children started by the process's main thread, which is enough for a shell. A process
// that is gone gives an empty list, not an error.
std::vector<int> childrenOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<int> out;
    for (int child; in >> child;) out.push_back(child);
    return out;
}

// True when the process is gone or is a zombie. Once their parent has been killed, these processes
// are reaped by someone else, so kill(pid, 0) could go on succeeding after they have ended.
bool ended(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return true;
    // The command name stands in parentheses and may itself contain spaces or a ")", so the search
    // runs from the end. In "123 (sh) Z 1" the last ")" is at index 7 and the state letter at 9.
    auto close = line.rfind(')');
    return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

TEST(DropboxSource, RcloneDoesNotOutliveAKilledApplication) {
    RcloneTree tree;
    test::EnvScope config("RCLONE_CONFIG", tree.config().c_str());
    auto report = tree.folder / "probe.txt";
    // The application's part is played by a separate program, since the test cannot kill itself.
    // It writes the pid of its watchdog to the report file.
    int probe = ProcessStart::quiet({(test::binaryDir() / "tests/dropbox_serve_probe").string(), rclonePath,
                                     report.string()});
    ASSERT_GT(probe, 0);
    int watchdog = 0;
    ASSERT_TRUE(test::waitFor([&] {
        // The file may not exist yet or may still be empty. The read then fails, and the wait
        // tries again.
        std::ifstream in(report);
        return static_cast<bool>(in >> watchdog) && watchdog > 0;
    }));
    int rclone = 0;
    // rclone is the watchdog's child, not the probe's, and may start a moment later, so its pid
    // has to be looked up before the probe is killed.
    ASSERT_TRUE(test::waitFor([&] {
        auto children = childrenOf(watchdog);
        if (children.empty()) return false;
        rclone = children.front();
        return true;
    }));
    ::kill(probe, SIGKILL);
    // Reaps the probe, so it is truly gone. SIGKILL gave it no chance to stop rclone itself, which
    // leaves that to the watchdog.
    ProcessStart::waitForExit(probe);
    // The watchdog looks for its parent every 2 s, then rclone needs its moment to stop.
    EXPECT_TRUE(test::waitFor([&] { return ended(rclone) && ended(watchdog); }, 15.0));
}

// A serve ended at once, or a moment after it starts (a restart right after
// a start, the quit right after a restart), takes its rclone with it: a stop
// that reached the watchdog while it was starting rclone left rclone running
// on its own, about one in thirty.
TEST(DropboxSource, AServeEndedAsItStartsLeavesNoRcloneBehind) {
    const auto started = test::freshFolder("dropbox-watchdog") / "started.txt";
    // The shell writes down its own pid, then exec turns it into sleep under that same pid. The
    // number in the file is therefore the process that would be left running.
    const std::string standIn = "echo $$ >> '" + started.string() + "'; exec sleep 1000";
    std::vector<std::unique_ptr<ChildProcess>> serves;
    for (int i = 0; i < 200; ++i) {
        auto serve = ChildProcess::start({"/bin/sh", "-c", std::string(DropboxSource::watchdog), "/bin/sh", "-c",
                                          standIn},
                                         {}, std::nullopt);
        ASSERT_TRUE(serve);
        // From at once to 4 ms in, where the start is under way.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(i % 40 * 100);
        // Spins because a sleep this short could overshoot by more than the step between two
        // rounds.
        while (std::chrono::steady_clock::now() < until) {
        }
        serve->terminate();
        serves.push_back(std::move(serve));
    }
    EXPECT_TRUE(test::waitFor([&] {
        for (auto& serve : serves)
            if (serve->running()) return false;
        return true;
    })) << "a watchdog did not end";
    std::vector<int> pids;
    std::ifstream in(started);
    for (int pid; in >> pid;) pids.push_back(pid);
    std::vector<int> left;
    EXPECT_TRUE(test::waitFor([&] {
        left.clear();
        for (int pid : pids)
            if (!ended(pid)) left.push_back(pid);
        return left.empty();
    })) << left.size() << " of " << pids.size() << " rclone stand-ins outlived their watchdog";
    // Only a failing run has any left. Each would otherwise sleep on for up to 1000 seconds after
    // the test.
    for (int pid : left) ::kill(pid, SIGKILL);
}

// The network of the speaker check: a namespace of the test's own (unshare
// -rn) whose only address beside loopback is the veth end below, so the
// check's own address lookup finds it and nothing reaches a real interface.
constexpr const char* ownNetworkMarker = "ORLEN_TEST_OWN_NETWORK";
constexpr const char* ownNetworkAddress = "10.77.0.2";

// Runs `test` of this binary again inside that namespace; true when it ran
// there (its outcome then checked here), false when this is the inner run.
bool ranInOwnNetwork(const std::string& test) {
    // The marker is set for the inner run alone. Without this check the inner run would start
    // another copy of itself, and so on.
    if (std::getenv(ownNetworkMarker)) return false;
    std::filesystem::path unshare;
    for (const char* at : {"/usr/bin/unshare", "/bin/unshare"})
        if (std::filesystem::exists(at)) unshare = at;
    if (unshare.empty()) {
        // GTEST_SKIP returns from the function it stands in and needs that function to return
        // void, hence the lambda. Returning true then makes the calling test stop as well.
        [] { GTEST_SKIP() << "no unshare here"; }();
        return true;
    }
    // If any ip step fails the shell exits with 77, which is read below as "cannot be done here".
    // Otherwise it becomes the test binary: $0 is the binary's path and $1 the filter.
    const std::string setup = std::string("PATH=\"$PATH:/usr/sbin:/sbin\"; ") +
                              "ip link set lo up && ip link add eth0 type veth peer name eth1 && "
                              "ip addr add " + ownNetworkAddress + "/24 dev eth0 && ip link set eth0 up && "
                              "ip link set eth1 up || exit 77; exec \"$0\" \"$1\"";
    // Resolved here, in the test's own process; within the shell the same link would name the
    // shell.
    auto self = std::filesystem::read_symlink("/proc/self/exe");
    // -r maps the user to root in a new user namespace, which is what permits creating interfaces
    // in the new network namespace from -n. The gtest variables are listed so that the inner run
    // neither writes over the outer report nor, under sharding, assigns its one test to another
    // shard.
    auto r = test::run({unshare.string(), "-rn", "/bin/sh", "-c", setup, self.string(), "--gtest_filter=" + test},
                       {{ownNetworkMarker, "1"},
                        {"GTEST_OUTPUT", std::nullopt},
                        {"GTEST_TOTAL_SHARDS", std::nullopt},
                        {"GTEST_SHARD_INDEX", std::nullopt}},
                       150);
    if (r.status == 77 || (r.status != 0 && r.err.find("unshare") != std::string::npos)) {
        [&] { GTEST_SKIP() << "no network namespace here: " << r.err; }();
        return true;
    }
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // A zero exit status is not enough: a filter that matches no test also exits with 0. The
    // summary must say that one test passed.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out << r.err;
    return true;
}

// The speaker path check with the proxy serving, in the test's own network:
// the keyless URL at the namespace's address reaches the proxy from a caller
// that is not loopback, so the gate refuses it without asking Dropbox.
TEST(DropboxSource, TheSpeakerCheckFindsTheGateClosedToAKeylessURL) {
    // The filter has to repeat this test's suite and name exactly, so renaming the test means
    // changing this string too.
    if (ranInOwnNetwork("DropboxSource.TheSpeakerCheckFindsTheGateClosedToAKeylessURL")) return;
    auto lan = LanAddress::current();
    // Proof that the body runs inside the namespace; on the machine's ordinary network the lookup
    // would give a different address.
    ASSERT_EQ(lan, std::optional<std::string>(ownNetworkAddress));
    SourceWorld world;
    auto report = world.support / "speaker.txt";
    world.environment["ORLEN_VERIFY_SPEAKER"] = report.string();
    world.more = [](DropboxSourceServices& services) { services.reachable = &LanAddress::reachableNow; };
    auto a = SourceWorld::owner("dbid:A");
    world.credentials->confirm(a, world.credentials->generation());
    world.choose({{a, {"F1"}}});
    // The blank in the second name makes the test cover escaping: the report's item line has "a
    // b.mp3" and its URL "a%20b.mp3".
    world.listed["F1"] = {"F1/c.mkv", "F1/a b.mp3"};
    world.make();
    world.source->scan();
    ASSERT_TRUE(world.passesDone(1));
    ASSERT_TRUE(world.source->proxy());
    world.source->verifySpeakerPathIfAsked();
    std::optional<std::string> text;
    ASSERT_TRUE(test::waitFor([&] { return (text = AtomicFile::read(report)).has_value(); }));
    std::vector<std::string> lines;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u) << *text;
    auto port = std::to_string(world.source->proxy()->port());
    EXPECT_EQ(lines[0], "host=" + *lan + " port=" + port + " item=F1/a b.mp3");
    EXPECT_TRUE(lines[1].starts_with("speakerURL=http://" + *lan + ":" + port + "/stream/F1/a%20b.mp3?")) << lines[1];
    // The report file does hold the full keyed URL. The journal checks further down demand the
    // opposite for the log.
    EXPECT_NE(lines[1].find(world.source->proxy()->key()), std::string::npos);
    EXPECT_TRUE(lines[2].starts_with("PASS: the same URL without the key got 403,")) << lines[2];
    EXPECT_EQ(lines[4], "GATE: PASS");
    EXPECT_EQ(lines[5].size(), 155u);
    // The journal gets every line, never the key.
    std::vector<std::string> logged;
    for (const auto& line : world.lines)
        if (line.starts_with("ORLEN_VERIFY_SPEAKER ")) logged.push_back(line);
    ASSERT_EQ(logged.size(), 6u);
    for (const auto& line : logged) EXPECT_EQ(line.find(world.source->proxy()->key()), std::string::npos) << line;
    // Ensures that the key was masked in the logged URL, and not that the URL was simply left out.
    EXPECT_NE(logged[1].find("k=***"), std::string::npos) << logged[1];
    // Once per process.
    std::filesystem::remove(report);
    // With the first report deleted, a second one would be noticed; none may appear in the same
    // process.
    world.source->verifySpeakerPathIfAsked();
    EXPECT_TRUE(test::drainPosted());
    EXPECT_FALSE(std::filesystem::exists(report));
}

// A verification instance signed in: the report names the native rail and
// the proxy's port, and probes the first item through the proxy's redirect.
TEST(DropboxSource, AVerificationReportProbesTheFirstItemThroughTheProxy) {
    SourceWorld world;
    auto ca = test::TestCA::make(test::freshFolder("dropbox-verify-ca"));
    test::FakeService content(&ca);
    content.route("/content/a.mkv", [](const FakeRequest& request, std::size_t) {
        // Accepts a range that starts at 0 whatever its end, so the test does not depend on how
        // many bytes the probe asks for.
        if (request.header("range").value_or("").starts_with("bytes=0-"))
            return FakeReply{206, {{"Content-Range", "bytes 0-3/4"}}, "0123"};
        return FakeReply{200, {}, "0123"};
    });
    world.fake.api("files/get_temporary_link",
                   FakeReply::json(json::Value{{"link", content.origin() + "/content/a.mkv"}}.dump()));
    auto a = SourceWorld::owner("dbid:A");
    world.credentials->confirm(a, world.credentials->generation());
    // The folder comes from this variable, so no choice is stored in the preferences for this
    // test.
    world.environment["ORLEN_VERIFY_DROPBOX"] = "Films";
    world.listed["Films"] = {"Films/a.mkv"};
    auto report = world.support / "report.txt";
    world.more = [&](DropboxSourceServices& services) {
        services.reportFile = report;
        // The probe follows the proxy's redirect to the HTTPS content host, so the source's own
        // client has to accept the test authority.
        services.http = std::make_shared<HttpClient>(HttpClient::Options{.extraCAFile = ca.certificate()});
    };
    world.make();
    // Nothing calls scan() here: a verification instance schedules its own pass, and moving the
    // clock by the delay sets it off.
    world.timeline->advance(DropboxSource::verifyPassDelay);
    ASSERT_TRUE(world.passesDone(1));
    std::optional<std::string> text;
    ASSERT_TRUE(test::waitFor([&] { return (text = AtomicFile::read(report)).has_value(); }));
    ASSERT_TRUE(world.source->proxy());
    auto port = std::to_string(world.source->proxy()->port());
    // Compared as a whole, so a field that is added, dropped or moved fails the test. The port is
    // the one really in use, which may differ from the asked 47839 when that is taken.
    EXPECT_EQ(*text, "folder=Films\nitems=1\nrail=native\nserve=true\nport=" + port +
                         "\nasked=47839\nseconds=0\nprobe=" + DropboxIndex::title("Films/a.mkv") +
                         "\nprobe_id=Films/a.mkv\nstatus=206 bytes=4 err=\nstate=done\n");
}

}  // namespace
}  // namespace orlen
