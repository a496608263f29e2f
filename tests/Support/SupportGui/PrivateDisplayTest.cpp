// The test programs' own display: a window mapped once the display is up is
// managed by its window manager, however late the window manager finished
// starting.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <poll.h>

#include <xcb/xcb.h>

#include "support/LoopWaits.hpp"
#include "support/PrivateDisplay.hpp"

using namespace orlen;

namespace {

// A connection of the test's own to an X display.
class Connection {
public:
    explicit Connection(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {}
    ~Connection() { xcb_disconnect(c_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool ok() const { return !xcb_connection_has_error(c_); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
    // From here on the server tells this connection of each window made on
    // the root.
    void watchRoot() const {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root(), XCB_CW_EVENT_MASK, &mask);
        // A round trip: the server has the mask before the window manager is held.
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    // Waits for the server to say a window was made on the root since
    // watchRoot(); false at `end` or when the connection fails.
    bool waitForTopLevel(std::chrono::steady_clock::time_point end) const {
        while (true) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                const bool made = (e->response_type & ~0x80) == XCB_CREATE_NOTIFY;
                free(e);
                if (made) return true;
            }
            if (xcb_connection_has_error(c_)) return false;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd ready{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&ready, 1, static_cast<int>(left));
        }
    }
    xcb_window_t mapWindow() const {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_map_window(c_, w);
        xcb_flush(c_);
        return w;
    }
    // Whether the window manager has marked `w` as one it manages (ICCCM's WM_STATE).
    bool managed(xcb_window_t w) const {
        auto* interned = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen("WM_STATE"), "WM_STATE"), nullptr);
        if (!interned) return false;
        const xcb_atom_t state = interned->atom;
        free(interned);
        auto* property = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, state, state, 0, 2), nullptr);
        const bool marked = property && xcb_get_property_value_length(property) > 0;
        free(property);
        return marked;
    }

private:
    xcb_connection_t* c_;
};

TEST(PrivateDisplay, AWindowMappedOnceItIsUpIsManagedThoughTheWindowManagerFinishedStartingLate) {
    // The window manager is held from the moment it names its check window
    // until a window of another client's stands on the root: it finishes
    // starting with that window's map request already sent.
    std::thread release;
    test::PrivateDisplay display([&release](const std::string& name, pid_t wm) {
        auto x = std::make_shared<Connection>(name);
        x->watchRoot();
        ::kill(wm, SIGSTOP);
        release = std::thread([x, wm] {
            const auto end = std::chrono::steady_clock::now() +
                             std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(test::loopWaitCeiling));
            x->waitForTopLevel(end);
            ::kill(wm, SIGCONT);
        });
    });
    const bool up = display.start();
    if (!up) {
        if (release.joinable()) release.join();
        GTEST_SKIP() << "needs Xvfb and openbox";
    }
    Connection x(display.name());
    ASSERT_TRUE(x.ok());
    const xcb_window_t w = x.mapWindow();
    // Nothing else happens on the display meanwhile.
    const bool managed = test::pollFor([&] { return x.managed(w); });
    release.join();
    EXPECT_TRUE(managed) << "the window manager never managed a window mapped once the display was up";
}

}  // namespace
