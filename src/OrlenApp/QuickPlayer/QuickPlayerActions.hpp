#pragma once
// What a Quick Player window's views ask of its controller. The views hold it
// weakly: once the controller is gone every gesture does nothing.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "ChannelKeys/QuickKeyMap.hpp"

namespace orlen {

class QuickPlayerModel;

class QuickPlayerActions {
public:
    virtual ~QuickPlayerActions() = default;
    virtual void perform(const QuickKeyMap::Action& action) = 0;
    virtual void showControls() = 0;
    // Hides the controls `after` seconds from now (unless something keeps them).
    virtual void hide(double after) = 0;
    virtual void pointerLeft() = 0;
    // A precise scroll of the picture (a touchpad's), in points; the views
    // never pass a mouse wheel's clicks (QuickScrub::precise).
    virtual void scrolled(double dx, double dy) = 0;
    virtual QuickPlayerModel& model() = 0;

    // The on-screen controls.
    // The level slider: 0...100.
    virtual void setVolume(double volume) = 0;
    // The seek bar: a press or drag at a fraction of the film, and the
    // pointer over it (none: it left).
    virtual void seekToFraction(double fraction) = 0;
    virtual void hoverScrubber(std::optional<double> fraction) = 0;
    // The subtitles menu's rows.
    virtual void selectSub(std::optional<std::int64_t> id) = 0;
    virtual void selectAudio(std::optional<std::int64_t> id) = 0;
    virtual void jumpToChapter(std::size_t index) = 0;
    virtual void addSubtitleFile() = 0;
    virtual void toggleFloat() = 0;
    // Whether the window can be kept above the others (not on Wayland).
    virtual bool floatAvailable() = 0;
    // The resume chip's "Start Over".
    virtual void startOver() = 0;
    // Gives the keyboard back to the video view (after a click on a control).
    virtual void focusVideo() = 0;
};

}  // namespace orlen
