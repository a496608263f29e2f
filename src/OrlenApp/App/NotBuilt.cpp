/*
 * Answers for absent subsystems by logging their absence and returning false, null or nothing.
 * Nearly all the overrides go through tell, which keeps the names already logged in told_, so
 * methods that pass the same name share a single log line. The account entries go through
 * tellUser, which also shows a notice. Callbacks that a caller waits on are still run, so a launch
 * or a quit does not stall here.
 */
#include "App/NotBuilt.hpp"

#include "MenuKit/MenuKitBridge.hpp"
#include "Platform/Log.hpp"

namespace orlen {

NotBuilt::NotBuilt(qx::QXDialog& dialogs) : dialogs_(dialogs) {}

// The order of the tests matters: "Signing in to Marivone" gets "is" from its first word, before "
// and " or a final s is looked at. "the battery cards" reaches the last test and gets "are"; the
// "ss" test keeps a word like "access" singular.
std::string_view NotBuilt::verb(std::string_view name) {
    auto firstSpace = name.find(' ');
    // With no space in the name, firstSpace is npos and substr takes the whole name.
    std::string_view first = name.substr(0, firstSpace);
    if (first.size() > 4 && first.ends_with("ing")) return "is";
    if (name.find(" and ") != std::string_view::npos) return "are";
    std::string_view last = name.substr(name.rfind(' ') == std::string_view::npos ? 0 : name.rfind(' ') + 1);
    return last.size() > 2 && last.ends_with('s') && !last.ends_with("ss") ? "are" : "is";
}

void NotBuilt::tell(const std::string& name) {
    // insert reports false in `second` for a name already in the set, so repeats end here.
    if (!told_.insert(name).second) return;
    Log::line("ORLEN_NOT_BUILT: " + name + " " + std::string(verb(name)) + " not part of this build");
}

// The log line comes once per name, but the notice is shown on every call, so a user who presses
// again still gets an answer.
void NotBuilt::tellUser(const std::string& what) {
    tell(what);
    MenuKitBridge::notice(dialogs_, what + " " + std::string(verb(what)) + " not part of this build yet",
                          "This copy of Orlen Player does not have it.");
}

void NotBuilt::signIn() { tellUser("Signing in to Marivone"); }
void NotBuilt::checkForUpdates() { tellUser("Checking for updates"); }

// True means the name exists, even when the service was already bound and is left as it was.
bool NotBuilt::bind(LaunchServices& services, std::string_view name) {
    bool named = false;
    services.each([&](std::string_view each, auto*& binding) {
        if (each != name) return;
        named = true;
        // Only a null binding is filled, so a real subsystem bound earlier keeps its place.
        if (!binding) binding = this;
    });
    return named;
}

void NotBuilt::mark(const std::string&) { tell("the launch timing log"); }

void NotBuilt::registerHandler() { tell("the link router"); }

void NotBuilt::handle(const std::string& uri) {
    tell("the link router");
    Log::line("ORLEN_LINK: not followed (no link router in this build): " + uri);
}

void NotBuilt::open(const std::vector<std::string>& paths) {
    tell("the Quick Player");
    // An empty list logs no path, only the line from tell if it is the first.
    for (auto& path : paths) Log::line("ORLEN_OPEN_FILE: not opened (no Quick Player in this build): " + path);
}

void NotBuilt::install(const std::string&, bool, bool) { tell("touch support"); }

void NotBuilt::activate(const std::string&, const std::string&) { tell("the feedback reporter"); }

bool NotBuilt::launchFinished() {
    tell("the Quick Player");
    return false;
}

void NotBuilt::afterFirstPixels(std::function<void()> work) {
    // No Quick Player picture will come: the work runs now.
    tell("the Quick Player");
    // An empty function is skipped, since calling one would throw.
    if (work) work();
}

void NotBuilt::connect(const std::string&, std::function<bool()>) { tell("the updater service"); }
void NotBuilt::adoptExperience(const std::string&, const OrlenBrand::Color&) { tell("the update card and toast"); }
void NotBuilt::installDialogs() { tell("the updater service"); }
void NotBuilt::start() { tell("the updater service"); }

void NotBuilt::startAutoPush() { tell("sign-in sync"); }

void NotBuilt::migrateMarkToShippedOnce() { tell("the logo mark"); }
void NotBuilt::applyMark() { tell("the logo mark"); }
void NotBuilt::pullPlayColor() { tell("the play colour"); }

void NotBuilt::apply() { tell("the appearance menu"); }

void NotBuilt::configure(bool) { tell("the permission wizard"); }

void NotBuilt::recordInstalledBinary() { tell("the account record"); }

void NotBuilt::batteryCards(const std::string&) { tell("the battery cards"); }
void NotBuilt::comingSoonIfAsked() { tell("the Coming Soon render"); }
void NotBuilt::homeIfAsked() { tell("the home render"); }
void NotBuilt::settingsIfAsked() { tell("the settings render"); }

void NotBuilt::startBigScreenOffer() { tell("the big-screen offer"); }
void NotBuilt::startBatteryGuard() { tell("the battery guard"); }

void NotBuilt::restore(std::function<void()> done) {
    tell("clamshell mode");
    // Called before restore returns and without a test, so `done` must hold a function.
    done();
}

void NotBuilt::enterInPlace(GtkWindow*) { tell("television mode"); }
void NotBuilt::exitInPlace(GtkWindow*, bool) { tell("television mode"); }

void NotBuilt::read(const Channel&, WebKitWebView*) { tell("signed-in detection"); }


bool NotBuilt::take(const std::string&) {
    tell("the Quick Player");
    return false;
}

// This and the pane makers down to attention return null on each call, though the log line comes
// once.
Gtk::Widget* NotBuilt::sidebar(const SidebarFlags&, const Palette&) {
    tell("the sidebar view");
    return nullptr;
}

Gtk::Widget* NotBuilt::topTabs(const Palette&) {
    tell("the top tabs");
    return nullptr;
}

Gtk::Widget* NotBuilt::topShelfHome(const Palette&) {
    tell("the top-shelf home");
    return nullptr;
}

Gtk::Widget* NotBuilt::library(bool) {
    tell("the library");
    return nullptr;
}

Gtk::Widget* NotBuilt::statusBar() {
    tell("the household status bar");
    return nullptr;
}

Gtk::Widget* NotBuilt::playerOverlay() {
    tell("the library player");
    return nullptr;
}

Gtk::Widget* NotBuilt::attention() {
    tell("the library's attention sheet");
    return nullptr;
}

void NotBuilt::scheduleVerificationHooks(RootView&) { tell("the main window's verification hook runner"); }

}  // namespace orlen
