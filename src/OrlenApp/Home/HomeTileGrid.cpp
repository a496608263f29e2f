#include "Home/HomeTileGrid.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <gtk/gtk.h>
#include <glibmm/main.h>
#include <gtkmm/snapshot.h>

namespace orlen {

HomeTileGridClass::HomeTileGridClass()
    : Glib::ExtraClassInit([](void* klass, void*) {
          GTK_WIDGET_CLASS(klass)->focus = [](GtkWidget* widget, GtkDirectionType direction) -> gboolean {
              auto* grid = dynamic_cast<HomeTileGrid*>(Glib::wrap_auto(G_OBJECT(widget), false));
              const auto d = static_cast<Gtk::DirectionType>(direction);
              if (grid && (d == Gtk::DirectionType::TAB_FORWARD || d == Gtk::DirectionType::TAB_BACKWARD))
                  return grid->tabFocus(d);
              auto* parent = GTK_WIDGET_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(widget)));
              return parent->focus(widget, direction);
          };
      }) {}

bool HomeTileGrid::tabFocus(Gtk::DirectionType direction) {
    const bool forward = direction == Gtk::DirectionType::TAB_FORWARD;
    const int count = static_cast<int>(cells_.size());
    int at = forward ? 0 : count - 1;
    if (Gtk::Widget* focused = get_focus_child()) {
        auto it = std::find(cells_.begin(), cells_.end(), focused);
        if (it != cells_.end()) at = static_cast<int>(it - cells_.begin()) + (forward ? 1 : -1);
    }
    for (; at >= 0 && at < count; at += forward ? 1 : -1)
        if (cells_[static_cast<size_t>(at)]->child_focus(direction)) return true;
    return false;
}

HomeTileGrid::HomeTileGrid(Handlers handlers)
    : Glib::ObjectBase("OrlenHomeTileGrid"),
      HomeTileGridClass(),
      handlers_(std::move(handlers)),
      driver_(*this, [this](double now) { return frame(now); }) {
    if (!handlers_.columns) throw std::invalid_argument("HomeTileGrid: the columns handler is empty");
    // Holds the tiles, each a button of its own.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    set_overflow(Gtk::Overflow::VISIBLE);
    popout_.set_parent(*this);
    popout_.setFrameLookup([this](const std::string& id) { return frameOf(id); });
}

HomeTileGrid::~HomeTileGrid() = default;

void HomeTileGrid::letGo() {
    preparing_.disconnect();
    for (auto* cell : cells_)
        if (cell->get_parent() == this) cell->unparent();
    cells_.clear();
    frames_.clear();
    popout_.unparent();
}

void HomeTileGrid::setCells(const std::vector<HomeTileCell*>& cells, bool slide) {
    for (auto* old : cells_)
        if (std::find(cells.begin(), cells.end(), old) == cells.end() && old->get_parent() == this) old->unparent();
    for (auto* cell : cells)
        if (cell->get_parent() != this) cell->insert_before(*this, popout_);
    cells_ = cells;
    // A slide asked for stays asked for until a layout makes it: another
    // change of the same order before that frame must not cancel it.
    slideNext_ = slideNext_ || slide;
    queue_resize();
}

void HomeTileGrid::setTelevision(bool on) {
    if (on == television_) return;
    television_ = on;
    // The count follows at once, before the next layout.
    if (width_ >= 0) computeColumns(width_);
    queue_resize();
}

void HomeTileGrid::computeColumns(double width) {
    columns_ = HomeGridLayout::columns(width, television_);
    handlers_.columns(columns_);
}

std::optional<qx::QXRect> HomeTileGrid::frameOf(const std::string& id) const {
    for (size_t i = 0; i < cells_.size() && i < frames_.size(); ++i)
        if (cells_[i]->id() == id) return qx::QXRect{frames_[i].x, frames_[i].y, frames_[i].width, frames_[i].height};
    return std::nullopt;
}

void HomeTileGrid::animate() {
    driver_.start();
    queue_allocate();
}

bool HomeTileGrid::frame(double now) {
    bool moving = false, scaling = false;
    for (auto* cell : cells_) {
        cell->set_opacity(cell->opacity(now));
        moving = moving || cell->moving(now);
        scaling = scaling || cell->focusLook.moving(now);
    }
    // A slide is drawn where the tile shows (see snapshot_vfunc) and needs no
    // layout; only a focus look on its way changes a tile's transform. A
    // frame with a layout also has GDK's X11 window ask the server for the
    // monitor and its work area again (four round trips), each a wait for the
    // display server, which on a busy machine costs the spring its slots.
    if (scaling || scaling_) queue_allocate();
    scaling_ = scaling;
    queue_draw();
    return moving;
}

bool HomeTileGrid::prepareOne() {
    if (!get_mapped()) return false;  // the next layout after mapping starts again
    std::optional<qx::QXRect> area = handlers_.visibleArea ? handlers_.visibleArea() : std::nullopt;
    const double middle = area ? area->midY() : 0;
    std::vector<std::pair<double, size_t>> order;
    for (size_t i = 0; i < cells_.size() && i < frames_.size(); ++i)
        if (cells_[i]->tile().needsPreparing())
            order.emplace_back(std::abs(frames_[i].y + frames_[i].height / 2 - middle), i);
    std::sort(order.begin(), order.end());
    for (const auto& [distance, i] : order)
        if (cells_[i]->tile().prepare()) return true;
    return false;
}

