/*
 * Measures, places and paints one history row by hand with Pango layouts and GTK snapshot calls.
 * The first measure, allocation or draw builds both text layouts through layOut and keeps their
 * sizes; after that the passes mainly change the layouts' widths. Those layouts are mutable state
 * shared by the const measuring methods, the allocation and the drawing, so code that needs a
 * certain width has to set it first. Popup requests take another path: the class action finds the
 * C++ object behind the widget and calls the handler given to the constructor.
 */
#include "Home/WatchHistoryRow.hpp"

#include <algorithm>
#include <stdexcept>

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

#include <gtk/gtk.h>

#include "QXMenuKit/QXDisplayStyle.hpp"

namespace orlen {

namespace {

// The action belongs to the GTK class, so it arrives with the bare C widget and the C++ row is
// recovered from its wrapper. A missing wrapper, or one of another type, gives null and the
// request is dropped.
void popupRow(GtkWidget* widget, const char*, GVariant*) {
    auto* row = dynamic_cast<WatchHistoryRow*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget)));
    if (row) row->popup();
}

// Runs while GTK sets up the row's class, which is when class actions may be installed. The null
// parameter type means the action takes no argument.
void installActions(void* klass, void*) {
    gtk_widget_class_install_action(GTK_WIDGET_CLASS(klass), "menu.popup", nullptr, popupRow);
}

// A row is a plain button: no frame, padding or background of the desktop's
// theme. One provider per display serves every row.
void plainButton(Gtk::Widget& widget) {
    widget.add_css_class("orlen-history-row");
    qx::QXDisplayStyle::install(gtk_widget_get_display(widget.gobj()), "orlen-history-row",
                                "button.orlen-history-row { all: unset; padding: 0; margin: 0; min-width: 0;"
                                " min-height: 0; }");
}

// The app's face at an absolute size, as the text styles set labels.
void setFace(Pango::Layout& layout, double size, Pango::Weight weight) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_family_new("Sans"));
    // Pango counts in 1/1024 of a pixel here: a size of 11.5 becomes 11776.
    pango_attr_list_insert(attrs, pango_attr_size_new_absolute(static_cast<int>(size * PANGO_SCALE)));
    pango_attr_list_insert(attrs, pango_attr_weight_new(static_cast<PangoWeight>(weight)));
    pango_layout_set_attributes(layout.gobj(), attrs);
    // The layout holds its own reference to the list, so the one made here has to be given back.
    pango_attr_list_unref(attrs);
}

// Draws a layout where a start-aligned label of the same text draws it.
void drawText(GtkSnapshot* s, Pango::Layout& layout, int x, int y, const RGB& color) {
    // The logical box need not start at 0,0, so its offset is taken off: with logical.x at 3 and x
    // at 52, the layout is drawn from 49 and its box begins at 52.
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout.gobj(), nullptr, &logical);
    graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(x - logical.x), static_cast<float>(y - logical.y));
    const GdkRGBA c = color.gdk();
    gtk_snapshot_save(s);
    gtk_snapshot_translate(s, &at);
    gtk_snapshot_append_layout(s, layout.gobj(), &c);
    gtk_snapshot_restore(s);
}

}  // namespace

WatchHistoryRowClass::WatchHistoryRowClass() : Glib::ExtraClassInit(installActions) {}

// wraps_ reads the member detail_, not the moved-from parameter, and relies on detail_ being
// declared before it. The length is in bytes: "Netflix · 9:41 PM" counts 18, as the dot takes two,
// and stays on one line.
WatchHistoryRow::WatchHistoryRow(const ChannelIcons& icons, std::optional<Channel> channel, std::string title,
                                 std::string detail, const Look& look, std::function<void()> popup)
    : Glib::ObjectBase("OrlenHistoryRow"),
      popup_(std::move(popup)),
      icons_(icons),
      channel_(std::move(channel)),
      title_(std::move(title)),
      detail_(std::move(detail)),
      look_(look),
      wraps_(detail_.size() > wrapsOver) {
    if (!popup_) throw std::invalid_argument("WatchHistoryRow: the popup handler is empty");
    // The row measures and places its own content.
    set_layout_manager({});
    plainButton(*this);
    // The theme's focus outline is unset with the rest: draw again when keyboard focus comes or goes.
    signal_state_flags_changed().connect([this](Gtk::StateFlags was) {
        // The signal hands over the old flags, so XOR with the present ones leaves those that
        // changed. Hovering or pressing alone asks for no redraw here.
        const auto changed = (was ^ get_state_flags()) & (Gtk::StateFlags::FOCUS_VISIBLE | Gtk::StateFlags::FOCUSED);
        if (changed != Gtk::StateFlags::NORMAL) queue_draw();
    });
    // The texts are painted and no label widget carries them, so assistive tools get them as the
    // row's name. The -1 ends the property list.
    const std::string spoken = title_ + ", " + detail_;
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, spoken.c_str(), -1);
}

