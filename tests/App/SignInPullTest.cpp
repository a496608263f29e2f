// The application's root over an account kit whose gate is open, pointed at
// the tests' own loopback account service: "Sign in to Marivone…" (the
// program's own command), twenty times in twenty, the same account again and
// another one in turn, is each time followed by a pull of the watch ledger,
// begun by the time the sign-in's notice card is up. The desktop's browser is
// a desktop entry of the test's that notes the address it was asked to open;
// the test answers the page as a browser does and hands the return link to
// the kit, as the link router does. The cards, which hold the main loop in
// sessions of their own, are closed from a timer that fires during them.
#include <gtest/gtest.h>

#include <gtkmm/window.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <set>

#include "App/AppGraph.hpp"
#include "App/OrlenApp.hpp"
#include "ChannelSignIns/ChannelCloudSync.hpp"
#include "ChannelSignIns/SignInSyncFlows.hpp"
#include "OrlenAccount/SignInBinding.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/WindowTracker.hpp"
#include "support/FakeAccountService.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestAccount.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

constexpr int kSignIns = 20;

std::size_t documentReads(const test::FakeAccountService& service) {
    auto requests = service.requests();
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [](const test::FakeRequest& r) {
        return r.method == "GET" && r.path == "/api/appsync/orlen-player";
    }));
}

// A desktop of the child's own whose web browser appends each address it is
// given to `log`.
void browserThatNotes(const fs::path& home, const fs::path& log) {
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (home / "none").c_str(), 1);
    AtomicFile::write(home / "data/applications/noting-browser.desktop",
                      "[Desktop Entry]\nType=Application\nName=Noting Browser\nExec=/bin/sh -c 'echo \"$1\" >> " +
                          log.string() + "' sh %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
                                         "NoDisplay=true\n");
    AtomicFile::write(home / "config/mimeapps.list", "[Default Applications]\n"
                                                     "x-scheme-handler/http=noting-browser.desktop\n"
                                                     "x-scheme-handler/https=noting-browser.desktop\n");
}

// Runs the application in this process over `kSignIns` sign-ins and says how
// many were followed by their pull. Exits: run inside EXPECT_EXIT.
[[noreturn]] void signInAndCount() {
    const fs::path home = test::freshFolder("sign-in-home");
    const fs::path browserLog = home / "browser.log";
    browserThatNotes(home, browserLog);
    ::setenv("ORLEN_VERIFY_HEADLESS", "1", 1);
    ::setenv("ORLEN_SUPPORT_DIR", (home / "support").c_str(), 1);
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
                                                 std::make_shared<MemoryKeychain>(), &account.kit},
                 [](int) {});
    if (!app.application()->register_application() || !app.graph()) {
        std::cerr << "no root" << std::endl;
        std::_Exit(1);
    }
    MacLedger& ledger = app.graph()->upNext().ledger();

    // Each sign-in's cards: the notice, then the lock choice (left unmade).
    int signIn = 0, pulledByItsNotice = 0, notices = 0;
    std::set<int> noted;
    MainQueue::Timer cards;
    std::function<void()> closeCards = [&] {
        for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
            const std::string title = w->get_title();
            const bool notice = title.starts_with("Signed in to Marivone as ");
            if (!notice && title != SignInSyncFlows::lockTitle) continue;
            if (notice && noted.insert(signIn).second) {
                ++notices;
                if (documentReads(service) >= static_cast<std::size_t>(signIn) || ledger.gate().running)
                    ++pulledByItsNotice;
            }
            w->close();
        }
        cards = MainQueue::afterCommon(0.05, closeCards);
    };
    cards = MainQueue::afterCommon(0.05, closeCards);

    int followed = 0;
    std::string trail;
    for (signIn = 1; signIn <= kSignIns; ++signIn) {
        const std::string email = (signIn / 2) % 2 ? "bo@example.com" : "ana@example.com";
        service.serveSignIn(email, Clock::system()->wall());
        const std::size_t asked = AtomicFile::read(browserLog).value_or("").size();
        app.application()->activate_action("sign-in");
        std::string page;
        EXPECT_TRUE(test::pollFor([&] {
            page = AtomicFile::read(browserLog).value_or("").substr(asked);
            return page.ends_with("\n");
        }));
        if (!page.ends_with("\n")) {
            trail += " sign-in " + std::to_string(signIn) + ": the browser was not opened;";
            continue;
        }
        page.pop_back();
        HttpClient browser;
        HttpClient::Request visit;
        visit.url = page;
        visit.followRedirects = false;
        browser.get(visit);
        account.kit.signIns().handleBrowserCallback(service.returnLinks().back());
        const bool pulled = test::waitFor([&] {
            return noted.contains(signIn) && documentReads(service) >= static_cast<std::size_t>(signIn) &&
                   !ledger.gate().running;
        });
        if (pulled && ledger.owner() == SignInBinding::accountOf(email)) ++followed;
        else trail += " sign-in " + std::to_string(signIn) + ": " + ledger.lastLine() + ";";
    }
    std::cerr << "PULLED AFTER " << followed << " OF " << kSignIns << " SIGN-INS, " << pulledByItsNotice << " BY "
              << notices << " NOTICES;" << trail << std::endl;
    std::_Exit(0);
}

TEST(SignInPull, EverySignInFromTheProgramsCommandIsFollowedByAPull) {
    EXPECT_EXIT(signInAndCount(), ::testing::ExitedWithCode(0), "PULLED AFTER 20 OF 20 SIGN-INS, 20 BY 20 NOTICES;\n");
}

}  // namespace
}  // namespace orlen
