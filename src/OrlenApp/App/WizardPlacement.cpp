/*
 * Chooses a screen for a window, moves it there where X11 allows it, and brings it forward.
 * `apply` reads the displays, lets WizardPlacementPolicy decide and carries the decision out; each
 * of its paths ends in activating the window. The two first-show entries differ by one flag and
 * share `placeOnFirstShow`, which waits for the content to be mapped and then calls `apply` from
 * an idle callback.
 */
#include "App/WizardPlacement.hpp"

#include <algorithm>
#include <memory>

#include "ChannelKeys/WizardPlacementPolicy.hpp"
#include "Platform/AppActivation.hpp"
#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>
#include "QuickPlayer/QuickX11Window.hpp"
#include "Shell/DisplayRoster.hpp"

namespace orlen {

namespace {
std::string yesNo(bool v) { return v ? "true" : "false"; }
}  // namespace

void WizardPlacement::apply(Gtk::Window& window, bool televisionActive,
                            const std::optional<std::string>& televisionName, const Log& log) {
    // An empty `log` is allowed; the line is then dropped.
    auto note = [&](const std::string& line) {
        if (log) log(line);
    };
    const DisplayRoster roster;
    auto entries = roster.read();
    std::vector<WizardPlacementPolicy::Screen> screens;
    for (auto& e : entries) screens.push_back({e.name, e.builtin});
    const auto decision = WizardPlacementPolicy::place(screens, televisionName, televisionActive);
    auto forward = [&] { AppActivation::activateIgnoringOthers(G_OBJECT(window.gobj())); };

    // Any decision other than `OnScreen` leaves the position to the desktop.
    auto* on = std::get_if<WizardPlacementPolicy::OnScreen>(&decision);
    if (!on) {
        note("wizard placement: left to the desktop (" + WizardPlacementPolicy::text(decision) + ")");
        forward();
        return;
    }
    // Read again because a display can go away or change after the first reading; the position
    // must come from the current frame. Entries are matched by name.
    entries = roster.read();
    auto it = std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.name == on->name; });
    if (it == entries.end()) {
        note("wizard placement: screen " + on->name + " vanished between the decision and the move");
        forward();
        return;
    }
    if (QuickX11Window::available(window)) {
        QuickX11Window::setAbove(window, on->aboveTelevision);
        // The screen's work area (less panels), else the whole screen.
        ScreenRect area = it->frame;
        // The chosen screen is recognised by its whole geometry. A 1920 by 1080 screen at 0,0 with
        // a 32 pixel top panel gives an area at 0,32 of 1920 by 1048.
        for (auto& m : QuickX11Window::monitors())
            if (int(m.geometry.x) == area.x && int(m.geometry.y) == area.y && int(m.geometry.width) == area.width &&
                int(m.geometry.height) == area.height)
                area = ScreenRect{int(m.workArea.x), int(m.workArea.y), int(m.workArea.width), int(m.workArea.height)};
        const int width = window.get_width();
        int height = window.get_height();
        // Only the height is cut, never the width. `height` is updated by hand because the window
        // still reports its old size until it is laid out again.
        if (height > area.height) {
            height = area.height;
            window.set_default_size(width, height);
        }
        // Centres both ways: with an area starting at x 1920 and 1920 wide, a window 800 wide goes
        // to 1920 + 960 - 400 = 2480.
        QuickX11Window::moveTo(window, area.x + area.width / 2.0 - width / 2.0,
                               area.y + area.height / 2.0 - height / 2.0);
    }
    forward();
    note("wizard placement: " + std::string(window.get_title()) + " on " + on->name + ", raised " +
         yesNo(on->aboveTelevision) + ", all workspaces " + yesNo(on->sharedAcrossSpaces));
}

namespace {

void placeOnFirstShow(Gtk::Widget& content, std::function<bool()> televisionActive,
                      std::function<std::optional<std::string>()> televisionName, WizardPlacement::Log log,
                      bool onlyWithTelevision) {
    // The map signal comes with each showing of the content; this flag lets only the first one
    // through.
    auto placed = std::make_shared<bool>(false);
    content.signal_map().connect([&content, placed, televisionActive, televisionName, log, onlyWithTelevision] {
        if (*placed) return;
        *placed = true;
        // The flag is already set here, so a first show with television mode off uses up the one
        // chance, and later shows do nothing.
        if (onlyWithTelevision && !(televisionActive && televisionActive())) return;
        // After this pass; dropped with the content if it goes first.
        Glib::signal_idle().connect_once(sigc::track_obj(
            [widget = &content, televisionActive, televisionName, log] {
                // Null when the content has left its window since the map; nothing is placed then.
                auto* window = dynamic_cast<Gtk::Window*>(widget->get_root());
                if (!window) return;
                // Television state is asked for now, not taken from the moment of the map. A
                // missing callback counts as off or as no name.
                WizardPlacement::apply(*window, televisionActive && televisionActive(),
                                       televisionName ? televisionName() : std::nullopt, log);
            },
            content));
    });
}

}  // namespace

void WizardPlacement::onFirstShow(Gtk::Widget& content, std::function<bool()> televisionActive,
                                  std::function<std::optional<std::string>()> televisionName, Log log) {
    placeOnFirstShow(content, std::move(televisionActive), std::move(televisionName), std::move(log), false);
}

void WizardPlacement::onFirstShowWithTelevision(Gtk::Widget& content, std::function<bool()> televisionActive,
                                                std::function<std::optional<std::string>()> televisionName, Log log) {
    placeOnFirstShow(content, std::move(televisionActive), std::move(televisionName), std::move(log), true);
}

}  // namespace orlen
