/*
 * Creates the battery guard, the lid control, idle quit and the big-screen offer on first use, and
 * answers the questions they ask of the application. The guards call back into this object through
 * its host interfaces, which read television mode, the main window, the player and the live work
 * when asked. The battery floor, quitting, the offer and the start of the battery guard all put
 * the lid setting back through the one shared lid control. Idle quit also depends on the time of
 * the last input, which an event controller on the main window keeps current.
 */
#include "App/TelevisionGuards.hpp"

#include <gtk/gtk.h>
#include <gtkmm/overlay.h>

#include "OrlenApp/QuickPlayer/MPVHostView.hpp"
#include <gtkmm/window.h>
#include <gdk/x11/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "App/NotBuiltLog.hpp"
#include "App/TelevisionBinding.hpp"
#include "App/WizardPlacement.hpp"
#include "ChannelKeys/ClamshellPolicy.hpp"
#include "Television/ClamshellWizardView.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "Television/ScreenUnmirror.hpp"
#include "MediaControl/ControlLog.hpp"
#include "MediaServe/MeshRoutes.hpp"
#include "MediaShell/ShellState.hpp"
#include "Platform/AppActivation.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/SessionIdle.hpp"
#include "Platform/WindowTracker.hpp"
#include "Shell/AppDelegate.hpp"
#include "Shell/WindowMemory.hpp"
#include "Support/OrlenLiveWork.hpp"

namespace orlen {

namespace {

// The first overlay in `widget`'s tree, breadth first: the main window's
// content layer.
Gtk::Overlay* firstOverlay(Gtk::Widget* widget) {
    // Each pass looks at one whole depth before going deeper, so an overlay near the top wins over
    // one nested further down. A null start widget is skipped and gives null.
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

// What the big-screen offer asks of the application.
class OfferHost final : public BigScreenHost {
public:
    // The lid is put back through a callback, so this class needs no knowledge of the guards that
    // own the lid control.
    OfferHost(TelevisionBinding& tv, std::function<void()> restoreLid) : tv_(tv), restoreLid_(std::move(restoreLid)) {}
    bool televisionActive() const override { return tv_.active(); }
    std::optional<std::string> televisionName() const override { return tv_.mode().displayName(); }
    std::optional<std::string> enterTelevision() override { return tv_.mode().enter(nullptr); }
    bool hasMainWindow() const override { return WindowMemory::main() != nullptr; }
    void ensureWindow() override {
        if (WindowMemory::main()) return;
        // The first minimised window that is not a card: brought back.
        GListModel* list = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
            auto* w = GTK_WINDOW(g_list_model_get_item(list, i));
            // The list hands out a reference with each item. It is dropped at once, as GTK's own
            // list of toplevels keeps the window alive through this loop.
            g_object_unref(w);
            GdkSurface* s = gtk_native_get_surface(GTK_NATIVE(w));
            // A window that was never realized has no surface, and so no state to read.
            if (!s || !GDK_IS_TOPLEVEL(s)) continue;
            if (!(gdk_toplevel_get_state(GDK_TOPLEVEL(s)) & GDK_TOPLEVEL_STATE_MINIMIZED)) continue;
            if (const char* t = gtk_window_get_title(w); t && std::string(t) == BigScreenCard::title) continue;
            AppActivation::activate(G_OBJECT(w));
            return;
        }
    }
    void restoreLidSetting() override { restoreLid_(); }
    bool openDisplaySettings() override {
        // The desktop's own display settings, when installed.
        if (Glib::find_program_in_path("gnome-control-center").empty()) return false;
        try {
            // True means that the program was launched; nothing waits for its window or its exit.
            Glib::spawn_async("", std::vector<std::string>{"gnome-control-center", "display"},
                              Glib::SpawnFlags::SEARCH_PATH);
            return true;
        } catch (const Glib::Error&) {
            return false;
        }
    }
    std::string frontClass() const override {
        // The active window is read from the X root window, so on another kind of display, such as
        // Wayland, the answer is a question mark. The same mark stands for no active window and
        // for one without a class.
        GdkDisplay* display = gdk_display_get_default();
        if (!display || !GDK_IS_X11_DISPLAY(display)) return "?";
        Display* d = gdk_x11_display_get_xdisplay(display);
        Atom type;
        int format;
        unsigned long n = 0, rest = 0;
        unsigned char* data = nullptr;
        Window active = 0;
        if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                               XA_WINDOW, &type, &format, &n, &rest, &data) == Success && data) {
            // Xlib returns 32-bit properties as an array of longs, whatever the size of a long, so
            // the item can be read directly as a Window.
            if (n == 1) active = *reinterpret_cast<Window*>(data);
            XFree(data);
        }
        if (!active) return "?";
        XClassHint hint{};
        if (!XGetClassHint(d, active, &hint)) return "?";
        // Copied into a string before the hint's buffers are freed below.
        std::string out = hint.res_class ? hint.res_class : "?";
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        return out;
    }
    void soundProbe() override {
        std::vector<std::string> names;
        // Built-in panels are left out, so a laptop with its own screen and one television probes
        // the television's name alone.
        for (const auto& s : tv_.mode().displays())
            if (!s.builtin) names.push_back(s.name);
        tv_.audio().probe(names);
    }

private:
    TelevisionBinding& tv_;
    std::function<void()> restoreLid_;
};

}  // namespace

