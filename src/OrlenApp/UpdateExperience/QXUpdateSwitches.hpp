#pragma once
// The five switches of how automatic updating is, in menu order: the master
// ("Automatically keep <app> up to date", on exactly when the next three are
// all on; setting it writes all three), then check, download and install
// (unset reads on) and the silent install (unset reads off). Each one's value
// lives only in the updater's preference store: every read goes there, so the
// submenu, the switch panel and the card's checkbox always agree.
#include <array>
#include <string>

#include "Core/Setting.hpp"

namespace orlen {
class Defaults;
}

namespace qx {

enum class QXUpdateSwitch { master, check, download, install, silent };

struct QXUpdateSwitches {
    static constexpr std::array<QXUpdateSwitch, 5> all{QXUpdateSwitch::master, QXUpdateSwitch::check,
                                                       QXUpdateSwitch::download, QXUpdateSwitch::install,
                                                       QXUpdateSwitch::silent};

    static std::string title(QXUpdateSwitch which, const std::string& appName);
    // Its preference; none (nullptr) for the master.
    static const orlen::Setting<bool>* setting(QXUpdateSwitch which);
    // What an unset preference reads as.
    static bool unsetValue(QXUpdateSwitch which);
    // Its menu action's name ("update-master"...; "app." + it in a menu).
    static const char* actionName(QXUpdateSwitch which);

    static bool value(const orlen::Defaults& store, QXUpdateSwitch which);
    static void set(orlen::Defaults& store, QXUpdateSwitch which, bool on);
    // The menu's toggle: the master and the silent switch take the opposite
    // of what they read; check, download and install are written off when
    // unset, else the opposite of what is stored.
    static void toggle(orlen::Defaults& store, QXUpdateSwitch which);
    // Whether the switch panel lets the switch change: download only while
    // checking is on, install only while checking and downloading are, silent
    // only while install may change and is on; the master and check always.
    static bool enabled(const orlen::Defaults& store, QXUpdateSwitch which);
};

}  // namespace qx
