/*
 * Catches raw touch and pen events on the application's toplevels, turns them into TouchDecision
 * events and carries out what the decision answers. An event goes from a window's capture
 * controller to Core::handle, which adds the time, window state, position and, for a down, the
 * chain of widgets hit. The outcome can start or stop the long-press timer, run a script in a web
 * page or write a log line. When the timer fires, Core::fire claims the touch sequence and tries
 * to open a menu on the widget remembered at the down. TouchReady and the controllers' handlers
 * share one Core, whose alive flag silences handlers that outlast TouchReady.
 */
#include "Television/TouchReady.hpp"

#include <cmath>
#include <limits>

#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include "Platform/Environment.hpp"
#include "Shell/Scenes.hpp"

namespace orlen {

namespace {

// Object data key that marks a window as equipped. equip tests it, so repeated scans add no second
// set of controllers, and the destructor clears it.
constexpr const char* equippedKey = "orlen-touch-ready";

// The active test comes first, so a panel that has the focus reports key, not panel.
TouchDecision::WindowState stateOf(GtkWidget* widget) {
    if (!widget || !GTK_IS_WINDOW(widget)) return TouchDecision::WindowState::none;
    if (gtk_window_is_active(GTK_WINDOW(widget))) return TouchDecision::WindowState::key;
    // The application's own windows are wrapped; a panel is one of them.
    auto* wrapper = Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget));
    // A window made without a C++ wrapper gives a null wrapper here; the cast then yields null and
    // the window counts as inactive.
    if (auto* window = dynamic_cast<Gtk::Window*>(wrapper); window && Scenes::isPanel(*window))
        return TouchDecision::WindowState::panel;
    return TouchDecision::WindowState::inactive;
}

// Tells a pen by its device first and by its tool second, since a tablet may report a source other
// than pen while the tool in use is still known. Mouse and lens tools, or no tool at all, give
// false.
bool penTool(GdkEvent* event) {
    if (GdkDevice* device = gdk_event_get_device(event); device && gdk_device_get_source(device) == GDK_SOURCE_PEN)
        return true;
    GdkDeviceTool* tool = gdk_event_get_device_tool(event);
    if (!tool) return false;
    switch (gdk_device_tool_get_tool_type(tool)) {
    case GDK_DEVICE_TOOL_TYPE_PEN:
    case GDK_DEVICE_TOOL_TYPE_ERASER:
    case GDK_DEVICE_TOOL_TYPE_BRUSH:
    case GDK_DEVICE_TOOL_TYPE_PENCIL:
    case GDK_DEVICE_TOOL_TYPE_AIRBRUSH: return true;
    default: return false;
    }
}

}  // namespace

// The state behind the event handlers. It is held by shared_ptr because each connected handler
// owns a share, so it stays valid until the last controller is gone, even after TouchReady.
struct TouchReady::Core {
    // A weak reference to a GObject, cleared when the object goes.
    class WeakObject {
    public:
        WeakObject() { g_weak_ref_init(&ref_, nullptr); }
        ~WeakObject() { g_weak_ref_clear(&ref_); }
        WeakObject(const WeakObject&) = delete;
        WeakObject& operator=(const WeakObject&) = delete;
        // Passing null is allowed and empties the reference.
        void set(gpointer object) { g_weak_ref_set(&ref_, object); }
        // A new reference, or nullptr; the caller unrefs it.
        gpointer get() { return g_weak_ref_get(&ref_); }

    private:
        GWeakRef ref_;
    };

    Core(bool longPressMenus, bool dragScroll) : decision(longPressMenus, dragScroll) {}

    TouchDecision decision;
    std::shared_ptr<Clock> clock;
    std::unique_ptr<TouchLog> log;
    ScopedTimer timer;
    // Cleared by the destructor of TouchReady. Handlers and the timer check it before they touch
    // anything else.
    bool alive = true;
    // The widget under the held touch, and the touch gesture of its window.
    WeakObject picked;
    WeakObject gesture;
    // For click counts: where and when the last touch went down.
    double lastDownTime = -1e300;
    TouchDecision::Point lastDownAt;
    int clicks = 0;
    // The windows equipped, with their controllers (taken off at the end).
    struct Equipped {
        // On the heap because a GWeakRef must keep its address while in use, and the vector moves
        // its elements when it grows.
        std::unique_ptr<WeakObject> window;
        // Plain pointers without a reference: the window owns its controllers, so they may be used
        // only after `window` has yielded a live object.
        std::vector<GtkEventController*> controllers;
    };
    std::vector<Equipped> equipped;

