#pragma once
// A player window on this program's own X display, made of the real views
// (video view, overlay host, container) around a recording controller, and
// real input into it through XTEST: the pointer moved to a point of a widget,
// the first button, keys with modifiers, the window given the focus.
#include <gtest/gtest.h>
#include <gtkmm/application.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "FakeQuickActions.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerViews.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/TestApplication.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "support/WmDisplay.hpp"

// X11 after the toolkit's C++ headers: its macros clash with theirs.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

namespace orlen::test {

class QuickWindowFixture : public ::testing::Test {
protected:
    // Shows a `width` × `height` player window for `actions` (its model in
    // the host), `fill` putting the host's content in before it is shown.
    void openWindow(std::shared_ptr<FakeQuickActions> actions, int width, int height,
                    const std::function<void(QuickOverlayHost&)>& fill) {
        ASSERT_TRUE(WmDisplay::shared().up());
        application = std::make_unique<TestApplication>("com.marivone.orlen.quicktest");
        ASSERT_TRUE((*application)->register_application());
        app = application->get();
        prefsFolder = freshFolder("quick-window-prefs");
        defaults = std::make_unique<Defaults>("test", prefsFolder, Defaults::Mode::Memory);
        store = std::make_unique<ShortcutStore>(*defaults);
        controller = std::move(actions);
        window = new QuickPlayerWindow(*store);
        window->controller = controller;
        video = Gtk::make_managed<QuickVideoView>(nullptr);
        video->controller = controller;
        host = Gtk::make_managed<QuickOverlayHost>();
        host->setModel(controller->shared);
        fill(*host);
        container = Gtk::make_managed<QuickContainerView>(*video, *host);
        container->controller = controller;
        window->set_child(*container);
        window->set_default_size(width, height);
        app->add_window(*window);
        window->present();
        ASSERT_TRUE(MainQueue::runUntil([&] { return window->get_mapped(); }, waitCeiling));
    }
    void TearDown() override {
        if (window) window->destroy();
        drainMainLoop();
        delete window;  // the test's own: destroying it only lets the toolkit's hold go
        window = nullptr;
        app.reset();
        application.reset();
    }

    Display* x11() { return gdk_x11_display_get_xdisplay(gtk_widget_get_display(GTK_WIDGET(window->gobj()))); }
    Window xid() { return gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window->gobj()))); }
    void delivered() { ASSERT_TRUE(waitInputDelivered(GTK_WIDGET(window->gobj()))); }
    // The point (x, y) of `widget` on the screen.
    std::pair<int, int> screen(Gtk::Widget& widget, double x, double y) {
        double wx = 0, wy = 0;
        widget.translate_coordinates(*window, x, y, wx, wy);
        double tx = 0, ty = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window->gobj()), &tx, &ty);
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(x11(), xid(), DefaultRootWindow(x11()), static_cast<int>(wx + tx),
                              static_cast<int>(wy + ty), &rx, &ry, &child);
        return {rx, ry};
    }
    void moveToScreen(int x, int y) {
        XTestFakeMotionEvent(x11(), -1, x, y, CurrentTime);
        XSync(x11(), False);
        delivered();
    }
    void moveTo(Gtk::Widget& widget, double x, double y) {
        auto [rx, ry] = screen(widget, x, y);
        moveToScreen(rx, ry);
    }
    void button1(bool down) {
        XTestFakeButtonEvent(x11(), 1, down ? True : False, CurrentTime);
        XSync(x11(), False);
        delivered();
    }
    void press(KeySym sym, std::vector<KeySym> modifiers = {}) {
        for (auto m : modifiers) XTestFakeKeyEvent(x11(), XKeysymToKeycode(x11(), m), True, CurrentTime);
        KeyCode code = XKeysymToKeycode(x11(), sym);
        ASSERT_NE(code, 0);
        XTestFakeKeyEvent(x11(), code, True, CurrentTime);
        XTestFakeKeyEvent(x11(), code, False, CurrentTime);
        for (auto m : modifiers) XTestFakeKeyEvent(x11(), XKeysymToKeycode(x11(), m), False, CurrentTime);
        XSync(x11(), False);
        delivered();
    }
    // Raises the window and gives it the keyboard, as a click on it would.
    void focusWindow() {
        XRaiseWindow(x11(), xid());
        XSetInputFocus(x11(), xid(), RevertToParent, CurrentTime);
        XSync(x11(), False);
        ASSERT_TRUE(MainQueue::runUntil([&] { return window->is_active(); }, waitCeiling));
        delivered();
    }

    std::unique_ptr<TestApplication> application;  // the test's own
    Glib::RefPtr<Gtk::Application> app;
    std::filesystem::path prefsFolder;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<ShortcutStore> store;
    // The window's popup owner (the tracks menu's).
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    std::shared_ptr<FakeQuickActions> controller;
    QuickPlayerWindow* window = nullptr;
    QuickVideoView* video = nullptr;
    QuickOverlayHost* host = nullptr;
    QuickContainerView* container = nullptr;
};

}  // namespace orlen::test
