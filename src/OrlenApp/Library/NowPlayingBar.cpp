/*
 * Rebuilds the strip's contents from the shell state each time `refresh` runs. Artwork comes from
 * the loader's cache at once, or from a load whose callback stores the texture and refreshes
 * again. The control area holds either the music transport or the play/pause button, and
 * `transport_` and `playPause_` tell which: a null pointer is what makes `refresh` build that
 * control. Both widgets belong to `control_`, so the pointers must be cleared whenever its
 * children are removed.
 */
#include "Library/NowPlayingBar.hpp"

#include <cmath>
#include <cstdio>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "MediaShell/TextStyle.hpp"
#include "QXMenuKit/QXSymbol.hpp"

namespace orlen {

// The artwork square: `accent` at radius 5, the picture cover-filled over it,
// or a glyph in `onAccent`.
class NowPlayingBar::Square : public Gtk::Widget {
public:
    Square() : Glib::ObjectBase("OrlenNowPlayingSquare") {
        // The artwork beside the title: the title is what a screen reader reads.
        g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    }
    // Copies all that `snapshot_vfunc` needs, since drawing happens later, on the next frame, when
    // the caller's palette may have changed.
    void show(const Palette& palette, std::string glyph, Glib::RefPtr<Gdk::Texture> texture) {
        accent_ = palette.accent;
        onAccent_ = palette.onAccent;
        glyph_ = std::move(glyph);
        texture_ = std::move(texture);
        queue_draw();
    }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& mb, int& nb) const override {
        minimum = natural = NowPlayingBar::square;
        // -1 reports that the square has no baseline to align to.
        mb = nb = -1;
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const float s = float(NowPlayingBar::square);
        graphene_rect_t r = GRAPHENE_RECT_INIT(0, 0, s, s);
        GskRoundedRect round;
        gsk_rounded_rect_init_from_rect(&round, &r, 5);
        // What is drawn up to the matching pop is cut to the rounded square, the overhang of a
        // wide or tall picture included.
        gtk_snapshot_push_rounded_clip(snapshot->gobj(), &round);
        GdkRGBA fill = *accent_.displayColor().gobj();
        gtk_snapshot_append_color(snapshot->gobj(), &fill, &r);
        if (texture_) {
            // Cover-fill, keeping the picture's own aspect.
            const double tw = texture_->get_width(), th = texture_->get_height();
            // The larger ratio fills both sides. A 200 x 100 picture gives 0.19 and 0.38; at 0.38
            // it is drawn 76 x 38 from x = -19, and the clip removes 19 px left and right.
            const double scale = std::max(s / tw, s / th);
            const float w = float(tw * scale), h = float(th * scale);
            graphene_rect_t at = GRAPHENE_RECT_INIT((s - w) / 2, (s - h) / 2, w, h);
            gtk_snapshot_append_texture(snapshot->gobj(), texture_->gobj(), &at);
        } else if (!glyph_.empty()) {
            qx::QXSymbol::draw(*snapshot, glyph_, qx::QXRect{0, 0, s, s}, 17,
                               qx::QXColor{onAccent_.r, onAccent_.g, onAccent_.b, 1});
        }
        gtk_snapshot_pop(snapshot->gobj());
    }

private:
    RGB accent_, onAccent_;
    std::string glyph_;
    Glib::RefPtr<Gdk::Texture> texture_;
};

std::string NowPlayingBar::subtitle(const std::optional<UnifiedItem>& item, double startAt) {
    std::string out = "from " + (item ? item->peer : std::string());
    // NaN already fails the first comparison; `isfinite` keeps out infinity.
    if (startAt > 0 && std::isfinite(startAt)) {
        // The cap keeps the conversion within `long long`. Fractions are dropped and minutes never
        // roll over into hours: 3725.8 becomes 3725, shown as 62:05.
        const auto whole = static_cast<long long>(std::trunc(std::min(startAt, 9.0e15)));
        char time[48];
        std::snprintf(time, sizeof time, "%lld:%02d", whole / 60, int(whole % 60));
        out += " \u00b7 resumed at ";
        out += time;
    }
    return out;
}

bool NowPlayingBar::showsTransport(const ShellState& state) {
    const auto& playing = state.nowPlaying.get();
    MusicQueue* music = state.music.get();
    if (!playing || !music) return false;
    auto current = music->current();
    // A queue may still hold a track while something else plays; the ids then differ and the plain
    // button is used.
    return current && current->id() == playing->entry.id;
}