// Does its work once: a set titleLayout_ marks it as done. Natural sizes are read before a width
// is set, and each trial width of 0 is undone with -1, so the layouts leave here unlimited.
void WatchHistoryRow::layOut() const {
    if (titleLayout_) return;
    auto* self = const_cast<WatchHistoryRow*>(this);
    PangoRectangle logical;
    titleLayout_ = self->create_pango_layout(title_);
    setFace(*titleLayout_, titleSize, Pango::Weight::MEDIUM);
    titleLayout_->set_single_paragraph_mode(true);
    pango_layout_get_pixel_extents(titleLayout_->gobj(), nullptr, &logical);
    titleWidth_ = logical.width;
    titleHeight_ = logical.height;
    titleLayout_->set_ellipsize(Pango::EllipsizeMode::END);
    detailLayout_ = self->create_pango_layout(detail_);
    setFace(*detailLayout_, detailSize, Pango::Weight::NORMAL);
    pango_layout_get_pixel_extents(detailLayout_->gobj(), nullptr, &logical);
    detailWidth_ = logical.width;
    detailLineHeight_ = logical.height;
    if (wraps_) {
        // The narrowest a wrapping text gets, as a wrapping label measures it.
        detailLayout_->set_wrap(Pango::WrapMode::WORD);
        // At width 0 the text breaks wherever a word ends, so the logical width is that of the
        // widest word.
        detailLayout_->set_width(0);
        pango_layout_get_pixel_extents(detailLayout_->gobj(), nullptr, &logical);
        detailWordWidth_ = logical.width;
        detailLayout_->set_width(-1);
        // An ellipsized title can shrink to its ellipsis.
        titleLayout_->set_width(0);
        pango_layout_get_pixel_extents(titleLayout_->gobj(), nullptr, &logical);
        ellipsisWidth_ = logical.width;
        titleLayout_->set_width(-1);
    }
}

// A wrapping layout keeps the width given here until the next call. Negative widths are raised to
// 0, since Pango takes a negative one as no limit and would not wrap.
int WatchHistoryRow::detailHeight(int linesWidth) const {
    if (!wraps_) return detailLineHeight_;
    detailLayout_->set_width(std::max(linesWidth, 0) * PANGO_SCALE);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(detailLayout_->gobj(), nullptr, &logical);
    return logical.height;
}

Gtk::SizeRequestMode WatchHistoryRow::get_request_mode_vfunc() const {
    return wraps_ ? Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH : Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void WatchHistoryRow::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                                    int& minimum_baseline, int& natural_baseline) const {
    layOut();
    minimum_baseline = natural_baseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // A one-line detail cannot shrink, so its full width is the floor and the title ellipsizes
        // to fit. With a detail of 100 pixels and a title of 220, the minimum is 52 + 100 + 12 =
        // 164 and the natural width 284.
        const int least = wraps_ ? std::max(ellipsisWidth_, detailWordWidth_) : detailWidth_;
        minimum = textX() + least + padX;
        natural = textX() + std::max(titleWidth_, detailWidth_) + padX;
        return;
    }
    // The text gets what the margins, icon and gap leave: a row 400 wide gives it 400 - 52 - 12 =
    // 336.
    int least = detailHeight(for_size < 0 ? -1 : for_size - textX() - padX);
    int most = least;
    if (wraps_ && for_size < 0) {
        // No width given: the fewest lines, at the natural width, and the most, at the least width.
        most = detailHeight(std::max(ellipsisWidth_, detailWordWidth_));
        least = detailLineHeight_;
    }
    minimum = 2 * padY + std::max(icon, titleHeight_ + lineGap + most);
    natural = 2 * padY + std::max(icon, titleHeight_ + lineGap + least);
    minimum = std::max(minimum, natural);
}

void WatchHistoryRow::size_allocate_vfunc(int width, int, int) {
    layOut();
    const int lines = std::max(width - textX() - padX, 0);
    titleLayout_->set_width(lines * PANGO_SCALE);
    // A one-line detail needs no width: the row's minimum already has room for all of it.
    if (wraps_) detailLayout_->set_width(lines * PANGO_SCALE);
}

void WatchHistoryRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    layOut();
    GtkSnapshot* s = snapshot->gobj();
    graphene_rect_t box = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    GskRoundedRect shape;
    gsk_rounded_rect_init_from_rect(&shape, &box, radius);
    const GdkRGBA fill = look_.surface.gdk();
    gtk_snapshot_push_rounded_clip(s, &shape);
    gtk_snapshot_append_color(s, &fill, &box);
    gtk_snapshot_pop(s);

    // Has to come before the texts are drawn: a measure made since the allocation may have left
    // another width on a wrapping detail, and detailHeight sets the row's own again.
    const int lines = titleHeight_ + lineGap + detailHeight(get_width() - textX() - padX);
    const int inner = std::max(icon, lines);
    // Centres the icon beside taller text: a title of 18, the gap of 2 and a detail of 15 make 35,
    // so the icon starts (35 - 28) / 2 = 3 pixels below the top margin.
    graphene_point_t iconAt = GRAPHENE_POINT_INIT(static_cast<float>(padX), static_cast<float>(padY + (inner - icon) / 2));
    gtk_snapshot_save(s);
    gtk_snapshot_translate(s, &iconAt);
    ChannelIconView::paint(s, icons_, channel_, icon, iconRadius, look_.surface);
    gtk_snapshot_restore(s);

    drawText(s, *titleLayout_, textX(), padY, look_.primary);
    drawText(s, *detailLayout_, textX(), padY + titleHeight_ + lineGap, look_.secondary);

    // Seen from across the room: the accent at full strength stands out from the surface and the page.
    if (has_visible_focus()) {
        // The border grows inward from the rounded outline, so the ring stays within the row.
        const float widths[4] = {focusWidth, focusWidth, focusWidth, focusWidth};
        const GdkRGBA ring = look_.focus.gdk();
        const GdkRGBA colors[4] = {ring, ring, ring, ring};
        gtk_snapshot_append_border(s, &shape, widths, colors);
    }
}

}  // namespace orlen