// The verification switches are read from the member and not from the parameter, which has been
// moved from by then; this relies on the environment being declared before them. The last input
// starts at the moment of construction, so idle time counts from there until a first event
// arrives.
TelevisionGuards::TelevisionGuards(NotBuiltLog& notBuilt, Television& television, AppControl& app,
                                   TelevisionSource& source, NotificationCenter& notifications, WindowTracker& windows,
                                   Appearance& appearance, Defaults& defaults, OrlenLiveWork& liveWork,
                                   std::shared_ptr<Timeline> time, EnvMap environment, std::filesystem::path logFolder)
    : notBuilt_(notBuilt),
      television_(television),
      app_(app),
      source_(source),
      notifications_(notifications),
      windows_(windows),
      appearance_(appearance),
      defaults_(defaults),
      liveWork_(liveWork),
      time_(std::move(time)),
      environment_(std::move(environment)),
      logFolder_(std::move(logFolder)),
      verify_(TelevisionVerify::read(environment_)),
      lastInput_(std::make_shared<double>(Clock::system()->monotonic())) {}

TelevisionGuards::~TelevisionGuards() {
    // GObject would otherwise write null into this object's freed memory when the window goes away
    // later.
    if (inputWindow_) g_object_remove_weak_pointer(G_OBJECT(inputWindow_), &inputWindow_);
}

// Made on the first call, whoever asks, and not started here: the lid wizard can read levels from
// a guard that is not running yet.
BatteryGuard& TelevisionGuards::batteryGuard() {
    if (!battery_) {
        BatteryGuard::Options options;
        options.fixedLevel = verify_.batteryLevel;
        options.noSleep = verify_.noSleep;
        options.logFolder = logFolder_;
        battery_ = std::make_unique<BatteryGuard>(defaults_, *this, notifications_, time_, std::move(options));
    }
    return *battery_;
}

