#pragma once
// Library playback inside the main window. `VideoOverlay` covers the whole
// window with a black, full-bleed player and a round back button while a
// video item plays, fading in and out (0.18 s, ease-in-out; at once with
// reduced motion). Along its bottom edge a bar holds play/pause, the elapsed
// time, a seek bar and the duration, following the player at every tick of
// its pump; none of them takes the keyboard, which stays with the picture
// (Space there is the library's play/pause key). A video that plays to its
// end leaves the overlay: the library shows again, as after back. `AudioSurface` is a 0 x 0 player that takes no pointer
// and holds only items that are not videos, its video decoding off, so that
// music plays on while the user browses and the two never play at once.
// `LibraryPlayerLayer` is the window's layer holding both; it takes the
// pointer only while the overlay shows. Each player makes its engine, and the
// picture's OpenGL context, with the first item it is handed, or once the
// library has shown (attachAfterShown): a window that shows neither makes
// neither. Every progress report of either
// player goes to the watch-progress bridge. Main loop only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scale.h>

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

// Half a second after `surface` (the library, where items are picked) first
// appears, every library player makes its engine and warms up, so the first
// play picked there finds them ready; a play before then makes its own and
// starts once it is made (off the main loop either way). Lives as long as
// `surface`; `hosts` outlives it.
void attachAfterShown(Gtk::Widget& surface, MPVHostRegistry& hosts);
constexpr double attachAfterShownDelay = 0.5;

class VideoOverlay : public Gtk::Overlay {
public:
    static constexpr double fadeSeconds = 0.18;
    static constexpr const char* backLabel = "Back to the library";
    static constexpr const char* playLabel = "Play";
    static constexpr const char* pauseLabel = "Pause";
    // How long a seek made on the bar keeps the pump's positions off it.
    static constexpr double seekHold = 0.75;

    explicit VideoOverlay(LibraryPlayerServices& services);
    ~VideoOverlay() override;

    // Whether the now-playing item is a video.
    static bool isVideo(const ShellState& state);
    // Follows the state: the player's fields, and the fade in or out.
    void follow();

    MPVHostView& host() { return *host_; }
    Gtk::Button& backButton() { return *back_; }
    Gtk::Box& controls() { return *controls_; }
    Gtk::Button& playButton() { return *playPause_; }
    Gtk::Label& elapsedLabel() { return *elapsed_; }
    Gtk::Label& durationLabel() { return *total_; }
    Gtk::Scale& seekBar() { return *seekBar_; }
    // Showing, or fading towards shown.
    bool shown() const { return opacity_.target() > 0.5; }
    // The bar shows the player's state now (also run at each pump tick).
    void refreshControls();

private:
    void buildControls();
    void seekTo(double seconds);
    void playedToEnd(const std::string& id);

    LibraryPlayerServices& services_;
    MPVHostView* host_ = nullptr;
    Gtk::Button* back_ = nullptr;
    Gtk::Box* controls_ = nullptr;
    Gtk::Button* playPause_ = nullptr;
    Gtk::Image* playIcon_ = nullptr;
    Gtk::Label* elapsed_ = nullptr;
    Gtk::Label* total_ = nullptr;
    Gtk::Scale* seekBar_ = nullptr;
    bool settingSeekBar_ = false;
    std::int64_t seekHeldUntil_ = 0;  // monotonic microseconds
    sigc::connection pumped_, ended_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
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
