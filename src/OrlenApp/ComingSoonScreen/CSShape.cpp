#include "ComingSoonScreen/CSShape.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <cairo.h>

#include <gsk/gsk.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>

#include "QXMenuKit/QXAccessibleName.hpp"

namespace orlen {

CSShape::CSShape(Look look, Gtk::Widget* child) : CSShape(look, child, GTK_ACCESSIBLE_ROLE_GROUP) {}

CSShape::CSShape(Look look, Gtk::Widget* child, GtkAccessibleRole role)
    : Glib::ObjectBase("OrlenCSShape"), look_(look) {
    // Only frames what it holds, or a button; set before anything asks for
    // the accessible object, whose role is fixed once it exists.
    g_object_set(gobj(), "accessible-role", role, nullptr);
    setChild(child);
}

CSShape::~CSShape() = default;

void CSShape::setChild(Gtk::Widget* child) {
    if (child_ == child) return;
    if (child_) child_->unparent();
    child_ = child;
    if (child_) child_->set_parent(*this);
    if (child_ && !letGo_) letGo_.emplace(*this, [this] { setChild(nullptr); });
    queue_resize();
}

void CSShape::setLook(Look look) {
    look_ = look;
    queue_resize();
}

Gtk::SizeRequestMode CSShape::get_request_mode_vfunc() const {
    return child_ ? child_->get_request_mode() : Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void CSShape::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                            int& minimum_baseline, int& natural_baseline) const {
    const bool horizontal = orientation == Gtk::Orientation::HORIZONTAL;
    const int along = int(std::ceil(horizontal ? look_.padLeft + look_.padRight : look_.padTop + look_.padBottom));
    const int across = int(std::ceil(horizontal ? look_.padTop + look_.padBottom : look_.padLeft + look_.padRight));
    minimum = natural = along;
    minimum_baseline = natural_baseline = -1;
    if (!child_ || !child_->get_visible()) return;
    int m = 0, n = 0, mb = -1, nb = -1;
    child_->measure(orientation, for_size < 0 ? -1 : std::max(0, for_size - across), m, n, mb, nb);
    minimum += m;
    natural += n;
    if (!horizontal && mb >= 0) {
        minimum_baseline = mb + int(look_.padTop);
        natural_baseline = nb + int(look_.padTop);
    }
}

void CSShape::size_allocate_vfunc(int width, int height, int) {
    if (!child_ || !child_->get_visible()) return;
    const int x = int(look_.padLeft), y = int(look_.padTop);
    const int w = std::max(0, width - int(std::ceil(look_.padLeft + look_.padRight)));
    const int h = std::max(0, height - int(std::ceil(look_.padTop + look_.padBottom)));
    child_->size_allocate(Gtk::Allocation(x, y, w, h), -1);
}

namespace {
// A border of one colour round `outline`: `across` wide at the top and
// bottom, `along` at the sides.
void border(GtkSnapshot* s, const GskRoundedRect& outline, float across, float along, const GdkRGBA& color) {
    const float widths[4] = {across, along, across, along};
    const GdkRGBA colors[4] = {color, color, color, color};
    gtk_snapshot_append_border(s, &outline, widths, colors);
}

// The rounded rectangle `outline` filled with the opaque `color`: a border
// as wide as the rectangle, which every renderer fills in one pass (the
// software one straight onto the frame, with no picture of its own). Its
// sides overlap, so it is for opaque colours only.
void fillShape(GtkSnapshot* s, const GskRoundedRect& outline, const GdkRGBA& color) {
    border(s, outline, outline.bounds.size.height, outline.bounds.size.width, color);
}
}  // namespace

void CSShape::paint(GtkSnapshot* s, double w, double h, double radius, const GdkRGBA* fill, const GdkRGBA* stroke,
                    double strokeWidth) {
    if (w <= 0 || h <= 0 || (!fill && !stroke)) return;
    const bool outlined = stroke && strokeWidth > 0;
    const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(w), float(h));
    if ((fill && fill->alpha < 1) || (outlined && strokeWidth != std::round(strokeWidth))) {
        // A translucent fill, or an outline of a fraction of a pixel (whose
        // inner edge the OpenGL renderer would put on a whole pixel): traced
        // as one picture.
        cairo_t* cr = gtk_snapshot_append_cairo(s, &area);
        trace(cr, w, h, radius, fill, stroke, strokeWidth);
        cairo_destroy(cr);
        return;
    }
    GskRoundedRect outline;
    gsk_rounded_rect_init_from_rect(&outline, &area, float(std::max(0.0, std::min({radius, w / 2, h / 2}))));
    if (fill && outlined) {
        // Over an opaque fill the outline is one opaque colour: the blend
        // fills the shape and the fill its inside. Both are opaque fills,
        // which the software renderer draws far faster than a translucent
        // outline.
        const float a = stroke->alpha;
        const GdkRGBA blend{a * stroke->red + (1 - a) * fill->red, a * stroke->green + (1 - a) * fill->green,
                            a * stroke->blue + (1 - a) * fill->blue, 1};
        fillShape(s, outline, blend);
        GskRoundedRect inside = outline;
        const float sw = float(strokeWidth);
        gsk_rounded_rect_shrink(&inside, sw, sw, sw, sw);
        if (inside.bounds.size.width > 0 && inside.bounds.size.height > 0) fillShape(s, inside, *fill);
        return;
    }
    if (fill) fillShape(s, outline, *fill);
    if (outlined) border(s, outline, float(strokeWidth), float(strokeWidth), *stroke);
}