void TelevisionGuards::startBigScreenOffer() {
    // A repeated call only starts the existing offer again. When television mode or the shortcuts
    // are not made yet, nothing is stored, so a later call tries afresh.
    if (offer_) return offer_->start();
    TelevisionBinding* binding = source_.madeTelevision();
    const ShortcutStore* shortcuts = source_.madeShortcuts();
    if (!binding || !shortcuts) return notBuilt_.tell("the big-screen offer");
    // The host and the card surfaces come before the offer, which is given references to both.
    // Their members are declared in the same order, so the offer is destroyed first.
    offerHost_ = std::make_unique<OfferHost>(*binding, [this] { clamshell().restoreIfNeeded(false, false, 100, 10); });
    cards_ = std::make_unique<BigScreenCardSurfaces>(BigScreenCardSurfaces::Options{
        defaults_, [this] { return cardOverlay(); },
        [shortcuts] { return shortcuts->primary(ShortcutAction::bigScreen).display(); }, g_application_get_default()});
    BigScreenOffer::Options options;
    options.screens = [binding] { return binding->roster().read(); };
    options.testInstance = verify_.testInstance;
    // GNOME's compositor, else RandR on X11, gives the television a screen
    // of its own for this session.
    options.unmirror = ScreenUnmirror::standard([](const std::string& line) { Log::line("ORLEN_BIGSCREEN: " + line); });
    offer_ = std::make_unique<BigScreenOffer>(defaults_, *offerHost_, *cards_, notifications_, time_, std::move(options));
    offer_->start();
    verify_.apply(*offer_);
}

// One control serves the wizard, the offer, the battery floor and the quit, so they all act on the
// same flag.
ClamshellControl& TelevisionGuards::clamshell() {
    if (!clamshell_)
        clamshell_ = std::make_unique<ClamshellControl>(
            defaults_, std::string(), [](const std::string& line) { ControlLog::note(line); }, notifications_);
    return *clamshell_;
}

Gtk::Widget* TelevisionGuards::clamshellWizard() {
    auto note = [](const std::string& line) { ControlLog::note(line); };
    ClamshellWizardView::Options options;
    // The floor is taken once, when the view is made, while the cost sentence below is worked out
    // on each call from the current mode, battery reading and drain. A missing reading counts as
    // not being on battery.
    options.floorPercent = batteryGuard().levels().second;
    options.cost = [this] {
        const auto reading = batteryGuard().reading();
        return ClamshellPolicy::costSentence(televisionActive(), reading && reading->onBattery,
                                             batteryGuard().drainPerHour());
    };
    options.log = note;
    // The view is managed, so the container it is put into owns it and the caller must not delete
    // it.
    auto* view = Gtk::make_managed<ClamshellWizardView>(&clamshell(), appearance_, time_, std::move(options));
    WizardPlacement::onFirstShow(
        *view, [this] { return televisionActive(); },
        [this] {
            // Asked when the placement needs it, since television mode may be made after the
            // wizard or be gone again; then there is no name to place by.
            auto* binding = source_.madeTelevision();
            return binding ? binding->mode().displayName() : std::nullopt;
        },
        note);
    return view;
}

void TelevisionGuards::startBatteryGuard() {
    // A flag from an earlier run with nothing held now (the hold ended with
    // that process) is only a record: cleared with its line.
    if (clamshell().flag()) clamshell().restoreIfNeeded(false, true, 100, 10);
    batteryGuard().start();
}

void TelevisionGuards::restore(std::function<void()> done) {
    // The last two arguments are the charge and the floor, in the order restoreLidSetting passes
    // them. Here no real reading is involved: 100 against 10 stays well above the floor.
    clamshell().restoreIfNeeded(false, true, 100, 10);
    // Runs after the lid call has returned, on the same call stack. An empty callback is accepted.
    if (done) done();
}

void TelevisionGuards::batteryCards(const std::string& folder) { batteryGuard().renderCards(folder); }

bool TelevisionGuards::televisionActive() const { return television_.active(); }

Gtk::Overlay* TelevisionGuards::cardOverlay() {
    Gtk::Window* main = WindowMemory::main();
    // Null both without a main window and when its content holds no overlay, so callers need to
    // handle having nowhere to put a card.
    return main ? firstOverlay(main->get_child()) : nullptr;
}

void TelevisionGuards::restoreLidSetting(int percent, int floor) {
    clamshell().restoreIfNeeded(true, false, percent, floor);
}

