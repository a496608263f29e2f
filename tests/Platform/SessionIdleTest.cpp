// The session's time without input, read from the screen-saver extension of
// an Xvfb of the test's own while XTEST presses keys and moves the pointer.
#include <gtest/gtest.h>

#include <functional>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include "Platform/MainQueue.hpp"
#include "Platform/SessionIdle.hpp"
#include "support/MockBus.hpp"
#include "support/PrivateDisplay.hpp"

namespace orlen {
namespace {

TEST(SessionIdle, InputOfAnyKindResetsTheIdleTime) {
    test::PrivateDisplay display;
    ASSERT_TRUE(display.start("800x600x24"));
    // Reads the display over its own connection, separate from the one opened below to send input.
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
        // The idle time must first reach a full second, or the drop below 1.0 would prove nothing.
        // A missing reading counts as 0 and keeps the wait going.
        ASSERT_TRUE(MainQueue::runUntil([&] { return idle.secondsSinceInput().value_or(0) >= 1.0; }, 30)) << input.what;
        input.send();
        // Xlib buffers requests. XSync sends them and waits until the server has handled them, so
        // the reading below cannot come before the input.
        XSync(x, False);
        const auto after = idle.secondsSinceInput();
        ASSERT_TRUE(after.has_value());
        EXPECT_LT(*after, 1.0) << input.what;
    }
    XCloseDisplay(x);
}

// The error must name the display that could not be opened.
TEST(SessionIdle, NoDisplayIsUnavailableAndSaysSo) {
    SessionIdle idle(":987654");
    EXPECT_FALSE(idle.available());
    EXPECT_EQ(idle.secondsSinceInput(), std::nullopt);
    EXPECT_NE(idle.error().find(":987654"), std::string::npos);
}

TEST(SessionIdle, GnomesIdleMonitorIsReadOverTheBus) {
    test::MockBus mock;
    mock.startObject("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                     "org.gnome.Mutter.IdleMonitor");
    auto idle = SessionIdle::mutter(mock.address());
    ASSERT_TRUE(idle->available()) << idle->error();
    // The mock object exists but has no GetIdletime method yet, so the source is available while
    // its reading is empty.
    EXPECT_EQ(idle->secondsSinceInput(), std::nullopt) << "a monitor that does not answer gives nothing";
    // The method returns an unsigned 64-bit count of milliseconds: 4250 becomes 4.25 seconds.
    mock.call("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core", test::kMock, "AddMethod",
              g_variant_new("(sssss)", "org.gnome.Mutter.IdleMonitor", "GetIdletime", "", "t", "ret = 4250"));
    EXPECT_EQ(idle->secondsSinceInput(), std::optional<double>(4.25));

    // GNOME is recognised as one entry of the colon-separated desktop list.
    EXPECT_STREQ(SessionIdle::forSession({{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}})
                     ->source(),
                 "GNOME idle monitor");
    // With an X display the screen saver is chosen even under GNOME, and even though this display
    // cannot be opened.
    EXPECT_STREQ(SessionIdle::forSession({{"DISPLAY", ":987654"}, {"XDG_CURRENT_DESKTOP", "GNOME"}})->source(),
                 "X screen saver");
}

}  // namespace
}  // namespace orlen
