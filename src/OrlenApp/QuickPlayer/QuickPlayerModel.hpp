#pragma once
// The observable state of one Quick Player window: what the overlay draws and
// the controller writes (main thread only). Published fields announce their
// changes; `isSnapshot`, `interactive` and `controller` are plain.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gdkmm/texture.h>

#include "MediaEngine/EngineTypes.hpp"
#include "Platform/Published.hpp"

namespace orlen {

class QuickPlayerActions;

// The short message flashed over the picture. Every message is new, so two
// equal ones in a row still count as a change.
struct QuickHUD {
    std::string symbol;  // the icon's name
    std::string text;
    std::optional<double> level;  // the fill of a level bar (volume, speed), 0...1
    std::uint64_t id = nextId();

    static std::uint64_t nextId();
    bool operator==(const QuickHUD&) const = default;
};

// A rectangle in the overlay host's coordinates.
struct QuickRect {
    double x = 0, y = 0, width = 0, height = 0;
    // Grown by `by` on every side.
    QuickRect grown(double by) const { return {x - by, y - by, width + 2 * by, height + 2 * by}; }
    bool contains(double px, double py) const { return px >= x && py >= y && px <= x + width && py <= y + height; }
    bool operator==(const QuickRect&) const = default;
};

class QuickPlayerModel : public Observable {
public:
    Published<std::string> title{this};
    Published<std::optional<std::string>> subtitle{this};  // "2 of 3"; none for one file
    Published<double> position{this, 0.0};
    Published<double> duration{this, 0.0};
    Published<bool> paused{this, false};
    Published<double> speed{this, 1.0};
    Published<double> volume{this, 100.0};
    Published<bool> muted{this, false};
    Published<bool> controlsVisible{this, true};
    Published<bool> fullscreen{this, false};
    Published<bool> eof{this, false};
    Published<bool> buffering{this, false};
    Published<std::optional<QuickHUD>> hud{this};
    Published<std::optional<std::string>> resumeNote{this};
    Published<std::optional<std::string>> errorText{this};
    Published<std::vector<Track>> audioTracks{this};
    Published<std::vector<Track>> subTracks{this};
    Published<std::vector<Chapter>> chapters{this};
    Published<bool> showRemaining{this, true};
    Published<bool> floating{this, false};
    Published<std::optional<double>> hoverFraction{this};
    Published<Glib::RefPtr<Gdk::Texture>> hoverImage{this};

    bool isSnapshot = false;
    // The frames of the overlay's controls, kept current by the overlay.
    std::vector<QuickRect> interactive;
    std::weak_ptr<QuickPlayerActions> controller;

    // Whether the overlay takes pointer input at all now: the controls, an
    // error, a resume note or the end of the film is up.
    bool overlayTakesInput() const {
        return controlsVisible.get() || errorText->has_value() || resumeNote->has_value() || eof.get();
    }
};

}  // namespace orlen
