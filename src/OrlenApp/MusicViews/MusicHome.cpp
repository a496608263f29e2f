#include "MusicViews/MusicHome.hpp"

#include <algorithm>

#include <gio/gio.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>

#include "Home/SymbolView.hpp"
#include "Library/PanePieces.hpp"
#include "Library/Shelf.hpp"
#include "MediaShell/Pluralize.hpp"
#include "MediaShell/TextStyle.hpp"
#include "QXMenuKit/QXDisplayStyle.hpp"

namespace orlen {

// One place of the album grid: the tile itself, 9 in from both sides (18
// between columns with the grid's own 9 at its edges) and 22 above the next
// row.
struct MusicHome::Cell : AlbumTile {
    Cell(ArtworkLoader* loader, Glib::RefPtr<Pango::Context> lines) : AlbumTile(loader, std::move(lines)) {
        set_size_request(int(AlbumGridColumns::minimum), -1);
        set_margin_start(9);
        set_margin_end(9);
        set_margin_bottom(int(AlbumGridColumns::rowSpacing));
        set_hexpand(true);
        set_halign(Gtk::Align::FILL);
    }
    unsigned position = 0;
};

namespace {

Glib::RefPtr<Gtk::SelectionModel> noSelection(GListModel* model) {
    g_object_ref(model);
    return Glib::wrap(GTK_SELECTION_MODEL(gtk_no_selection_new(model)), false);
}

}  // namespace

MusicHome::MusicHome(ShellState& state, MusicState& music, const Palette& palette, ArtworkLoader* loader)
    : Glib::ObjectBase("OrlenMusicHome"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      state_(state),
      music_(music),
      palette_(palette),
      loader_(loader) {
    PaneGrid::installStyle();
    // The theme spaces the boxes inside a grid's cells; a tile lays out its own.
    qx::QXDisplayStyle::install(gdk_display_get_default(), "orlen-music-grid",
                                "gridview.orlen-music-grid > child box { margin: 0; border-spacing: 0; }");
    set_hexpand(true);
    set_vexpand(true);

    // Header.
    header_.set_margin_start(18);
    header_.set_margin_end(18);
    header_.set_margin_top(18);
    toggles_.add_css_class("linked");
    toggles_.set_size_request(170, -1);
    toggles_.set_valign(Gtk::Align::CENTER);
    albumsToggle_.set_label("Albums");
    artistsToggle_.set_label("Artists");
    artistsToggle_.set_group(albumsToggle_);
    for (auto* t : {&albumsToggle_, &artistsToggle_}) {
        t->set_hexpand(true);
        toggles_.append(*t);
    }
    albumsToggle_.signal_toggled().connect([this] {
        if (!settingToggles_ && albumsToggle_.get_active()) music_.view = MusicState::MusicView::albums;
    });
    artistsToggle_.signal_toggled().connect([this] {
        if (!settingToggles_ && artistsToggle_.get_active()) music_.view = MusicState::MusicView::artists;
    });
    header_.append(toggles_);
    count_.set_valign(Gtk::Align::CENTER);
    header_.append(count_);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    header_.append(*spacer);
    spinner_.set_size_request(12, 12);
    spinner_.set_valign(Gtk::Align::CENTER);
    progress_.append(spinner_);
    progressText_.set_ellipsize(Pango::EllipsizeMode::END);
    progress_.append(progressText_);
    progress_.set_valign(Gtk::Align::CENTER);
    progress_.set_tooltip_text(progressTooltip);
    header_.append(progress_);
    makePlain(shuffleAll_);
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    label->append(*Gtk::make_managed<SymbolView>("shuffle", 13, palette.accentText));
    shuffleAllText_.set_text("Shuffle all");
    label->append(shuffleAllText_);
    shuffleAll_.set_child(*label);
    shuffleAll_.set_valign(Gtk::Align::CENTER);
    shuffleAll_.signal_clicked().connect([this] { music_.playAll(shuffleAllTracks(), true); });
    header_.append(shuffleAll_);
    home_.append(header_);

    // The grid.
    model_ = PositionModel::create();
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& li) {
        li->set_activatable(false);
        // The tiles lay out their lines in the grid's own context: one for
        // all of them rather than one made for each.
        li->set_child(*Gtk::make_managed<Cell>(loader_, grid_ ? grid_->get_pango_context() : Glib::RefPtr<Pango::Context>()));
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& li) {
        if (auto* cell = dynamic_cast<Cell*>(li->get_child())) {
            cell->position = li->get_position();
            bind(*cell, cell->position);
        }
    });
    gridOwner_ = std::make_unique<PaneGridView>(noSelection(model_), factory);
    grid_ = gridOwner_.get();
    grid_->add_css_class("orlen-pane-grid");
    grid_->add_css_class("orlen-music-grid");
    grid_->set_single_click_activate(false);
    grid_->set_vexpand(true);
    grid_->set_focusable(false);
    scroll_.add_css_class("orlen-pane-scroll");
    scroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroll_.set_has_frame(false);
    scroll_.set_vexpand(true);
    home_.append(scroll_);
    home_.set_vexpand(true);

