/*
 * Supplies the pane's drawing widgets, its plain buttons and a list model that stores only a
 * length. The colour setters keep a value and queue a redraw; the snapshot overrides read that
 * value when GTK next draws, so a setter itself paints nothing. The model starts empty, and resize
 * both stores the new length and tells the views which positions at the tail came or went.
 */
#include "Library/PanePieces.hpp"

#include <algorithm>
#include <cmath>

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

#include "QXMenuKit/QXDisplayStyle.hpp"

// The position model: only a count. Items are made when a view asks for one.
struct _OrlenPositions {
    GObject parent_instance;
    guint size;
};
G_DECLARE_FINAL_TYPE(OrlenPositions, orlen_positions, ORLEN, POSITIONS, GObject)

namespace {
GType positionsItemType(GListModel*) { return G_TYPE_OBJECT; }
guint positionsSize(GListModel* model) { return ORLEN_POSITIONS(model)->size; }
// Two calls for one position give two different objects, so an item's identity carries no meaning.
// The caller owns the reference it gets, as GListModel asks of get_item.
gpointer positionsItem(GListModel* model, guint position) {
    if (position >= ORLEN_POSITIONS(model)->size) return nullptr;
    return g_object_new(G_TYPE_OBJECT, nullptr);
}
void orlen_positions_model_init(GListModelInterface* iface) {
    iface->get_item_type = positionsItemType;
    iface->get_n_items = positionsSize;
    iface->get_item = positionsItem;
}
}  // namespace

G_DEFINE_TYPE_WITH_CODE(OrlenPositions, orlen_positions, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, orlen_positions_model_init))

static void orlen_positions_class_init(OrlenPositionsClass*) {}
static void orlen_positions_init(OrlenPositions* self) { self->size = 0; }

namespace orlen {

GListModel* PositionModel::create() { return G_LIST_MODEL(g_object_new(orlen_positions_get_type(), nullptr)); }

void PositionModel::resize(GListModel* model, unsigned size) {
    auto* self = ORLEN_POSITIONS(model);
    const guint was = self->size;
    // Stored before the signal, because views ask for the item count while items-changed is being
    // emitted.
    self->size = size;
    // Growing from 4 to 10 reports 0 removed and 6 added at position 4; shrinking from 10 to 4
    // reports 6 removed and 0 added there.
    const guint kept = std::min(was, size);
    if (was != size) g_list_model_items_changed(model, kept, was - kept, size - kept);
}

PaintedBox::PaintedBox(Gtk::Orientation orientation, int spacing)
    : Glib::ObjectBase("OrlenPaintedBox"), Gtk::Box(orientation, spacing) {}

void PaintedBox::setColor(std::optional<RGB> color, double alpha) {
    if (color == color_ && alpha == alpha_) return;
    color_ = color;
    alpha_ = alpha;
    queue_draw();
}

void PaintedBox::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (color_) {
        GdkRGBA c = *color_->displayColor().gobj();
        // Replaces whatever alpha the display colour carries; the two are not multiplied.
        c.alpha = float(alpha_);
        graphene_rect_t r = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
        gtk_snapshot_append_color(snapshot->gobj(), &c, &r);
    }
    // Runs last, since later nodes are drawn on top: called first, the fill would cover the
    // children.
    Gtk::Box::snapshot_vfunc(snapshot);
}

PaneDivider::PaneDivider() : Glib::ObjectBase("OrlenPaneDivider") {
    set_size_request(-1, 1);
    set_hexpand(true);
}

Dot::Dot(double size) : Glib::ObjectBase("OrlenDot"), size_(size) { set_valign(Gtk::Align::CENTER); }

void Dot::setColor(RGB color) {
    color_ = color;
    queue_draw();
}

void Dot::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                        int& natural_baseline) const {
    // Rounded up so the circle is not cut: a size of 7.5 asks for 8 both ways. The baselines of -1
    // mean there is none.
    minimum = natural = int(std::ceil(size_));
    minimum_baseline = natural_baseline = -1;
}

void Dot::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float w = float(get_width()), h = float(get_height());
    const float d = float(size_);
    // Centres the circle in whatever room was given: 7 across in 20 by 10 starts at 6.5, 1.5.
    graphene_rect_t r = GRAPHENE_RECT_INIT((w - d) / 2, (h - d) / 2, d, d);
    GskRoundedRect round;
    gsk_rounded_rect_init_from_rect(&round, &r, d / 2);
    // The clip turns the square fill into a circle, and needs the matching pop below.
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &round);
    GdkRGBA c = *color_.displayColor().gobj();
    gtk_snapshot_append_color(snapshot->gobj(), &c, &r);
    gtk_snapshot_pop(snapshot->gobj());
}

void makePlain(Gtk::Button& button) {
    qx::QXDisplayStyle::install(gdk_display_get_default(), "orlen-plain",
                                "button.orlen-plain { padding: 0; min-width: 0; min-height: 0; border: none;"
                                " box-shadow: none; background: none; }");
    button.set_has_frame(false);
    button.add_css_class("flat");
    button.add_css_class("orlen-plain");
}

void setAccessibleDescription(Gtk::Widget& widget, const std::string& text) {
    // The -1 ends the variadic property list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text.c_str(),
                                   -1);
}

SymbolButton::SymbolButton(const std::string& symbol, double size, RGB color) : size_(size) {
    makePlain(*this);
    setSymbol(symbol, color);
}

void SymbolButton::setSymbol(const std::string& symbol, RGB color) {
    symbol_ = symbol;
    // Built at the stored size_, so a swapped symbol keeps the button's size; the new view takes
    // the old child's place.
    set_child(*Gtk::make_managed<SymbolView>(symbol, size_, color));
}

void SymbolButton::setAccessibleLabel(const std::string& label) {
    label_ = label;
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

}  // namespace orlen
