#include "UpdateExperience/QXUpdateSwitches.hpp"

#include "Platform/Defaults.hpp"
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

const char* QXUpdateSwitches::key(QXUpdateSwitch which) {
    switch (which) {
        case QXUpdateSwitch::master: return nullptr;
        case QXUpdateSwitch::check: return Service::kAutoCheck;
        case QXUpdateSwitch::download: return Service::kAutoDownload;
        case QXUpdateSwitch::install: return Service::kAutoInstall;
        case QXUpdateSwitch::silent: return Service::kSilentWhenActive;
    }
    return nullptr;
}

bool QXUpdateSwitches::unsetValue(QXUpdateSwitch which) { return which != QXUpdateSwitch::silent; }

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
    if (which == QXUpdateSwitch::master) return Service::fullyAutomatic(store);
    return store.boolean(key(which)).value_or(unsetValue(which));
}

void QXUpdateSwitches::set(orlen::Defaults& store, QXUpdateSwitch which, bool on) {
    if (which == QXUpdateSwitch::master) return Service::setFullyAutomatic(store, on);
    store.set(key(which), on);
}

void QXUpdateSwitches::toggle(orlen::Defaults& store, QXUpdateSwitch which) {
    if (which == QXUpdateSwitch::master || which == QXUpdateSwitch::silent) return set(store, which, !value(store, which));
    auto stored = store.boolean(key(which));
    store.set(key(which), stored ? !*stored : false);
}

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
