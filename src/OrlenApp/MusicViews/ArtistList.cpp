/*
 * Fills a vertical box with artist rows, at most one of them expanded into a sideways strip of
 * album tiles. `update` filters the artists and either rebuilds the rows or, when nothing they
 * were built from has changed, only hands the existing tiles their inputs again. A click on a row
 * changes `open_` and queues the same `rebuild`. `rows_`, `tiles_` and `tileAlbums_` describe the
 * children now in the box, so `rebuild` empties and refills them along with it.
 */
#include "MusicViews/ArtistList.hpp"

#include <glibmm/main.h>
#include <gtkmm/scrolledwindow.h>

#include "Home/SymbolView.hpp"
#include "Library/PanePieces.hpp"
#include "MediaShell/Pluralize.hpp"
#include "MediaShell/TextStyle.hpp"
#include "MusicViews/MusicRules.hpp"

namespace orlen {

// Tracks are matched by id. With no current track, or an album without tracks, the answer is
// false.
bool holdsCurrent(const AlbumGroup& album, const std::optional<AlbumTrack>& current) {
    if (!current) return false;
    for (const auto& t : album.tracks())
        if (t.id() == current->id()) return true;
    return false;
}

ArtistList::ArtistList(MusicState& music, const Palette& palette, std::string query, ArtworkLoader* loader)
    : Glib::ObjectBase("OrlenArtistList"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      music_(music),
      palette_(palette),
      query_(std::move(query)),
      loader_(loader) {
    set_hexpand(true);
    // `shown_` is still empty here, so one matching artist is enough to force the first build.
    // With no match both lists are empty and the box stays without children.
    update(query_, palette);
}

void ArtistList::update(const std::string& query, const Palette& palette) {
    auto artists = ArtistSearch::filter(music_.artists.get(), query);
    // Two slots per artist: artist 2 has its first album's title address in slot 4 and its name's
    // in slot 5. The addresses are only compared, never read through.
    std::vector<const void*> shown;
    for (const auto& a : artists) {
        shown.push_back(a.albums().empty() ? nullptr : &a.albums().front().title());
        shown.push_back(&a.name());
    }
    // The size test comes first: equal sizes mean equally many artists, which keeps the index into
    // `artists_` in range.
    const bool same = shown.size() == shown_.size() && palette == palette_ && [&] {
        for (std::size_t i = 0; i < artists.size(); ++i)
            if (artists[i].name() != artists_[i].name() || shown[2 * i] != shown_[2 * i]) return false;
        return true;
    }();
    // Stored only after the comparison above, which needs the old palette, and before both paths
    // below, which draw with the new one.
    query_ = query;
    palette_ = palette;
    if (!same) {
        artists_ = std::move(artists);
        shown_ = std::move(shown);
        rebuild();
        return;
    }
    const auto current = music_.current();
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const AlbumGroup& album = tileAlbums_[i];
        tiles_[i]->show(album, palette_, holdsCurrent(album, current),
                        {[this, album] { music_.openAlbum = album; }, [this, album] { music_.play(album); }});
    }
}

// Taking the children out leaves the pointers in `rows_` and `tiles_` stale, so the lists are
// cleared before anything else runs.
void ArtistList::rebuild() {
    while (auto* child = get_first_child()) remove(*child);
    rows_.clear();
    tiles_.clear();
    tileAlbums_.clear();
    const auto current = music_.current();
    for (const auto& artist : artists_) {
        // `open_` is kept when a search hides its artist, so that artist comes back expanded.
        const bool expanded = open_ == artist.id();
        auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        auto* button = Gtk::make_managed<Gtk::Button>();
        makePlain(*button);
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        row->set_margin_start(18);
        row->set_margin_end(18);
        row->set_margin_top(9);
        row->set_margin_bottom(9);
        auto* chevron = Gtk::make_managed<SymbolView>(expanded ? "chevron.down" : "chevron.right", 11,
                                                      palette_.textSecondary);
        chevron->set_size_request(14, -1);
        chevron->set_valign(Gtk::Align::CENTER);
        row->append(*chevron);
        auto* name = Gtk::make_managed<Gtk::Label>(artist.name());
        name->set_ellipsize(Pango::EllipsizeMode::END);
        TextStyles::apply(*name, 14, Pango::Weight::MEDIUM, palette_.textPrimary);
        row->append(*name);
        auto* counts = Gtk::make_managed<Gtk::Label>(Pluralize::albums(std::int64_t(artist.albums().size())) +
                                                     " \u00b7 " +
                                                     Pluralize::tracks(std::int64_t(artist.trackCount())));
        TextStyles::apply(*counts, TextStyle::caption, palette_.textSecondary);
        row->append(*counts);
        auto* spacer = Gtk::make_managed<Gtk::Box>();
        spacer->set_hexpand(true);
        row->append(*spacer);
        button->set_child(*row);
        const std::string key = artist.id();
        button->signal_clicked().connect([this, key] {
            if (open_ == key)
                open_.reset();
            else
                open_ = key;
            // Built again on the next turn: the button pressed goes with it.
            Glib::signal_idle().connect_once(sigc::mem_fun(*this, &ArtistList::rebuild));
        });
        rows_.push_back(button);
        block->append(*button);
        if (expanded) {
            auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
            // EXTERNAL lets the strip be wider than the list without a scrollbar and without
            // forcing the list's width; NEVER makes the height follow the tiles.
            scroller->set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
            scroller->set_has_frame(false);
            scroller->set_propagate_natural_height(true);
            scroller->add_css_class("orlen-pane-scroll");
            auto* tiles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
            tiles->set_valign(Gtk::Align::START);
            // 44 is the row's margin 18, the chevron's 14 and the spacing 12, so the tiles start
            // where the name does.
            tiles->set_margin_start(44);
            tiles->set_margin_end(44);
            tiles->set_margin_bottom(12);
            for (const auto& album : artist.albums()) {
                auto* tile = Gtk::make_managed<AlbumTile>(
                    loader_, album, palette_, holdsCurrent(album, current),
                    AlbumTile::Actions{[this, album] { music_.openAlbum = album; },
                                       [this, album] { music_.play(album); }});
                // Ten albums ask for at least 10 * 150 + 9 * 16 + 2 * 44 = 1732 across, which the
                // scroller takes up.
                tile->set_size_request(150, -1);
                tile->set_hexpand(false);
                tiles->append(*tile);
                tiles_.push_back(tile);
                // Pushed in step with `tiles_`: `update` pairs the two by index.
                tileAlbums_.push_back(album);
            }
            scroller->set_child(*tiles);
            block->append(*scroller);
        }
        append(*block);
        auto* divider = Gtk::make_managed<PaintedBox>();
        divider->set_size_request(-1, 1);
        divider->setColor(palette_.textSecondary, 0.12);
        divider->set_margin_start(18);
        append(*divider);
    }
}

}  // namespace orlen
