// bench_dropbox_ls list FOLDER: a recursive listing of FOLDER through the
// configured API address, the access token read from the control token file
// ORLEN_DROPBOX_TOKEN_FILE at each request.
//
// bench_dropbox_ls fake WORK: the same client against a loopback fake that
// answers every request after 50 ms: eight concurrent listings that start with
// an expired token (exchanges made), one 2,000-entry page decoded (beside a
// document-tree parse of the same text), and a 10-page listAll beside ten
// measured round trips.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "DropboxCore/DropboxAPI.hpp"
#include "DropboxCore/DropboxCredentials.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/PreferenceStores.hpp"
#include "support/BenchStats.hpp"
#include "support/FakeService.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {

// In seconds, as the delay of a fake reply takes it: 0.05 is the 50 ms of each answer.
constexpr double roundTrip = 0.05;
// Ten pages of 200 entries make the 2,000 entries that every full listing from the fake must
// return.
constexpr int pages = 10;
constexpr int perPage = 200;

// The control token file's text without surrounding white space; none when
// unreadable or empty.
DropboxCredentials::Fixed tokenFile(std::string path) {
    // The path is captured by value because the function outlives this call. The file is opened
    // anew at each call, so a token replaced on disk is used from the next request on.
    return [path]() -> std::optional<std::string> {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        std::string token = text.str();
        auto first = token.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return std::nullopt;
        // The length is last - first + 1: for " tok\n" first is 1 and last is 3, which gives the 3
        // characters of "tok". The early return above guarantees that a last character exists.
        return token.substr(first, token.find_last_not_of(" \t\r\n") - first + 1);
    };
}

// Credentials without a refresh token, whose exchange function gives nothing; the token comes from
// the file at `path` alone.
std::shared_ptr<DropboxCredentials> controlled(const std::string& path) {
    return DropboxCredentials::make(
        std::nullopt, std::nullopt, [](const std::string&) { return std::optional<DropboxCredentials::AccessToken>(); },
        [](const std::optional<std::string>&) {}, tokenFile(path), orlen::Clock::system());
}

// Gives the objects joined by commas but without the surrounding brackets, which `page` adds. A
// count of 0 gives an empty string, so the page still parses. The number goes into path, id and
// size, which keeps entries of different pages distinct.
std::string entries(int from, int count) {
    std::string out;
    for (int i = from; i < from + count; ++i) {
        if (!out.empty()) out += ',';
        std::string name = "/Movies/Film " + std::to_string(i) + " (2001)/Film " + std::to_string(i) + ".mkv";
        out += R"({".tag":"file","name":"x.mkv","path_display":")" + name + R"(","path_lower":")" + name +
               R"(","id":"id:AAAAAAAAAAAAAAAAAAA)" + std::to_string(i) +
               R"(","client_modified":"2023-05-01T10:20:30Z","server_modified":"2023-05-02T10:20:30Z",)"
               R"("rev":"5f1a2b3c4d","size":)" +
               std::to_string(1'000'000'000 + i) +
               R"(,"is_downloadable":true,"content_hash":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"})";
    }
    return out;
}

// Page 1 with 200 entries holds films 200 to 399 and carries the cursor "c2", the name under which
// the fake serves the page after it.
std::string page(int index, int count, bool more) {
    return R"({"entries":[)" + entries(index * count, count) + R"(],"cursor":"c)" + std::to_string(index + 1) +
           R"(","has_more":)" + (more ? "true" : "false") + "}";
}

// Returns 2 when the variable is not set, 1 when the API reports an error and 0 after a listing.
// The figures are printed only once the whole listing has succeeded.
int listReal(const std::string& folder) {
    auto file = Environment::value("ORLEN_DROPBOX_TOKEN_FILE");
    if (!file) {
        std::fprintf(stderr, "bench_dropbox_ls: set ORLEN_DROPBOX_TOKEN_FILE to a control token file\n");
        return 2;
    }
    Defaults settings(kBundleIdentifier, PreferenceStores::userFolder(), Defaults::Mode::Memory);
    auto session = DropboxSession::configured(settings, Environment::current());
    auto api = controlled(*file)->api(std::nullopt, session);
    auto start = Steady::now();
    try {
        auto all = api.listAll(folder);
        std::printf("listed_entries %zu entries\n", all.entries.size());
        std::printf("list_ms %.1f ms (through %s)\n", bench::elapsedMs(start, Steady::now()),
                    session.apiBase.origin().c_str());
    } catch (const DropboxAPI::Err& e) {
        std::fprintf(stderr, "bench_dropbox_ls: %s\n", e.what());
        return 1;
    }
    return 0;
}

