/*
 * Translates GTK drop-target signals into hover reports and move requests. `install` copies the
 * `MoveDrop` into the signal handlers, so the caller's object need not outlive the call; a drop is
 * read as text and goes through `perform`. `mark` is separate and keeps no state: the view passes
 * in the ids it tracks from `onHover`.
 */
#include "Home/MoveDrop.hpp"

#include <glibmm/value.h>

namespace orlen {

void MoveDrop::entered() const {
    if (onHover) onHover(target);
}

void MoveDrop::exited() const {
    if (onHover) onHover(std::nullopt);
}

bool MoveDrop::perform(const std::optional<std::string>& item) const {
    exited();
    if (!item) return false;
    // Dropping "a" on "b" calls onMove("a", "b"); "a" on "a" skips the move but still counts as
    // taken.
    if (*item != target && onMove) onMove(*item, target);
    return true;
}

Glib::RefPtr<Gtk::DropTarget> MoveDrop::install(Gtk::Widget& widget, MoveDrop drop) {
    auto area = Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::MOVE);
    area->signal_enter().connect(
        [drop](double, double) {
            drop.entered();
            return Gdk::DragAction::MOVE;
        },
        false);
    area->signal_motion().connect([](double, double) { return Gdk::DragAction::MOVE; }, false);
    area->signal_leave().connect([drop] { drop.exited(); });
    area->signal_drop().connect(
        [drop](const Glib::ValueBase& value, double, double) {
            std::optional<std::string> item;
            if (G_VALUE_HOLDS_STRING(value.gobj())) {
                const char* text = g_value_get_string(value.gobj());
                if (text) item = std::string(text);
            }
            return drop.perform(item);
        },
        false);
    widget.add_controller(area);
    return area;
}

MoveDrop::Mark MoveDrop::mark(const std::string& id, const std::optional<std::string>& dragging,
                              const std::optional<std::string>& dropOver,
                              const std::optional<std::string>& draggedParent) {
    if (dropOver != id) return Mark::none;
    if (dragging == id) return Mark::none;
    // With "b" under parent "a", dragging "b" over "a" gives the ring, over "c" the line.
    if (dragging && draggedParent == id) return Mark::ring;
    return Mark::line;
}

}  // namespace orlen