    void write(const std::optional<std::string>& line) {
        if (line && log) log->write(*line);
    }

    // Runs when the long-press time is up. The decision has the last word: with no line from it
    // the press no longer counts, and neither the sequence nor the menu is touched.
    void fire() {
        auto line = decision.fireLongPress(clock->monotonic());
        if (!line) return;
        // The sequence is ours from here: GTK cancels it for every other
        // gesture, so its release clicks nothing.
        if (auto* g = static_cast<GtkGesture*>(gesture.get())) {
            gtk_gesture_set_state(g, GTK_EVENT_SEQUENCE_CLAIMED);
            g_object_unref(g);
        }
        // The strong reference keeps the widget valid while its action runs, even if the action
        // takes it out of the window. If it went away during the press, get returns null and no
        // menu opens.
        auto* widget = static_cast<GtkWidget*>(picked.get());
        const bool opened = widget && popUpMenu(widget);
        if (widget) g_object_unref(widget);
        // The line is logged only when a menu action was found, so the log does not report presses
        // without effect.
        if (opened) write(line);
    }

    // Counts downs that follow each other closely, using the desktop's double-click settings, or
    // 400 ms and 5 units when there are none. With those, downs at 10.0 s and 10.3 s, 3 units
    // apart, give 1 and 2; another at 10.9 s comes 0.6 s later and starts again at 1.
    int clickCount(double now, TouchDecision::Point at) {
        int time = 400, distance = 5;
        if (GtkSettings* settings = gtk_settings_get_default())
            g_object_get(settings, "gtk-double-click-time", &time, "gtk-double-click-distance", &distance, nullptr);
        // The first down is never a repeat, as lastDownTime starts hugely negative. A NaN position
        // makes the distance test false, so it also restarts the count.
        const bool again = now - lastDownTime <= time / 1000.0 &&
                           std::hypot(at.x - lastDownAt.x, at.y - lastDownAt.y) <= distance;
        clicks = again ? clicks + 1 : 1;
        lastDownTime = now;
        lastDownAt = at;
        return clicks;
    }

