#include "ComingSoonScreen/CSShownChildren.hpp"

#include <gtk/gtk.h>

namespace orlen {

bool CSShownChildren::meets(const std::optional<graphene_rect_t>& drawing) const {
    if (!drawing) return false;
    if (!span_) return true;
    const bool across = orientation_ == Gtk::Orientation::HORIZONTAL;
    const double start = across ? drawing->origin.x : drawing->origin.y;
    const double size = across ? drawing->size.width : drawing->size.height;
    return start < span_->second && start + size > span_->first;
}

void CSShownChildren::view(Gtk::Widget& container, std::optional<std::pair<double, double>> span) {
    span_ = span;
    // Drawn again when what shows differs from what the last drawing showed,
    // or a child came whose drawing is not known yet.
    auto shown = shown_.begin();
    for (auto* c = container.get_first_child(); c; c = c->get_next_sibling()) {
        const auto drawing = drawings_.find(c->gobj());
        if (drawing == drawings_.end()) {
            container.queue_draw();
            return;
        }
        if (!meets(drawing->second)) continue;
        if (shown == shown_.end() || *shown != c->gobj()) {
            container.queue_draw();
            return;
        }
        ++shown;
    }
    if (shown != shown_.end()) container.queue_draw();
}

void CSShownChildren::snapshot(Gtk::Widget& container, const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    shown_.clear();
    drawings_.clear();
    for (auto* c = container.get_first_child(); c; c = c->get_next_sibling()) {
        // Each child drawn on a snapshot of its own (the node the toolkit
        // would have added here), to learn where its drawing reaches.
        GtkSnapshot* own = gtk_snapshot_new();
        gtk_widget_snapshot_child(container.gobj(), c->gobj(), own);
        GskRenderNode* node = gtk_snapshot_free_to_node(own);
        std::optional<graphene_rect_t> reach;
        if (node) {
            graphene_rect_t bounds;
            gsk_render_node_get_bounds(node, &bounds);
            reach = bounds;
        }
        drawings_[c->gobj()] = reach;
        if (node && meets(reach)) {
            shown_.push_back(c->gobj());
            gtk_snapshot_append_node(snapshot->gobj(), node);
        }
        if (node) gsk_render_node_unref(node);
    }
}

}  // namespace orlen
