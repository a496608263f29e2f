// bench_dropbox_index WORK: the Dropbox index over 100,000 rows in 1,000
// folders: merging a full listing's entries into sorted rows, saving the
// index file (beside `jq -c .` rewriting the same file) and loading it back;
// then the requests one idle pass over three folders with young cursors makes
// against the loopback fake.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DropboxCore/DropboxIndex.hpp"
#include "DropboxCore/DropboxScanner.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "support/BenchStats.hpp"
#include "support/FakeService.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {

// Wall and processor time of one measured step, in milliseconds. On a shared
// machine the processor time shows what the step itself costs.
struct Took {
    double wall = 0;
    double cpu = 0;
};

// The processor clock is read first and last, so its interval encloses the wall interval; the
// braces evaluate left to right. std::clock counts the whole process, so work on several threads
// can make the processor figure larger than the wall figure.
template <typename F>
Took measure(F&& step) {
    auto cpu = std::clock();
    auto wall = Steady::now();
    step();
    return {bench::elapsedMs(wall, Steady::now()), static_cast<double>(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC};
}

// The two medians are taken separately, so they may come from different runs. `limit` is text for
// the printed line and is not compared with anything, so a slow run still ends with status 0.
void report(const char* figure, const std::vector<Took>& runs, const char* limit) {
    std::vector<double> wall, cpu;
    for (const auto& run : runs) {
        wall.push_back(run.wall);
        cpu.push_back(run.cpu);
    }
    std::printf("%s %.1f ms (median of %zu; %s; processor time %.1f ms)\n", figure, bench::median(wall), runs.size(),
                limit, bench::median(cpu));
}

constexpr int folders = 1000;
constexpr int perFolder = 100;
constexpr int runs = 7;
const std::string owner = "dbx-0123456789abcdef0123456789abcdef";

// Gives "video" for a path ending in lower-case ".mkv" and none for everything else. The row count
// checked in `main` depends on this, because the text file in each listing must not become a row.
std::optional<std::string> videoKind(std::string_view path) {
    if (path.ends_with(".mkv")) return std::string("video");
    return std::nullopt;
}

// One folder's full listing: films named in varied order, a few with
// accents, and a text file that is no row.
std::vector<DropboxAPI::Entry> listingOf(int folder) {
    std::vector<DropboxAPI::Entry> entries;
    for (int i = 0; i < perFolder; ++i) {
        // 7919 shares no factor with 100,000, so the 100 numbers within a folder are distinct but
        // out of order, which gives the sort real work. Folder 1, entry 2 gives 15,838 + 104,729 =
        // 120,567, so n is 20,567 and the name is "Film 20567.2019.mkv". The largest sum is about
        // 105 million and fits an int.
        int n = (i * 7919 + folder * 104729) % 100000;
        std::string name = (n % 10 == 0 ? "Été " : "Film ") + std::to_string(n) + (n % 3 ? ".2019" : "_HD") + ".mkv";
        std::string path = "/Library " + std::to_string(folder) + "/" + name;
        std::string lower = path;
        // The cast to unsigned char is needed because the bytes of "É" can be negative as plain
        // char, and std::tolower is undefined for such values.
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        entries.push_back({DropboxAPI::Entry::Tag::file, path, lower, 1'000'000 + n, "", std::nullopt, std::nullopt});
    }
    entries.push_back({DropboxAPI::Entry::Tag::file, "/Library/notes.txt", "/library/notes.txt", 1, "", {}, {}});
    return entries;
}

// Runs the same pass twice over one index and counts only the requests of the second. The result
// becomes the exit status of the program: 0 on success, 1 when a pass does not finish in time.
int idlePass() {
    test::FakeService fake;
    fake.route("/2/users/get_current_account",
               test::FakeReply::json(R"({"account_id":"dbid:bench"})"));
    fake.route("/2/files/list_folder/continue",
               test::FakeReply::json(R"({"entries":[],"cursor":"next","has_more":false})"));
    fake.route("/2/files/list_folder", test::FakeReply::json(R"({"entries":[],"cursor":"first","has_more":false})"));
    // Time stands still unless `advance` is called, so the age of the cursors does not depend on
    // how fast the machine is.
    auto clock = std::make_shared<ManualClock>(1'700'000'000);
    auto credentials = DropboxCredentials::make(
        std::nullopt, std::nullopt, [](const std::string&) { return std::optional<DropboxCredentials::AccessToken>(); },
        [](const std::optional<std::string>&) {}, [] { return std::optional<std::string>("tok"); }, clock);
    // Both passes share this index. A new one for the second pass would hold no cursors, and that
    // pass would list in full again.
    auto index = std::make_shared<DropboxIndex>(DropboxIndex::inDirectory(std::nullopt));
    const std::vector<std::string> chosen = {"A", "B", "C"};
    // Starts a scan and then drives the main queue until `done` has run or 60 s have gone by. The
    // scanner hands its jobs to that queue through `main`, so without the loop here they would
    // stay queued.
    auto pass = [&] {
        bool finished = false;
        DropboxScanner::Pass p;
        p.folders = chosen;
        p.credentials = credentials;
        p.session = {std::make_shared<HttpClient>(), *ServiceBase::parse(fake.origin())};
        p.index = index;
        p.main = [](std::function<void()> job) { MainQueue::post(std::move(job)); };
        p.current = [credentials] { return credentials->ticket(); };
        p.now = [clock] { return clock->wall(); };
        p.classify = videoKind;
        p.progress = [](const std::optional<std::string>&) {};
        p.changed = [] {};
        p.done = [&](const DropboxScanner::Outcome&) { finished = true; };
        DropboxScanner::run(std::move(p));
        return MainQueue::runUntil([&] { return finished; }, 60);
    };
    if (!pass()) return 1;  // the first pass lists in full and stores the cursors
    clock->advance(3600);
    // The count is taken after the first pass, so its full listings stay out of the difference.
    // With three folders the target is 1 + 3 = 4.
    auto before = fake.count();
    if (!pass()) return 1;
    std::printf("requests_per_idle_pass %zu requests (target %zu: the account and one continue per folder)\n",
                fake.count() - before, 1 + chosen.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_dropbox_index WORK\n");
        return 2;
    }
    const std::filesystem::path work = argv[1];
    std::vector<std::vector<DropboxAPI::Entry>> listings;
    for (int f = 0; f < folders; ++f) listings.push_back(listingOf(f));
    // All 100,000 entries as one listing, merged and sorted as a full listing of the whole Dropbox.
    std::vector<DropboxAPI::Entry> all;
    for (const auto& listing : listings) all.insert(all.end(), listing.begin(), listing.end());

    std::vector<Took> merge;
    std::vector<DropboxIndex::Row> merged;
    for (int i = 0; i < runs; ++i) {
        // Each run merges into a new vector, starting from no rows. The move into `merged` happens
        // after the measured step, so it costs the figure nothing.
        std::vector<DropboxIndex::Row> result;
        merge.push_back(measure([&] { result = DropboxIndex::merge({}, all, videoKind); }));
        merged = std::move(result);
    }
    // The input has 101 entries per folder, 101,000 in all. The 1,000 text entries must drop out
    // and leave 100,000 rows; any other count makes the timing meaningless, so the run stops.
    if (merged.size() != static_cast<std::size_t>(folders * perFolder)) {
        std::fprintf(stderr, "merged %zu rows\n", merged.size());
        return 1;
    }
    report("merge_sort_100k_ms", merge, "limit 200");

    auto index = DropboxIndex::inDirectory(work);
    // The index, the ticket and the file name below all use the same owner, so the file that is
    // measured is the one this index saves.
    index.adopt(owner);
    const DropboxTicket ticket{owner, 1};
    for (int f = 0; f < folders; ++f)
        index.apply("Library " + std::to_string(f), {DropboxIndex::merge({}, listings[f], videoKind), "c", std::nullopt, 1},
                    ticket, ticket, 1'700'000'000);
    std::vector<Took> save, load;
    std::vector<double> jq;
    const auto file = *DropboxIndex::ownerFile(work, owner);
    const std::string copy = (work / "jq-copy.json").string();
    for (int i = 0; i < runs; ++i) {
        bool saved = false;
        save.push_back(measure([&] { saved = index.save(); }));
        if (!saved) {
            std::fprintf(stderr, "save failed: %s\n", index.lastSaveError().value_or("").c_str());
            return 1;
        }
        auto start = Steady::now();
        // This figure also contains starting the shell and jq, since the clock runs around the
        // whole command.
        if (std::system(("jq -c . '" + file.string() + "' > '" + copy + "'").c_str()) != 0) {
            std::fprintf(stderr, "jq failed\n");
            return 1;
        }
        jq.push_back(bench::elapsedMs(start, Steady::now()));
        // A new reader each round starts without rows, so `adopt` has to load the file every time.
        // Comparing the roots afterwards keeps a quick but incomplete load from passing as a good
        // figure.
        auto reader = DropboxIndex::inDirectory(work);
        load.push_back(measure([&] { reader.adopt(owner); }));
        if (reader.roots() != index.roots()) {
            std::fprintf(stderr, "the loaded index differs from the saved one\n");
            return 1;
        }
    }
    std::printf("index_file_mb %.1f MB\n", static_cast<double>(std::filesystem::file_size(file)) / 1e6);
    report("save_100k_ms", save, "limit 150");
    std::printf("jq_ms %.1f ms (jq -c . rewriting the same file; median of %d)\n", bench::median(jq), runs);
    report("load_100k_ms", load, "limit 150");
    return idlePass();
}
