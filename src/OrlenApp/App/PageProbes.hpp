#pragma once
// The off-screen page probes of a test instance, bound for start-up hooks 6
// (the viewing-activity read) and 7 (the watch-link run): their pages are
// read in the main window's probe host over the channel pages' own website
// data and web context, the watch-link run holds the machine awake and busy
// while it goes on, and notes another copy of this program. Each probe is
// made the first time its hook runs (no page engine before). Main thread only.
#include <memory>
#include <string>

#include <gtkmm/application.h>

#include "Commands/StartupHooks.hpp"

namespace orlen {

class AppGraph;
class Defaults;
class NetflixHistory;
class VerificationHooks;
class WatchLinks;
class WatchLinksPage;

class PageProbes {
public:
    // All must outlive the probes.
    PageProbes(VerificationHooks& hooks, AppGraph& graph, Defaults& defaults, Glib::RefPtr<Gtk::Application> app);
    ~PageProbes();
    PageProbes(const PageProbes&) = delete;
    PageProbes& operator=(const PageProbes&) = delete;

    // Hooks 6 and 7's owners.
    StartupHooks::Automation automation();

private:
    NetflixHistory& history();
    WatchLinks& links();
    std::string userAgent() const;

    VerificationHooks& hooks_;
    AppGraph& graph_;
    Defaults& defaults_;
    Glib::RefPtr<Gtk::Application> app_;
    std::unique_ptr<NetflixHistory> history_;
    std::unique_ptr<WatchLinksPage> page_;
    std::unique_ptr<WatchLinks> links_;
};

}  // namespace orlen