NowPlayingBar::NowPlayingBar(ShellState& state, const Palette& palette, ArtworkLoader* loader, MusicViews music)
    : Glib::ObjectBase("OrlenNowPlayingBar"),
      PaintedBox(Gtk::Orientation::HORIZONTAL, 13),
      state_(state),
      palette_(palette),
      loader_(loader),
      music_(std::move(music)),
      square_(Gtk::make_managed<Square>()) {
    set_hexpand(true);
    // Padding 18 at the sides and 11 above and below, inside the painted area.
    square_->set_margin_start(18);
    square_->set_margin_top(11);
    square_->set_margin_bottom(11);
    square_->set_valign(Gtk::Align::CENTER);
    append(*square_);
    title_.set_xalign(0);
    subtitle_.set_xalign(0);
    text_.set_valign(Gtk::Align::CENTER);
    text_.append(title_);
    text_.append(subtitle_);
    append(text_);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    append(*spacer);
    control_.set_margin_end(18);
    control_.set_valign(Gtk::Align::CENTER);
    append(control_);
    changed_ = state_.changed.connect([this] { refresh(); });
    refresh();
}

NowPlayingBar::~NowPlayingBar() { changed_.disconnect(); }

void NowPlayingBar::setPalette(const Palette& palette) {
    palette_ = palette;
    // Both controls take their colours when they are built, so forgetting them makes `refresh`
    // remove the old one and build it anew in the new palette.
    playPause_ = nullptr;
    transport_ = nullptr;
    refresh();
}

void NowPlayingBar::loadArtwork(const std::optional<std::string>& url) {
    // `refresh` calls this on every state change, so an unchanged address must not start another
    // load. This also ends the round trip from the load callback, and means a failed load is not
    // tried again until the address changes.
    if (url == url_) return;
    url_ = url;
    texture_.reset();
    // The callback stores its texture without comparing addresses, so the code relies on giving up
    // the old ticket to keep the previous item's picture from arriving here.
    ticket_.reset();
    failed_ = false;
    if (!url) return;
    if (!loader_) {
        failed_ = true;
        return;
    }
    if (auto kept = loader_->cached(*url)) {
        texture_ = kept;
        return;
    }
    // The size is asked for in device pixels: 76 x 76 at a scale factor of 2.
    const int scale = get_scale_factor();
    ticket_ = loader_->load(*url, square * scale, square * scale, [this](const Glib::RefPtr<Gdk::Texture>& texture) {
        texture_ = texture;
        failed_ = !texture;
        refresh();
    });
}

void NowPlayingBar::refresh() {
    const auto& item = state_.nowPlaying.get();
    setColor(palette_.surface);
    // Has to come before the glyph is chosen, because a cached picture sets `texture_` right here
    // and the glyph depends on it.
    loadArtwork(item ? item->artworkURL : std::nullopt);
    if (item && item->artworkURL)
        glyph_ = texture_ ? "" : "music.note";
    else
        glyph_ = item && item->entry.kind == "audio" ? "music.note" : "film";
    square_->show(palette_, glyph_, texture_);

    title_.set_text(item ? item->entry.title : "");
    TextStyles::apply(title_, TextStyle::body, palette_.textPrimary);
    subtitle_.set_text(subtitle(item, state_.startAt.get()));
    TextStyles::apply(subtitle_, TextStyle::caption, palette_.textSecondary);

    const bool transport = showsTransport(state_) && music_.transport;
    if (transport && !transport_) {
        while (auto* child = control_.get_first_child()) control_.remove(*child);
        // Removing the managed button from its box releases it, so the pointer would dangle.
        playPause_ = nullptr;
        // The queue can be dereferenced because `showsTransport` is false without one. If the
        // maker returns null, the control area stays empty and the next refresh asks again.
        transport_ = music_.transport(state_, *state_.music.get(), palette_);
        if (transport_) control_.append(*transport_);
    } else if (!transport) {
        // The button is kept between refreshes. Its own click leads back here through the state's
        // change, and must not destroy it midway.
        if (!playPause_) {
            while (auto* child = control_.get_first_child()) control_.remove(*child);
            transport_ = nullptr;
            playPause_ = Gtk::make_managed<SymbolButton>("play.fill", 17, palette_.accentText);
            playPause_->signal_clicked().connect([this] { state_.isPlaying = !state_.isPlaying.get(); });
            control_.append(*playPause_);
        }
        const bool playing = state_.isPlaying.get();
        const std::string symbol = playing ? "pause.fill" : "play.fill";
        // Comparing the symbol alone is enough, since a new palette brings a new button.
        if (playPause_->symbol() != symbol) playPause_->setSymbol(symbol, palette_.accentText);
        playPause_->setAccessibleLabel(playing ? "Pause" : "Play");
    }
}

}  // namespace orlen
