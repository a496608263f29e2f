#pragma once
// What a container that keeps the children it made for a scrolled view
// draws of them: only those whose drawing meets the view. The toolkit's own
// drawing of a container hands the renderer every child, and the renderer
// then lays down the drawing of each one the view's clip hides (its paths
// built, its texts looked up, only to be clipped away), so a page scrolled a
// long way cost more at every frame for each row seen before. Every child is
// still drawn (its drawing kept by the toolkit, and its own redraws reaching
// the container as before), and the container learns from it where each
// drawing reaches, its place's or beyond; the container is drawn again when a
// child's drawing comes into the view or leaves it. Children are drawn in
// their order; with no view all of them show. Main thread only.
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glibmm/refptr.h>
#include <graphene.h>
#include <gtkmm/enums.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/widget.h>

namespace orlen {

class CSShownChildren {
public:
    explicit CSShownChildren(Gtk::Orientation orientation) : orientation_(orientation) {}
    CSShownChildren(const CSShownChildren&) = delete;
    CSShownChildren& operator=(const CSShownChildren&) = delete;

    // The span [from, to) of `container`'s own coordinates, along the
    // orientation, that its view shows now (none: all of it shows), told once
    // its children are placed.
    void view(Gtk::Widget& container, std::optional<std::pair<double, double>> span);
    // `container`'s drawing: the drawings of its children that meet the view.
    void snapshot(Gtk::Widget& container, const Glib::RefPtr<Gtk::Snapshot>& snapshot);
    // Children whose drawing the last snapshot showed.
    std::size_t shownCount() const { return shown_.size(); }

private:
    bool meets(const std::optional<graphene_rect_t>& drawing) const;

    Gtk::Orientation orientation_;
    std::optional<std::pair<double, double>> span_;
    std::vector<const GtkWidget*> shown_;  // in the children's order
    // Where each child's last drawing reaches, in the container's
    // coordinates (none: it drew nothing); the children of the last snapshot.
    std::unordered_map<const GtkWidget*, std::optional<graphene_rect_t>> drawings_;
};

}  // namespace orlen
