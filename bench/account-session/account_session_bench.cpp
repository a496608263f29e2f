// token_read_us: one MarivonePro::token() through an open gate on the
// session's gnome-keyring (the raw read, the claims and the expiry test),
// beside secret_password_lookup_sync of the same item in the same run, the two
// taken in turn so that the machine's load falls on both alike.
// Usage: bench_account_session [reads]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <libsecret/secret.h>

#include "Platform/SecretHandles.hpp"

#include "Core/Base64.hpp"
#include "MarivoneAccount/MarivoneAccountGate.hpp"
#include "MarivoneAccount/MarivonePro.hpp"
#include "Platform/SchemeHandlers.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/KeychainItems.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"
#include "support/BenchStats.hpp"

namespace {

using Steady = std::chrono::steady_clock;

// The duration is held in a double, so fractions of a microsecond survive: 1,500 ns comes out as
// 1.5.
double micros(Steady::time_point from, Steady::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orlen;
    const int reads = argc > 1 ? std::atoi(argv[1]) : 2000;
    const char* home = std::getenv("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR may be unset, in which case getenv returns null, and /tmp stands in so that
    // no string is built from a null pointer.
    Defaults defaults("account-bench", home ? home : "/tmp", Defaults::Mode::Memory);
    NotificationCenter center;
    SecretKeychainItems items;
    HttpClient http;
    marivone::MarivoneAccountGate gate;
    DesktopSchemeHandlers schemes;
    marivone::MarivonePro kit({gate, items, defaults, http, orlen::Clock::system(), center, schemes, "", {}, {}, {},
                               orlen::Timeline::system()});
    // Opened before the first save and read, so the check below and every timed read meet the gate
    // in the same state.
    gate.openForTheRunningApp([] {});

    // Expiry is set 86,400 s, one day, after this moment, so the token stays unexpired through the
    // warm-up and all the timed reads.
    const double now = orlen::Clock::system()->wall();
    // A token of the service's form: claims as base64url JSON, a dot, a signature.
    const std::string claims = nlohmann::json{{"exp", now + 86400}, {"iat", now}, {"cid", "acct_0123456789"},
                                              {"login_email", "ana@example.com"}}
                                   .dump();
    // The part after the dot is a fixed literal, not computed from the claims.
    const std::string token = Base64::encodeURL(asBytes(claims)) + ".c2lnbmF0dXJl";
    kit.kcSave("token", token);
    // One read back proves both that the item was stored and that token() accepts it; without this
    // the loop could end up timing refusals.
    if (kit.token() != token) {
        std::puts("token_read_us NOT MEASURED (the keyring did not keep the token)");
        return 1;
    }

    // The peer frees the error and the found text itself, and both frees fall inside its timed
    // span. secret_password_free accepts null, so a miss needs no branch.
    auto lookup = [] {
        GError* error = nullptr;
        // The attributes are name and value pairs closed by a nullptr; leaving that out would make
        // the call read past its arguments.
        gchar* found = secret_password_lookup_sync(&orlen::secret::anyItemSchema(), nullptr, &error, "service",
                                                   marivone::MarivonePro::service, "account", "token", nullptr);
        bool ok = found != nullptr;
        if (error) g_error_free(error);
        secret_password_free(found);
        return ok;
    };
    // Fifty untimed rounds of both reads keep first-call costs, such as connecting to the keyring
    // service, out of the samples.
    for (int i = 0; i < 50; ++i) {
        kit.token();
        lookup();
    }
    std::vector<double> ours, peer;
    ours.reserve(reads);
    peer.reserve(reads);
    bool allFound = true;
    for (int i = 0; i < reads; ++i) {
        // Alternate which goes first.
        for (int turn = 0; turn < 2; ++turn) {
            // For i = 0 the kit goes at turn 0 and the lookup at turn 1; for i = 1 both
            // comparisons flip and the lookup goes first.
            bool kitTurn = (turn == 0) == (i % 2 == 0);
            auto start = Steady::now();
            bool ok = kitTurn ? kit.token().has_value() : lookup();
            auto end = Steady::now();
            // One miss marks the whole run, since a read that finds nothing may take a different
            // time from one that succeeds.
            allFound = allFound && ok;
            (kitTurn ? ours : peer).push_back(micros(start, end));
        }
    }
    // Done before allFound is looked at, so both ways out from here leave the token overwritten.
    kit.kcSave("token", "");
    if (!allFound) {
        std::puts("token_read_us NOT MEASURED (a read found no token)");
        return 1;
    }
    double p50 = bench::percentile(ours, 0.5), p99 = bench::percentile(ours, 0.99);
    double peer50 = bench::percentile(peer, 0.5), peer99 = bench::percentile(peer, 0.99);
    std::printf("token_read_us_p50 %.1f us\n", p50);
    std::printf("token_read_us_p99 %.1f us\n", p99);
    std::printf("peer_secret_password_lookup_sync_us_p50 %.1f us\n", peer50);
    std::printf("peer_secret_password_lookup_sync_us_p99 %.1f us\n", peer99);
    // Both figures come from the same run, so the ratio depends less on the machine's speed than
    // the microseconds do; below 1 means token() was quicker than the plain lookup.
    std::printf("token_read_over_lookup_p50 %.2f x\n", p50 / peer50);
    std::printf("token_read_over_lookup_p99 %.2f x\n", p99 / peer99);
    std::puts("limit_token_read_over_lookup 1.1 x");
    return 0;
}
