#pragma once
// The link router bound to the application: its window, its focus, its bus
// name, and the jump palette's rows over the application's states once the
// main window's content is up.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/application.h>

#include "Shell/OrlenLinkRouter.hpp"
#include "Shell/ShellRun.hpp"

namespace orlen {

}  // namespace orlen

namespace marivone {
class MarivonePro;
}

namespace orlen {

class AppGraph;
class DockPolicyGate;
class NotificationCenter;
class WindowTracker;

class LinkBinding final : public OrlenLinkRouter::Target {
public:
    // `app`, `gate`, `center`, `windows` and `account` outlive the binding;
    // `verify` tells a headless test instance and the links probe. Sign-in
    // return links go to `account`.
    LinkBinding(Glib::RefPtr<Gtk::Application> app, DockPolicyGate& gate, NotificationCenter& center,
                WindowTracker& windows, const ShellRun& verify, const std::filesystem::path& support,
                marivone::MarivonePro& account);

    OrlenLinkRouter& router() { return *router_; }
    // The main window's content appeared over `graph`: links run from now on.
    void attach(AppGraph& graph);
    // It went away: links wait again.
    void detach();

    // Target
    bool runRow(const std::string& rowID) override;
    std::optional<std::string> activeChannel() const override;
    bool showingChannels() const override;

private:
    Glib::RefPtr<Gtk::Application> app_;
    AppGraph* graph_ = nullptr;
    std::unique_ptr<OrlenLinkRouter> router_;
};

}  // namespace orlen

namespace orlen {

// Records where an installed copy's program lives, for the command launcher.
class InstalledBinaryRecord final : public InstallRecord {
public:
    struct Place {
        std::string bundle;  // the install folder the program runs from
        std::string home;
        std::string root;    // stands in for "/" (empty: the real one)
        std::optional<std::string> executable;
        std::filesystem::path support;
    };
    // This process's place.
    static Place current(const std::filesystem::path& support);

    explicit InstalledBinaryRecord(std::function<Place()> place) : place_(std::move(place)) {}

    // Only a copy installed in place is recorded, and only when the record
    // names another program.
    void recordInstalledBinary() override;

private:
    std::function<Place()> place_;
};

}  // namespace orlen
