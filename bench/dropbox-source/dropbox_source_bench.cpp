// The Dropbox source signed in against a loopback Dropbox: the time from its
// creation to a published listing of a 20,000-row index file, beside the same
// file adopted by an index alone, then the requests one idle 900 s refresh
// makes over three folders whose cursors are young.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Dropbox/DropboxSettings.hpp"
#include "Dropbox/SignInStandIn.hpp"
#include "DropboxCore/DropboxCoreSettings.hpp"
#include "DropboxCore/FakeDropbox.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "support/BenchStats.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int rows = 20'000;
constexpr int runs = 9;
const std::string accountID = "dbid:bench";

// One list_folder reply holding three files. The folder's name goes into both the paths and the
// cursor, so folder "A" yields "/A/clip 0.mkv" to "/A/clip 2.mkv" and cursor "c-A". With has_more
// false, a listing is complete after this single page.
std::string pageOf(const std::string& folder) {
    json::Value entries = json::Value::array();
    for (int i = 0; i < 3; ++i) {
        std::string path = "/" + folder + "/clip " + std::to_string(i) + ".mkv";
        entries.push_back({{".tag", "file"}, {"path_display", path}, {"path_lower", path}, {"size", 4}});
    }
    return json::Value{{"entries", entries}, {"cursor", "c-" + folder}, {"has_more", false}}.dump();
}

// Everything a source needs, already signed in and with its folders chosen. The member order
// matters: defaults is built from support, and signIn from timeline, so each must stay declared
// after the one it uses.
struct World {
    test::FakeDropbox fake;
    std::filesystem::path support;
    Defaults defaults;
    NotificationCenter notifications;
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();
    test::SignInStandIn signIn{timeline};

    World(std::filesystem::path folder, const std::vector<std::string>& folders)
        : support(std::move(folder)), defaults("orlen.bench", support, Defaults::Mode::Memory) {
        std::filesystem::create_directories(support);
        fake.setCurrentToken("tok");
        signIn.session = fake.session();
        signIn.bind(accountID);
        fake.api("users/get_current_account", test::FakeReply::json(json::Value{{"account_id", accountID}}.dump()));
        // The request's path "/Films" loses its slash to give the folder name "Films". A missing
        // path falls back to "/", which gives an empty name; a path that is present must have at
        // least one character for substr(1).
        fake.api("files/list_folder", [](const test::FakeRequest& request, std::size_t) {
            auto body = json::parse(request.body).value_or(json::Value());
            return test::FakeReply::json(pageOf(body.value("path", std::string("/")).substr(1)));
        });
        // A cursor followed up reports no entries and no further page, so a refresh that continues
        // from its cursors finds nothing changed.
        fake.api("files/list_folder/continue",
                 test::FakeReply::json(R"({"entries":[],"cursor":"c-next","has_more":false})"));
        // Both settings are stored before make() can be called, so a source finds its folders and
        // a last scan of age zero on the manual timeline from the start.
        defaults.set(DropboxCoreSettings::foldersByOwner.key(), json::Value{{owner(), folders}});
        defaults.set(DropboxSettings::lastScan.key(), timeline->wall());
    }
    std::string owner() const { return *DropboxCredentials::owner(accountID); }
    std::unique_ptr<DropboxSource> make() {
        return std::make_unique<DropboxSource>(DropboxSourceServices{
            defaults, notifications, signIn, support, {}, [] { return std::optional<std::string>(); }, timeline, {},
            [](std::string_view) {}, std::nullopt});
    }
    // Counts what the fake has received since the World was made, so a caller wanting one pass's
    // share subtracts an earlier reading.
    std::size_t requests() const { return fake.service.requests().size(); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_dropbox_source WORK\n");
        return 2;
    }
    std::filesystem::path work = argv[1];

    // The listing ready after creation.
    {
        // Each block works in its own subfolder, which keeps this index file out of the refresh
        // measured below.
        World world(work / "ready", {"Films"});
        DropboxIndex::File file;
        file.owner = world.owner();
        auto& root = file.roots["Films"];
        // The numbers run from 100000 to 119999, all six digits long, so sorting the ids as text
        // gives the same order as sorting by number.
        for (int i = 0; i < rows; ++i) {
            std::string id = "Films/Film " + std::to_string(100'000 + i) + ".mkv";
            root.rows.push_back({id, DropboxIndex::title(id), "video", 1'000'000 + i});
        }
        // The stream is a temporary, closed at the end of this statement, so the whole file is
        // written before the first source opens it.
        std::ofstream(world.support / ("dropbox-index-" + world.owner() + ".json")) << DropboxIndex::encode(file);
        std::vector<double> ready, load;
        for (int run = 0; run < runs; ++run) {
            auto began = Steady::now();
            auto source = world.make();
            auto listed = source->entries().size();
            ready.push_back(bench::elapsedMs(began, Steady::now()));
            // A listing of the wrong length ends the run, since a source that published nothing
            // yet would otherwise count as a very fast one.
            if (listed != static_cast<std::size_t>(rows)) {
                std::fprintf(stderr, "listed %zu rows\n", listed);
                return 1;
            }
            // The source is gone and the main queue has been drained for 10 ms, its condition
            // never being true, before the index alone is timed, so leftover work does not fall
            // into that figure.
            source.reset();
            MainQueue::runUntil([] { return false; }, 0.01);
            began = Steady::now();
            auto index = DropboxIndex::inDirectory(world.support);
            index.adopt(world.owner());
            load.push_back(bench::elapsedMs(began, Steady::now()));
        }
        std::printf("entries_ready_ms %.1f ms (median of %d; limit 100)\n", bench::median(ready), runs);
        std::printf("index_load_ms %.1f ms (the same file adopted by an index alone; median of %d)\n",
                    bench::median(load), runs);
    }

    // One idle refresh.
    {
        const std::vector<std::string> folders{"A", "B", "C"};
        World world(work / "refresh", folders);
        auto source = world.make();
        // Nothing is indexed yet: the start lists after 6 s.
        world.timeline->advance(DropboxSource::passDelay);
        // Checks the attempt count as well as the scanning flag: the flag alone is also false
        // before a pass has begun.
        if (!MainQueue::runUntil([&] { return source->life().attempts == 1 && !source->scanning.get(); }, 30)) {
            std::fprintf(stderr, "the first pass did not end\n");
            return 1;
        }
        // Read only after the first pass has ended, so its full listings stay out of the refresh's
        // count.
        auto before = world.requests();
        // The first advance already used passDelay, so this remainder brings the timeline to
        // exactly refreshSeconds after the source was made.
        world.timeline->advance(DropboxSource::refreshSeconds - DropboxSource::passDelay);
        if (!MainQueue::runUntil([&] { return source->life().attempts == 2 && !source->scanning.get(); }, 30)) {
            std::fprintf(stderr, "the refresh did not list\n");
            return 1;
        }
        // Three folders make the target 1 + 3 = 4. The target is printed for comparison and does
        // not affect the exit status.
        std::printf("idle_refresh_requests %zu requests (target %zu: the account and one continue per folder)\n",
                    world.requests() - before, 1 + folders.size());
    }
    return 0;
}