    // One event from a window's capture controller. Always lets it go on.
    void handle(GtkEventController* controller, GdkEvent* event) {
        using D = TouchDecision;
        D::Event e;
        const GdkEventType type = gdk_event_get_event_type(event);
        switch (type) {
        case GDK_TOUCH_BEGIN:
        case GDK_TOUCH_UPDATE:
        case GDK_TOUCH_END:
        case GDK_TOUCH_CANCEL:
            // The first finger's sequence; further fingers are the toolkit's.
            if (!gdk_touch_event_get_emulating_pointer(event)) return;
            e.source = D::Source::touch;
            // A cancelled sequence is passed on as an up, so the decision sees an end to each
            // touch it saw begin.
            e.kind = type == GDK_TOUCH_BEGIN ? D::Kind::down : type == GDK_TOUCH_UPDATE ? D::Kind::dragged : D::Kind::up;
            break;
        case GDK_BUTTON_PRESS:
        case GDK_BUTTON_RELEASE: {
            if (penTool(event)) {
                // Only the pen's tip counts; its barrel buttons are left to the toolkit.
                if (gdk_button_event_get_button(event) != GDK_BUTTON_PRIMARY) return;
                e.source = D::Source::pen;
                e.kind = type == GDK_BUTTON_PRESS ? D::Kind::down : D::Kind::up;
                break;
            }
            GdkDevice* device = gdk_event_get_device(event);
            const GdkInputSource source = device ? gdk_device_get_source(device) : GDK_SOURCE_MOUSE;
            // Of the remaining devices, only presses from a trackpoint or tablet pad reach the
            // decision, as source other. A missing device is taken for a mouse and ignored.
            if (type != GDK_BUTTON_PRESS || (source != GDK_SOURCE_TRACKPOINT && source != GDK_SOURCE_TABLET_PAD)) return;
            e.source = D::Source::other;
            e.subtype = static_cast<int>(source);
            e.kind = D::Kind::down;
            break;
        }
        case GDK_MOTION_NOTIFY:
            // A pen that hovers also sends motion. Without the primary button held it is not a
            // drag and is dropped here.
            if (!(gdk_event_get_modifier_state(event) & GDK_BUTTON1_MASK) || !penTool(event)) return;
            e.source = D::Source::pen;
            e.kind = D::Kind::dragged;
            break;
        default: return;  // a mouse or trackpad: untouched
        }

        GtkWidget* window = gtk_event_controller_get_widget(controller);
        e.time = clock->monotonic();
        e.window = stateOf(window);
        double x = 0, y = 0, sx = 0, sy = 0;
        // An event without a position gets NaN, which the finite test below keeps away from
        // gtk_widget_pick; the chain of views is then empty.
        if (!gdk_event_get_position(event, &x, &y)) x = y = std::numeric_limits<double>::quiet_NaN();
        // Event positions are relative to the surface, which can be larger than the window by its
        // shadow. Subtracting the transform gives widget coordinates, as gtk_widget_pick expects.
        if (GtkNative* native = gtk_widget_get_native(window)) gtk_native_get_surface_transform(native, &sx, &sy);
        const double wx = x - sx, wy = y - sy;
        // The decision reads window coordinates growing upwards.
        e.at = {wx, gtk_widget_get_height(window) - wy};

        // Runs parallel to e.views: index i in one is index i in the other. It stays empty for
        // drags and ups.
        std::vector<GtkWidget*> widgets;
        GtkWidget* hit = nullptr;
        if (e.kind == D::Kind::down) {
            if (std::isfinite(wx) && std::isfinite(wy)) hit = gtk_widget_pick(window, wx, wy, GTK_PICK_DEFAULT);
            e.views = viewsFrom(hit, &widgets);
            e.clicks = clickCount(e.time, e.at);
        }
        const D::Outcome out = decision.handle(e);
        // Stop comes before start, so an outcome that asks for both ends with a fresh timer
        // running.
        if (out.stopTimer) timer.cancel();
        // Remembers the target for fire. A down from another source leaves the target of a held
        // touch alone, and a down that hits nothing clears it.
        if (e.kind == D::Kind::down && e.source != D::Source::other) {
            picked.set(hit);
            gesture.set(g_object_get_data(G_OBJECT(window), "orlen-touch-gesture"));
        }
        if (out.startTimer) {
            // The timer belongs to Core, so its callback holds Core weakly; a shared_ptr here
            // would make Core keep itself alive while the timer waits.
            timer = MainQueue::after(TouchDecision::longPressSeconds, [weak = std::weak_ptr<Core>(self)] {
                if (auto core = weak.lock(); core && core->alive) core->fire();
            });
        }
        // The decision answers with an index into the views. The bounds check also covers events
        // for which no widgets were collected.
        if (out.tellPage && *out.tellPage < widgets.size()) tellPage(widgets[*out.tellPage]);
        write(out.line);
    }

    // Gives the decision only the time of the scroll; its answer is not used.
    void scrolled() {
        TouchDecision::Event e;
        e.kind = TouchDecision::Kind::scroll;
        e.time = clock->monotonic();
        decision.handle(e);
    }

    // Set by install right after construction, because the timer callback in handle needs a weak
    // handle to the object itself.
    std::weak_ptr<Core> self;
};

TouchReady::TouchReady(std::shared_ptr<Clock> clock, Options options)
    : clock_(std::move(clock)), options_(std::move(options)) {
    if (options_.stateHome.empty()) options_.stateHome = Environment::stateHome();
}

TouchReady::~TouchReady() {
    if (toplevels_ && toplevelsChanged_) g_signal_handler_disconnect(toplevels_, toplevelsChanged_);
    if (!core_) return;
    // First make handlers inert and stop the timer, then take the controllers off. A handler kept
    // alive elsewhere then returns without acting.
    core_->alive = false;
    core_->timer.cancel();
    // The windows that outlive this keep nothing of it.
    for (auto& e : core_->equipped) {
        // Null for windows already destroyed, whose controllers went with them; using the stored
        // pointers would then be wrong.
        auto* window = static_cast<GtkWidget*>(e.window->get());
        if (!window) continue;
        for (auto* c : e.controllers) gtk_widget_remove_controller(window, c);
        // Clearing both keys lets a later TouchReady equip the same window anew.
        g_object_set_data(G_OBJECT(window), equippedKey, nullptr);
        g_object_set_data(G_OBJECT(window), "orlen-touch-gesture", nullptr);
        g_object_unref(window);
    }
}

