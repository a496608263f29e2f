#pragma once
// The two checks that look at the main window itself. The full-screen check
// records the window's geometry and chrome after the ordinary full-screen
// toggle ("orlen-fullscreen.txt"), or after a channel page's own full-screen
// request (page mode), or proves that Escape leaves television mode's
// in-place full screen ("orlen-fullscreen-escape.txt", built step by step and
// written once). The window report lists every window of the application
// with its chrome ("orlen-window.txt"). Reports go whole through the frame;
// waits are its one-shot timers. Main thread only.
//
// On this desktop: a frame is the window's X11 position (0 elsewhere) and
// its size; the screen is the geometry of the window's monitor (zero without
// one); "native" and "menuBarAutoHides" are the toolkit's full screen;
// "titleHidden" is that no title bar is drawn; Escape is an XTEST key press
// into the focused main window.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/window.h>

namespace orlen {

class KeySink;
class PageOnScreen;
class Television;
class VerificationHooks;

class FullScreenCheck {
public:
    static constexpr const char* toggleTopic = "fullscreen";
    static constexpr const char* escapeTopic = "fullscreen-escape";
    static constexpr const char* windowTopic = "window";

    // The full-screen request (clicks the page's own button, else asks the
    // video's outermost same-sized box for full screen) and the page state.
    static const char* requestScript();
    static const char* pageStateScript();

    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
    };
    // "{{x, y}, {w, h}}", each number in its shortest form.
    static std::string text(const Rect& r);
    // "(x, y, w, h)", each number with at least one digit after the point.
    static std::string tuple(const Rect& r);

    struct Parts {
        VerificationHooks& frame;
        Television& television;
        PageOnScreen& page;
        // The main window, or null (WindowMemory::main).
        std::function<Gtk::Window*()> mainWindow;
        // The application's windows, in its order.
        std::function<std::vector<Gtk::Window*>()> windows;
        // A key sink into the display, or none with the reason.
        std::function<std::unique_ptr<KeySink>(std::string* error)> keys;
        // The look the application forces ("light", "dark"), none when it
        // follows the desktop; and whether it draws dark now.
        std::function<std::optional<std::string>()> forcedLook;
        std::function<bool()> dark;
        // Each logged line (the log when empty).
        std::function<void(const std::string&)> log;
    };
    explicit FullScreenCheck(Parts parts);
    ~FullScreenCheck();

    // The full-screen check in `mode`: "escape", "page", else the toggle.
    void run(const std::string& mode);
    // The report line of the page and toggle modes, written whole; nothing
    // without a main window.
    void report(const std::string& mode, const std::string& extra);
    void windowReport();

    static Rect frameOf(Gtk::Window& window);
    static Rect screenOf(Gtk::Window& window);
    std::string windowLine(Gtk::Window& window) const;

private:
    void escape();
    Parts p_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
