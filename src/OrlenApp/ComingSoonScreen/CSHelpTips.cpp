/*
 * Keeps a help text on each control as object data and lets one holder answer tooltip queries for
 * the controls below it. Giving help and making a holder answer can come in either order, since
 * the text is looked up at query time. A lookup starts at the widget under the pointer, or at the
 * focused one, and climbs the parents until one with help is found or the holder is reached. The
 * pointer lookup can also be asked for directly, without a tooltip being shown.
 */
#include "ComingSoonScreen/CSHelpTips.hpp"

#include <gtk/gtk.h>
#include <gtkmm/tooltip.h>
#include <gtkmm/widget.h>

namespace orlen {

namespace {
GQuark helpQuark() {
    static const GQuark q = g_quark_from_static_string("orlen-cs-help");
    return q;
}
GQuark answersQuark() {
    static const GQuark q = g_quark_from_static_string("orlen-cs-help-answers");
    return q;
}

// The pointer belongs to the widget's data and is valid only until its help is given again or the
// widget is finalised, so callers copy the text.
const char* helpOf(GtkWidget* w) { return static_cast<const char*>(g_object_get_qdata(G_OBJECT(w), helpQuark())); }

// The innermost widget from `from` up to `holder` (not included) with help.
GtkWidget* helpedFrom(GtkWidget* from, GtkWidget* holder) {
    // The walk stops before the holder, so help given to the holder itself is not shown by it. A
    // null start gives null.
    for (GtkWidget* w = from; w && w != holder; w = gtk_widget_get_parent(w))
        if (helpOf(w)) return w;
    return nullptr;
}

// The control with help under (`x`, `y`) of `holder`.
GtkWidget* helpedAt(GtkWidget* holder, double x, double y) {
    GtkWidget* picked = gtk_widget_pick(holder, x, y, GTK_PICK_DEFAULT);
    return picked ? helpedFrom(picked, holder) : nullptr;
}

std::optional<CSHelpTips::Shown> helpShown(GtkWidget* control) {
    if (!control) return std::nullopt;
    // The control comes from helpedFrom, which returns only widgets with help, so the text is not
    // null here; it is copied into the result.
    return CSHelpTips::Shown{helpOf(control), Glib::wrap(control)};
}

// The holder's answer to the toolkit's tooltip query at (`x`, `y`).
gboolean helpQuery(GtkWidget* holder, int x, int y, gboolean keyboard, GtkTooltip* tooltip, gpointer) {
    GtkWidget* control = nullptr;
    if (keyboard) {
        GtkRoot* root = gtk_widget_get_root(holder);
        GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
        // The focus is the whole window's, so it may lie outside this holder, where the walk up
        // would miss the holder and run on to the root.
        if (focus && gtk_widget_is_ancestor(focus, holder)) control = helpedFrom(focus, holder);
    } else {
        control = helpedAt(holder, x, y);
    }
    if (!control) return FALSE;
    gtk_tooltip_set_text(tooltip, helpOf(control));
    graphene_rect_t box;
    // The bounds are in the holder's coordinates, as the tip's area must be. If they can't be
    // computed the tip still shows, just without an area of its own.
    if (gtk_widget_compute_bounds(control, holder, &box)) {
        const GdkRectangle area{int(box.origin.x), int(box.origin.y), int(box.size.width), int(box.size.height)};
        gtk_tooltip_set_tip_area(tooltip, &area);
    }
    return TRUE;
}
}  // namespace

void CSHelpTips::give(Gtk::Widget& control, const std::string& text) {
    // The widget owns this copy: g_free runs on it when new help replaces it or the widget is
    // finalised.
    g_object_set_qdata_full(G_OBJECT(control.gobj()), helpQuark(), g_strdup(text.c_str()), g_free);
    gtk_accessible_update_property(GTK_ACCESSIBLE(control.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text.c_str(),
                                   -1);
}

std::optional<std::string> CSHelpTips::of(const Gtk::Widget& control) {
    const char* text = helpOf(const_cast<GtkWidget*>(control.gobj()));
    if (!text) return std::nullopt;
    return std::string(text);
}

std::optional<CSHelpTips::Shown> CSHelpTips::at(Gtk::Widget& holder, double x, double y) {
    return helpShown(helpedAt(holder.gobj(), x, y));
}

std::optional<CSHelpTips::Shown> CSHelpTips::over(Gtk::Widget& holder, Gtk::Widget& control) {
    graphene_rect_t box;
    if (!gtk_widget_compute_bounds(control.gobj(), holder.gobj(), &box)) return std::nullopt;
    // The answer may belong to another widget: a control inside this one, one drawn over its
    // middle, or an ancestor with help.
    return at(holder, box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2);
}

void CSHelpTips::answerWithin(Gtk::Widget& holder) {
    GObject* object = G_OBJECT(holder.gobj());
    // A second call returns here, so the query handler is connected once per holder.
    if (g_object_get_qdata(object, answersQuark())) return;
    g_object_set_qdata(object, answersQuark(), GINT_TO_POINTER(1));
    g_signal_connect(object, "query-tooltip", G_CALLBACK(helpQuery), nullptr);
    // Setting it on a shown widget with no parent yet would ask the display
    // for the pointer at once (see qx::setHelpText).
    const bool hide = holder.get_visible() && !holder.get_parent();
    if (hide) holder.set_visible(false);
    holder.set_has_tooltip(true);
    if (hide) holder.set_visible(true);
}

}  // namespace orlen