// Null before install. Core owns the log, so the pointer must not be kept past this object.
TouchLog* TouchReady::log() { return core_ ? core_->log.get() : nullptr; }

void TouchReady::install(const std::string& app, bool longPressMenus, bool dragScroll) {
    if (core_) return;
    core_ = std::make_shared<Core>(longPressMenus, dragScroll);
    core_->self = core_;
    core_->clock = clock_;
    core_->log = std::make_unique<TouchLog>(TouchLog::fileFor(options_.stateHome, app), clock_);
    // The log must exist by now, since write drops lines while there is none.
    core_->write(core_->decision.admit(TouchDecision::installLine(app, longPressMenus, dragScroll),
                                       clock_->monotonic()));
    toplevels_ = gtk_window_get_toplevels();
    // `this` is passed without a reference, which is why the destructor disconnects this handler
    // before anything else.
    toplevelsChanged_ = g_signal_connect(toplevels_, "items-changed",
                                         G_CALLBACK(+[](GListModel*, guint, guint, guint, gpointer self) {
                                             static_cast<TouchReady*>(self)->equipAll();
                                         }),
                                         this);
    equipAll();
}

// Scans the whole list each time instead of reading the change's range; windows already equipped
// are skipped by their mark.
void TouchReady::equipAll() {
    const guint n = g_list_model_get_n_items(toplevels_);
    for (guint i = 0; i < n; ++i) {
        auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels_, i));
        if (!window) continue;
        equip(window);
        // g_list_model_get_item returned a new reference, which is given back here.
        g_object_unref(window);
    }
}

void TouchReady::equip(GtkWindow* window) {
    if (!core_ || g_object_get_data(G_OBJECT(window), equippedKey)) return;
    g_object_set_data(G_OBJECT(window), equippedKey, core_.get());
    // Each handler gets its own heap-allocated shared_ptr as user data, and `release` deletes it
    // when GLib drops the closure. Each call to holder therefore needs exactly one connection.
    auto holder = [core = core_] { return new std::shared_ptr<Core>(core); };
    auto release = +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Core>*>(data); };
    Core::Equipped equipped;
    equipped.window = std::make_unique<Core::WeakObject>();
    equipped.window->set(window);

    // Every touch and pen event, before any widget of the window sees it.
    GtkEventController* legacy = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
    gtk_event_controller_set_name(legacy, "orlen-touch-events");
    g_signal_connect_data(legacy, "event",
                          G_CALLBACK(+[](GtkEventControllerLegacy* c, GdkEvent* event, gpointer data) -> gboolean {
                              auto& core = *static_cast<std::shared_ptr<Core>*>(data);
                              if (core->alive) core->handle(GTK_EVENT_CONTROLLER(c), event);
                              // FALSE lets the event travel on to the window's widgets.
                              return FALSE;
                          }),
                          holder(), release, GConnectFlags(0));

    // Follows each touch sequence so that a long press can claim it.
    GtkGesture* touch = gtk_gesture_drag_new();
    // Without this the gesture would also follow the mouse, and a sequence of the mouse could be
    // claimed.
    gtk_gesture_single_set_touch_only(GTK_GESTURE_SINGLE(touch), TRUE);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(touch), GTK_PHASE_CAPTURE);
    gtk_event_controller_set_name(GTK_EVENT_CONTROLLER(touch), "orlen-touch-sequence");

    // Real scroll events: a drag just after one stays an ordinary drag.
    GtkEventController* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    gtk_event_controller_set_propagation_phase(scroll, GTK_PHASE_CAPTURE);
    gtk_event_controller_set_name(scroll, "orlen-touch-scrolls");
    g_signal_connect_data(scroll, "scroll",
                          G_CALLBACK(+[](GtkEventControllerScroll*, double, double, gpointer data) -> gboolean {
                              auto& core = *static_cast<std::shared_ptr<Core>*>(data);
                              if (core->alive) core->scrolled();
                              return FALSE;
                          }),
                          holder(), release, GConnectFlags(0));

    for (auto* c : {legacy, GTK_EVENT_CONTROLLER(touch), scroll}) {
        // The window takes ownership of the controller; the pointer stored next is only for
        // removing it later.
        gtk_widget_add_controller(GTK_WIDGET(window), c);
        equipped.controllers.push_back(c);
    }
    // handle looks the gesture up under this key at each down, so that fire can claim the sequence
    // in the right window.
    g_object_set_data(G_OBJECT(window), "orlen-touch-gesture", touch);
    core_->equipped.push_back(std::move(equipped));
}

