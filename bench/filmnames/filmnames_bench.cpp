// bench_filmnames <films.json> <work folder> [pin command]: film names read by
// the rules beside python3-guessit, accuracy per naming form, and the
// rules-only cost of FilmResolver::resolve. See bench/filmnames/run.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Json.hpp"
#include "I18n/Folding.hpp"
#include "MediaMetadata/FilmResolver.hpp"
#include "MediaMetadata/ModelTerms.hpp"
#include "MediaMetadata/ProviderCooldown.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "Platform/Clock.hpp"
#include "support/FakeService.hpp"

using namespace orlen;

namespace {

// A row that is not labelled has no expected film: title and year stay empty, and the right answer
// is to find none.
struct Row {
    std::string name, form;
    bool labelled = false;
    std::string title;
    std::optional<std::string> year;
};

// Years are text on both sides, so that they compare directly with a label; the peer's script
// turns its numbers into strings for this.
struct Reading {
    std::optional<std::string> title;
    std::optional<std::string> year;
};

// Processor time of this process, so waiting and other programs do not count. It leaves out the
// Python child too, which is why the script times itself.
double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Label and reading pass through the same folding, so a difference in case or accents is no
// misreading.
std::string folded(const std::string& text) { return ModelTerms::letters(unicode::foldDiacriticsAndCase(text)); }

// The optional years must agree in being empty too: a year read where the row has none is wrong,
// and so is a missing one.
bool rightTitleAndYear(const Row& row, const Reading& reading) {
    return reading.title && folded(*reading.title) == folded(row.title) && reading.year == row.year;
}

// A file that cannot be opened gives an empty string and no error here; the parse of it is what
// fails.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One reading before the timer starts pays for guessit's first-use set-up, and process_time counts
// processor time, as cpuSeconds does. Where guessit gives a list, the first entry is taken;
// anything that is not text, or not a number for the year, becomes null.
const char* peerScript = R"(import json, sys, time
from guessit import guessit
names = json.load(open(sys.argv[1], encoding='utf-8'))
guessit(names[0])
t = time.process_time()
out = [guessit(n) for n in names]
seconds = time.process_time() - t
def first(v):
    return v[0] if isinstance(v, list) and v else v
rows = []
for o in out:
    title = first(o.get('title'))
    year = first(o.get('year'))
    rows.append({'title': title if isinstance(title, str) else None,
                 'year': str(year) if isinstance(year, int) else None})
json.dump({'seconds': seconds, 'readings': rows}, open(sys.argv[2], 'w', encoding='utf-8'), ensure_ascii=False)
)";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_filmnames <films.json> <work folder> [pin command]\n");
        return 2;
    }
    const std::string work = argv[2];
    // Put in front of the peer's command line, for instance "taskset -c 2" to hold Python to one
    // core. Left empty, it adds just a leading space.
    const std::string pin = argc > 3 ? argv[3] : "";
    std::vector<Row> rows;
    const json::Value set = json::Value::parse(readFile(argv[1]));
    for (const auto& film : set["films"]) {
        Row row;
        row.name = film["name"].get<std::string>();
        // Rows without a form are counted together under "other".
        row.form = film.value("form", "other");
        if (film.contains("expect")) {
            row.labelled = true;
            row.title = film["expect"]["title"].get<std::string>();
            // A reading can only find the year the name holds: labels carry a
            // film's year either way.
            if (film["expect"].contains("year")) {
                std::string year = film["expect"]["year"].get<std::string>();
                // A label of 1999 on "Film.Title.1080p.mkv" leaves the row's year empty, so the
                // right reading there is a title with no year.
                if (row.name.find(year) != std::string::npos) row.year = year;
            }
        }
        rows.push_back(std::move(row));
    }
    const std::size_t n = rows.size();
    std::printf("names %zu names\n", n);

    // The rules: what resolve reads of a name before and beside its search.
    std::vector<Reading> ours(n);
    std::vector<bool> leftOut(n);
    constexpr int rounds = 40;
    // Gathers something from each timed result and is printed at the end, so the compiler cannot
    // drop the calls as unused.
    std::size_t sink = 0;
    double start = cpuSeconds();
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::string& name = rows[i].name;
            auto parsed = TMDB::parseFilename(name);
            bool camera = ModelTerms::isCameraName(name);
            bool tagged = ModelTerms::hasReleaseTag(name);
            auto after = ModelTerms::untaggedAfterYear(name);
            auto year = ModelTerms::year(name, std::nullopt);
            auto bare = ModelTerms::bareWords(parsed.title);
            sink += camera + tagged + after.size() + year.has_value() + bare.size();
            // Readings are stored in the first round alone, so the copying weighs on one round in
            // 40.
            if (r == 0) {
                ours[i] = {parsed.title, parsed.year};
                // A name counts as left out when it looks like a camera's or has something
                // untagged after its year. The accuracy count uses this for rows without a label.
                leftOut[i] = camera || !after.empty();
            }
        }
    }
    double oursSeconds = cpuSeconds() - start;
    // With 500 names, 40 rounds are 20000 readings; in 0.5 s that makes 40000 names a second.
    double oursRate = rounds * n / oursSeconds;
    std::printf("names_read_per_second %.0f names/s\n", oursRate);

    // python3-guessit on the same names in one process, after its import.
    std::vector<Reading> peer(n);
    bool peerRan = false;
    {
        json::Value names = json::Value::array();
        for (auto& row : rows) names.push_back(row.name);
        // Both unnamed streams close at the end of their statements, so the files are complete
        // before Python opens them.
        std::ofstream(work + "/names.json") << names.dump();
        std::ofstream(work + "/peer.py") << peerScript;
        std::string command = pin + " /usr/bin/python3 " + work + "/peer.py " + work + "/names.json " + work + "/peer.json";
        // On any other status peerRan stays false. The peer's readings are then all empty, which
        // would pass for right answers on unlabelled rows, so the later peer lines are held back.
        if (std::system(command.c_str()) == 0) {
            auto result = json::Value::parse(readFile(work + "/peer.json"));
            double seconds = result["seconds"].get<double>();
            // Readings are matched to rows by position, as the script answers in the order of
            // names.json.
            for (std::size_t i = 0; i < n; ++i) {
                const auto& r = result["readings"][i];
                // A null leaves the optional empty, which differs from an empty title.
                if (r["title"].is_string()) peer[i].title = r["title"].get<std::string>();
                if (r["year"].is_string()) peer[i].year = r["year"].get<std::string>();
            }
            peerRan = true;
            double peerRate = n / seconds;
            std::printf("peer_guessit_names_per_second %.0f names/s\n", peerRate);
            std::printf("ratio_rules_over_guessit %.0f x (target at least 100)\n", oursRate / peerRate);
        } else {
            std::printf("# python3-guessit did not run: no peer figures\n");
        }
    }

    // Accuracy per naming form.
    struct Tally {
        std::size_t total = 0, ours = 0, peer = 0;
    };
    std::map<std::string, Tally> forms;
    Tally all;
    for (std::size_t i = 0; i < n; ++i) {
        const Row& row = rows[i];
        // A labelled row needs title and year right. For the others the rules must have left the
        // name out, while guessit, which has no such verdict, must have found no title.
        bool oursRight = row.labelled ? rightTitleAndYear(row, ours[i]) : leftOut[i];
        bool peerRight = row.labelled ? rightTitleAndYear(row, peer[i]) : !peer[i].title;
        // FILMNAMES_MISSES=1 lists the names the rules read wrongly, on standard error.
        if (!oursRight && std::getenv("FILMNAMES_MISSES"))
            std::fprintf(stderr, "miss %s\t%s\t%s\t%s\n", row.form.c_str(), row.name.c_str(),
                         ours[i].title.value_or("-").c_str(), ours[i].year.value_or("-").c_str());
        // Each row is counted twice, under its form and in the total. A form seen for the first
        // time starts from zeros.
        for (Tally* t : {&forms[row.form], &all}) {
            ++t->total;
            t->ours += oursRight;
            t->peer += peerRight;
        }
    }
    // An empty set gives 0 and no division by zero. The 100.0 comes first so that the sum is done
    // in doubles: 7 of 8 is 87.5.
    auto share = [](std::size_t k, std::size_t total) { return total ? 100.0 * k / total : 0.0; };
    for (auto& [form, t] : forms) {
        std::printf("accuracy_%s %.1f %% (%zu names)\n", form.c_str(), share(t.ours, t.total), t.total);
        if (peerRan) std::printf("peer_guessit_accuracy_%s %.1f %%\n", form.c_str(), share(t.peer, t.total));
    }
    std::printf("accuracy_all %.1f %%\n", share(all.ours, all.total));
    if (peerRan) {
        std::printf("peer_guessit_accuracy_all %.1f %%\n", share(all.peer, all.total));
        std::printf("accuracy_all_minus_guessit %+.1f points (target at least 0)\n",
                    share(all.ours, all.total) - share(all.peer, all.total));
    }

    // Rules-only resolve: with the client's memo warm, a search costs no
    // request; the same bestMatch calls alone are timed beside it.
    test::FakeService fake;
    // The answer echoes the query as the film's title and derives the votes, 0, 40 or 80, from its
    // hash, so within a run a query gets the same votes each time while different names can take
    // different paths.
    fake.route("/3/search/movie", [](const test::FakeRequest& request, std::size_t) {
        std::string query = request.param("query").value_or("");
        std::string year = request.param("year").value_or("2000");
        int votes = static_cast<int>(std::hash<std::string>{}(query) % 3) * 40;
        json::Value film = {{"id", 1}, {"title", query}, {"release_date", year + "-01-01"}, {"vote_count", votes},
                            {"overview", ""}, {"poster_path", "/p.jpg"}};
        return test::FakeReply::json(json::Value{{"results", json::Value::array({film})}}.dump());
    });
    auto base = *ServiceBase::parse(fake.origin());
    ProviderCooldown table;
    TMDB tmdb("bench-key", TMDB::Endpoints{base, base}, table, Clock::system());
    tmdb.setPause([](double) {});
    tmdb.memoizeSearches();
    std::vector<TMDB::ParsedName> parsed;
    for (auto& row : rows) {
        parsed.push_back(TMDB::parseFilename(row.name));
        // This untimed pass makes both kinds of call once for each name, so the searches are in
        // the memo before the clock starts.
        FilmResolver::resolve(row.name, tmdb);
        tmdb.bestMatch(parsed.back().title, parsed.back().year, FilmResolver::minVotes);
    }
    constexpr int resolveRounds = 20;
    // Same names, same number of rounds and same memo as the loop after it; that is what allows
    // one time to be subtracted from the other.
    start = cpuSeconds();
    for (int r = 0; r < resolveRounds; ++r)
        for (auto& row : rows) sink += FilmResolver::resolve(row.name, tmdb).film().has_value();
    double resolveSeconds = cpuSeconds() - start;
    start = cpuSeconds();
    for (int r = 0; r < resolveRounds; ++r)
        for (auto& p : parsed) sink += tmdb.bestMatch(p.title, p.year, FilmResolver::minVotes).has_value();
    double matchSeconds = cpuSeconds() - start;
    // Turns a loop's seconds into microseconds per name: with 500 names the factor is 1e6 / 10000
    // = 100, so 0.4 s reads as 40 us.
    double perName = 1e6 / (resolveRounds * n);
    std::printf("resolve_per_name %.1f us\n", resolveSeconds * perName);
    std::printf("best_match_alone_per_name %.1f us\n", matchSeconds * perName);
    // What is left once the matching is taken off: 40 us for resolve and 10 us for bestMatch alone
    // leave 30 us for the rules.
    std::printf("resolve_rules_only_per_name %.1f us (target under 50)\n", (resolveSeconds - matchSeconds) * perName);
    std::printf("# %zu\n", sink % 10);
    return 0;
}
