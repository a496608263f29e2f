// The session's time without input, read from the screen-saver extension of
// an Xvfb of the test's own while XTEST presses keys and moves the pointer.
#include <gtest/gtest.h>

#include <functional>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include "Platform/MainQueue.hpp"
#include "Platform/SessionIdle.hpp"
#include "support/PrivateDisplay.hpp"

namespace orlen {
namespace {

TEST(SessionIdle, InputOfAnyKindResetsTheIdleTime) {
    test::PrivateDisplay display;
    ASSERT_TRUE(display.start("800x600x24"));
    SessionIdle idle(display.name());
    ASSERT_TRUE(idle.available()) << idle.error();
    Display* x = XOpenDisplay(display.name().c_str());
    ASSERT_NE(x, nullptr);

    struct Input {
        const char* what;
        std::function<void()> send;
    };
    const KeyCode shift = XKeysymToKeycode(x, XK_Shift_L);
    for (const Input& input : std::vector<Input>{
             {"a key", [&] { XTestFakeKeyEvent(x, shift, True, CurrentTime), XTestFakeKeyEvent(x, shift, False, CurrentTime); }},
             {"a pointer move", [&] { XTestFakeMotionEvent(x, -1, 300, 200, CurrentTime); }}}) {
        ASSERT_TRUE(MainQueue::runUntil([&] { return idle.secondsSinceInput().value_or(0) >= 1.0; }, 30)) << input.what;
        input.send();
        XSync(x, False);
        const auto after = idle.secondsSinceInput();
        ASSERT_TRUE(after.has_value());
        EXPECT_LT(*after, 1.0) << input.what;
    }
    XCloseDisplay(x);
}

TEST(SessionIdle, NoDisplayIsUnavailableAndSaysSo) {
    SessionIdle idle(":987654");
    EXPECT_FALSE(idle.available());
    EXPECT_EQ(idle.secondsSinceInput(), std::nullopt);
    EXPECT_NE(idle.error().find(":987654"), std::string::npos);
}

}  // namespace
}  // namespace orlen
