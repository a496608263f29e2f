#pragma once
// The program's look: follow the desktop, or always light or dark
// ("orlen.appearance", beaten by a forced look when that names one exactly).
// The views follow the process's Appearance; applying the look makes GTK's own
// widgets (entries, buttons, menus) follow it as well, now and on every later
// change. Main thread only.
#include <optional>
#include <string>

#include <sigc++/connection.h>

#include "Platform/Appearance.hpp"
#include "Platform/Defaults.hpp"

namespace Gtk {
class Settings;
}

namespace orlen {

class OrlenAppearance {
public:
    // The look in force: `forced` when it names a look exactly, else the stored one.
    static AppearanceLook current(const std::optional<std::string>& forced, const Defaults& defaults);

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