int againstFake(const std::string& work) {
    test::FakeService fake;
    std::vector<std::string> bodies;
    // The bodies are built before any request, so generating the text does not add to the measured
    // answers. Only the last page, i = 9, says that there is no more.
    for (int i = 0; i < pages; ++i) bodies.push_back(page(i, perPage, i + 1 < pages));
    auto delayed = [](std::string body) {
        auto reply = test::FakeReply::json(std::move(body));
        reply.delay = roundTrip;
        return reply;
    };
    const std::string current = "access-current";
    auto authorised = [current](const test::FakeRequest& request) {
        return request.header("authorization") == "Bearer " + current;
    };
    // A refusal takes the same 50 ms as a good answer, so the listings that start together are
    // likely to have their refusals outstanding at the same time.
    auto expired = [&] {
        auto reply = test::FakeReply::json(R"({"error_summary":"expired_access_token/"})", 401);
        reply.delay = roundTrip;
        return reply;
    };
    fake.route("/2/files/list_folder", [&](const test::FakeRequest& request, std::size_t) {
        return authorised(request) ? delayed(bodies[0]) : expired();
    });
    fake.route("/2/files/list_folder/continue", [&](const test::FakeRequest& request, std::size_t) {
        if (!authorised(request)) return expired();
        // A body that does not parse becomes a null value, matches no cursor and ends in the 409
        // reply below.
        auto cursor = json::parse(request.body).value_or(json::Value())["cursor"];
        // Cursor "c1" stands for the second page, bodies[1], and "c9" for the last. The last page
        // itself carries "c10", which is refused; a client that ignored has_more would fail here.
        for (int i = 1; i < pages; ++i)
            if (cursor == "c" + std::to_string(i)) return delayed(bodies[i]);
        return test::FakeReply::json(R"({"error_summary":"reset/","error":{".tag":"reset"}})", 409);
    });
    // Atomic because the exchanges may be answered on a different thread from the one that prints
    // the count.
    std::atomic<int> exchanges{0};
    fake.route("/oauth2/token", [&](const test::FakeRequest&, std::size_t) {
        ++exchanges;
        return delayed(R"({"access_token":")" + current + R"(","expires_in":14400})");
    });

    const std::string tokenPath = work + "/control-token";
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before anything reads it. `tokenFile` strips the newline.
    std::ofstream(tokenPath) << current << "\n";
    EnvMap environment{{DropboxSession::baseVariable, fake.origin()}};
    Defaults settings("bench-dropbox", work, Defaults::Mode::Memory);
    auto session = DropboxSession::configured(settings, environment);

    // Eight listings at once, starting with a token the service no longer takes.
    auto clock = orlen::Clock::system();
    auto http = std::make_shared<HttpClient>();
    const std::string tokenURL = fake.origin() + "/oauth2/token";
    // The exchange function posts the refresh token to the fake and gives none when the answer is
    // not JSON or has no access_token. The lifetime of 14,400 s is the same number as in the
    // fake's reply, but it is written here and not read from the answer.
    auto credentials = DropboxCredentials::make(
        "refresh", std::nullopt,
        [&](const std::string& refresh) -> std::optional<DropboxCredentials::AccessToken> {
            auto response = http->post({tokenURL, {{"Content-Type", "application/x-www-form-urlencoded"}}, 30},
                                       HttpClient::query({{"grant_type", "refresh_token"}, {"refresh_token", refresh}}));
            auto answer = json::parse(response.body);
            auto token = answer ? json::stringMember(*answer, "access_token") : std::nullopt;
            if (!token) return std::nullopt;
            return DropboxCredentials::AccessToken{*token, clock->wall() + 14400};
        },
        [](const std::optional<std::string>&) {}, {}, clock);
    // By its expiry time this token is good for another hour, yet the fake refuses it. The
    // exchange is therefore prompted by a 401 and not by the local clock, and all eight listings
    // can meet that refusal together.
    credentials->replace("refresh", DropboxCredentials::AccessToken{"access-expired", clock->wall() + 3600});
    std::vector<std::future<std::size_t>> listings;
    // std::launch::async gives each listing a thread at once. With the default policy they could
    // be deferred and run one after another in `get`, and there would be no concurrent refusals to
    // measure.
    for (int i = 0; i < 8; ++i)
        listings.push_back(std::async(std::launch::async, [&] {
            return credentials->api(std::nullopt, session).listAll("Movies").entries.size();
        }));
    std::size_t listed = 0;
    // `get` waits for its listing and rethrows what that thread threw. Eight full listings make 8
    // * 2,000 = 16,000 entries.
    for (auto& listing : listings) listed += listing.get();
    std::printf("exchanges_per_8_listings %d exchanges (target 1; %zu entries listed)\n", exchanges.load(), listed);

    // Decoding one full page.
    const std::string full = page(0, 2000, false);
    std::vector<double> decode, parse;
    std::size_t kept = 0;
    for (int i = 0; i < 30; ++i) {
        auto start = Steady::now();
        kept += DropboxAPI::page(full).entries.size();
        // This one reading ends the decode and starts the plain parse, so both work on the same
        // text back to back in every round.
        auto decoded = Steady::now();
        auto value = json::parse(full);
        auto parsed = Steady::now();
        if (!value) return 1;
        decode.push_back(bench::elapsedMs(start, decoded));
        parse.push_back(bench::elapsedMs(decoded, parsed));
    }
    std::printf("decode_2000_entries_ms %.2f ms (median of 30; target at most 5)\n", bench::median(decode));
    std::printf("peer_json_parse_2000_entries_ms %.2f ms (a document tree of nlohmann::json, the parse alone)\n",
                bench::median(parse));
    // Summing the entries also keeps the decoded result in use. A wrong total adds a line to the
    // output but does not change the exit status.
    if (kept != 30u * 2000u) std::printf("decode_kept_entries %zu entries (expected 60000)\n", kept);

    // A 10-page listing beside ten round trips of the same client.
    auto api = controlled(tokenPath)->api(std::nullopt, session);
    api.listFolderContinue("c1");  // warm: the connection
    std::vector<double> trips;
    for (int i = 0; i < 10; ++i) {
        auto start = Steady::now();
        // The cursors run from "c1" to "c9" and then start again at "c1", since i % 9 is at most
        // 8. "c10" would be answered with an error.
        api.listFolderContinue("c" + std::to_string(1 + i % (pages - 1)));
        trips.push_back(bench::elapsedMs(start, Steady::now()));
    }
    std::vector<double> whole;
    for (int i = 0; i < 5; ++i) {
        auto start = Steady::now();
        auto all = api.listAll("Movies");
        whole.push_back(bench::elapsedMs(start, Steady::now()));
        // A short listing would make `listAll` look faster than it is, so anything but 2,000
        // entries ends the run.
        if (all.entries.size() != static_cast<std::size_t>(pages * perPage)) return 1;
    }
    double trip = bench::median(trips);
    double listing = bench::median(whole);
    std::printf("round_trip_ms %.2f ms (median of 10 page requests)\n", trip);
    std::printf("list_all_10_pages_ms %.2f ms (median of 5)\n", listing);
    // What `listAll` costs beyond ten single page requests. With a trip of 50.5 ms and a listing
    // of 510 ms it is (510 - 505) / 505, about 0.99 %. Timing noise can make it negative.
    std::printf("overhead_pct %.2f %% (listAll beside 10 round trips; target at most 2)\n",
                (listing - pages * trip) / (pages * trip) * 100.0);
    return 0;
}

}  // namespace

// Both modes need exactly one argument after the mode name; anything else prints the usage and
// returns 2.
int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "list") return listReal(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "fake") return againstFake(argv[2]);
    std::fprintf(stderr, "usage: bench_dropbox_ls list FOLDER | bench_dropbox_ls fake WORK\n");
    return 2;
}
