// The application's root over an account kit whose gate is open, pointed at
// the tests' own loopback account service: every sign-in the kit stores is
// followed by a pull of the watch ledger, twenty times in twenty, the same
// account again and another one in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "../MarivoneAccount/SignInFixture.hpp"
#include "App/AppGraph.hpp"
#include "App/OrlenApp.hpp"
#include "OrlenAccount/SignInBinding.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/WindowTracker.hpp"
#include "support/FakeAccountService.hpp"
#include "support/LoopWaits.hpp"

namespace orlen {
namespace {

constexpr const char* kLedgerDocument = "/api/appsync/orlen-player";
constexpr int kSignIns = 20;

std::size_t documentReads(const test::FakeAccountService& service) {
    auto requests = service.requests();
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [](const test::FakeRequest& r) {
        return r.method == "GET" && r.path == kLedgerDocument;
    }));
}

// Starts the application over a kit of its own in this process, signs in
// `kSignIns` times through the kit's browser road and says how many sign-ins
// were followed by their pull. Exits: run inside EXPECT_EXIT.
[[noreturn]] void signInAndCount() {
    ::setenv("ORLEN_VERIFY_HEADLESS", "1", 1);
    ::setenv("ORLEN_SUPPORT_DIR", test::freshFolder("sign-in-support").c_str(), 1);
    test::FakeAccountService service;
    service.addAccount("ana@example.com", "sync-ana");
    service.addAccount("bo@example.com", "sync-bo");
    service.serveDocument("orlen-player");
    NotificationCenter notifications;
    WindowTracker windows{notifications};
    PreferenceStores preferences(test::freshFolder("sign-in-prefs"), Defaults::Mode::Memory, notifications);
    const EnvMap environment = Environment::current();
    test::TestAccount account(preferences.standardStore(), notifications, {.hub = service.origin()});
    account.kit.configure("orlen-player", "orlen");
    OrlenApp app({"orlen-player"}, EntryServices{notifications, windows, preferences, environment,
                                                 std::make_shared<MemoryKeychain>(), &account.kit});
    if (!app.application()->register_application() || !app.graph()) {
        std::cerr << "no root" << std::endl;
        std::_Exit(1);
    }
    MacLedger& ledger = app.graph()->upNext().ledger();
    accounttest::RecordingOpener opener;
    int followed = 0;
    std::string trail;
    for (int i = 1; i <= kSignIns; ++i) {
        const std::string email = (i / 2) % 2 ? "bo@example.com" : "ana@example.com";
        service.serveSignIn(email, Clock::system()->wall());
        accounttest::SignInAnswer answer;
        account.kit.signIns().signIn(accounttest::held(opener), std::nullopt, answer.completion());
        accounttest::finishBrowserSignIn(service, opener, account.kit);
        if (!answer.wait() || !answer.token) {
            trail += " sign-in " + std::to_string(i) + " failed: " + answer.error.value_or("no answer") + ";";
            continue;
        }
        const bool pulled = test::waitFor([&] {
            return documentReads(service) >= static_cast<std::size_t>(i) && !ledger.gate().running;
        });
        if (pulled && ledger.owner() == SignInBinding::accountOf(email)) ++followed;
        else trail += " sign-in " + std::to_string(i) + ": " + ledger.lastLine() + ";";
    }
    std::cerr << "PULLED AFTER " << followed << " OF " << kSignIns << " SIGN-INS;" << trail << std::endl;
    std::_Exit(0);
}

TEST(SignInPull, EverySignInInTheProgramIsFollowedByAPull) {
    EXPECT_EXIT(signInAndCount(), ::testing::ExitedWithCode(0), "PULLED AFTER 20 OF 20 SIGN-INS;\n");
}

}  // namespace
}  // namespace orlen
