#pragma once
// The settings row of the phone's trackpad: whether this computer lets the
// application move the pointer, with the speed slider when it does and the
// set-up button when it does not; while the uinput grant is on, "Remove
// access" runs its removal through the grant's route (given in the control's
// hooks). The settings window mounts it.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>

#include <memory>

#include "MediaShell/Palette.hpp"
#include "RemoteHost/PointerControl.hpp"
#include "RemoteHost/RemoveAccessControl.hpp"

namespace orlen {

class PointerPermissionSection : public Gtk::Box {
public:
    PointerPermissionSection(PointerControl& control, const Palette& palette);
    // The palette of the colour scheme now in use.
    void setPalette(const Palette& palette);

    static constexpr const char* header = "Trackpad from the phone";
    static constexpr const char* allowedText = "Allowed: the phone's trackpad moves this computer's pointer.";
    static constexpr const char* needsRestartText =
        "Orlen Player has the pointer access. It takes effect after you log out of this computer and back in.";
    static constexpr const char* missingText =
        "The phone's trackpad moves this computer's pointer, which needs access to the virtual input device "
        "(/dev/uinput) outside an X11 session.";
    static constexpr const char* edgeHelp = "Pushing the pointer past the edge of the screen scrolls the page under it.";
    static constexpr const char* setUpLabel = "Set up the trackpad\u2026";
    static constexpr const char* footerText =
        "The set-up gives Orlen Player the input device access. This row turns green by itself.";

    // "1.4×": the speed with one decimal.
    static std::string speedText(double speed);
    // The slider's value on its 0.1 steps.
    static double stepped(double value);

    // What is on screen, for tests.
    PointerControl::State shownState() const { return shown_; }
    Gtk::Scale& slider() { return slider_; }
    Gtk::Label& speedLabel() { return speedLabel_; }
    Gtk::Button& setUpButton() { return setUp_; }
    Gtk::Label& statusLabel() { return status_; }
    // "Remove access", when the hooks give the grant's route.
    RemoveAccessControl* removeAccess() { return remove_.get(); }

private:
    void rebuild();
    void drawGlyph(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

    PointerControl& control_;
    Palette palette_;
    PointerControl::State shown_ = PointerControl::State::missing;
    Gtk::Label title_;
    Gtk::Box statusRow_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::DrawingArea glyph_;
    Gtk::Label status_;
    Gtk::Box speedRow_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label speedName_;
    Gtk::Scale slider_;
    Gtk::Label speedLabel_;
    Gtk::Label help_;
    std::unique_ptr<RemoveAccessControl> remove_;
    Gtk::Button setUp_;
    Gtk::Label footer_;
    sigc::connection activeWatch_;
};

}  // namespace orlen
