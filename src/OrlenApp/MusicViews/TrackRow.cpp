/*
 * Builds the row's widgets once, in the constructor, and sends later changes of look through
 * restyle(). The pointer callback and update() both lead there: it derives look_ from the track,
 * the index, the two flags and the hover state, and replaces the number cell's child when what it
 * draws has changed. The tinted background is not a widget; snapshot_vfunc paints it from look_,
 * which is why restyle() ends by queueing a redraw.
 */
#include "MusicViews/TrackRow.hpp"

#include <glib.h>
#include <gtk/gtk.h>

#include "Home/SymbolView.hpp"
#include "Library/PanePieces.hpp"
#include "MediaShell/TextStyle.hpp"

namespace orlen {

TrackRow::TrackRow(AlbumTrack track, int index, bool current, bool playing, const Palette& palette,
                   std::function<void()> action)
    : Glib::ObjectBase("OrlenTrackRow"),
      track_(std::move(track)),
      index_(index),
      current_(current),
      playing_(playing),
      palette_(palette),
      action_(std::move(action)),
      hover_(*this, [this] { restyle(); }) {
    makePlain(*this);
    content_.set_margin_start(12);
    content_.set_margin_end(12);
    content_.set_margin_top(8);
    content_.set_margin_bottom(8);
    content_.set_hexpand(true);
    cell_.set_size_request(30, -1);
    cell_.set_hexpand(false);
    // With one child, homogeneous hands it the whole 30 pixel width, so the centre alignment set
    // in restyle() has room to act.
    cell_.set_homogeneous(true);
    cell_.set_valign(Gtk::Align::CENTER);
    content_.append(cell_);
    texts_.set_valign(Gtk::Align::CENTER);
    for (auto* label : {&title_, &artist_}) texts_.append(oneLine(*label));
    texts_.set_hexpand(true);
    title_.set_text(track_.title());
    artist_.set_text(track_.artist().value_or(""));
    artist_.set_visible(bool(track_.artist()));
    content_.append(texts_);
    size_.set_text(sizeText(track_.item().entry.size));
    size_.set_valign(Gtk::Align::CENTER);
    content_.append(size_);
    set_child(content_);
    MusicLabel::set(*this, TrackRowLook::accessibleName(track_));
    signal_clicked().connect([this] {
        if (action_) action_();
    });
    restyle();
}

std::string TrackRow::sizeText(std::int64_t bytes) {
    // The clamp comes before the cast: -1 as a guint64 would read as 18446744073709551615 bytes,
    // so negative sizes show as zero. The text GLib returns belongs to the caller, hence the copy
    // and the g_free.
    char* text = g_format_size(guint64(std::max<std::int64_t>(bytes, 0)));
    std::string out = text;
    g_free(text);
    return out;
}

void TrackRow::update(bool current, bool playing, const Palette& palette) {
    // Hover is not compared here because it reaches restyle() through its own callback.
    if (current == current_ && playing == playing_ && palette == palette_) return;
    current_ = current;
    playing_ = playing;
    palette_ = palette;
    restyle();
}

void TrackRow::restyle() {
    look_ = TrackRowLook::of(track_, index_, current_, playing_, hover_.on());
    const std::string drawn = look_.symbol + "|" + look_.number + "|" + palette_.accentText.cssHex() +
                              palette_.textSecondary.cssHex();
    // drawn_ starts empty while the key holds at least its two bars, so the first call always
    // fills the cell. Later, a change of title weight or background alone keeps the existing
    // child.
    if (drawn != drawn_) {
        drawn_ = drawn;
        while (auto* child = cell_.get_first_child()) cell_.remove(*child);
        Gtk::Widget* shown;
        if (!look_.symbol.empty()) {
            shown = Gtk::make_managed<SymbolView>(look_.symbol, 12, palette_.accentText);
        } else {
            auto* number = Gtk::make_managed<Gtk::Label>(look_.number);
            TextStyles::apply(*number, 12, Pango::Weight::NORMAL, palette_.textSecondary);
            // Read back after apply() because set_attributes replaces the whole list; inserting
            // into the current one keeps what is already there.
            auto attrs = number->get_attributes();
            auto mono = Pango::Attribute::create_attr_family("monospace");
            attrs.insert(mono);
            number->set_attributes(attrs);
            shown = number;
        }
        shown->set_halign(Gtk::Align::CENTER);
        cell_.append(*shown);
    }
    TextStyles::apply(title_, 14, look_.semibold ? Pango::Weight::SEMIBOLD : Pango::Weight::NORMAL,
                      palette_.textPrimary);
    TextStyles::apply(artist_, TextStyle::caption, palette_.textSecondary);
    TextStyles::apply(size_, TextStyle::caption, palette_.textSecondary);
    auto attrs = size_.get_attributes();
    // Tabular figures give the digits one width, so sizes line up from row to row.
    auto digits = Pango::Attribute::create_attr_font_features("tnum");
    attrs.insert(digits);
    size_.set_attributes(attrs);
    size_.set_opacity(0.7);
    queue_draw();
}

void TrackRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float W = float(get_width()), H = float(get_height());
    if (look_.background > 0 && W > 0 && H > 0) {
        GtkSnapshot* s = snapshot->gobj();
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, W, H);
        GskRoundedRect rounded;
        gsk_rounded_rect_init_from_rect(&rounded, &bounds, 7);
        const GdkRGBA c = palette_.textPrimary.gdk(look_.background);
        gtk_snapshot_push_rounded_clip(s, &rounded);
        gtk_snapshot_append_color(s, &c, &bounds);
        gtk_snapshot_pop(s);
    }
    // Drawn last so that the button's content lies over the tint.
    Gtk::Button::snapshot_vfunc(snapshot);
}

}  // namespace orlen
