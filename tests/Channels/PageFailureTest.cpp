// Why a channel page did not load, read from the engine's errors, and what the
// channel's card says about each cause; the network reading that tells the
// offline card when to try again.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <memory>
#include <set>

#include "Channels/NetworkReach.hpp"
#include "Channels/PageFailure.hpp"
#include "Platform/NetworkPath.hpp"
#include "support/LoopWaits.hpp"

namespace orlen {
namespace {

using Cause = PageFailure::Cause;

struct ErrorCase {
    GQuark domain;
    int code;
    bool online;
    bool timedOut;
    std::optional<Cause> cause;
    const char* what;
};

TEST(PageFailureRule, EngineErrorsNameTheirCause) {
    const ErrorCase cases[] = {
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, true, false, Cause::noAnswer, "refused"},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, true, false, Cause::noAnswer, "timed out"},
        {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, true, false, Cause::noAnswer, "unreachable host"},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, true, false, Cause::notFound, "unknown name"},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, true, false, Cause::notFound, "no name server"},
        {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, true, false, Cause::insecure, "bad certificate"},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, true, false, Cause::noAnswer, "engine's own"},
        // Offline, every network failure is the missing network; a bad
        // certificate stays what it is.
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, false, false, Cause::offline, "unknown name offline"},
        {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, false, false, Cause::offline, "unreachable offline"},
        {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, false, false, Cause::insecure, "certificate offline"},
        // A cancellation is no failure, unless the start page's time-out made it.
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, true, false, std::nullopt, "cancelled"},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, true, false, std::nullopt,
         "interrupted by a policy"},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, true, true, Cause::noAnswer, "timed-out start"},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, false, true, Cause::offline, "timed-out offline"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<GError, decltype(&g_error_free)> error(g_error_new_literal(c.domain, c.code, "engine text"),
                                                               g_error_free);
        EXPECT_EQ(PageFailure::of(error.get(), c.online, c.timedOut), c.cause) << c.what;
    }
    EXPECT_EQ(PageFailure::of(nullptr, true, false), Cause::noAnswer);
    EXPECT_EQ(PageFailure::ofStatus(200), std::nullopt);
    EXPECT_EQ(PageFailure::ofStatus(404), std::nullopt) << "a service's own missing-page page is its page";
    EXPECT_EQ(PageFailure::ofStatus(499), std::nullopt);
    EXPECT_EQ(PageFailure::ofStatus(500), Cause::serviceError);
    EXPECT_EQ(PageFailure::ofStatus(503), Cause::serviceError);
    EXPECT_EQ(PageFailure::ofStatus(599), Cause::serviceError);
    EXPECT_EQ(PageFailure::ofStatus(600), std::nullopt);
}

// Each cause has its own words with the channel's name; only the offline card
// speaks of the connection, and no card repeats the engine's text.
TEST(PageFailureRule, EachCauseSaysWhatHappened) {
    const Cause all[] = {Cause::offline, Cause::notFound, Cause::noAnswer, Cause::serviceError, Cause::stopped,
                         Cause::insecure};
    std::set<std::string> titles, details;
    for (Cause cause : all) {
        PageFailure f{cause, cause == Cause::serviceError ? 503 : 0, "https://www.netflix.com/"};
        std::string title = f.title("Netflix"), detail = f.detail("Netflix");
        titles.insert(title);
        details.insert(detail);
        EXPECT_FALSE(title.empty()) << PageFailure::name(cause);
        EXPECT_NE(detail.find("Netflix"), std::string::npos) << detail;
        EXPECT_EQ(detail.find("netflix.com"), std::string::npos) << "the address is no words for the sofa: " << detail;
        bool blamesConnection = detail.find("Wi-Fi") != std::string::npos ||
                                detail.find("cable") != std::string::npos ||
                                title.find("offline") != std::string::npos;
        EXPECT_EQ(blamesConnection, cause == Cause::offline) << detail;
    }
    EXPECT_EQ(titles.size(), std::size(all));
    EXPECT_EQ(details.size(), std::size(all));
    EXPECT_EQ(PageFailure({Cause::offline, 0, ""}).title("Netflix"), "This computer is offline");
    EXPECT_NE(PageFailure({Cause::serviceError, 503, ""}).detail("Max").find("503 (Service Unavailable)"),
              std::string::npos);
    EXPECT_NE(PageFailure({Cause::serviceError, 598, ""}).detail("Max").find("answered 598."), std::string::npos);
}

// The reading follows the monitor's paths on the main queue and tells of a
// network that came back once per return, not for every change while online.
TEST(PageFailureRule, TheNetworkReadingTellsWhenItCameBack) {
    NetworkReach::PathHandler handler;
    NetworkReach reach([&](NetworkReach::PathHandler h) -> std::shared_ptr<void> {
        handler = std::move(h);
        return nullptr;
    });
    ASSERT_TRUE(handler);
    EXPECT_TRUE(reach.online()) << "online until the monitor says otherwise";
    int back = 0;
    reach.cameBack.connect([&] { ++back; });
    auto path = [&](NetworkPath::Status status, std::vector<std::string> interfaces) {
        NetworkPath p;
        p.status = status;
        p.interfaces = std::move(interfaces);
        handler(p);
        ASSERT_TRUE(test::drainPosted());
    };
    path(NetworkPath::Status::satisfied, {"eth0"});
    EXPECT_EQ(back, 0);
    path(NetworkPath::Status::unsatisfied, {});
    EXPECT_FALSE(reach.online());
    path(NetworkPath::Status::requiresConnection, {"wlan0"});
    EXPECT_FALSE(reach.online()) << "a captive portal reaches nothing yet";
    EXPECT_EQ(back, 0);
    path(NetworkPath::Status::satisfied, {"wlan0"});
    EXPECT_TRUE(reach.online());
    EXPECT_EQ(back, 1);
    path(NetworkPath::Status::satisfied, {"wlan0", "eth0"});
    EXPECT_EQ(back, 1);
}

}  // namespace
}  // namespace orlen
