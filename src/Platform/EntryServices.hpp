#pragma once
// What the process entry makes once for the whole run and hands, by
// reference, to each library it loads and on to the application's root: the
// notices' center, the window tracker that posts on it, the preference stores
// and the environment as the entry read it, and the secrets' store and the
// account kit the system library's entry makes. Nothing here is looked up; a test makes its own and
// passes them.
#include <memory>

#include "Platform/Environment.hpp"

namespace marivone {
class MarivonePro;
}

namespace orlen {

class Keychain;
class NotificationCenter;
class PreferenceStores;
class WindowTracker;

struct EntryServices {
    NotificationCenter& notifications;
    WindowTracker& windows;
    PreferenceStores& preferences;
    const EnvMap& environment;
    // Made by the system library's entry (Keychain::standardFor) before any
    // tool row or window that reads secrets; the application refuses to start
    // without it.
    std::shared_ptr<Keychain> keychain{};
    // The account kit over the run's account gate, made by the system
    // library's entry for a windowed launch; the application refuses to start
    // without it.
    marivone::MarivonePro* account = nullptr;
};

}  // namespace orlen
