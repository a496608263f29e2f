#include "MusicViews/MusicHome.hpp"

#include <algorithm>
#include <cmath>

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

// One place of the album grid: 9 in from both sides (18 between columns
// with the grid's own 9 at its edges) and 22 above the next row. GTK keeps
// some 30 rows of places, most of them far off screen, so a place makes its
// tile only once it comes near the view or, a row after each painted frame,
// on an idle turn; until then it measures as its tile will with one-line
// texts, and draws nothing.
struct MusicHome::Cell : Gtk::Widget {
    explicit Cell(MusicHome& home) : Glib::ObjectBase("OrlenMusicCell"), home(home) {
        // Only places the tile: the tile's pieces are read by their own labels.
        g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
        set_size_request(int(AlbumGridColumns::minimum), -1);
        set_margin_start(9);
        set_margin_end(9);
        set_margin_bottom(int(AlbumGridColumns::rowSpacing));
        set_hexpand(true);
        set_halign(Gtk::Align::FILL);
        // A grid lets its places go as the toolkit's objects: the tile is
        // let go with its place, not after it.
        signal_destroy().connect([this] { letTileGo(); });
    }
    ~Cell() override { letTileGo(); }
    void letTileGo() {
        if (tile) tile->unparent();
        tile = nullptr;
    }
    MusicHome& home;
    AlbumTile* tile = nullptr;  // the child, once made
    unsigned position = 0;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override {
        if (tile) {
            tile->measure(orientation, for_size, minimum, natural, minimum_baseline, natural_baseline);
            return;
        }
        minimum_baseline = natural_baseline = -1;
        // A tile's width comes from its place, never from its texts.
        minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? 0 : home.expectedTileHeight(for_size);
    }
    void size_allocate_vfunc(int width, int height, int) override {
        if (tile) tile->size_allocate(Gtk::Allocation(0, 0, width, height), -1);
    }
};

// The album grid: the places it gives a place in view (GTK 4.8 allocates
// only those) make their tiles, and are placed again with them at once, in
// the same frame, at the height they kept for them.
struct MusicHome::Grid : PaneGridView {
    Grid(MusicHome& home, const Glib::RefPtr<Gtk::SelectionModel>& model,
         const Glib::RefPtr<Gtk::ListItemFactory>& factory)
        : Glib::ObjectBase("OrlenMusicGrid"), PaneGridView(model, factory), home(home) {}
    MusicHome& home;

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override {
        PaneGridView::size_allocate_vfunc(width, height, baseline);
        for (auto* child = get_first_child(); child; child = child->get_next_sibling()) {
            auto* cell = dynamic_cast<Cell*>(child->get_first_child());
            if (!cell || cell->tile || !child->get_visible()) continue;
            graphene_rect_t bounds;
            if (!gtk_widget_compute_bounds(child->gobj(), GTK_WIDGET(gobj()), &bounds) || bounds.size.height <= 0 ||
                bounds.origin.y + bounds.size.height < 0 || bounds.origin.y > float(height))
                continue;
            home.makeTile(*cell);
            const GtkAllocation place{int(std::lround(bounds.origin.x)), int(std::lround(bounds.origin.y)),
                                      int(std::lround(bounds.size.width)), int(std::lround(bounds.size.height))};
            gtk_widget_size_allocate(child->gobj(), &place, -1);
        }
    }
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
    // The text is a child of the button's box: GTK 4.8 does not name the button after it.
    MusicLabel::set(shuffleAll_, "Shuffle all");
    shuffleAll_.set_valign(Gtk::Align::CENTER);
    shuffleAll_.signal_clicked().connect([this] { music_.playAll(shuffleAllTracks(), true); });
    header_.append(shuffleAll_);
    home_.append(header_);

    // The grid.
    model_ = PositionModel::create();
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& li) {
        li->set_activatable(false);
        li->set_child(*Gtk::make_managed<Cell>(*this));
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& li) {
        if (auto* cell = dynamic_cast<Cell*>(li->get_child())) {
            cell->position = li->get_position();
            bind(*cell, cell->position);
        }
    });
    gridOwner_ = std::make_unique<Grid>(*this, noSelection(model_), factory);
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
    signal_map().connect([this] {
        warmPageOnIdle(true);
        followFrames(true);
    });
    signal_unmap().connect([this] {
        warmPageOnIdle(false);
        followFrames(false);
    });
}

