/*
 * Routes GTK input to the player's controller: keys from the window, clicks and scrolls from the
 * picture, pointer motion from the container around them. The container stacks picture, overlay
 * host and pick gate in that order. On each pick the gate first sets whether the host can be a
 * target, so a press lands either on the controls or on the picture's gestures. Window moves are
 * the exception to the routing: the picture view hands them to the window manager itself.
 */
#include "OrlenApp/QuickPlayer/QuickPlayerViews.hpp"

#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gestureclick.h>

#include "OrlenApp/QuickPlayer/QuickPlayerKeys.hpp"
#include "OrlenApp/QuickPlayer/QuickScrub.hpp"
#include "Shell/WindowMemory.hpp"

namespace orlen {

namespace {
constexpr double controlsLinger = 2.5;
// Distance from the press, in widget pixels. An offset of (3, 4) is 5 long and stays a click; (6,
// 0) already starts a move.
constexpr double dragThreshold = 6;
}  // namespace

QuickPlayerWindow::QuickPlayerWindow(const ShortcutStore& shortcuts) : shortcuts_(shortcuts) {
    set_data(WindowMemory::quickPlayerKey, this);
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The final false connects ahead of the default handler, so the returned value decides whether
    // the key travels on to the focused widget.
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            return keyPressed(keyval, static_cast<unsigned>(state));
        },
        false);
    add_controller(keys);
}

// Without a controller, or for a key that makes no chord, the press passes on and keyRouted stays
// silent. The bindings are built from the store again on each press, and the locked pointer keeps
// the controller alive while it acts.
bool QuickPlayerWindow::keyPressed(unsigned keyval, unsigned state) {
    auto actions = controller.lock();
    if (!actions) return false;
    auto chord = QuickPlayerKeys::chord(keyval, state);
    if (!chord) return false;
    bool taken = QuickPlayerKeys::route(*actions, *chord, QuickPlayerKeys::bindings(shortcuts_));
    keyRouted.emit(taken);
    return taken;
}

QuickOverlayHost::QuickOverlayHost()
    : Glib::ObjectBase("OrlenQuickOverlayHost"), Gtk::Box(Gtk::Orientation::VERTICAL) {
    set_hexpand(true);
    set_vexpand(true);
    // Starts as no target; picking() switches this for each point looked up.
    set_can_target(false);
}

void QuickOverlayHost::setModel(const std::shared_ptr<QuickPlayerModel>& model) { model_ = model; }

// With a slop of 4, a rectangle spanning x 100 to 140 takes a point at x 97 but not one at x 95.
// Without a model, or while the overlay takes no input, it refuses each point.
bool QuickOverlayHost::takes(double x, double y) const {
    auto model = model_.lock();
    if (!model || !model->overlayTakesInput()) return false;
    for (auto& rect : model->interactive)
        if (rect.grown(slop).contains(x, y)) return true;
    return false;
}

// A widget that cannot be a target is skipped together with its children, so clearing the flag
// lets a point fall through the controls as well as the host.
void QuickOverlayHost::picking(std::optional<std::pair<double, double>> point) {
    // Only a flag: the pick that follows reads it, nothing is laid out or
    // drawn again.
    set_can_target(point && takes(point->first, point->second));
}

// GTK asks this once the children have declined the point, so the margin around a control still
// belongs to the host.
bool QuickOverlayHost::contains_vfunc(double x, double y) const { return takes(x, y); }

namespace {

// The container's last child, so the first one a pick asks (a pick tries the
// children last to first, and a widget's own contains() after them): it lets
// the host decide for the very point being picked, then says the point is not
// its own. It has no size, draws nothing and never takes input.
class QuickPickGate : public Gtk::Widget {
public:
    explicit QuickPickGate(QuickOverlayHost& host) : Glib::ObjectBase("OrlenQuickPickGate"), host_(host) {
        // Takes the pointer only; it shows nothing.
        g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
        // An overlay stretches a child with the default fill alignment over its whole area; start
        // alignment leaves the gate at its measured size of zero.
        set_halign(Gtk::Align::START);
        set_valign(Gtk::Align::START);
        set_focusable(false);
    }

protected:
    // Translates the point from the gate's coordinates to the host's before the host judges it.
    // Translation fails when the two share no common ancestor, and the host is then told there is
    // no point. The cast is needed because the C call takes a non-const widget.
    bool contains_vfunc(double x, double y) const override {
        double hx = 0, hy = 0;
        auto* self = const_cast<GtkWidget*>(GTK_WIDGET(gobj()));
        if (gtk_widget_translate_coordinates(self, GTK_WIDGET(host_.gobj()), x, y, &hx, &hy))
            host_.picking(std::make_pair(hx, hy));
        else
            host_.picking(std::nullopt);
        // Declining sends the pick on to the next child down, the host, whose flag now fits this
        // very point.
        return false;
    }
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        // Zero in both directions, and -1 for no baseline.
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
    }

private:
    QuickOverlayHost& host_;
};

}  // namespace

