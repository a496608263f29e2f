/*
 * Runs a small tool on a private display with a window manager, unarmed and then armed, to show
 * that a window which really gets the focus ends the armed run with 97 and a report of its
 * arguments.
 */
#include <gtest/gtest.h>

#include "support/PrivateDisplay.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;

namespace {

test::ProcessResult tool(const test::PrivateDisplay& display, std::optional<std::string> guard) {
    auto env = test::instanceEnv(test::freshFolder("grab"));
    env["DISPLAY"] = display.name();
    // Without a Wayland display and with the x11 backend, the window can only open on the display
    // named above.
    env["WAYLAND_DISPLAY"] = std::nullopt;
    env["GDK_BACKEND"] = "x11";
    env["QX_SELFTEST_FOCUS_GUARD"] = guard;
    return test::run({(test::binaryDir() / "tests/focus_grab_tool").string(), "--snapshot-something", "out.png"}, env,
                     60);
}

}  // namespace

TEST(FocusGrab, AnArmedToolRunWhoseWindowTakesTheFocusEndsWith97) {
    test::PrivateDisplay display;
    if (!display.start()) GTEST_SKIP() << "needs Xvfb and openbox";

    // Control: unarmed, the window manager really gives the tool's window the focus.
    auto unarmed = tool(display, std::nullopt);
    ASSERT_EQ(unarmed.status, 0) << unarmed.out << unarmed.err;
    EXPECT_NE(unarmed.out.find("focus taken"), std::string::npos);

    auto armed = tool(display, "1");
    EXPECT_EQ(armed.status, 97) << armed.out << armed.err;
    // The run has to end before the tool gets to print this.
    EXPECT_EQ(armed.out.find("focus taken"), std::string::npos);
    EXPECT_NE(armed.err.find("FOCUS GRAB: --snapshot-something out.png made Orlen Player the active app. "),
              std::string::npos)
        << armed.err;
}
