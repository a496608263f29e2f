// The lid switch hold against python-dbusmock's logind on a bus of the test's
// own: the inhibitor lives exactly as long as the descriptor it handed over.
#include <gtest/gtest.h>

#include "Platform/LidSwitchHold.hpp"
#include "Platform/MainQueue.hpp"
#include "support/MockBus.hpp"

namespace orlen {
namespace {

using test::kLogin;
using test::kLoginPath;
using test::kMock;
using test::kWait;
using test::MockBus;

using Inhibitor = LidSwitchHold::Inhibitor;

// Each test starts a mock logind, points a LidSwitchHold at that bus and judges the outcome by the
// inhibitor list read back through the same object. take() answers through a callback, so the
// tests run the main queue until the answer is in; inhibitors() returns its list directly. This
// helper turns the list into a yes or no: an entry counts when what, who, why and mode all match,
// and a list that could not be read counts as no.
bool ours(const std::optional<std::vector<Inhibitor>>& list) {
    if (!list) return false;
    for (const auto& i : *list)
        if (i.what == "handle-lid-switch" && i.who == "Orlen Player" && i.why == "A television is attached" &&
            i.mode == "block")
            return true;
    return false;
}

TEST(LidSwitchHold, HoldsTheLidSwitchWhileItsDescriptorIsOpen) {
    MockBus mock;
    mock.start("logind", kLogin);
    LidSwitchHold hold(mock.address());
    EXPECT_FALSE(ours(hold.inhibitors()));
    // Two levels tell three cases apart: an empty outer optional means no answer yet, a filled one
    // holding nullopt means success, and one holding a string carries the refusal.
    std::optional<std::optional<std::string>> answer;
    hold.take([&](const std::optional<std::string>& failure) { answer = failure; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return answer.has_value(); }, kWait));
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_TRUE(hold.held());
    EXPECT_TRUE(ours(hold.inhibitors())) << "one Inhibit with what, who, why and mode";

    hold.release();
    EXPECT_FALSE(hold.held());
    EXPECT_TRUE(MainQueue::runUntil([&] { return !ours(hold.inhibitors()); }, kWait)) << "closing the fd drops it";
}

TEST(LidSwitchHold, ARefusalCarriesLogindsMessage) {
    MockBus mock;
    mock.start("logind", kLogin);
    // Replaces the mock's Inhibit with one that raises, so it has to be in place before take()
    // sends its call.
    mock.call(kLogin, kLoginPath, kMock, "AddMethod",
              g_variant_new("(sssss)", "org.freedesktop.login1.Manager", "Inhibit", "ssss", "h",
                            "raise dbus.exceptions.DBusException('Permission denied', "
                            "name='org.freedesktop.DBus.Error.AccessDenied')"));
    LidSwitchHold hold(mock.address());
    std::optional<std::optional<std::string>> answer;
    hold.take([&](const std::optional<std::string>& failure) { answer = failure; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return answer.has_value(); }, kWait));
    EXPECT_EQ(*answer, std::optional<std::string>("Permission denied"));
    EXPECT_FALSE(hold.held());
}

TEST(LidSwitchHold, AMalformedListNamesNoHolder) {
    MockBus mock;
    mock.start("logind", kLogin);
    mock.call(kLogin, kLoginPath, kMock, "AddMethod",
              g_variant_new("(sssss)", "org.freedesktop.login1.Manager", "ListInhibitors", "", "as", "ret = ['x']"));
    LidSwitchHold hold(mock.address());
    // The mock now returns an array of plain strings where a list of inhibitor records belongs.
    // The result is nullopt and not an empty list, which would claim that nobody holds anything.
    EXPECT_EQ(hold.inhibitors(), std::nullopt);
}

}  // namespace
}  // namespace orlen