// With a session the view holds a GL area; without one it holds a plain area painted black, and
// area() stays null.
QuickVideoView::QuickVideoView(std::shared_ptr<QuickGLSession> session) : session_(std::move(session)) {
    set_hexpand(true);
    set_vexpand(true);
    // It takes the focus for the player's keys: read as what it shows.
    set_focusable(true);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Video", -1);
    if (session_) {
        area_ = Gtk::make_managed<QuickGLArea>(session_);
        area_->set_hexpand(true);
        area_->set_vexpand(true);
        area_->signal_resize().connect([this](int, int) { session_->requestRedraw(); });
        append(*area_);
    } else {
        auto* black = Gtk::make_managed<Gtk::DrawingArea>();
        black->set_hexpand(true);
        black->set_vexpand(true);
        black->set_draw_func([](const Cairo::RefPtr<Cairo::Context>& cr, int, int) {
            cr->set_source_rgb(0, 0, 0);
            cr->paint();
        });
        append(*black);
    }

    // The gestures sit on the view and not on its child, so they work alike over the GL area and
    // the black one.
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    click->signal_pressed().connect([this](int count, double x, double y) { pressed(count, x, y); });
    add_controller(click);

    drag_ = Gtk::GestureDrag::create();
    drag_->set_button(GDK_BUTTON_PRIMARY);
    // Each new drag may start one window move; dragged() sets the flag again.
    drag_->signal_drag_begin().connect([this](double, double) { moving_ = false; });
    drag_->signal_drag_update().connect([this](double dx, double dy) { dragged(dx, dy); });
    add_controller(drag_);

    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    // The lambda holds the scroll controller as a raw pointer: a counted reference in its own
    // signal handler would keep it alive for good.
    scroll->signal_scroll().connect(
        [this, scroller = scroll.get()](double dx, double dy) {
            auto actions = controller.lock();
            if (!actions) return false;
            auto unit = scroller->get_unit() == Gdk::ScrollUnit::SURFACE ? QuickScrub::Unit::surface
                                                                         : QuickScrub::Unit::wheel;
            // Stays `other` when the event has no device, so a scroll in wheel units is then
            // refused below.
            auto source = QuickScrub::Source::other;
            if (GdkDevice* device = gtk_event_controller_get_current_event_device(GTK_EVENT_CONTROLLER(scroller->gobj()))) {
                auto kind = gdk_device_get_source(device);
                source = kind == GDK_SOURCE_TOUCHPAD ? QuickScrub::Source::touchpad
                         : kind == GDK_SOURCE_MOUSE  ? QuickScrub::Source::mouse
                                                     : QuickScrub::Source::other;
            }
            auto delta = QuickScrub::precise(unit, source, dx, dy);
            if (!delta) return false;  // a mouse wheel never seeks
            actions->scrolled(delta->dx, delta->dy);
            return true;
        },
        false);
    add_controller(scroll);
}

// The first press of a double click brings up the controls and the second toggles full screen. A
// third quick press has count 3 and is treated as a single one again.
void QuickVideoView::pressed(int count, double, double) {
    auto actions = controller.lock();
    if (!actions) return;
    if (count == 2) {
        actions->perform(QuickKeyMap::Action::of(QuickKeyMap::Action::Kind::fullscreen));
        return;
    }
    actions->showControls();
    actions->hide(controlsLinger);
}

void QuickVideoView::dragged(double dx, double dy) {
    if (moving_ || std::hypot(dx, dy) < dragThreshold) return;
    // Set before the checks below, so a drag that finds no usable surface is not tried again until
    // the next press.
    moving_ = true;
    auto* native = gtk_widget_get_native(GTK_WIDGET(gobj()));
    if (!native) return;
    GdkSurface* surface = gtk_native_get_surface(native);
    if (!surface || !GDK_IS_TOPLEVEL(surface)) return;
    double startX = 0, startY = 0;
    // The drag reports offsets, so a start of (100, 50) with an offset of (8, 0) means the pointer
    // is at (108, 50) in this view. That point is translated to the native widget and then shifted
    // by the surface transform, since the move call expects surface coordinates.
    drag_->get_start_point(startX, startY);
    double nx = 0, ny = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(gobj()), GTK_WIDGET(native), startX + dx, startY + dy, &nx, &ny);
    double tx = 0, ty = 0;
    gtk_native_get_surface_transform(native, &tx, &ty);
    auto* gesture = GTK_GESTURE(drag_->gobj());
    // Device, button and time must be read before reset(), which makes the gesture forget the
    // press they come from. The reset comes before the move because the window manager handles the
    // pointer from there on.
    GdkDevice* device = gtk_gesture_get_device(gesture);
    guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
    guint32 time = gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(gesture));
    drag_->reset();
    if (device) gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), device, static_cast<int>(button), nx + tx, ny + ty, time);
}

QuickContainerView::QuickContainerView(QuickVideoView& video, QuickOverlayHost& host) {
    // Stacks the picture and the controls over it; the controls are what is read.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    set_child(video);
    add_overlay(host);
    // Must be added last: a child placed above it would be picked before the host's flag is
    // brought up to date.
    add_overlay(*Gtk::make_managed<QuickPickGate>(host));
    auto motion = Gtk::EventControllerMotion::create();
    // In the capture phase the container sees motion before its children do, so moving over a
    // control also keeps the controls up.
    motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    motion->signal_enter().connect([this](double, double) { moved(); });
    motion->signal_motion().connect([this](double, double) { moved(); });
    motion->signal_leave().connect([this] {
        if (auto actions = controller.lock()) actions->pointerLeft();
    });
    add_controller(motion);
}

// Each motion shows the controls and asks again for the delayed hide, the same pair a single press
// on the picture uses.
void QuickContainerView::moved() {
    if (auto actions = controller.lock()) {
        actions->showControls();
        actions->hide(controlsLinger);
    }
}

}  // namespace orlen