Gtk::SizeRequestMode HomeTileGrid::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void HomeTileGrid::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                                 int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    const int count = static_cast<int>(cells_.size());
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        minimum = 0;
        const auto& m = HomeGridLayout::metrics(television_);
        natural = static_cast<int>(3 * m.minWidth + 2 * m.spacing);
        return;
    }
    double width = for_size >= 0 ? for_size : (width_ >= 0 ? width_ : 940);
    minimum = natural = static_cast<int>(std::ceil(HomeGridLayout::height(width, count, television_)));
}

void HomeTileGrid::size_allocate_vfunc(int width, int height, int baseline) {
    if (width != width_ || columns_ == 0) {
        width_ = width;
        computeColumns(width);
    }
    const double now = motionNow();
    frames_ = HomeGridLayout::frames(width, static_cast<int>(cells_.size()), television_);
    for (size_t i = 0; i < cells_.size(); ++i) {
        HomeTileCell* cell = cells_[i];
        const auto& f = frames_[i];
        if (slideNext_ && cell->place && (cell->place->first != f.x || cell->place->second != f.y)) {
            // From where it shows now to its new place.
            double shownX = cell->place->first + cell->slideX.value(now);
            double shownY = cell->place->second + cell->slideY.value(now);
            cell->slideX.set(shownX - f.x);
            cell->slideY.set(shownY - f.y);
            cell->slideX.animate(0, HomeTileCell::reorderSpring(), now);
            cell->slideY.animate(0, HomeTileCell::reorderSpring(), now);
            driver_.start();
        } else if (!slideNext_ && cell->place && !cell->moving(now)) {
            // A slide left short of its place is put there; one that ended
            // there keeps its course (what it was and when it began).
            if (cell->slideX.value(now) != 0) cell->slideX.set(0);
            if (cell->slideY.value(now) != 0) cell->slideY.set(0);
        }
        cell->place = std::make_pair(f.x, f.y);
        cell->set_opacity(cell->opacity(now));
        double scale = cell->focusLook.scale(now);
        GskTransform* t = nullptr;
        // At its place: the slide is added where it is drawn.
        graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(f.x + f.width / 2),
                                                  static_cast<float>(f.y + f.height / 2));
        t = gsk_transform_translate(t, &at);
        t = gsk_transform_scale(t, static_cast<float>(scale), static_cast<float>(scale));
        graphene_point_t back = GRAPHENE_POINT_INIT(static_cast<float>(-f.width / 2), static_cast<float>(-f.height / 2));
        t = gsk_transform_translate(t, &back);
        gtk_widget_allocate(GTK_WIDGET(cell->gobj()), static_cast<int>(std::lround(f.width)),
                            static_cast<int>(std::lround(f.height)), -1, t);
    }
    slideNext_ = false;
    // Tiles off screen are drawn for the first time when they slide or scroll
    // in, and drawing a card costs several frames' worth of time: draw them
    // ahead, between frames, at the lowest priority.
    if (!preparing_.connected() &&
        std::any_of(cells_.begin(), cells_.end(), [](auto* c) { return c->tile().needsPreparing(); }))
        preparing_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &HomeTileGrid::prepareOne), Glib::PRIORITY_LOW);
    popout_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    if (popover_ && popover_->get_visible()) popover_->present();
}

void HomeTileGrid::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    std::optional<qx::QXRect> area = handlers_.visibleArea ? handlers_.visibleArea() : std::nullopt;
    const double now = motionNow();
    auto shown = [&](size_t i) {
        if (!area || i >= frames_.size()) return true;
        const auto& f = frames_[i];
        // Room for a lifted or sliding tile's shadow.
        const double reach = 40 + std::abs(cells_[i]->slideX.value(now)) + std::abs(cells_[i]->slideY.value(now));
        return f.x - reach < area->maxX() && f.x + f.width + reach > area->x && f.y - reach < area->maxY() &&
               f.y + f.height + reach > area->y;
    };
    // Each tile within a clip of its own reach (its shadow included): a faded
    // tile is composited through a layer no bigger than itself.
    auto draw = [&](size_t i) {
        if (i >= frames_.size()) {
            snapshot_child(*cells_[i], snapshot);
            return;
        }
        const auto& f = frames_[i];
        const double scale = cells_[i]->focusLook.scale(now), reach = 64;
        const double w = f.width * scale, h = f.height * scale;
        const double x = f.x + cells_[i]->slideX.value(now) + (f.width - w) / 2;
        const double y = f.y + cells_[i]->slideY.value(now) + (f.height - h) / 2;
        graphene_rect_t clip = GRAPHENE_RECT_INIT(static_cast<float>(x - reach), static_cast<float>(y - reach),
                                                  static_cast<float>(w + 2 * reach), static_cast<float>(h + 2 * reach));
        gtk_snapshot_push_clip(snapshot->gobj(), &clip);
        // Where the slide shows it now: the tile's allocation stays at its place.
        gtk_snapshot_save(snapshot->gobj());
        graphene_point_t slide = GRAPHENE_POINT_INIT(static_cast<float>(cells_[i]->slideX.value(now)),
                                                     static_cast<float>(cells_[i]->slideY.value(now)));
        gtk_snapshot_translate(snapshot->gobj(), &slide);
        snapshot_child(*cells_[i], snapshot);
        gtk_snapshot_restore(snapshot->gobj());
        gtk_snapshot_pop(snapshot->gobj());
    };
    // Resting tiles first, then the raised one with its shadow above them, then the pop-out.
    for (size_t i = 0; i < cells_.size(); ++i)
        if (!cells_[i]->focusLook.raised() && shown(i)) draw(i);
    for (size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i]->focusLook.raised() && shown(i)) draw(i);
    snapshot_child(popout_, snapshot);
}

}  // namespace orlen
