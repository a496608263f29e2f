/*
 * Connects the link router to the running application through callbacks for sign-in, windows,
 * focus and activation, and separately records the installed program. The router is made in the
 * constructor, before any graph is attached, so callbacks that need the graph test for it and fall
 * back. attach() stores the graph and registers this object as the router's target; detach()
 * undoes both in reverse. Without a graph the target methods answer false or none.
 */
#include "App/LinkBinding.hpp"

#include "App/AppGraph.hpp"
#include "ChannelModel/PellimarCLI.hpp"
#include "MarivoneAccount/MarivonePro.hpp"
#include "Platform/Process.hpp"
#include "Updater/QXUpdate.hpp"
#include "Platform/AppActivation.hpp"
#include "Platform/RunningInstance.hpp"
#include "Platform/WindowTracker.hpp"
#include "Shell/DockPolicyGate.hpp"
#include "Shell/Scenes.hpp"
#include "Shell/WindowMemory.hpp"
#include "Shortcuts/ShortcutStore.hpp"

// Last: the X11 headers define names (None, Status...) the others use.
#include <gdk/x11/gdkx.h>

namespace orlen {

LinkBinding::LinkBinding(Glib::RefPtr<Gtk::Application> app, DockPolicyGate& gate, NotificationCenter& center,
                         WindowTracker& windows, const ShellRun& verify, const std::filesystem::path& support,
                         marivone::MarivonePro& account)
    : app_(std::move(app)) {
    OrlenLinkRouter::Owners owners;
    owners.accountCallback = [&account](const std::string& uri) {
        return account.signIns().handleBrowserCallback(uri);
    };
    owners.forceRegularPolicy = [&gate] { gate.applyPolicy(SwitcherGate::Policy::regular); };
    owners.window = [this]() -> Gtk::Window* {
        // The remembered main window wins. Otherwise the first window with content that is neither
        // a panel nor a Quick Player serves, and with none of those the answer is null.
        if (auto* main = WindowMemory::main()) return main;
        for (auto* w : app_->get_windows())
            if (w && w->get_child() && !Scenes::isPanel(*w) && !w->get_data(WindowMemory::quickPlayerKey)) return w;
        return nullptr;
    };
    owners.layer = [this]() -> Gtk::Overlay* { return graph_ ? graph_->topLayer() : nullptr; };
    owners.active = [&windows] { return windows.isActive(); };
    owners.requestCarriesToken = [] {
        // The open request's startup id, which the toolkit took from it for
        // the next window it presents.
        auto* display = gdk_display_get_default();
        // The startup id is read with an X11 call that needs an X11 display, so on Wayland or
        // without a display the answer is false.
        if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
        const char* id = gdk_x11_display_get_startup_notification_id(display);
        return id && *id;
    };
    owners.activate = [](Gtk::Window& window) { AppActivation::activate(G_OBJECT(window.gobj())); };
    owners.windows = [this] { return app_->get_windows(); };
    owners.jumpChord = [this] {
        // The user's own chord is known only through the graph; until one is attached the text is
        // Ctrl+K.
        return graph_ ? graph_->objects().shortcuts.primary(ShortcutAction::jump).display() : std::string("Ctrl+K");
    };
    OrlenLinkRouter::Setup setup;
    setup.headless = verify.headless;
    setup.probeLinks = verify.probeLinks;
    setup.logFile = support / OrlenLinkRouter::logName;
    setup.probeReport = support / OrlenLinkRouter::probeName;
    setup.busName = app_->get_id();
    // Derived from the bus name, so it has to come after the line that sets it.
    setup.objectPath = RunningInstance::objectPath(setup.busName);
    router_ = std::make_unique<OrlenLinkRouter>(std::move(owners), center, Clock::system(), std::move(setup));
}

void LinkBinding::attach(AppGraph& graph) {
    // Set before registering, so that a call the router makes during registration already finds
    // the graph.
    graph_ = &graph;
    router_->registerTarget(*this);
}

void LinkBinding::detach() {
    // The router lets go of this target first, and only then does the graph pointer become null.
    router_->unregisterTarget(*this);
    graph_ = nullptr;
}

bool LinkBinding::runRow(const std::string& rowID) { return graph_ && graph_->jump().run(rowID); }

std::optional<std::string> LinkBinding::activeChannel() const {
    if (!graph_) return std::nullopt;
    const auto& active = graph_->channels().active.get();
    if (!active) return std::nullopt;
    return active->id;
}

bool LinkBinding::showingChannels() const { return graph_ && graph_->channels().showingChannels.get(); }

}  // namespace orlen

namespace orlen {

InstalledBinaryRecord::Place InstalledBinaryRecord::current(const std::filesystem::path& support) {
    return {qx::QXUpdate::mainBundlePath(), Environment::home().string(), "", Process::executablePath(),
            support};
}

void InstalledBinaryRecord::recordInstalledBinary() {
    const Place place = place_();
    PellimarCLI::Install install;
    // The verdict is passed along and not acted on here: PellimarCLI is called for a copy that is
    // not installed in place too, with inPlace false.
    install.inPlace = qx::QXUpdate::installsInPlace(place.bundle, place.home, place.root);
    install.executable = place.executable;
    install.support = place.support;
    PellimarCLI::recordInstalledBinary(install);
}

}  // namespace orlen
