// The time zone watch against python-dbusmock's timedated on a private bus
// of the test's own.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include "Platform/MainQueue.hpp"
#include "Platform/TimeZoneWatch.hpp"
#include "support/MockBus.hpp"

namespace orlen {
namespace {

using test::kWait;
using test::MockBus;

constexpr const char* kTimedate = "org.freedesktop.timedate1";
constexpr const char* kTimedatePath = "/org/freedesktop/timedate1";

TEST(TimeZoneWatch, HearsTheZoneChangeAndNothingElse) {
    MockBus mock;
    mock.start("timedated", kTimedate);
    int heard = 0;
    TimeZoneWatch watch(mock.address(), [&] { ++heard; });
    ASSERT_TRUE(watch.error().empty()) << watch.error();

    mock.call(kTimedate, kTimedatePath, kTimedate, "SetNTP", g_variant_new("(bb)", FALSE, FALSE));
    mock.call(kTimedate, kTimedatePath, kTimedate, "SetTimezone", g_variant_new("(sb)", "Europe/Berlin", FALSE));
    ASSERT_TRUE(MainQueue::runUntil([&] { return heard > 0; }, kWait));
    // The NTP change came first on the same connection: only the zone counts.
    EXPECT_EQ(heard, 1);
}

TEST(TimeZoneWatch, NoBusHearsNothing) {
    TimeZoneWatch watch("unix:path=/nonexistent/bus", [] {});
    EXPECT_FALSE(watch.error().empty());
}

}  // namespace
}  // namespace orlen
