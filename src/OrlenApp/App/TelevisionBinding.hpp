#pragma once
// Television mode as the application has it: the sound outputs, the sound
// that follows the picture, the mode itself and in-place full screen, bound
// as the `Television` the window memory, the channel pages and the main
// window read. Made once by the composition root on the main loop.
#include <memory>
#include <string>

#include "Shell/DisplayRoster.hpp"
#include "Shell/Television.hpp"
#include "Television/AudioOutputs.hpp"
#include "Television/FullscreenInPlace.hpp"
#include "Television/TelevisionAudio.hpp"
#include "Television/TelevisionMode.hpp"

namespace orlen {

class Defaults;
class NotificationCenter;
class PageOnScreen;

class TelevisionBinding final : public Television {
public:
    // The mode's and in-place full screen's changes are posted on `notifications`.
    // Leaving in-place full screen ends the full screen of `page`'s page too.
    TelevisionBinding(Defaults& defaults, NotificationCenter& notifications, const PageOnScreen& page);

    TelevisionMode& mode() { return mode_; }
    const DisplayRoster& roster() const { return roster_; }
    FullscreenInPlace& inPlace() { return inPlace_; }
    TelevisionAudio& audio() { return audio_; }

    // The menu, shortcut and remote toggle: leaves when on, else enters
    // (leaving in-place full screen first, the page keeping its own).
    void toggle();
    void enter();
    void exit(const std::string& reason);

    // Television
    bool active() const override { return mode_.active(); }
    bool inPlaceActive() const override { return inPlace_.active(); }
    void enterInPlace(GtkWindow* window) override { inPlace_.enter(window); }
    void exitInPlace(GtkWindow* window, bool keepPage) override { inPlace_.exit(window, keepPage); }

private:
    // The screens, with the one showing the main window marked as the
    // computer's own when no panel is built in.
    DisplayRoster roster_;
    AudioOutputs outputs_;
    TelevisionAudio audio_;
    TelevisionMode mode_;
    FullscreenInPlace inPlace_;
};

}  // namespace orlen