void CSShape::trace(cairo_t* cr, double w, double h, double radius, const GdkRGBA* fill, const GdkRGBA* stroke,
                    double strokeWidth) {
    if (w <= 0 || h <= 0) return;
    const auto path = [&](double inset) {
        const double r = std::max(0.0, std::min({radius, w / 2, h / 2}) - inset);
        const double x0 = inset, y0 = inset, x1 = w - inset, y1 = h - inset;
        cairo_new_path(cr);
        cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2, 0);
        cairo_arc(cr, x1 - r, y1 - r, r, 0, M_PI / 2);
        cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    };
    if (fill) {
        path(0);
        gdk_cairo_set_source_rgba(cr, fill);
        cairo_fill(cr);
    }
    if (stroke && strokeWidth > 0) {
        path(strokeWidth / 2);
        gdk_cairo_set_source_rgba(cr, stroke);
        cairo_set_line_width(cr, strokeWidth);
        cairo_stroke(cr);
    }
}

void CSShape::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double w = get_width(), h = get_height();
    const double r = look_.capsule ? h / 2 : look_.radius;
    const GdkRGBA fill = look_.fill ? look_.fill->gdk(1) : GdkRGBA{};
    const GdkRGBA stroke = look_.stroke ? look_.stroke->gdk(look_.strokeAlpha) : GdkRGBA{};
    paint(snapshot->gobj(), w, h, r, look_.fill ? &fill : nullptr, look_.stroke ? &stroke : nullptr,
          look_.strokeWidth);
    if (!child_) return;
    if (look_.clip) {
        const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(w), float(h));
        GskRoundedRect shape;
        gsk_rounded_rect_init_from_rect(&shape, &area, float(std::min({r, w / 2, h / 2})));
        gtk_snapshot_push_rounded_clip(snapshot->gobj(), &shape);
    }
    snapshot_child(*child_, snapshot);
    if (look_.clip) gtk_snapshot_pop(snapshot->gobj());
}

namespace {

// One pointer cursor for every button of a display, kept by the display.
GdkCursor* pointerCursor(GdkDisplay* display) {
    static const GQuark quark = g_quark_from_static_string("orlen-cs-button-cursor");
    auto* cursor = static_cast<GdkCursor*>(g_object_get_qdata(G_OBJECT(display), quark));
    if (!cursor) {
        cursor = gdk_cursor_new_from_name("pointer", nullptr);
        g_object_set_qdata_full(G_OBJECT(display), quark, cursor, g_object_unref);
    }
    return cursor;
}

GQuark clickHolderQuark() {
    static const GQuark quark = g_quark_from_static_string("orlen-cs-button-clicks");
    return quark;
}

}  // namespace

// The button a holder's click at (`x`, `y`) falls on, when that button has
// no gesture of its own: the nearest around the widget picked there.
CSButton* CSButton::clickedIn(GtkWidget* holder, double x, double y) {
    if (!holder) return nullptr;
    for (GtkWidget* w = gtk_widget_pick(holder, x, y, GTK_PICK_DEFAULT); w; w = gtk_widget_get_parent(w)) {
        auto* button = dynamic_cast<CSButton*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(w)));
        if (button) return button->ownClicks_ ? nullptr : button;
        if (w == holder) break;
    }
    return nullptr;
}