    pageScroll_.add_css_class("orlen-pane-scroll");
    pageScroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    pageScroll_.set_has_frame(false);
    pageScroll_.set_vexpand(true);

    shellChanged_ = state_.changed.connect([this] { refresh(); });
    musicChanged_ = music_.changed.connect([this] { refresh(); });
    refresh();
    signal_map().connect([this] { warmPageOnIdle(true); });
    signal_unmap().connect([this] { warmPageOnIdle(false); });
}

MusicHome::~MusicHome() {
    warmPageOnIdle(false);
    shellChanged_.disconnect();
    musicChanged_.disconnect();
    scroll_.unset_child();
    g_object_unref(model_);
}

void MusicHome::forgetWarmClock() {
    if (!warmClock_) return;
    g_signal_handler_disconnect(warmClock_, warmPainted_);
    g_object_unref(warmClock_);
    warmClock_ = nullptr;
    warmPainted_ = 0;
}

void MusicHome::warmPageOnIdle(bool on) {
    warm_.disconnect();
    forgetWarmClock();
    if (!on || warmed_) return;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(gobj()));
    if (!clock) return;  // drawn off screen: nothing waits for a click
    warmClock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
    warmPainted_ = g_signal_connect_swapped(warmClock_, "after-paint", G_CALLBACK(+[](MusicHome* home) {
                                                if (home->warm_.connected()) return;
                                                home->warm_ = Glib::signal_idle().connect(
                                                    [home] {
                                                        home->warmPage();
                                                        return false;
                                                    },
                                                    Glib::PRIORITY_LOW);
                                            }),
                                            this);
}

void MusicHome::warmPage() {
    const auto& albums = music_.albums.get();
    if (albums.empty()) return;  // tried again at the next frame
    warmed_ = true;
    // No artwork loader: the page stands only to be measured, its cover is never asked for.
    AlbumPage page(state_, music_, albums.front(), palette_, nullptr);
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    page.measure(Gtk::Orientation::VERTICAL, std::max(get_width(), 600), minimum, natural, minimumBaseline,
                 naturalBaseline);
    // Its texts drawn once into a scratch mask: the glyphs are rendered (and
    // kept by their fonts) before the real page's first frame needs them.
    drawTexts(page);
    forgetWarmClock();
}

void MusicHome::drawTexts(Gtk::Widget& widget) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
        PangoLayout* layout = label->get_layout()->gobj();
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        if (w > 0 && h > 0) {
            cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, std::min(w, 2048), std::min(h, 256));
            cairo_t* cr = cairo_create(mask);
            pango_cairo_show_layout(cr, layout);
            cairo_destroy(cr);
            cairo_surface_destroy(mask);
        }
    }
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) drawTexts(*child);
}

void MusicHome::setNaturalHeight(bool on) {
    scroll_.set_propagate_natural_height(on);
    pageScroll_.set_propagate_natural_height(on);
}

std::vector<AlbumTrack> MusicHome::shuffleAllTracks() const {
    std::vector<AlbumTrack> tracks;
    for (const auto& album : filtered_) tracks.insert(tracks.end(), album.tracks().begin(), album.tracks().end());
    return tracks;
}

