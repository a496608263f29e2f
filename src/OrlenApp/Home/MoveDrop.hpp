#pragma once
// Reordering by drag, shared by the home grid and the sidebar's rows: the drop
// area of one item (`MoveDrop`) and what marks the drop while a drag is over
// it. An item drags its id as text; dropping it on another item asks for a
// move of the dragged id before the target's. A drop of an item on itself
// moves nothing.
#include <functional>
#include <optional>
#include <string>

#include <gtkmm/droptarget.h>

namespace orlen {

struct MoveDrop {
    std::string target;
    // Once per completed drop of a different item: (dragged id, target id).
    std::function<void(const std::string& dragged, const std::string& target)> onMove;
    // The target's id when a drag enters, none when it leaves or drops.
    std::function<void(const std::optional<std::string>& id)> onHover;

    void entered() const;
    void exited() const;
    // The drop of `item` (none when the drag offers no text): the mark goes at
    // once; a different id is moved. Answers whether the drop was taken.
    bool perform(const std::optional<std::string>& item) const;

    // A text drop target on `widget` that moves and reports to `drop`.
    static Glib::RefPtr<Gtk::DropTarget> install(Gtk::Widget& widget, MoveDrop drop);

    // What an item shows while a drag is over it.
    enum class Mark { none, line, ring };
    // For the item `id`: nothing unless the drag is over it, and nothing for an
    // item over itself; the ring when the dragged item's parent is this item
    // (the drop tucks it back under its parent); else the line before it.
    static Mark mark(const std::string& id, const std::optional<std::string>& dragging,
                     const std::optional<std::string>& dropOver, const std::optional<std::string>& draggedParent);
};

}  // namespace orlen
