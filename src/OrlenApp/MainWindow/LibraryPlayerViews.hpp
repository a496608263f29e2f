#pragma once
// Library playback inside the main window. `VideoOverlay` covers the whole
// window with a black, full-bleed player and a round back button while a
// video item plays, fading in and out (0.18 s, ease-in-out; at once with
// reduced motion). `AudioSurface` is a 0 x 0 player that takes no pointer
// and holds only items that are not videos, its video decoding off, so that
// music plays on while the user browses and the two never play at once.
// `LibraryPlayerLayer` is the window's layer holding both; it takes the
// pointer only while the overlay shows. Every progress report of either
// player goes to the watch-progress bridge. Main loop only.
#include <functional>
#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/overlay.h>

#include "Motion/Motion.hpp"
#include "OrlenApp/QuickPlayer/MPVHostView.hpp"

namespace orlen {

class ShellState;
class WatchProgress;

struct LibraryPlayerServices {
    ShellState& state;
    WatchProgress& watch;
    // What each host view is made with (a fresh copy per view).
    std::function<MPVHostView::Services()> hostServices;
    // Whether motion is to be reduced (read at each fade).
    std::function<bool()> reduceMotion = [] { return false; };
};

// The player's reports as the watch-progress bridge records them.
PlayerProgress recordProgress(WatchProgress& watch);

class VideoOverlay : public Gtk::Overlay {
public:
    static constexpr double fadeSeconds = 0.18;
    static constexpr const char* backLabel = "Back to the library";

    explicit VideoOverlay(LibraryPlayerServices& services);
    ~VideoOverlay() override;

    // Whether the now-playing item is a video.
    static bool isVideo(const ShellState& state);
    // Follows the state: the player's fields, and the fade in or out.
    void follow();

    MPVHostView& host() { return *host_; }
    Gtk::Button& backButton() { return *back_; }
    // Showing, or fading towards shown.
    bool shown() const { return opacity_.target() > 0.5; }

private:
    LibraryPlayerServices& services_;
    MPVHostView* host_ = nullptr;
    Gtk::Button* back_ = nullptr;
    AnimatedValue opacity_{0};
    std::unique_ptr<MotionDriver> driver_;
};

class AudioSurface : public Gtk::Box {
public:
    explicit AudioSurface(LibraryPlayerServices& services);
    // `active`: the now-playing item is not a video.
    void follow(bool active);
    MPVHostView& host() { return *host_; }

private:
    LibraryPlayerServices& services_;
    MPVHostView* host_ = nullptr;
};

class LibraryPlayerLayer : public Gtk::Box {
public:
    explicit LibraryPlayerLayer(LibraryPlayerServices services);
    ~LibraryPlayerLayer() override;

    VideoOverlay& overlay() { return *overlay_; }
    AudioSurface& audio() { return *audio_; }
    void follow();

private:
    LibraryPlayerServices services_;
    VideoOverlay* overlay_ = nullptr;
    AudioSurface* audio_ = nullptr;
    sigc::connection changed_;
};

}  // namespace orlen
