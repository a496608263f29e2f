// Whether other programs' windows can be read: the accessibility bus's
// launcher answers on the session bus (a bus of the test's own here).
#include <gtest/gtest.h>

#include "Platform/DeviceAccess.hpp"
#include "support/MockBus.hpp"

namespace {

using namespace orlen::test;

TEST(AccessibilityBus, AnswersOnlyWhenItsLauncherGivesAnAddress) {
    MockBus mock;
    orlen::DeviceAccessPaths paths;
    paths.sessionBus = mock.address();
    const orlen::DeviceAccess access({}, paths);
    EXPECT_FALSE(access.accessibilityBusAnswers()) << "no launcher on the bus";
    mock.startObject("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus");
    EXPECT_FALSE(access.accessibilityBusAnswers()) << "a launcher without the method";
    mock.call("org.a11y.Bus", "/org/a11y/bus", kMock, "AddMethod",
              g_variant_new("(sssss)", "org.a11y.Bus", "GetAddress", "", "s", "ret = 'unix:path=/tmp/at-spi-bus'"));
    EXPECT_TRUE(access.accessibilityBusAnswers());
    // A launcher that never answers: the read gives up at its limit.
    mock.call("org.a11y.Bus", "/org/a11y/bus", kMock, "AddMethod",
              g_variant_new("(sssss)", "org.a11y.Bus", "GetAddress", "", "s",
                            "import threading; threading.Event().wait(); ret = 'x'"));
    EXPECT_FALSE(access.accessibilityBusAnswers(100)) << "no answer";
}

}  // namespace