CSButtonClass::CSButtonClass()
    : Glib::ExtraClassInit([](void* klass, void*) {
          gtk_widget_class_install_action(GTK_WIDGET_CLASS(klass), "button.activate", nullptr,
                                          [](GtkWidget* widget, const char*, GVariant*) {
                                              auto* button =
                                                  dynamic_cast<CSButton*>(Glib::wrap_auto(G_OBJECT(widget), false));
                                              if (button) button->activate();
                                          });
      }) {}

CSButton::CSButton(Look look, Gtk::Widget* child, std::function<void()> action)
    : Glib::ObjectBase("OrlenCSButton"), CSShape(look, child, GTK_ACCESSIBLE_ROLE_BUTTON), action_(std::move(action)) {
    // Not in the keyboard's path: GTK 4.8 keeps a page whose drawn button
    // had the focus alive after the page is taken down, which every press
    // that rebuilds the page would do. A screen reader presses it through
    // "button.activate".
    // Named by what it holds, again as it comes on screen (what it holds may
    // be filled after it is made). The toolkit holds on to the widgets a name
    // refers to: let go as the button goes, so that none outlives its parent.
    // A button without a child (a drawn chip, a day) carries its own label.
    nameByContent();
    if (child) signal_destroy().connect([this] { letNameGo(); });
    gtk_widget_set_cursor(gobj(), pointerCursor(gtk_widget_get_display(gobj())));
}

void CSButton::on_map() {
    CSShape::on_map();
    nameByContent();
    takeClicks();
}

void CSButton::takeClicks() {
    if (ownClicks_) return;
    // Up to the surface the button is drawn in: a popover's buttons are not
    // found by a press on the holder it stands over. (The toolkit's own
    // parents: a month maps some 250 buttons, each asking through several.)
    for (GtkWidget* up = gtk_widget_get_parent(gobj()); up && !GTK_IS_NATIVE(up); up = gtk_widget_get_parent(up))
        if (g_object_get_qdata(G_OBJECT(up), clickHolderQuark())) return;
    ownClicks_ = true;
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    click->signal_released().connect([this](int, double x, double y) {
        if (x >= 0 && y >= 0 && x <= get_width() && y <= get_height()) activate();
    });
    add_controller(click);
}

void CSButton::takeClicksWithin(Gtk::Widget& holder) {
    g_object_set_qdata(G_OBJECT(holder.gobj()), clickHolderQuark(), GINT_TO_POINTER(1));
    // The button the press was on, while it lives; its release on the same
    // button activates it.
    struct Press {
        GtkWidget* button = nullptr;
        void on(GtkWidget* b) {
            if (button) g_object_remove_weak_pointer(G_OBJECT(button), reinterpret_cast<gpointer*>(&button));
            button = b;
            if (button) g_object_add_weak_pointer(G_OBJECT(button), reinterpret_cast<gpointer*>(&button));
        }
        ~Press() { on(nullptr); }
    };
    auto press = std::make_shared<Press>();
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    GtkEventController* controller = GTK_EVENT_CONTROLLER(click->gobj());
    click->signal_pressed().connect([controller, press](int, double x, double y) {
        CSButton* b = clickedIn(gtk_event_controller_get_widget(controller), x, y);
        press->on(b ? GTK_WIDGET(b->gobj()) : nullptr);
    });
    click->signal_released().connect([controller, press](int, double x, double y) {
        CSButton* b = clickedIn(gtk_event_controller_get_widget(controller), x, y);
        const bool same = b && GTK_WIDGET(b->gobj()) == press->button;
        press->on(nullptr);
        if (same) b->activate();
    });
    click->signal_stopped().connect([press] { press->on(nullptr); });
    holder.add_controller(click);
}

void CSButton::nameByContent() {
    // A button that labels itself (a drawn chip, a tile) keeps its label: it
    // has no child to be read by.
    if (!child()) return;
    qx::QXAccessibleName::byContent(*this, *child());
}

void CSButton::letNameGo() {
    if (child()) qx::QXAccessibleName::letGo(*this);
}

void CSButton::hideFromReader() {
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void CSButton::activate() {
    ++presses_;
    if (action_) action_();
}

}  // namespace orlen
