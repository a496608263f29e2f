#pragma once
// In-place full screen: a window fills its own screen without moving, for a
// channel page that asked for full screen. The full screen belongs to this
// state, not to the window's memory, and only the window that entered can
// leave it. Main thread.
#include <functional>
#include <optional>
#include <string>

#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Shell/DisplayRoster.hpp"

typedef struct _GtkWindow GtkWindow;

namespace orlen {

class Defaults;

class FullscreenInPlace {
public:
    static constexpr const char* changed = "orlen.fullscreenInPlaceChanged";

    struct Options {
        Defaults& defaults;
        NotificationCenter& center;
        std::function<std::vector<DisplayRoster::Entry>()> screens;
        std::function<void(const std::string&)> log;
        // Tells the page on screen to leave its own full screen; empty when
        // there is no page to tell.
        std::function<void()> pageExit;
    };
    explicit FullscreenInPlace(Options options);
    ~FullscreenInPlace();
    FullscreenInPlace(const FullscreenInPlace&) = delete;
    FullscreenInPlace& operator=(const FullscreenInPlace&) = delete;

    void enter(GtkWindow* window);
    // Unless `keepPage`, the page is told first (Options::pageExit). A window other than the one that entered changes nothing.
    void exit(GtkWindow* window, bool keepPage);

    bool active() const { return active_; }
    GtkWindow* window() const { return active_ ? window_ : nullptr; }
    // True unless the preference holds false.
    bool enabled() const;

private:
    struct Saved {
        bool fullscreen = false;
        bool decorated = true;
    };
    DisplayRoster::Entry screenOf(GtkWindow* window, bool& found) const;
    void line(const std::string& text) const;

    Options o_;
    bool active_ = false;
    GtkWindow* window_ = nullptr;
    std::optional<Saved> saved_;
    unsigned long destroyHandler_ = 0;
    ScopedTimer check_;  // cancelled with this object: its callback uses it
};

}  // namespace orlen
