#include "Library/Shelf.hpp"

#include <gtk/gtk.h>
#include <algorithm>

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stylecontext.h>

#include "Library/ItemTile.hpp"
#include "MediaShell/Pluralize.hpp"
#include "MediaShell/TextStyle.hpp"
#include "QXMenuKit/QXDisplayStyle.hpp"

namespace orlen {

namespace {

Glib::RefPtr<Gtk::SelectionModel> noSelection(GListModel* model) {
    g_object_ref(model);
    return Glib::wrap(GTK_SELECTION_MODEL(gtk_no_selection_new(model)), false);
}

// The cells a view has made, kept when it lets go of them for the next cells
// it asks for. GTK makes a new list item for every position that comes into
// view or into the model and destroys the one that left, so without this every
// keystroke of a search and every scrolled row would build its tiles afresh
// (buttons, labels, menus, actions). The pool holds a reference to each cell it
// keeps; a cell without a parent is free.
class CellPool {
public:
    // GTK 4.8's grid keeps list items for 30 rows of columns (the list view
    // 200), and a changed model gets its new ones before the old ones go:
    // room for both at grids up to 17 columns wide.
    static constexpr std::size_t capacity = 1024;
    CellPool() = default;
    CellPool(const CellPool&) = delete;
    CellPool& operator=(const CellPool&) = delete;
    ~CellPool() {
        for (const auto& kept : cells_) g_object_unref(kept.cell->gobj());
    }
    // A free cell, or none; the caller gives it a parent at once.
    EntryCell* take() {
        for (auto& kept : cells_)
            if (!gtk_widget_get_parent(GTK_WIDGET(kept.cell->gobj()))) {
                kept.inUse = true;
                return kept.cell;
            }
        return nullptr;
    }
    // Keeps a new cell while there is room.
    void hold(EntryCell& cell) {
        if (cells_.size() >= capacity) return;
        g_object_ref(cell.gobj());
        cells_.push_back({&cell, true});
    }
    // Cells let go of since the last call drop what they were loading.
    void setAsideReleased() {
        for (auto& kept : cells_)
            if (kept.inUse && !gtk_widget_get_parent(GTK_WIDGET(kept.cell->gobj()))) {
                kept.inUse = false;
                kept.cell->setAside();
            }
    }

private:
    struct Kept {
        EntryCell* cell;
        bool inUse;
    };
    std::vector<Kept> cells_;
};

// Cells are sized when made: the grid counts its columns from them before any is bound.
Glib::RefPtr<Gtk::SignalListItemFactory> cellFactory(ShellState& state, ArtworkLoader* loader,
                                                     std::function<void(EntryCell&)> setup,
                                                     std::function<void(EntryCell&, unsigned)> bind) {
    auto factory = Gtk::SignalListItemFactory::create();
    auto pool = std::make_shared<CellPool>();
    factory->signal_setup().connect(
        [&state, loader, pool, setup = std::move(setup)](const Glib::RefPtr<Gtk::ListItem>& li) {
            li->set_activatable(false);
            if (auto* kept = pool->take()) {
                li->set_child(*kept);
                return;
            }
            auto* cell = Gtk::make_managed<EntryCell>(state, loader);
            cell->set_size_request(int(Shelf::tileWidth), -1);
            if (setup) setup(*cell);
            li->set_child(*cell);
            pool->hold(*cell);
        });
    factory->signal_teardown().connect([pool](const Glib::RefPtr<Gtk::ListItem>&) { pool->setAsideReleased(); });
    factory->signal_bind().connect([bind = std::move(bind)](const Glib::RefPtr<Gtk::ListItem>& li) {
        if (auto* cell = dynamic_cast<EntryCell*>(li->get_child())) {
            cell->position = li->get_position();
            bind(*cell, cell->position);
            // The toolkit's own holder of the cell takes the keyboard focus
            // in the list: read as what the tile inside it is read as.
            if (auto* holder = cell->get_parent(); holder && cell->tile())
                gtk_accessible_update_property(GTK_ACCESSIBLE(holder->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                               cell->tile()->accessibilityText().c_str(), -1);
        }
    });
    return factory;
}

}  // namespace

// ---- EntryCell ----

EntryCell::EntryCell(ShellState& state, ArtworkLoader* loader)
    : Gtk::Box(Gtk::Orientation::VERTICAL), state_(state), loader_(loader) {
    set_valign(Gtk::Align::START);
}

void EntryCell::showItem(const UnifiedItem& item, const Palette& palette, std::optional<double> ratio) {
    if (show_) show_->set_visible(false);
    if (!item_) {
        item_ = Gtk::make_managed<ItemTile>(state_, loader_);
        append(*item_);
    }
    item_->set_visible(true);
    const bool mine = item.peer == state_.myPeerName.get();
    item_->show(item, palette, mine, state_.progress(item), ratio);
}

void EntryCell::showEntry(const ShelfEntry& entry, const Palette& palette, std::optional<double> ratio) {
    if (const auto* film = entry.filmItem()) return showItem(*film, palette, ratio);
    const Show& show = *entry.showValue();
    if (item_) item_->set_visible(false);
    if (!show_) {
        show_ = Gtk::make_managed<ShowTile>(state_, loader_);
        append(*show_);
    }
    show_->set_visible(true);
    show_->show(show, palette, show.peer == state_.myPeerName.get(), ratio);
}

void EntryCell::setAside() {
    if (item_) item_->artwork().setArtwork(std::nullopt);
    if (show_) show_->artwork().setArtwork(std::nullopt);
}

LibraryTile* EntryCell::tile() const {
    if (item_ && item_->get_visible()) return item_;
    if (show_ && show_->get_visible()) return show_;
    return nullptr;
}

// ---- The pane's grids ----

void PaneGrid::installStyle() {
    qx::QXDisplayStyle::install(
        gdk_display_get_default(), "orlen-pane-grid",
        "listview.orlen-shelf-row, gridview.orlen-pane-grid { background: none; }\n"
        "listview.orlen-shelf-row { padding: 0 18px; }\n"
        "listview.orlen-shelf-row > row { padding: 0; margin: 0; border: none; background: none; }\n"
        "gridview.orlen-pane-grid { padding: 0 9px; }\n"
        "gridview.orlen-pane-grid.orlen-pane-grid-alone { padding-top: 18px; }\n"
        "gridview.orlen-pane-grid > child { padding: 0; margin: 0; border: none; background: none; }\n"
        "scrolledwindow.orlen-pane-scroll, scrolledwindow.orlen-pane-scroll > viewport { background: none; }\n");
}

Gtk::GridView* PaneGrid::make(GListModel* model, ShellState& state, ArtworkLoader* loader,
                              std::function<void(EntryCell&, unsigned)> bind) {
    installStyle();
    auto* grid = Gtk::make_managed<PaneGridView>(
        noSelection(model), cellFactory(
                                state, loader,
                                [](EntryCell& cell) {
                                    // Columns 18 apart (9 each side, and 9 more of the
                                    // grid's own padding at the edges), rows 22 apart.
                                    cell.set_margin_start(9);
                                    cell.set_margin_end(9);
                                    cell.set_margin_bottom(22);
                                },
                                std::move(bind)));
    grid->add_css_class("orlen-pane-grid");
    grid->set_single_click_activate(false);
    grid->set_vexpand(true);
    return grid;
}

void PaneGrid::refill(GListModel* model, Gtk::Widget& view, unsigned size,
                      const std::function<void(EntryCell&, unsigned)>& bind) {
    // Bound before the resize: cells it adds are bound by the view itself.
    for (auto* child = view.get_first_child(); child; child = child->get_next_sibling()) {
        auto* cell = dynamic_cast<EntryCell*>(child->get_first_child());
        if (cell && cell->position < size) bind(*cell, cell->position);
    }
    PositionModel::resize(model, size);
}

PaneGridView::PaneGridView(const Glib::RefPtr<Gtk::SelectionModel>& model,
                           const Glib::RefPtr<Gtk::ListItemFactory>& factory)
    : Glib::ObjectBase("OrlenPaneGridView"), Gtk::GridView(model, factory) {
    // The library's items; a shelf's own page names it after the shelf.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Library", -1);
    set_min_columns(1);
    set_max_columns(1);
}

void PaneGridView::size_allocate_vfunc(int width, int height, int baseline) {
    // `width` is inside the grid's 9 px padding, so (W - 18) / 186 columns of
    // the full width W is width / 186; whatever the theme pads around each
    // cell widens the pitch so that the tiles keep their 168 px.
    const int pitch = int(Shelf::tileWidth + Shelf::spacing) + themePadding_;
    const auto columns = guint(std::clamp(width / std::max(pitch, 1), 1, 64));
    if (columns != get_max_columns()) {
        set_max_columns(columns);
        set_min_columns(columns);
    }
    Gtk::GridView::size_allocate_vfunc(width, height, baseline);
    for (auto* child = get_first_child(); child; child = child->get_next_sibling()) {
        auto* cell = child->get_first_child();
        if (!cell || !child->get_visible()) continue;
        const int padding =
            std::max(0, child->get_width() - cell->get_width() - cell->get_margin_start() - cell->get_margin_end());
        if (padding != themePadding_) {
            themePadding_ = padding;
            Glib::signal_idle().connect_once(sigc::mem_fun(*this, &PaneGridView::queue_resize));
        }
        break;
    }
}

// ---- Shelf ----

ShelfRow::ShelfRow() : Glib::ObjectBase("OrlenShelfRow") {
    set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
    add_css_class("orlen-pane-scroll");
    set_has_frame(false);
}

void ShelfRow::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::ScrolledWindow::size_allocate_vfunc(width, height, baseline);
    if (width == told_) return;
    told_ = width;
    // Told after the allocation: the shelf's header may change its size.
    Glib::signal_idle().connect_once(sigc::bind(sigc::mem_fun(widthChanged, &sigc::signal<void(int)>::emit), width));
}

Shelf::Shelf(ShelfID id, std::vector<UnifiedItem> items, ShellState& state, const Palette& palette,
             ArtworkLoader* loader)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10), id_(id), state_(state), palette_(palette), loader_(loader) {
    PaneGrid::installStyle();
    header_.set_margin_start(int(inset));
    header_.set_margin_end(int(inset));
    title_.set_text(std::string(id.title()));
    title_.set_valign(Gtk::Align::BASELINE);
    count_.set_valign(Gtk::Align::BASELINE);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    makePlain(seeAll_);
    seeAllLabel_.set_text("See All");
    seeAll_.set_child(seeAllLabel_);
    seeAll_.set_valign(Gtk::Align::BASELINE);
    seeAll_.set_visible(false);
    seeAll_.signal_clicked().connect([this] { state_.shelfFocus = std::optional<ShelfID>(id_); });
    header_.append(title_);
    header_.append(count_);
    header_.append(*spacer);
    header_.append(seeAll_);
    append(header_);

    model_ = PositionModel::create();
    auto factory = cellFactory(state, loader, {}, [this](EntryCell& cell, unsigned at) { bind(cell, at); });
    list_ = Gtk::make_managed<Gtk::ListView>(noSelection(model_), factory);
    list_->set_orientation(Gtk::Orientation::HORIZONTAL);
    // The shelf's row is read by the shelf's title.
    gtk_accessible_update_property(GTK_ACCESSIBLE(list_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   std::string(id.title()).c_str(), -1);
    list_->add_css_class("orlen-shelf-row");
    row_.set_child(*list_);
    row_.widthChanged.connect([this](int width) {
        rowWidth_ = width;
        restyle();
    });
    append(row_);
    update(std::move(items), palette);
}

Shelf::~Shelf() { g_object_unref(model_); }

void Shelf::update(std::vector<UnifiedItem> items, const Palette& palette) {
    palette_ = palette;
    entries_ = ShelfGrouping::group(items);
    PaneGrid::refill(model_, *list_, unsigned(entries_.size()),
                     [this](EntryCell& cell, unsigned at) { bind(cell, at); });
    restyle();
}

bool Shelf::overflows() const {
    return ShelfMetrics::overflows(std::int64_t(entries_.size()), rowWidth_, tileWidth, spacing, inset);
}

void Shelf::restyle() {
    TextStyles::apply(title_, 17, Pango::Weight::SEMIBOLD, palette_.textPrimary);
    count_.set_text(std::to_string(entries_.size()));
    TextStyles::apply(count_, TextStyle::caption, palette_.textSecondary);
    TextStyles::apply(seeAllLabel_, TextStyle::callout, Pango::Weight::MEDIUM, palette_.accentText);
    const bool show = overflows();
    seeAll_.set_visible(show);
    if (show)
        setAccessibleDescription(seeAll_, "Shows all " + std::to_string(entries_.size()) + " in " +
                                              std::string(id_.title()));
}

void Shelf::bind(EntryCell& cell, unsigned position) {
    if (position >= entries_.size()) return;
    cell.set_margin_start(position == 0 ? 0 : int(spacing));
    cell.showEntry(entries_[position], palette_, id_.ratio());
}

LibraryTile* Shelf::tileAt(unsigned position) const {
    for (auto* row = list_->get_first_child(); row; row = row->get_next_sibling()) {
        auto* cell = dynamic_cast<EntryCell*>(row->get_first_child());
        if (cell && row->get_visible() && cell->position == position) return cell->tile();
    }
    return nullptr;
}

// ---- See All page ----

ShelfPage::ShelfPage(ShelfID shelf, ShellState& state, const Palette& palette, ArtworkLoader* loader)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 16),
      shelf_(shelf),
      state_(state),
      palette_(palette),
      loader_(loader),
      back_("chevron.left", 14, palette.accentText) {
    set_margin_top(18);
    set_margin_bottom(18);
    header_.set_margin_start(18);
    header_.set_margin_end(18);
    back_.setAccessibleLabel("Back to the library");
    back_.signal_clicked().connect([this] { state_.shelfFocus = std::optional<ShelfID>(); });
    title_.set_text(std::string(shelf.title()));
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    header_.append(back_);
    header_.append(title_);
    header_.append(count_);
    header_.append(*spacer);
    append(header_);
    model_ = PositionModel::create();
    grid_ = PaneGrid::make(model_, state, loader, [this](EntryCell& cell, unsigned at) { bind(cell, at); });
    gtk_accessible_update_property(GTK_ACCESSIBLE(grid_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   std::string(shelf.title()).c_str(), -1);
    append(*grid_);
    update(palette);
}

ShelfPage::~ShelfPage() { g_object_unref(model_); }

void ShelfPage::update(const Palette& palette) {
    palette_ = palette;
    entries_ = ShelfGrouping::group(state_.items(shelf_).copy());
    back_.setSymbol("chevron.left", palette.accentText);
    TextStyles::apply(title_, 22, Pango::Weight::SEMIBOLD, palette.textPrimary);
    count_.set_text(Pluralize::items(std::int64_t(entries_.size())));
    TextStyles::apply(count_, TextStyle::callout, palette.textSecondary);
    PaneGrid::refill(model_, *grid_, unsigned(entries_.size()),
                     [this](EntryCell& cell, unsigned at) { bind(cell, at); });
}

void ShelfPage::bind(EntryCell& cell, unsigned position) {
    if (position < entries_.size()) cell.showEntry(entries_[position], palette_, shelf_.ratio());
}

}  // namespace orlen
