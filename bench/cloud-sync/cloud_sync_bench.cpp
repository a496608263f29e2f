// The sign-in send's costs: see run.
#include <gtk/gtk.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>

#include <nlohmann/json.hpp>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelSignIns/ChannelJarRead.hpp"
#include "ChannelSignIns/ChannelSignIns.hpp"
#include "ChannelSignIns/CloudSignIns.hpp"
#include "Channels/ChannelSessions.hpp"
#include "Core/Base64.hpp"
#include "MediaLedger/LedgerEnvelope.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenApp/Ledger/AccountEnvelopeDocument.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"
#include "SignInData/SignInSealing.hpp"
#include "SignInSync/SignInProvenance.hpp"
#include "support/BenchStats.hpp"
#include "support/FakeAccountService.hpp"
#include "support/LedgerBench.hpp"
#include "support/LoopGaps.hpp"
#include "support/TestAccount.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;

namespace {

// The process's CPU time, or (CLOCK_THREAD_CPUTIME_ID) this thread's.
double cpuMs(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    // Zeroed first, so a clock that can't be read gives 0 rather than garbage. Seconds and
    // nanoseconds are joined as milliseconds: 2 s and 500,000 ns give 2000.5. Only differences
    // between two readings of the same clock mean anything here.
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Jars whose website data (random, so it does not shrink) makes a sealed
// bundle of about `bytes`.
std::vector<SignInBundle::Jar> jarsOf(std::size_t bytes) {
    // The fixed seed gives the same bytes on every run, so figures from different runs compare the
    // same work.
    std::mt19937 rng(7);
    std::vector<SignInBundle::Jar> jars;
    const char* ids[] = {"disney", "hulu", "max", "netflix"};
    for (const char* id : ids) {
        // Four jars share the size, and the 3/4 leaves room for the data to grow by a third as
        // Base64. For 1,400,000 bytes each jar gets 262,500, which comes to 350,000 as text, or
        // 1,400,000 for the four. A change to the number of ids must change the last divisor too.
        Bytes data(bytes * 3 / 4 / 4);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        jars.emplace_back(id,
                          std::vector<SignInBundle::Cookie>{SignInBundle::Cookie("session", std::string(40, 's'),
                                                                                 std::string(".") + id + ".com", "/",
                                                                                 true, true, 4'000'000'000.0)},
                          std::move(data), "bench-host");
    }
    return jars;
}

// A ledger whose envelope, encoded without a bundle, takes at least `bytes`. It builds and encodes
// a whole ledger per try and returns the first that is large enough, so the result can overshoot a
// little.
LedgerDocument ledgerOf(std::size_t bytes) {
    std::size_t count = 1000;
    for (;;) {
        LedgerDocument doc = bench::household(count, "bench", 1'700'000'000'000);
        std::size_t size = LedgerEnvelope(std::nullopt, doc).encode().size();
        if (size >= bytes) return doc;
        // Scales the count by how far the size fell short. If 1000 gave 200,000 of 500,000 bytes,
        // the next try is 1000 * 500,000 / 200,000 + 100 = 2600. The added 100 makes the count
        // grow even when the division rounds back to the old one, so the loop can't stick, and the
        // max keeps the divisor above zero.
        count = count * bytes / std::max<std::size_t>(size, 1) + 100;
    }
}

// One send's own work, as the send does it.
std::string sendWork(const std::vector<SignInBundle::Jar>& jars, const LedgerDocument& ledger) {
    // Sealing gives raw bytes, which go into the envelope as Base64 text, a third longer. The
    // sealing is repeated on each call, so each timed run pays for it.
    Bytes sealed = SignInSealing::sealBundle(jars, SignInSealing::Account{}, "bench-host", 1'800'000'000);
    std::string payload = LedgerEnvelope(Base64::encode(sealed), ledger).encode();
    return *AppSyncClient::writeBody(payload, {{"format", "orlenenv1"}, {"ops", ledger.ops.size()}}, 3);
}

// Wall time of the command-line tools over the same content, as a yardstick: the median of five
// runs, shell start included. It gives -1 as soon as either command fails, for example when jq is
// not installed, and that -1 is what gets printed.
double peerMs(const std::string& payloadFile, const std::string& envelopeFile) {
    std::vector<double> runs;
    for (int i = 0; i < 6; ++i) {
        auto start = std::chrono::steady_clock::now();
        std::string command = "base64 -w0 '" + payloadFile + "' >/dev/null && jq -c . '" + envelopeFile + "' >/dev/null";
        if (std::system(command.c_str()) != 0) return -1;
        // The first run only warms the file cache and is left out.
        if (i) runs.push_back(bench::elapsedMs(start, std::chrono::steady_clock::now()));
    }
    return bench::median(runs);
}

}  // namespace

// Prints three measurements in turn, the later ones reusing the jars, ledger and envelope of the
// first. The limits are only printed: going over one does not change the exit status.
int main() {
    gtk_init();
    const auto jars = jarsOf(1'400'000);
    const LedgerDocument ledger = ledgerOf(500'000);
    const std::filesystem::path folder = test::freshFolder("cloud-sync-bench");

    // send_cpu_ms
    std::vector<double> cpu;
    std::string body;
    for (int i = 0; i < 6; ++i) {
        const double start = cpuMs();
        body = sendWork(jars, ledger);
        // The default clock counts the whole process, so work done on other threads would be
        // included. The first of the six runs is dropped as warm-up.
        if (i) cpu.push_back(cpuMs() - start);
    }
    // Sealed once more outside the timing, for the printed sizes, the peer's files and the
    // document the loopback account holds later.
    Bytes sealed = SignInSealing::sealBundle(jars, SignInSealing::Account{}, "bench-host", 1'800'000'000);
    const std::string envelope = LedgerEnvelope(Base64::encode(sealed), ledger).encode();
    {
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // complete before peerMs reads them.
        std::ofstream(folder / "payload.bin", std::ios::binary) << envelope;
        std::ofstream(folder / "envelope.json", std::ios::binary) << envelope;
    }
    std::printf("send_cpu_ms %.1f ms (bundle %zu bytes, ledger %zu bytes; base64 + jq -c %.1f ms; limit 250)\n",
                bench::median(cpu), sealed.size(), LedgerEnvelope(std::nullopt, ledger).encode().size(),
                peerMs((folder / "payload.bin").string(), (folder / "envelope.json").string()));

    // decode_1_96mb_ms: a reply as the service sends a 1.96 MB document.
    // Its envelope at the service's 1.96 MB: the 0.5 MB ledger beside a bundle that fills the rest.
    const std::size_t ledgerAlone = LedgerEnvelope(std::nullopt, ledger).encode().size();
    // With a ledger of 500,000 bytes, 1,460,000 remain. Three quarters of that, 1,095,000, is the
    // sealed size that Base64 brings back to 1,460,000. The subtraction is unsigned, so the ledger
    // must stay below 1,960,000 bytes.
    Bytes filler = SignInSealing::sealBundle(jarsOf((1'960'000 - ledgerAlone) * 3 / 4), SignInSealing::Account{},
                                             "bench-host", 1'800'000'000);
    const std::string full = LedgerEnvelope(Base64::encode(filler), ledger).encode();
    // The whole envelope is Base64 again inside the reply, so the bundle is encoded twice and 1.96
    // MB travels as about 2.6 MB.
    const std::string reply =
        nlohmann::json{{"exists", true}, {"version", 3}, {"payload_json", Base64::encode(asBytes(full))}}.dump();
    // The decode runs on this one thread: its CPU time is the work's cost,
    // without the time other processes take the core from it on a loaded
    // machine (the wall time beside it).
    std::vector<double> decode, decodeWall;
    for (int i = 0; i < 11; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        // Both steps are timed together: taking the document out of the reply, then decoding the
        // envelope.
        auto read = AccountEnvelopeDocument::decode(AppSyncClient::readReply(reply));
        if (!read) return 1;
        if (i) {
            decode.push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart);
            decodeWall.push_back(bench::elapsedMs(start, std::chrono::steady_clock::now()));
        }
    }
    std::printf("decode_1_96mb_ms %.1f ms (this thread's CPU; wall %.1f ms; document %zu bytes, reply %zu bytes; "
                "limit 30)\n",
                bench::median(decode), bench::median(decodeWall), full.size(), reply.size());

    // main_loop_max_stall_ms: a whole send against a loopback account holding that document.
    test::FakeAccountService service;
    service.addAccount("ana@example.com", "sync-ana");
    service.serveDocument("orlen-player");
    // The account starts out holding `envelope` from the CPU measurement, and its size is the one
    // printed at the end.
    service.setDocument("ana@example.com", "orlen-player", {.exists = true, .payload = envelope, .version = 3});
    NotificationCenter center;
    auto defaults = std::make_unique<Defaults>("com.marivone.orlen", test::freshFolder("prefs"), Defaults::Mode::Memory);
    test::TestAccount signedIn(*defaults, center, {service.origin()});
    signedIn.signIn("token", "ana@example.com", "sync-ana");
    AccountSession account(signedIn.kit);
    bench::IdleTransport transport;
    bench::NoMarks marks;
    auto time = Timeline::system();
    MacLedger store(MacLedger::Options{folder / "support", account, center, time, transport, marks});
    ChannelSessions sessions({folder / "WebsiteData", folder / "cache", [](const Channel& c) { return c.storeChannelID(); }});
    ChannelJarRead jarRead(sessions, [](double s, std::function<void()> fn) { return MainQueue::after(s, std::move(fn)); });
    SignInProvenance provenance(*defaults, [](const std::string& id) { return id; }, Clock::system());
    ChannelPresence presence(*defaults, {},
                             ChannelPresence::LiveSetup{folder / "support" / ChannelPresence::eventLogName, Clock::system()});
    // No web page is open in this program, so there is nothing to let go of.
    struct NoPages : StorePages {
        void releaseStore(const std::string&) override {}
    } pages;
    ChannelSignIns signIns({sessions, jarRead, *defaults, provenance, presence, pages, folder / "staging", "bench",
                            Clock::system()});
    HttpClient http;
    CloudSignIns cloud({account, http, store, signIns, provenance, Clock::system(), time, "bench",
                        [](int) { return 0.01; }});
    // A first send makes the stores' sessions and merges the account's ledger
    // (its pause printed beside); the sends after it are timed, each beside
    // the same loop idle for as long.
    auto send = [&] {
        // The push answers through a callback, so the main loop is run here until it does, for at
        // most 120 seconds. No answer in that time counts as failure, like a result that tests
        // false.
        std::optional<CloudSignIns::PushResult> result;
        cloud.push(SignInSealing::Account{}, CloudSignIns::LockedCopy::refuse,
                   [&](CloudSignIns::PushResult r) { result = r; });
        MainQueue::runUntil([&] { return result.has_value(); }, 120);
        return result && *result;
    };
    bench::LoopGaps gaps;
    gaps.reset();
    if (!send()) {
        // A failed send leaves the exit status at 0, so only this text tells that the figure is
        // absent.
        std::printf("main_loop_max_stall_ms NOT MEASURED (the send did not succeed)\n");
        return 0;
    }
    // Must be read before the loop below resets the gaps.
    const double firstSend = gaps.largestMs();
    std::vector<double> work, idle;
    for (int i = 0; i < 5; ++i) {
        gaps.reset();
        const auto start = std::chrono::steady_clock::now();
        if (!send()) {
            std::printf("main_loop_max_stall_ms NOT MEASURED (the send did not succeed)\n");
            return 0;
        }
        // The idle stretch lasts as long as the send but at least 200 ms: a 30 ms send is set
        // against 200 ms, a 900 ms one against 900. A very short stretch would show too little of
        // the gaps the machine causes by itself.
        const auto took = std::max<std::chrono::steady_clock::duration>(std::chrono::steady_clock::now() - start,
                                                                       std::chrono::milliseconds(200));
        work.push_back(gaps.largestMs());
        // The reset keeps the send's gaps out of the idle figure, so it has to follow the reading
        // above.
        gaps.reset();
        const auto until = std::chrono::steady_clock::now() + took;
        MainQueue::runUntil([&] { return std::chrono::steady_clock::now() >= until; }, 120);
        idle.push_back(gaps.largestMs());
    }
    char beside[256];
    std::snprintf(beside, sizeof beside,
                  "median of 5 sends of %zu jars over a %zu-byte document; worst send %.2f ms; the first send, which "
                  "also makes the stores' sessions and merges and saves the account's ledger, %.2f ms",
                  jars.size(), envelope.size(), *std::max_element(work.begin(), work.end()), firstSend);
    // The medians of the sends and of the idle stretches are the figure; the worst send and the
    // first one appear only in the text beside it.
    bench::printGap("main_loop_max_stall_ms", bench::median(work), bench::median(idle), 16.7, beside);
    return 0;
}
