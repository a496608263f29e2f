#include "MusicViews/AlbumTile.hpp"

#include "Home/SymbolView.hpp"
#include "Library/PanePieces.hpp"
#include "MediaShell/Pluralize.hpp"
#include "MediaShell/TextStyle.hpp"

namespace orlen {

AlbumTile::AlbumTile(ArtworkLoader* loader)
    : Glib::ObjectBase("OrlenAlbumTile"),
      art_(loader, AlbumArtwork::Look{}),
      hover_(*this, [this] { restyle(); }),
      palette_(Palette::light()) {
    makePlain(open_);
    set_valign(Gtk::Align::START);
    art_.set_hexpand(true);
    // The control stands over the cover's bottom-trailing corner, 8 in; it
    // is the tile's sibling of the open button, not inside it, so a press on
    // it is its alone. It is made when first shown: most tiles never show it.
    signal_get_child_position().connect(
        [this](Gtk::Widget* child, Gdk::Rectangle& place) {
            if (!control_ || child != control_) return false;
            const int side = 38;
            place = Gdk::Rectangle(art_.get_width() - 8 - side, art_.get_height() - 8 - side, side, side);
            return true;
        },
        false);
    column_.append(art_);
    // The tile's width never follows its texts.
    for (auto* label : {&title_, &artist_}) column_.append(oneLine(*label));
    open_.set_child(column_);
    set_child(open_);
    open_.signal_clicked().connect([this] {
        if (actions_.open) actions_.open();
    });
}

AlbumTile::AlbumTile(ArtworkLoader* loader, const AlbumGroup& album, const Palette& palette, bool isPlaying,
                     Actions actions)
    : AlbumTile(loader) {
    show(album, palette, isPlaying, std::move(actions));
}

std::string AlbumTile::accessibleName(const AlbumGroup& album) {
    return album.title() + ", " + album.artist() + ", " + Pluralize::tracks(std::int64_t(album.tracks().size()));
}

void AlbumTile::show(const AlbumGroup& album, const Palette& palette, bool isPlaying, Actions actions) {
    actions_ = std::move(actions);
    // A grid binds its cells again at every change: only what differs is set.
    // Copies of one album share its fields, so the title's address names it.
    const bool newAlbum = shown_ != &album.title() || albumID_ != album.id() || albumTitle_ != album.title() ||
                          artistText_ != album.artist() || tracks_ != album.tracks().size();
    const bool newPalette = !styled_ || !(*styled_ == palette);
    const bool newPlaying = isPlaying != isPlaying_;
    shown_ = &album.title();
    isPlaying_ = isPlaying;
    palette_ = palette;
    art_.setPalette(palette);
    art_.setArtwork(album.artworkURL());
    if (newAlbum) {
        albumID_ = album.id();
        albumTitle_ = album.title();
        artistText_ = album.artist();
        tracks_ = album.tracks().size();
        title_.set_text(album.title());
        artist_.set_text(album.artist());
        MusicLabel::set(open_, accessibleName(album));
    }
    if (newPalette) {
        styled_ = palette;
        TextStyles::apply(title_, 13, Pango::Weight::MEDIUM, palette.textPrimary);
        TextStyles::apply(artist_, 12, Pango::Weight::NORMAL, palette.textSecondary);
    }
    if (newAlbum || newPalette || newPlaying) restyle();
}

void AlbumTile::makeControl() {
    control_ = Gtk::make_managed<Gtk::Button>();
    makePlain(*control_);
    disc_ = Gtk::make_managed<RoundedBox>();
    disc_->set_size_request(38, 38);
    disc_->set_homogeneous(true);
    disc_->setShadow(0.35, 6, 2);
    control_->set_child(*disc_);
    control_->signal_clicked().connect([this] {
        if (actions_.play) actions_.play();
    });
    add_overlay(*control_);
}

void AlbumTile::restyle() {
    const bool shown = hover_.on() || isPlaying_;
    const std::string symbol = isPlaying_ ? "speaker.wave.2.fill" : "play.fill";
    symbol_ = symbol;
    if (!shown) {
        if (control_) control_->set_visible(false);
        return;
    }
    if (!control_) makeControl();
    control_->set_visible(true);
    MusicLabel::set(*control_, isPlaying_ ? std::string("Playing") : "Play " + albumTitle_);
    const std::string drawn = symbol + palette_.onAccent.cssHex();
    if (drawn != drawn_) {
        drawn_ = drawn;
        while (auto* child = disc_->get_first_child()) disc_->remove(*child);
        auto* glyph = Gtk::make_managed<SymbolView>(symbol, 15, palette_.onAccent);
        glyph->set_halign(Gtk::Align::CENTER);
        glyph->set_valign(Gtk::Align::CENTER);
        disc_->append(*glyph);
    }
    disc_->setFill(palette_.accent);
}

}  // namespace orlen
