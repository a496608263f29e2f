/*
 * Ties each update switch to its title, preference and menu action, and reads and writes it in the
 * store it is handed. Nothing is cached here. The master has no preference of its own: its reads
 * and writes go to the update service, while the other four go through the Setting that setting
 * returns. toggle and enabled build on those same reads.
 */
#include "UpdateExperience/QXUpdateSwitches.hpp"

#include "Platform/Defaults.hpp"
#include "UpdaterService/UpdaterServiceSettings.hpp"
#include "UpdaterService/QXUpdateService.hpp"

namespace qx {

using Service = QXUpdateService;

std::string QXUpdateSwitches::title(QXUpdateSwitch which, const std::string& appName) {
    switch (which) {
        case QXUpdateSwitch::master: return "Automatically keep " + appName + " up to date";
        case QXUpdateSwitch::check: return "Automatically check for updates";
        case QXUpdateSwitch::download: return "Automatically download updates";
        case QXUpdateSwitch::install: return "Automatically install updates";
        case QXUpdateSwitch::silent: return "Install updates silently, even while I'm using " + appName;
    }
    return {};
}

// Null for the master, so a caller must deal with that case before using the result.
const orlen::Setting<bool>* QXUpdateSwitches::setting(QXUpdateSwitch which) {
    using Settings = orlen::UpdaterServiceSettings;
    switch (which) {
        case QXUpdateSwitch::master: return nullptr;
        case QXUpdateSwitch::check: return &Settings::autoCheck;
        case QXUpdateSwitch::download: return &Settings::autoDownload;
        case QXUpdateSwitch::install: return &Settings::autoInstall;
        case QXUpdateSwitch::silent: return &Settings::silentWhenActive;
    }
    return nullptr;
}

bool QXUpdateSwitches::unsetValue(QXUpdateSwitch which) {
    const orlen::Setting<bool>* switched = setting(which);
    // The master has no fallback to ask; it reads on because the three switches it sums up read on
    // when unset.
    return switched ? switched->fallback() : true;
}

const char* QXUpdateSwitches::actionName(QXUpdateSwitch which) {
    switch (which) {
        case QXUpdateSwitch::master: return "update-master";
        case QXUpdateSwitch::check: return "update-check";
        case QXUpdateSwitch::download: return "update-download";
        case QXUpdateSwitch::install: return "update-install";
        case QXUpdateSwitch::silent: return "update-silent";
    }
    return "";
}

bool QXUpdateSwitches::value(const orlen::Defaults& store, QXUpdateSwitch which) {
    // Has to come before the next line, which would follow a null pointer for the master; set
    // keeps the same order.
    if (which == QXUpdateSwitch::master) return Service::fullyAutomatic(store);
    return setting(which)->read(store);
}

void QXUpdateSwitches::set(orlen::Defaults& store, QXUpdateSwitch which, bool on) {
    if (which == QXUpdateSwitch::master) return Service::setFullyAutomatic(store, on);
    setting(which)->write(store, on);
}

void QXUpdateSwitches::toggle(orlen::Defaults& store, QXUpdateSwitch which) {
    // Silent reads off while unset, so its first toggle must write on. On the path below, an unset
    // value is written off, and that first toggle would change nothing.
    if (which == QXUpdateSwitch::master || which == QXUpdateSwitch::silent) return set(store, which, !value(store, which));
    // Looks at what is stored, not at what is read, to tell unset from on: unset becomes off, a
    // stored off becomes on, a stored on becomes off.
    auto stored = setting(which)->stored(store);
    setting(which)->write(store, stored ? !*stored : false);
}

// Each switch depends on those before it. With check off and download on, download, install and
// silent are all locked, yet their stored values stay and count again once check is back on.
// Neither set nor toggle asks this.
bool QXUpdateSwitches::enabled(const orlen::Defaults& store, QXUpdateSwitch which) {
    const bool check = value(store, QXUpdateSwitch::check);
    const bool download = value(store, QXUpdateSwitch::download);
    switch (which) {
        case QXUpdateSwitch::master:
        case QXUpdateSwitch::check: return true;
        case QXUpdateSwitch::download: return check;
        case QXUpdateSwitch::install: return check && download;
        case QXUpdateSwitch::silent: return check && download && value(store, QXUpdateSwitch::install);
    }
    return true;
}

}  // namespace qx