void TelevisionGuards::startIdleQuit(ShellState& shell, const MPVHostRegistry* players,
                                     const MeshStreamClock* served) {
    // These are borrowed pointers and are replaced on every call, even when idle quit already
    // exists. A later call without players or a serving clock therefore clears the earlier ones.
    shell_ = &shell;
    players_ = players;
    served_ = served;
    if (!idle_) {
        IdleQuit::Options options;
        options.testInstance = verify_.testInstance;
        options.logFolder = logFolder_;
        options.sessionIdle = SessionIdle::forSession(environment_);
        idle_ = std::make_unique<IdleQuit>(defaults_, *this, time_, std::move(options));
        verify_.apply(*idle_);
        // Gaining and losing the front both lead to the same call, and idle quit then asks
        // frontmost for the actual state. The observers are registered once, together with the
        // object they notify.
        auto note = [this](const Notification&) {
            if (idle_) idle_->activationChanged();
        };
        becameActive_ =
            notifications_.observe(WindowTracker::didBecomeActive, note, NotificationCenter::Delivery::MainLoop);
        resignedActive_ =
            notifications_.observe(WindowTracker::willResignActive, note, NotificationCenter::Delivery::MainLoop);
    }
    idle_->start();
}

bool TelevisionGuards::frontmost() const { return windows_.isActive(); }

void TelevisionGuards::followInput(void* window) {
    // ownInputAgo comes through here on every call, so this return keeps a second controller from
    // being added to the same window.
    if (inputWindow_ == window) return;
    if (inputWindow_) g_object_remove_weak_pointer(G_OBJECT(inputWindow_), &inputWindow_);
    inputWindow_ = window;
    // The pointer becomes null when the window is destroyed, so a new window is followed even if
    // it is given the same address.
    g_object_add_weak_pointer(G_OBJECT(inputWindow_), &inputWindow_);
    GtkEventController* legacy = gtk_event_controller_legacy_new();
    // The capture phase sees an event on its way down, before a child widget can handle it and
    // stop it.
    gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
    // The handler owns its own share of the time, freed by the closure's destroy function. A
    // window that outlives the guards then still writes to valid memory, and every followed window
    // updates the same value.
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
            // The event is only watched, so it goes on to the widgets as usual.
            return FALSE;
        }),
        last, +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<double>*>(data); },
        GConnectFlags(0));
    gtk_widget_add_controller(GTK_WIDGET(window), legacy);
}

std::optional<double> TelevisionGuards::ownInputAgo() const {
    // Following starts lazily from this const query, because the main window may be made, or
    // replaced, after the guards. With guards made at 50 s, no input yet and a query at 80 s, the
    // answer is 30.
    if (Gtk::Window* main = WindowMemory::main()) const_cast<TelevisionGuards*>(this)->followInput(main->gobj());
    return Clock::system()->monotonic() - *lastInput_;
}

IdleQuitHost::Library TelevisionGuards::library() const {
    Library l;
    l.playing = shell_ && shell_->isPlaying.get();
    auto* host = players_ ? players_->current() : nullptr;
    if (!host) {
        // Without a player view the playing flag is the only evidence, so it also stands for
        // having an item; engine and position keep their defaults.
        l.hasItem = l.playing;
        return l;
    }
    l.hasItem = host->currentItem().has_value();
    l.hasEngine = host->engine() != nullptr;
    // Item and engine are checked separately, since the position can be read only where an engine
    // exists.
    if (l.hasEngine) l.position = host->engine()->timePosition();
    return l;
}

IdleQuitHost::LiveWork TelevisionGuards::liveWork() const {
    const auto snapshot = liveWork_.snapshot();
    return {snapshot.watching, snapshot.remoteAgo};
}

std::optional<double> TelevisionGuards::servingAgo() const {
    // Empty without a serving clock, which differs from a long time since the last stream.
    return served_ ? served_->secondsSinceLastStream() : std::nullopt;
}

void TelevisionGuards::quit() { app_.terminate(); }

}  // namespace orlen

// Xlib's macros `None`, `Status`, `Bool`, `True`, `False` and `Success` end
// with this file: a unity batch joins the next source to it, and that one may
// name a type or a value so (the keychain's enumeration `Status`...).
#undef None
#undef Status
#undef Bool
#undef True
#undef False
#undef Success
