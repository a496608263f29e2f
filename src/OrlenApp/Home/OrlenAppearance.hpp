#pragma once
// The program's look: follow the desktop, or always light or dark
// ("orlen.appearance", beaten by "ORLEN_VERIFY_APPEARANCE" when that names a
// look exactly). The views follow the process's Appearance; applying the look
// makes GTK's own widgets (entries, buttons, menus) follow it as well, now and
// on every later change. Main thread only.
#include <sigc++/connection.h>

#include "Platform/Appearance.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"

namespace Gtk {
class Settings;
}

namespace orlen {

class OrlenAppearance {
public:
    static constexpr const char* key = "orlen.appearance";
    static constexpr const char* verifyVariable = "ORLEN_VERIFY_APPEARANCE";

    // The look in force.
    static AppearanceLook current(const EnvMap& environment, const Defaults& defaults);

    // Keeps the toolkit's dark-theme preference at the appearance's colour
    // scheme (for "auto" the desktop's) for as long as it lives.
    explicit OrlenAppearance(Appearance& appearance);
    ~OrlenAppearance();
    OrlenAppearance(const OrlenAppearance&) = delete;
    OrlenAppearance& operator=(const OrlenAppearance&) = delete;

    // Sets the toolkit's preference now (the launch calls it once; later
    // changes follow by themselves).
    void apply();

private:
    Appearance& appearance_;
    sigc::connection changed_;
};

}  // namespace orlen
