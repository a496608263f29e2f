// bench_diag_transport: a spooled report from send() to the listener holding
// the whole request (the drain's checks, the journal, the uploader's private
// copy, its start and its post), beside the curl program posting the same
// file with the same headers to the same listener (median of 21 rounds each,
// ms); and DiagnosticsHub::start on a folder whose last session ended
// uncleanly with consent given, so that it spools the automatic report
// (median of 51 fresh folders, ms).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrlenDiagnostics/DiagRequest.hpp"
#include "OrlenDiagnostics/DiagnosticsHub.hpp"
#include "Platform/FileSystem.hpp"
#include "support/BenchStats.hpp"
#include "support/PostListener.hpp"

// posix_spawnp takes the child's environment as an argument, and this passes on the program's own.
extern char** environ;

using namespace orlen;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int wireRounds = 21;
constexpr int startRounds = 51;
// The outbox, the transport and the hub all take this fixed moment as now, so the ages of reports
// and sessions are the same in every run.
constexpr double t0 = 1'700'000'000.0;

// Every request is answered 201 with a support code.
const std::string supportCodeReply =
    "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 19\r\nConnection: close\r\n\r\n"
    "{\"code\":\"ABCD2345\"}";

// The timed event's five buckets add up to its count, 1 + 2 + 1 + 0 + 0 = 4. The launch event has
// no buckets.
DiagnosticsBundle exampleBundle(DiagReason reason) {
    DiagnosticsBundle::Usage usage = {{UsageEvent::appLaunch, {1, std::nullopt}},
                                      {UsageEvent::channelOpen, {4, std::vector<std::int64_t>{1, 2, 1, 0, 0}}}};
    return DiagnosticsBundle::make({"2.3.1", "412", "6.1.0", "Test,1"}, reason, SessionLength::bucket(1500),
                                   {{FailureName::playbackError, 2}}, usage, DiagSabotage{})
        .value();
}

