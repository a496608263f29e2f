/*
 * Decides what the library pane should hold and keeps one scrolled child showing it: a shelf page,
 * the music home, a stack of shelves, a grid or an empty notice. On a state change, refresh asks
 * choose for a description and compares it with the last one. A different description makes
 * rebuild replace the child; an equal one leads to update alone, which feeds new data to the
 * widgets already there. Grid cells are bound by position into `gridItems_`, which counts as
 * current only while its recorded revision equals the state's.
 */
#include "Library/LibraryGrid.hpp"

#include <gio/gio.h>

#include "Library/ItemTile.hpp"

namespace orlen {

namespace {

bool isAudio(const UnifiedItem& item) { return item.entry.kind == "audio"; }

std::vector<UnifiedItem> keepWatchingOf(ShellState& state) {
    // A search hides the part-watched items, so the shelf gets an empty list here, in line with
    // the same test in choose.
    if (!state.search.get().empty()) return {};
    return state.keepWatching().copy();
}

}  // namespace

// Reads the state and changes nothing in it. The order of the tests is the priority: a focused
// shelf page, then the music home, then entries, then the empty notice.
LibraryGrid::Choice LibraryGrid::choose(ShellState& state, bool musicHome) {
    Choice c;
    if (state.shelfFocus.get()) {
        c.kind = Kind::page;
        c.page = state.shelfFocus.get();
        return c;
    }
    MusicQueue* music = state.music.get();
    // The music home needs a view to make it, at least one album, and a selection that is either
    // empty or the first album's peer; for another peer the ordinary entries are shown.
    if (musicHome && state.mode.get() == ShellState::Mode::music && music && !music->albumList().empty() &&
        (!state.selectedPeer.get() || state.selectedPeer.get() == music->firstAlbumPeer())) {
        c.kind = Kind::musicHome;
        return c;
    }
    const ItemList& items = state.items();
    const bool keepWatching = state.search.get().empty() && !state.keepWatching().empty();
    if (!items.empty() || keepWatching) {
        bool films = false, tracks = false;
        for (const auto& item : items) (isAudio(item) ? tracks : films) = true;
        // Shelves need both sorts in the full mode. With 12 films and no tracks the result is a
        // grid, as a films shelf alone would add nothing.
        if (state.mode.get() == ShellState::Mode::all && films && tracks) {
            c.kind = Kind::shelves;
            if (keepWatching) c.shelves.push_back(ShelfID::keepWatching);
            c.shelves.push_back(ShelfID::films);
            c.shelves.push_back(ShelfID::music);
        } else {
            c.kind = Kind::grid;
            if (keepWatching && state.mode.get() != ShellState::Mode::music) c.shelves.push_back(ShelfID::keepWatching);
        }
        return c;
    }
    c.kind = Kind::empty;
    c.hasPeers = !state.model.peerStatus().empty();
    // A note belongs to one source, so with no peer selected there is none to show.
    if (const auto& peer = state.selectedPeer.get()) {
        const auto& notes = state.sourceNotes.get();
        if (auto it = notes.find(*peer); it != notes.end()) c.note = it->second;
    }
    return c;
}

LibraryGrid::LibraryGrid(ShellState& state, const Palette& palette, ArtworkLoader* loader, MusicViews music)
    : state_(state), palette_(palette), loader_(loader), music_(std::move(music)) {
    PaneGrid::installStyle();
    add_css_class("orlen-pane-scroll");
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_has_frame(false);
    set_vexpand(true);
    set_hexpand(true);
    gridModel_ = PositionModel::create();
    changed_ = state_.changed.connect([this] { refresh(); });
    refresh();
}

LibraryGrid::~LibraryGrid() {
    changed_.disconnect();
    // The child goes first, while the members its cells bind through still exist; the reference to
    // the model is given up after that.
    unset_child();
    g_object_unref(gridModel_);
}

void LibraryGrid::setPalette(const Palette& palette) {
    if (palette == palette_) return;
    palette_ = palette;
    // The choice does not depend on colours, so without this refresh would find it equal and skip
    // the rebuild.
    built_ = false;
    refresh();
}

void LibraryGrid::refresh() {
    // A new query starts at the top, scrolled there while the child on screen
    // still holds the rows it has placed: a list finds the row a new value
    // shows among its placed rows, and a refill's rows (or a new grid's) are
    // placed only at the next frame.
    if (query_ && currentQuery() != *query_) get_vadjustment()->set_value(0);
    Choice next = choose(state_, bool(music_.home));
    // Starting a search while part-watched items exist drops their shelf from the choice and so
    // rebuilds; further letters only update, as long as the kind stays the same.
    if (!built_ || next != choice_) {
        choice_ = std::move(next);
        rebuild();
    } else {
        update();
    }
}

Shelf* LibraryGrid::shelf(ShelfID id) const {
    for (auto* s : shelves_)
        if (s->id() == id) return s;
    return nullptr;
}

void LibraryGrid::rebuild() {
    built_ = true;
    // These point at widgets owned by the child, which is about to go, so they are cleared before
    // it is removed.
    shelves_.clear();
    page_ = nullptr;
    empty_ = nullptr;
    musicHome_ = nullptr;
    grid_ = nullptr;
    // With no items, a cell bound before update has run finds its position out of range and is
    // left alone.
    gridItems_ = {};
    gridRevision_ = -1;
    unset_child();

    auto stack = [] {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 26);
        box->set_margin_top(18);
        box->set_margin_bottom(18);
        return box;
    };
    auto makeShelf = [this](ShelfID id) {
        std::vector<UnifiedItem> items =
            id == ShelfID::keepWatching ? keepWatchingOf(state_) : state_.items(id).copy();
        auto* shelf = Gtk::make_managed<Shelf>(id, std::move(items), state_, palette_, loader_);
        shelves_.push_back(shelf);
        return shelf;
    };