MusicHome::~MusicHome() {
    warmPageOnIdle(false);
    followFrames(false);
    shellChanged_.disconnect();
    musicChanged_.disconnect();
    scroll_.unset_child();
    g_object_unref(model_);
}

void MusicHome::warmPageOnIdle(bool on) {
    warmFrames_.stop();
    if (!on || warmed_) return;
    // Drawn off screen (no frame clock): nothing waits for a click.
    warmFrames_.start(*this, Glib::PRIORITY_LOW, [this] { warmPage(); });
}

void MusicHome::followFrames(bool on) {
    tileFrames_.stop();
    if (!on) return;
    // After each painted frame, one row of the places still without a tile
    // makes its tiles; the frame they ask for brings the next row. Drawn off
    // screen (no frame clock), the allocation makes every tile in view.
    tileFrames_.start(*this, Glib::PRIORITY_LOW, [this] {
        if (tilesToMake()) makeTiles(grid_->get_max_columns());
    });
}

int MusicHome::expectedTileHeight(int width) const {
    // The lines' height is that of the grid's fonts: measured again only
    // when its context changes (a new font, scale or display).
    const auto context = grid_->get_pango_context();
    const guint serial = pango_context_get_serial(context->gobj());
    if (!linesHeight_ || linesSerial_ != serial) {
        linesHeight_ = AlbumTile::linesHeight(context);
        linesSerial_ = serial;
    }
    return (width >= 0 ? width : AlbumCover::sideWithoutWidth) + *linesHeight_;
}

void MusicHome::makeTile(Cell& cell) {
    if (cell.tile) return;
    // The tiles lay out their lines in the grid's own context: one for all
    // of them rather than one made for each.
    cell.tile = Gtk::make_managed<AlbumTile>(loader_, grid_->get_pango_context());
    cell.tile->set_parent(cell);
    bind(cell, cell.position);
    cell.queue_resize();
}

bool MusicHome::tilesToMake() const {
    for (auto* child = grid_->get_first_child(); child; child = child->get_next_sibling()) {
        auto* cell = dynamic_cast<Cell*>(child->get_first_child());
        if (cell && !cell->tile) return true;
    }
    return false;
}

void MusicHome::makeTiles(unsigned count) {
    for (auto* child = grid_->get_first_child(); child && count > 0; child = child->get_next_sibling()) {
        auto* cell = dynamic_cast<Cell*>(child->get_first_child());
        if (!cell || cell->tile) continue;
        makeTile(*cell);
        --count;
    }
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
    warmFrames_.stop();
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
        if (cell && cell->tile && cell->position < size) bind(*cell, cell->position);
    }
    PositionModel::resize(model_, size);
}

void MusicHome::bind(Cell& cell, unsigned position) {
    // A place without its tile yet is bound when it makes one.
    if (!cell.tile || position >= filtered_.size()) return;
    const AlbumGroup& album = filtered_[position];
    cell.tile->show(album, palette_, holdsCurrent(album, current_),
                    {[this, album] { music_.openAlbum = album; }, [this, album] { music_.play(album); }});
    // The toolkit's own holder of the place takes the keyboard focus in the
    // grid: read as the album's tile is read.
    if (auto* holder = cell.get_parent())
        gtk_accessible_update_property(GTK_ACCESSIBLE(holder->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       AlbumTile::accessibleName(album).c_str(), -1);
}

AlbumTile* MusicHome::tileAt(unsigned position) {
    for (auto* child = grid_->get_first_child(); child; child = child->get_next_sibling()) {
        auto* cell = dynamic_cast<Cell*>(child->get_first_child());
        if (cell && child->get_visible() && cell->position == position) {
            makeTile(*cell);
            return cell->tile;
        }
    }
    return nullptr;
}

std::vector<AlbumTile*> MusicHome::tiles() {
    std::vector<AlbumTile*> out;
    for (auto* child = grid_->get_first_child(); child; child = child->get_next_sibling()) {
        auto* cell = dynamic_cast<Cell*>(child->get_first_child());
        if (!cell || !child->get_visible()) continue;
        makeTile(*cell);
        out.push_back(cell->tile);
    }
    return out;
}

std::size_t MusicHome::tilesMade() const {
    std::size_t made = 0;
    for (auto* child = grid_->get_first_child(); child; child = child->get_next_sibling()) {
        auto* cell = dynamic_cast<Cell*>(child->get_first_child());
        if (cell && child->get_visible() && cell->tile) ++made;
    }
    return made;
}

}  // namespace orlen
