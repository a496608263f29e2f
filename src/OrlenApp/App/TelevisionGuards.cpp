#include "App/TelevisionGuards.hpp"

#include <gtk/gtk.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include "App/NotBuilt.hpp"
#include "MediaControl/ControlLog.hpp"
#include "MediaShell/ShellState.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/SessionIdle.hpp"
#include "Platform/WindowTracker.hpp"
#include "Shell/AppDelegate.hpp"
#include "Shell/WindowMemory.hpp"
#include "Support/AppPaths.hpp"
#include "Support/OrlenLiveWork.hpp"

namespace orlen {

namespace {

// The first overlay in `widget`'s tree, breadth first: the main window's
// content layer.
Gtk::Overlay* firstOverlay(Gtk::Widget* widget) {
    std::vector<Gtk::Widget*> level{widget};
    while (!level.empty()) {
        std::vector<Gtk::Widget*> next;
        for (auto* w : level) {
            if (!w) continue;
            if (auto* overlay = dynamic_cast<Gtk::Overlay*>(w)) return overlay;
            for (auto* c = w->get_first_child(); c; c = c->get_next_sibling()) next.push_back(c);
        }
        level = std::move(next);
    }
    return nullptr;
}

}  // namespace

TelevisionGuards::TelevisionGuards(NotBuilt& notBuilt, Television& television, AppControl& app, EnvMap environment)
    : notBuilt_(notBuilt),
      television_(television),
      app_(app),
      environment_(std::move(environment)),
      lastInput_(std::make_shared<double>(Clock::system()->monotonic())) {}

TelevisionGuards::~TelevisionGuards() {
    if (inputWindow_) g_object_remove_weak_pointer(G_OBJECT(inputWindow_), &inputWindow_);
}

BatteryGuard& TelevisionGuards::batteryGuard() {
    if (!battery_) {
        BatteryGuard::Options options;
        options.environment = environment_;
        options.logFolder = AppPaths::logFolder();
        battery_ = std::make_unique<BatteryGuard>(Defaults::standard(), *this, std::move(options));
    }
    return *battery_;
}

void TelevisionGuards::startBigScreenOffer() { notBuilt_.tell("the big-screen offer"); }

ClamshellControl& TelevisionGuards::clamshell() {
    if (!clamshell_)
        clamshell_ = std::make_unique<ClamshellControl>(Defaults::standard(), std::string(),
                                                        [](const std::string& line) { ControlLog::note(line); });
    return *clamshell_;
}

void TelevisionGuards::startBatteryGuard() {
    // A flag from an earlier run with nothing held now (the hold ended with
    // that process) is only a record: cleared with its line.
    if (clamshell().flag()) clamshell().restoreIfNeeded(false, true, 100, 10);
    batteryGuard().start();
}

void TelevisionGuards::restore(std::function<void()> done) {
    clamshell().restoreIfNeeded(false, true, 100, 10);
    if (done) done();
}

void TelevisionGuards::batteryCards(const std::string& folder) { batteryGuard().renderCards(folder); }
void TelevisionGuards::comingSoonIfAsked() { notBuilt_.comingSoonIfAsked(); }
void TelevisionGuards::homeIfAsked() { notBuilt_.homeIfAsked(); }
void TelevisionGuards::settingsIfAsked() { notBuilt_.settingsIfAsked(); }

bool TelevisionGuards::televisionActive() const { return television_.active(); }

Gtk::Overlay* TelevisionGuards::cardOverlay() {
    Gtk::Window* main = WindowMemory::main();
    return main ? firstOverlay(main->get_child()) : nullptr;
}

void TelevisionGuards::restoreLidSetting(int percent, int floor) {
    clamshell().restoreIfNeeded(true, false, percent, floor);
}

void TelevisionGuards::startIdleQuit(ShellState& shell) {
    shell_ = &shell;
    if (!idle_) {
        IdleQuit::Options options;
        options.environment = environment_;
        options.logFolder = AppPaths::logFolder();
        options.sessionIdle = SessionIdle::forSession(environment_);
        idle_ = std::make_unique<IdleQuit>(Defaults::standard(), *this, std::move(options));
        auto note = [this](const Notification&) {
            if (idle_) idle_->activationChanged();
        };
        becameActive_ = NotificationCenter::shared().observe(WindowTracker::didBecomeActive, note,
                                                             NotificationCenter::Delivery::MainLoop);
        resignedActive_ = NotificationCenter::shared().observe(WindowTracker::willResignActive, note,
                                                               NotificationCenter::Delivery::MainLoop);
    }
    idle_->start();
}

bool TelevisionGuards::frontmost() const { return WindowTracker::shared().isActive(); }

void TelevisionGuards::followInput(void* window) {
    if (inputWindow_ == window) return;
    if (inputWindow_) g_object_remove_weak_pointer(G_OBJECT(inputWindow_), &inputWindow_);
    inputWindow_ = window;
    g_object_add_weak_pointer(G_OBJECT(inputWindow_), &inputWindow_);
    GtkEventController* legacy = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
    auto* last = new std::shared_ptr<double>(lastInput_);
    g_signal_connect_data(
        legacy, "event",
        G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer data) -> gboolean {
            switch (gdk_event_get_event_type(event)) {
            case GDK_KEY_PRESS:
            case GDK_BUTTON_PRESS:
            case GDK_MOTION_NOTIFY:
            case GDK_SCROLL:
            case GDK_TOUCH_BEGIN:
                **static_cast<std::shared_ptr<double>*>(data) = Clock::system()->monotonic();
                break;
            default:
                break;
            }
            return FALSE;
        }),
        last, +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<double>*>(data); },
        GConnectFlags(0));
    gtk_widget_add_controller(GTK_WIDGET(window), legacy);
}

std::optional<double> TelevisionGuards::ownInputAgo() const {
    if (Gtk::Window* main = WindowMemory::main()) const_cast<TelevisionGuards*>(this)->followInput(main->gobj());
    return Clock::system()->monotonic() - *lastInput_;
}

IdleQuitHost::Library TelevisionGuards::library() const {
    Library l;
    // The library player surface is not part of this build: what plays is
    // the shell state's word, and no engine position is there to compare.
    l.playing = shell_ && shell_->isPlaying.get();
    l.hasItem = l.playing;
    return l;
}

IdleQuitHost::LiveWork TelevisionGuards::liveWork() const {
    const auto snapshot = OrlenLiveWork::snapshot();
    return {snapshot.watching, snapshot.remoteAgo};
}

std::optional<double> TelevisionGuards::servingAgo() const {
    // No household library server runs in this build.
    return std::nullopt;
}

void TelevisionGuards::quit() { app_.terminate(); }

}  // namespace orlen