// The pointers lead into the strings of args, which must stay unchanged until the child is
// spawned, and the list must end in a null. The call blocks until curl exits. It returns -1 when
// curl could not be started and otherwise the raw wait status, not the exit code.
int runCurl(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void spoolToWire(const fs::path& root) {
    // The listener comes first because the endpoint below needs its port. The outbox and the code
    // store are declared before the transport that is given them, so they are destroyed after it.
    bench::PostListener listener(supportCodeReply);
    const fs::path diag = root / "wire" / "diagnostics";
    DiagOutbox outbox(diag / "outbox", {});
    CodeStore codes(diag / "codes.json", {});
    DiagTransport::Config config;
    config.endpoint = DiagEndpoint::loopback(static_cast<std::uint16_t>(listener.port), "/diagnostics");
    config.sessionIdentifier = DiagnosticsHub::appSessionIdentifier;
    config.journal = diag / "uploads";
    config.running.uploader = DIAG_UPLOADER;
    // Outside a login session this variable may be unset, and a folder under root takes its place.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    config.running.runtimeDir = runtime ? fs::path(runtime) : root / "run";
    config.running.cacheDir = root / "cache";
    fs::create_directories(config.running.runtimeDir);
    auto transport = DiagTransport::make(config, outbox, codes, [] { return t0; }, [] { return true; }, {});
    std::promise<void> active;
    transport->activate([&] { active.set_value(); });
    // The promise holds this thread until activation has reported back, so start-up is not counted
    // in the first round.
    active.get_future().get();

    // This counts the requests of both loops, since the listener is asked for the nth request it
    // has had in all. After 21 sends the first curl post is number 22. Each round must therefore
    // cause exactly one request, or later waits would pick up the wrong arrival.
    std::size_t requests = 0;
    std::vector<double> ours, peer;
    const auto bundle = exampleBundle(DiagReason::userRequest);
    for (int r = 0; r < wireRounds; ++r) {
        const std::string name = "request-BENCH" + std::to_string(r);
        std::promise<void> spooled, told;
        // The report is put in the outbox on the transport's own queue, and the wait below lets it
        // finish before the clock starts. The figure covers sending a spooled report, not spooling
        // it.
        transport->onQueue([&] {
            (void)outbox.enqueue(bundle, name, t0, false);
            spooled.set_value();
        });
        spooled.get_future().get();
        const auto start = Steady::now();
        transport->send(name, [&](const SendOutcome&) { told.set_value(); });
        // The end time comes from the listener, so the delay in waking this thread is not counted.
        ours.push_back(bench::elapsedMs(start, listener.waitFor(++requests)));
        // The sample is already taken; this waits for the outcome. It keeps rounds from
        // overlapping, and the callback holds told by reference, so told must not leave scope
        // earlier.
        told.get_future().get();
    }
    // The same bytes and headers through the curl program.
    const fs::path body = root / "wire" / "body.json";
    {
        std::FILE* f = std::fopen(body.c_str(), "wb");
        const std::string bytes = bundle.encoded({}).value();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // --data-binary sends the file unchanged, and --noproxy with * keeps a proxy set in the
    // environment from standing between curl and the listener.
    std::vector<std::string> args = {"curl", "-s", "-o", "/dev/null", "--noproxy", "*", "--data-binary",
                                     "@" + body.string()};
    for (auto& [header, value] : DiagRequest::headers(bundle)) {
        args.push_back("-H");
        args.push_back(header + ": " + value);
    }
    args.push_back(config.endpoint.url);
    for (int r = 0; r < wireRounds; ++r) {
        const auto start = Steady::now();
        // runCurl blocks until curl has exited, so it runs on a thread while this one waits for
        // the request to arrive. Starting the thread and the process is counted; curl's reading of
        // the reply and its exit are not, because the join follows the sample.
        std::thread curl([&] { runCurl(args); });
        peer.push_back(bench::elapsedMs(start, listener.waitFor(++requests)));
        curl.join();
    }
    transport->invalidate(false);
    const double mine = bench::median(ours), theirs = bench::median(peer);
    std::printf("spool_to_wire_ms %.2f ms\n", mine);
    std::printf("peer_curl_data_binary_ms %.2f ms\n", theirs);
    std::printf("limit_spool_to_wire_ms %.2f ms\n", 1.5 * theirs);
}

// Each round has its own folder, because a start leaves a new session and a spooled report behind
// and a second start there would do different work.
void hubStart(const fs::path& root) {
    std::vector<double> samples;
    for (int r = 0; r < startRounds; ++r) {
        const fs::path support = root / ("start-" + std::to_string(r));
        fs::create_directories(support / "diagnostics");
        DiagMarker::Session session;
        session.id = "5B0D6C1E-2A41-4E5F-9A3B-7C8D9E0F1A2B";
        // The session started 3600 seconds before now and was last alive 3000 seconds before it,
        // so it ran for 600 seconds. It is written as it stands, with no clean ending recorded,
        // and carries an older app version than the hub's identity.
        session.startedAt = t0 - 3600;
        session.aliveAt = t0 - 3000;
        session.appVersion = "2.2.0";
        session.appBuild = "400";
        DiagMarker::write(session.document(), support / "diagnostics" / DiagMarker::sessionFile, {}, false);
        DiagnosticsHub::Config config;
        config.supportDir = support;
        config.identity = {"2.3.1", "412", "6.1.0", "Test,1"};
        // No listener is set up for this part: it measures the start up to the spooled report, not
        // its delivery.
        config.endpoint = DiagEndpoint::loopback(1, "/diagnostics");
        config.sessionIdentifier = DiagnosticsHub::appSessionIdentifier;
        config.backoff = {5, 30};
        config.autoReportOn = [] { return true; };
        config.now = [] { return t0; };
        // The hub is built before the clock is read and destroyed after the sample is taken, so
        // only start() is timed.
        DiagnosticsHub hub(config);
        const auto start = Steady::now();
        auto result = hub.start(false, false);
        samples.push_back(bench::elapsedMs(start, Steady::now()));
        // A start that did not begin a session, or spooled no report or more than one, would have
        // done other work than the figure claims, so the run stops instead of printing it.
        if (!std::holds_alternative<DiagMarker::Started>(result) || hub.outbox().items().size() != 1) {
            std::fprintf(stderr, "the hub did not spool the automatic report\n");
            std::exit(1);
        }
    }
    std::printf("hub_start_ms %.3f ms\n", bench::median(samples));
    std::printf("limit_hub_start_ms 3 ms\n");
}

}  // namespace

int main() {
    // Everything both parts write lies under this one folder, except what goes to the user's
    // runtime folder when one is set, so a single removal at the end clears it.
    auto root = FileSystem::makeTemporaryFolder("bench-diag-transport.");
    if (!root) return 1;
    spoolToWire(*root);
    hubStart(*root);
    std::error_code ec;
    fs::remove_all(*root, ec);
    return 0;
}
