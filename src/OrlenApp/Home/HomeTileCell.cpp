#include "Home/HomeTileCell.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

#include <gtk/gtk.h>

#include "Home/DropLine.hpp"
#include "QXMenuKit/QXDisplayStyle.hpp"
#include "QXMenuKit/QXHelpText.hpp"
#include "Shortcuts/KeyRouter.hpp"

namespace orlen {

namespace {

// A plain button: no frame, padding or background of the desktop's theme.
void plainStyle(Gtk::Widget& widget) {
    widget.add_css_class("orlen-tile-cell");
    qx::QXDisplayStyle::install(gdk_display_get_default(), "orlen-tile-cell",
                                "button.orlen-tile-cell { all: unset; padding: 0; margin: 0; min-width: 0;"
                                " min-height: 0; outline: none; }");
}

}  // namespace

HomeTileCell::HomeTileCell(const Channel& channel, bool signedIn, ChannelTile::PictureSource pictures,
                           std::shared_ptr<Timeline> timeline)
    : Glib::ObjectBase("OrlenHomeTileCell"), tile_(channel, signedIn, std::move(pictures), std::move(timeline)) {
    plainStyle(*this);
    // The keyboard focus and the grid's cursor are one mark: the tile takes the
    // focus where the cursor is, and the cursor follows the focus (ChannelsHome).
    // Its ring is the cursor's, drawn below; the theme's focus outline is unset.
    set_focusable(true);
    KeyRouter::markGridTile(GTK_WIDGET(gobj()));
    set_overflow(Gtk::Overflow::VISIBLE);
    set_child(tile_);
    if (!channel.note.empty()) qx::setHelpText(*this, channel.note);
    ChannelTile::setAccessibleLabel(*this, ChannelTile::accessibilityLabel(channel, signedIn));
}

void HomeTileCell::update(const Channel& channel, bool signedIn) {
    if (channel.note != tile_.channel().note) {
        if (channel.note.empty())
            set_has_tooltip(false);
        else
            set_tooltip_text(channel.note);
    }
    if (channel != tile_.channel() || signedIn != tile_.signedIn())
        ChannelTile::setAccessibleLabel(*this, ChannelTile::accessibilityLabel(channel, signedIn));
    tile_.setChannel(channel);
    tile_.setSignedIn(signedIn);
}

void HomeTileCell::setRing(std::optional<RGB> color) {
    if (color == ring_) return;
    ring_ = color;
    queue_draw();
}

void HomeTileCell::setDragged(bool dragged) {
    if (dragged == dragged_) return;
    dragged_ = dragged;
    set_opacity(opacity(motionNow()));
}

void HomeTileCell::setDropMark(MoveDrop::Mark mark, const Palette& palette) {
    if (mark == mark_ && palette == markPalette_) return;
    mark_ = mark;
    markPalette_ = palette;
    queue_draw();
}

void HomeTileCell::paintRing(Gtk::Snapshot& s, const qx::QXRect& frame, const RGB& color) {
    // A border node: it lies wholly inside the rounded edge and, unlike a cairo
    // drawing, stays in place when the tile is drawn scaled.
    if (frame.empty()) return;
    GskRoundedRect edge;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(frame.x), static_cast<float>(frame.y),
                                                static_cast<float>(frame.width), static_cast<float>(frame.height));
    gsk_rounded_rect_init_from_rect(&edge, &bounds, static_cast<float>(ChannelTile::cornerRadius));
    const float widths[4] = {ringWidth, ringWidth, ringWidth, ringWidth};
    GdkRGBA c{static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b), 1};
    const GdkRGBA colors[4] = {c, c, c, c};
    gtk_snapshot_append_border(s.gobj(), &edge, widths, colors);
}

void HomeTileCell::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    Gtk::Button::snapshot_vfunc(snapshot);
    const qx::QXRect frame = ChannelTile::fit(get_width(), get_height());
    if (ring_) paintRing(*snapshot, frame, *ring_);
    if (mark_ == MoveDrop::Mark::ring)
        paintRing(*snapshot, frame, markPalette_.signedIn);
    else if (mark_ == MoveDrop::Mark::line)
        DropLine{markPalette_, true}.paint(*snapshot, DropLine::beforeTile(frame));
}

}  // namespace orlen