    switch (choice_.kind) {
    case Kind::page:
        page_ = Gtk::make_managed<ShelfPage>(*choice_.page, state_, palette_, loader_);
        set_child(*page_);
        break;
    case Kind::musicHome:
        musicHome_ = music_.home(state_, *state_.music.get(), palette_);
        // The factory may return null, in which case the pane stays without a child.
        if (musicHome_) set_child(*musicHome_);
        break;
    case Kind::shelves: {
        auto* box = stack();
        for (ShelfID id : choice_.shelves) box->append(*makeShelf(id));
        set_child(*box);
        break;
    }
    case Kind::grid: {
        grid_ = PaneGrid::make(gridModel_, state_, loader_,
                               [this](EntryCell& cell, unsigned at) { bindGridCell(cell, at); });
        if (choice_.shelves.empty()) {
            grid_->add_css_class("orlen-pane-grid-alone");
            set_child(*grid_);
        } else {
            auto* box = stack();
            box->set_margin_bottom(0);
            // For a grid, choose adds no shelf other than this one, so a list that is not empty
            // can only mean keep watching.
            box->append(*makeShelf(ShelfID::keepWatching));
            box->append(*grid_);
            set_child(*box);
        }
        break;
    }
    case Kind::empty: {
        auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        frame->set_size_request(-1, EmptyLibraryState::minimumHeight);
        frame->set_hexpand(true);
        frame->set_vexpand(true);
        empty_ = Gtk::make_managed<EmptyLibraryState>(palette_, choice_.hasPeers, choice_.note);
        empty_->set_vexpand(true);
        frame->append(*empty_);
        set_child(*frame);
        break;
    }
    }
    // A new grid has no entries until this call fills it, and the query it shows is recorded here
    // too.
    update();
}

void LibraryGrid::update() {
    // Kept for the next refresh, which compares it with the state to tell a new query from new
    // data.
    query_ = currentQuery();
    if (page_) page_->update(palette_);
    for (auto* shelf : shelves_)
        shelf->update(shelf->id() == ShelfID::keepWatching ? keepWatchingOf(state_) : state_.items(shelf->id()).copy(),
                      palette_);
    if (grid_) {
        // Items and revision are taken together and before the refill, because binding checks one
        // and indexes the other.
        gridItems_ = state_.items();
        gridRevision_ = state_.revision.get();
        // Every cell again, so tiles on screen show the new progress too.
        PaneGrid::refill(gridModel_, *grid_, unsigned(gridItems_.size()),
                         [this](EntryCell& cell, unsigned at) { bindGridCell(cell, at); });
    }
}

// Only mode, search text and peer count as the query, so entries arriving or progress changing do
// not scroll the pane to the top.
LibraryGrid::Query LibraryGrid::currentQuery() const {
    return Query{state_.mode.get(), state_.search.get(), state_.selectedPeer.get()};
}

void LibraryGrid::bindGridCell(EntryCell& cell, unsigned position) {
    // A new sweep replaced the items this list points into; the refresh it
    // scheduled binds again.
    if (gridRevision_ != state_.revision.get() || position >= gridItems_.size()) return;
    cell.showItem(gridItems_[position], palette_, std::nullopt);
}

// Searches the children the grid holds now and skips hidden ones, so a position that has no
// visible cell gives null even if it is in the list.
LibraryTile* LibraryGrid::gridTileAt(unsigned position) const {
    if (!grid_) return nullptr;
    for (auto* child = grid_->get_first_child(); child; child = child->get_next_sibling()) {
        auto* cell = dynamic_cast<EntryCell*>(child->get_first_child());
        if (cell && child->get_visible() && cell->position == position) return cell->tile();
    }
    return nullptr;
}

}  // namespace orlen
