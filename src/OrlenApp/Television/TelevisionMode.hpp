#pragma once
// Television mode: the main window goes full screen on the television, with
// no decorations and on every workspace, and the sound follows it there.
// While the mode is on the window is held on that screen: taken out of full
// screen, moved or resized by someone else, it is put back, never sooner than
// 1 s after the screens changed and never in a loop. It ends when asked, when
// the television goes away, when the window closes and when the application
// quits, and the window gets back what it had before, so the television's
// frame never becomes the one the window remembers. Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChannelKeys/TelevisionScreenChoice.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"
#include "Shell/DisplayRoster.hpp"

typedef struct _GtkWindow GtkWindow;

namespace orlen {

class Defaults;
class TelevisionAudio;

class TelevisionMode {
public:
    static constexpr const char* changed = "orlen.televisionModeChanged";
    static constexpr const char* quitReason = "the app is quitting; the television frame must not become the remembered one";

    struct Options {
        Defaults& defaults;
        NotificationCenter& center;
        // The sound that follows the picture; none leaves the sound alone.
        TelevisionAudio* audio = nullptr;
        // The attached screens now.
        std::function<std::vector<DisplayRoster::Entry>()> screens;
        // The main window, for calls that name none.
        std::function<GtkWindow*()> mainWindow;
        std::function<void(const std::string&)> log;
        // The notification the application posts as it quits.
        std::string willTerminate;
    };

    // The mode's clock and timers are `timeline`'s.
    TelevisionMode(std::shared_ptr<Timeline> timeline, Options options);
    ~TelevisionMode();
    TelevisionMode(const TelevisionMode&) = delete;
    TelevisionMode& operator=(const TelevisionMode&) = delete;

    // The television's name, or none when the mode could not start.
    std::optional<std::string> enter(GtkWindow* window = nullptr);
    void exit(GtkWindow* window, const std::string& reason);
    // Leaves when on, else enters.
    void toggle();

    bool active() const { return active_; }
    // The time line the mode's timers run on.
    Timeline& timeline() const { return *timeline_; }
    const std::optional<std::string>& displayName() const { return displayName_; }
    // The window the mode holds, while on.
    GtkWindow* window() const { return active_ ? window_ : nullptr; }
    std::vector<TelevisionScreenChoice::Display> displays() const;
    bool canStart() const { return TelevisionScreenChoice::canStart(displays()); }
    // While on: the window fills the television (what every frame check asks).
    bool holding() const;

private:
    struct Saved {
        bool decorated = true;
        int width = 0, height = 0;
        bool maximized = false;
        bool fullscreen = false;
        std::optional<ScreenRect> frame;  // X11
        bool sticky = false;
        // The screen the window was on (its id and name), for a window
        // that was full screen there.
        std::optional<std::pair<std::uint32_t, std::string>> screen;
    };

    std::optional<std::string> place(GtkWindow* window, const DisplayRoster::Entry& screen, bool wasFullscreen);
    void confirm(const std::string& name);
    void screensChanged();
    void scheduleSnap();
    void snapCheck();
    bool onScreen(const DisplayRoster::Entry& screen) const;
    void restore(GtkWindow* window);
    void finishRestore(GtkWindow* window, const Saved& saved, const std::weak_ptr<bool>& alive);
    void line(const std::string& text) const;

    std::shared_ptr<Timeline> timeline_;
    Options o_;
    bool active_ = false;
    std::optional<std::string> displayName_;
    // The television's id beside its name: two screens of one model share a name.
    std::uint32_t screenId_ = 0;
    std::optional<Saved> saved_;
    GtkWindow* window_ = nullptr;
    std::function<void()> stopWatch_;
    unsigned long destroyHandler_ = 0;
    unsigned long waitHandler_ = 0;
    GtkWindow* waiting_ = nullptr;
    bool snapPending_ = false;
    double screensChangedAt_ = -1e9;
    double placedAt_ = -1e9;
    bool windowGone_ = false;
    std::vector<std::string> lastRoster_;
    std::vector<double> recentSnaps_;
    // Ends the hold of the last restore's frame (see WindowPlacement::moveResizeHeld).
    std::function<void()> settling_;
    ScopedTimer snapTimer_, confirmTimer_;
    NotificationCenter::Token quitToken_;
    // Expires with the mode: the window's way back out of full screen and its
    // release outlive the call that started them.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