void MusicHome::show(bool page) {
    // Both stay children once added; the one not shown is hidden, so that
    // leaving the grid for a page (and back) keeps its cells as they are
    // instead of taking every one off the window and back.
    if (!home_.get_parent()) append(home_);
    if (page && !pageScroll_.get_parent()) append(pageScroll_);
    home_.set_visible(!page);
    if (pageScroll_.get_parent()) pageScroll_.set_visible(page);
}

void MusicHome::refresh() {
    current_ = music_.current();
    // The album page in the whole place.
    if (const auto& open = music_.openAlbum.get()) {
        if (!page_ || !(page_->album() == *open) || page_->album().id() != open->id()) {
            page_ = Gtk::make_managed<AlbumPage>(state_, music_, *open, palette_, loader_);
            pageScroll_.set_child(*page_);
        }
        if (artists_) {
            scroll_.unset_child();
            artists_ = nullptr;
        }
        show(true);
        return;
    }
    if (page_) {
        pageScroll_.unset_child();
        page_ = nullptr;
    }
    show(false);

    filter_.setAlbums(music_.albums.get());
    filtered_ = filter_.filter(state_.search.get());
    const bool artists = music_.view.get() == MusicState::MusicView::artists;
    settingToggles_ = true;
    (artists ? artistsToggle_ : albumsToggle_).set_active(true);
    settingToggles_ = false;

    count_.set_text(artists ? Pluralize::artists(std::int64_t(music_.artists.get().size()))
                            : Pluralize::albums(std::int64_t(filtered_.size())));
    TextStyles::apply(count_, TextStyle::caption, palette_.textSecondary);
    const auto& progress = music_.progressLine.get();
    progress_.set_visible(bool(progress));
    spinner_.set_spinning(bool(progress));
    progressText_.set_text(progress.value_or(""));
    TextStyles::apply(progressText_, TextStyle::caption, palette_.textSecondary);
    TextStyles::apply(shuffleAllText_, TextStyle::callout, Pango::Weight::MEDIUM, palette_.accentText);
    shuffleAll_.set_sensitive(!filtered_.empty());

    if (artists) {
        if (!artists_) {
            // A list shown again starts with every artist collapsed.
            artists_ = Gtk::make_managed<ArtistList>(music_, palette_, state_.search.get(), loader_);
            scroll_.set_child(*artists_);
        } else {
            artists_->update(state_.search.get(), palette_);
        }
        return;
    }
    if (artists_ || scroll_.get_child() != grid_) {
        artists_ = nullptr;
        scroll_.set_child(*grid_);
    }
    // The cells on screen bound again in place; only positions past the old
    // or new end go or come.
    const unsigned size = unsigned(filtered_.size());
    for (auto* child = grid_->get_first_child(); child; child = child->get_next_sibling()) {
        auto* cell = dynamic_cast<Cell*>(child->get_first_child());
        if (cell && cell->position < size) bind(*cell, cell->position);
    }
    PositionModel::resize(model_, size);
}

void MusicHome::bind(Cell& cell, unsigned position) {
    if (position >= filtered_.size()) return;
    const AlbumGroup& album = filtered_[position];
    cell.show(album, palette_, holdsCurrent(album, current_),
                    {[this, album] { music_.openAlbum = album; }, [this, album] { music_.play(album); }});
}

AlbumTile* MusicHome::tileAt(unsigned position) const {
    for (auto* child = grid_->get_first_child(); child; child = child->get_next_sibling()) {
        auto* cell = dynamic_cast<Cell*>(child->get_first_child());
        if (cell && child->get_visible() && cell->position == position) return cell;
    }
    return nullptr;
}

std::vector<AlbumTile*> MusicHome::tiles() const {
    std::vector<AlbumTile*> out;
    for (auto* child = grid_->get_first_child(); child; child = child->get_next_sibling()) {
        auto* cell = dynamic_cast<Cell*>(child->get_first_child());
        if (cell && child->get_visible()) out.push_back(cell);
    }
    return out;
}

}  // namespace orlen
