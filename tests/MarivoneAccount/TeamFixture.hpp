#pragma once
// A kit signed in against the fake account service with its team routes,
// and an organisation client over it whose cache lives in a fresh folder.
#include <memory>
#include <optional>
#include <string>

#include "KitFixture.hpp"
#include "MarivoneAccount/MarivoneTeamClient.hpp"
#include "support/FakeAccountService.hpp"

namespace orlen::accounttest {

constexpr const char* kTeamApp = "orlen-player";
constexpr const char* kMember = "member@example.com";
constexpr const char* kSync = "sync-member";

struct TeamParts {
    TeamParts() {
        fake.addAccount(kMember, kSync);
        fake.serveTeam(kTeamApp, {"org-1", "org-2"});
        kit.kit.configure(kTeamApp, "orlen-player");
        kit.account.signIn(fake.tokenFor(kMember, kNow + 3600, kNow), kMember, kSync);
    }

    test::FakeAccountService fake;
    KitParts kit{true, nullptr, fake.origin()};
    std::filesystem::path cache = test::freshFolder("team-cache");
    marivone::MarivoneTeam::Client client{{kit.kit, kit.account.http, kit.clock, cache}};
};

}  // namespace orlen::accounttest
