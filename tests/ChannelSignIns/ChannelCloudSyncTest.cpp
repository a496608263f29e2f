// What a sign-in the application started ends with: a failure's card, the
// signed-in card naming the stored address, or nothing.
#include <gtest/gtest.h>

#include <memory>

#include "ChannelSignIns/ChannelCloudSync.hpp"
#include "Platform/Defaults.hpp"
#include "support/TestAccount.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

// Keeps each card's title and message as a pair in the order they came, so one comparison checks
// the text, the order and the number of cards.
struct RecordedNotices final : ChannelCloudSync::Notices {
    std::vector<std::pair<std::string, std::string>> shown;
    void notice(const std::string& title, const std::string& message) override { shown.emplace_back(title, message); }
};

TEST(ChannelCloudSync, TellsAFailureAStoredSignInAndNothingElse) {
    NotificationCenter center;
    Defaults defaults("cloud-sync-test", test::freshFolder("cloud-sync"), Defaults::Mode::Memory);
    test::TestAccount account(defaults, center, {"https://accounts.example", true, Clock::system(), nullptr, std::nullopt});
    // The stored sign-in has to come first: the signed-in card takes its address from here, since
    // the completion below is handed a token and no address.
    account.signIn("token.sig", "ana@example.com", "sync-ana");
    RecordedNotices notices;
    using Shown = std::vector<std::pair<std::string, std::string>>;
    auto sync = std::make_unique<ChannelCloudSync>(account.kit, notices);
    sync->signInFlow()(std::nullopt, "Could not open your browser");
    sync->signInFlow()("token.sig", std::nullopt);
    // With neither a token nor a failure no card may appear, which is why three completions leave
    // two entries in the list.
    sync->signInFlow()(std::nullopt, std::nullopt);
    EXPECT_EQ(notices.shown,
              (Shown{{"Could not sign in.", "Could not open your browser"},
                     {"Signed in to Marivone as ana@example.com.",
                      "Orlen now saves your Netflix, Disney+, and other streaming sign-ins to your Marivone "
                      "account. Your other computers signed in to it pick them up automatically."}}));
    // The completion is taken while the sync lives and called after its end. Clearing the list in
    // between makes the last check speak of the late call alone.
    auto late = sync->signInFlow();
    notices.shown.clear();
    sync.reset();
    late(std::nullopt, "too late");
    EXPECT_TRUE(notices.shown.empty()) << "a completion outlived its notices";
}

}  // namespace
}  // namespace orlen