bool TouchReady::popUpMenu(GtkWidget* picked) {
    // Every label answers "menu.popup", but only one whose text can be
    // selected has a menu (copy, select all): the others leave the press to
    // the widgets around them.
    GtkWidget* from = picked;
    while (from && GTK_IS_LABEL(from) && !gtk_label_get_selectable(GTK_LABEL(from))) from = gtk_widget_get_parent(from);
    // GTK itself looks for the action upwards from the widget. For a plain label in a row, the
    // loop above has moved to the row, so the row's menu opens and not the label's.
    return from && gtk_widget_activate_action(from, "menu.popup", nullptr);
}

bool TouchReady::tellPage(GtkWidget* view) {
    if (!view || !WEBKIT_IS_WEB_VIEW(view)) return false;
    // Length -1 means the script ends at its null character. With no callback, a failure of the
    // script goes unreported.
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), pageScript, -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    return true;
}

// Walks from the hit widget up to the window, so index 0 is the innermost view. A null widget
// gives an empty list.
std::vector<TouchDecision::View> TouchReady::viewsFrom(GtkWidget* widget, std::vector<GtkWidget*>* widgets) {
    using VK = TouchDecision::ViewKind;
    std::vector<TouchDecision::View> views;
    for (GtkWidget* w = widget; w; w = gtk_widget_get_parent(w)) {
        TouchDecision::View v;
        v.label = TouchDecision::classLabel(G_OBJECT_TYPE_NAME(w));
        // The first match wins, so the order matters: a spin button, for one, is editable and
        // counts as text. A widget that matches nothing keeps the default kind.
        if (WEBKIT_IS_WEB_VIEW(w)) {
            v.kind = VK::web;
        } else if (GTK_IS_SCROLLED_WINDOW(w)) {
            v.kind = VK::scrollView;
            auto* sw = GTK_SCROLLED_WINDOW(w);
            GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(sw);
            GtkAdjustment* a = gtk_scrolled_window_get_vadjustment(sw);
            // Offsets are taken from the adjustment's lower bound, so the document starts at 0.
            // With lower 0, upper 2000, page size 500 and value 300, clipY is 300, clipHeight 500
            // and documentHeight 2000.
            v.geometry.clipX = gtk_adjustment_get_value(h) - gtk_adjustment_get_lower(h);
            v.geometry.clipY = gtk_adjustment_get_value(a) - gtk_adjustment_get_lower(a);
            v.geometry.clipWidth = gtk_adjustment_get_page_size(h);
            v.geometry.clipHeight = gtk_adjustment_get_page_size(a);
            v.geometry.documentWidth = gtk_adjustment_get_upper(h) - gtk_adjustment_get_lower(h);
            v.geometry.documentHeight = gtk_adjustment_get_upper(a) - gtk_adjustment_get_lower(a);
            v.geometry.hasDocument = gtk_scrolled_window_get_child(sw) != nullptr;
            v.geometry.flipped = true;  // a GTK document starts at its top
        } else if (GTK_IS_SCROLLBAR(w)) {
            v.kind = VK::scroller;
        } else if (GTK_IS_TEXT(w) || GTK_IS_TEXT_VIEW(w) || GTK_IS_EDITABLE(w)) {
            v.kind = VK::text;
        } else if (GTK_IS_BUTTON(w) || GTK_IS_CHECK_BUTTON(w) || GTK_IS_SWITCH(w) || GTK_IS_RANGE(w) ||
                   GTK_IS_DROP_DOWN(w)) {
            v.kind = VK::control;
        }
        views.push_back(std::move(v));
        if (widgets) widgets->push_back(w);
    }
    return views;
}

}  // namespace orlen
