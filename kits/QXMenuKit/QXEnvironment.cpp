/*
 * Gives each widget an optional record of overrides, hung on its GObject, and answers lookups by
 * walking from a widget up through its GTK parents. The setters share one path, which creates the
 * record on demand, stores a field and redraws the subtree. A lookup merges the records it meets
 * from the inside out and returns plain values, so nothing is cached and a later change shows at
 * the next lookup. Followers of an appearance connect to its change signal while mapped and redraw
 * their subtree when it fires.
 */
#include "QXMenuKit/QXEnvironment.hpp"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace qx {

namespace {

// What one widget sets; absent fields are looked up further out.
struct Overrides {
    std::optional<QXMenuStyle> style;
    std::optional<bool> staticRender;
    std::optional<bool> touchMetrics;
    std::optional<ColorScheme> colorScheme;
    std::optional<bool> increasedContrast;
    // Borrowed, not owned; null means this widget sets no appearance.
    orlen::Appearance* appearance = nullptr;
};

GQuark overridesQuark() {
    static GQuark q = g_quark_from_static_string("qx-environment");
    return q;
}

GQuark followQuark() {
    static GQuark q = g_quark_from_static_string("qx-environment-follow");
    return q;
}

Overrides* overridesOf(GtkWidget* w) {
    return static_cast<Overrides*>(g_object_get_qdata(G_OBJECT(w), overridesQuark()));
}

// The record belongs to the widget's GObject, which deletes it on finalization or when the key is
// overwritten. A reference from here must therefore not be kept across clear().
Overrides& editable(Gtk::Widget& widget) {
    GtkWidget* w = widget.gobj();
    if (auto* o = overridesOf(w)) return *o;
    auto* o = new Overrides();
    g_object_set_qdata_full(G_OBJECT(w), overridesQuark(), o, [](gpointer p) { delete static_cast<Overrides*>(p); });
    return *o;
}

// Queues every descendant too, because GTK 4 reuses the cached drawing of children that were not
// themselves queued.
void redrawTree(GtkWidget* w) {
    gtk_widget_queue_draw(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) redrawTree(c);
}

// The look of a widget under no appearance. A constant: nothing ever sets it,
// so it never announces a change.
orlen::Appearance& neutralAppearance() {
    // Allocated once and never deleted, so references to it stay good even while other statics are
    // destroyed at exit.
    static orlen::FakeAppearance* neutral = new orlen::FakeAppearance();
    return *neutral;
}

orlen::Appearance& appearanceAt(GtkWidget* w) {
    for (GtkWidget* at = w; at; at = gtk_widget_get_parent(at))
        if (auto* o = overridesOf(at); o && o->appearance) return *o->appearance;
    return neutralAppearance();
}

}  // namespace

QXEnvironment QXEnvironment::of(const Gtk::Widget& widget) { return of(const_cast<GtkWidget*>(widget.gobj())); }

QXEnvironment QXEnvironment::of(GtkWidget* widget) {
    Overrides found;
    for (GtkWidget* at = widget; at; at = gtk_widget_get_parent(at)) {
        const Overrides* o = overridesOf(at);
        if (!o) continue;
        if (!found.style && o->style) found.style = o->style;
        if (!found.staticRender) found.staticRender = o->staticRender;
        if (!found.touchMetrics) found.touchMetrics = o->touchMetrics;
        // A scheme or contrast fixed nearer than the appearance wins over it.
        if (!found.appearance) {
            // Runs before the appearance of the same record is taken, so a scheme set on the same
            // widget as an appearance still wins. Example: dark on a panel inside a window with a
            // light appearance gives dark, while dark set on a parent of the widget that carries
            // the appearance is ignored.
            if (!found.colorScheme) found.colorScheme = o->colorScheme;
            if (!found.increasedContrast) found.increasedContrast = o->increasedContrast;
            found.appearance = o->appearance;
        }
    }
    QXEnvironment env;
    if (found.style) env.style = *found.style;
    env.staticRender = found.staticRender.value_or(false);
    env.touchMetrics = found.touchMetrics.value_or(false);
    // The traits are copied now, then the fixed scheme and contrast are laid over them; motion and
    // text scale come from the appearance alone.
    env.appearance = found.appearance ? found.appearance->traits() : orlen::AppearanceTraits{};
    if (found.colorScheme) env.appearance.colorScheme = *found.colorScheme;
    if (found.increasedContrast) env.appearance.increasedContrast = *found.increasedContrast;
    return env;
}

namespace {
// Sets one value on `widget` and redraws everything inside it.
template <class Field, class Value>
void assign(Gtk::Widget& widget, Field Overrides::*field, Value value) {
    editable(widget).*field = value;
    redrawTree(widget.gobj());
}
}  // namespace

void QXEnvironment::setStyle(Gtk::Widget& widget, const QXMenuStyle& style) {
    assign(widget, &Overrides::style, style);
}

void QXEnvironment::setStaticRender(Gtk::Widget& widget, bool on) { assign(widget, &Overrides::staticRender, on); }

void QXEnvironment::setTouchMetrics(Gtk::Widget& widget, bool on) { assign(widget, &Overrides::touchMetrics, on); }

void QXEnvironment::setColorScheme(Gtk::Widget& widget, ColorScheme scheme) {
    assign(widget, &Overrides::colorScheme, scheme);
}

void QXEnvironment::setIncreasedContrast(Gtk::Widget& widget, bool on) {
    assign(widget, &Overrides::increasedContrast, on);
}

void QXEnvironment::setAppearance(Gtk::Widget& widget, orlen::Appearance& appearance) {
    assign(widget, &Overrides::appearance, &appearance);
}

void QXEnvironment::clear(Gtk::Widget& widget) {
    // Storing null runs the destroy function given in editable(), which deletes the record.
    g_object_set_qdata(G_OBJECT(widget.gobj()), overridesQuark(), nullptr);
    redrawTree(widget.gobj());
}

orlen::Appearance& QXEnvironment::appearanceOf(const Gtk::Widget& widget) {
    return appearanceAt(const_cast<GtkWidget*>(widget.gobj()));
}

void QXEnvironment::redrawOnChange(Gtk::Widget& widget) {
    // One follower per widget: the connection to the appearance it follows
    // while mapped.
    struct Follow {
        sigc::connection toAppearance;
        // Runs when the widget's data is released, so the appearance cannot call back into a
        // widget that is gone.
        ~Follow() { toAppearance.disconnect(); }
    };
    GObject* object = G_OBJECT(widget.gobj());
    // The stored follower doubles as the mark that this widget is already wired; a second call
    // adds no handlers.
    if (g_object_get_qdata(object, followQuark())) return;
    auto* follow = new Follow();
    g_object_set_qdata_full(object, followQuark(), follow, [](gpointer p) { delete static_cast<Follow*>(p); });
    // Looks the appearance up at each map, since the widget may by then sit under another parent.
    // Dropping the old connection first keeps at most one alive.
    auto connect = [follow, w = widget.gobj()] {
        follow->toAppearance.disconnect();
        follow->toAppearance = appearanceAt(w).changed.connect([w] { redrawTree(w); });
    };
    widget.signal_map().connect(connect);
    widget.signal_unmap().connect([follow] { follow->toAppearance.disconnect(); });
    // A widget that is already mapped will not emit map until it is shown again, so it connects
    // here.
    if (widget.get_mapped()) connect();
}

}  // namespace qx
