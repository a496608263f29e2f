#pragma once
// Ends the mirroring of one screen, for this session only (the saved display
// layout is left alone). Under GNOME the compositor's display configuration
// service (org.gnome.Mutter.DisplayConfig, on Wayland and on X11 alike) gives
// the television a logical monitor of its own right of the others, in its
// preferred mode, with the temporary method. Elsewhere on X11 the RandR
// output of the kernel connector gets its preferred mode on a free CRTC of
// its own, right of the screens in use, the desktop widened to hold it.
// Main loop only.
#include <optional>
#include <string>

#include <gio/gio.h>

#include "Platform/SystemBus.hpp"
#include "Television/BigScreenOffer.hpp"

namespace orlen {

struct ScreenUnmirror {
    // True when the output got a CRTC of its own, false when RandR refused,
    // none when this is not X11 or no output drives `connector`.
    static std::optional<bool> x11(const std::string& connector);

    // The compositor's answer on `bus`: true when the television has a
    // logical monitor of its own (asked now, or already), false when the
    // service refused, none when no service answers on the bus or it does not
    // know the connector. `why` gets the refusal's text.
    static std::optional<bool> mutter(GDBusConnection* bus, const std::string& connector, std::string* why = nullptr);

    // The layout to ask for, from GetCurrentState's reply: the parameters of
    // ApplyMonitorsConfig (serial, method 1 = this session only, the logical
    // monitors, no properties). `known` is false when no monitor drives the
    // connector, `alone` true when it has a logical monitor of its own
    // already; in both cases there are no parameters.
    struct Plan {
        bool known = false, alone = false;
        bus::VariantPtr parameters;
    };
    static Plan mutterPlan(GVariant* state, const std::string& connector);

    // The compositor on the session bus, else RandR; the refusal's text goes
    // to `log`.
    static Unmirror standard(std::function<void(const std::string&)> log);
};

}  // namespace orlen
