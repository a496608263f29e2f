#pragma once
// The inside of a calendar chip or tile, laid out and partly
// drawn by one widget rather than by boxes: a month grid of 42 cells has a
// few thousand of them to measure at every width the page asks, and each
// box costs a measure of all its children. Its texts (and a poster) stay
// widgets of their own, so they keep their caches, names and accessible
// texts; the channel's dot is drawn here.
//
// Placed as the boxes placed them:
//   episode  the show's name over a row of the channel's dot (8 wide, drawn
//            at 80 %, 2 below the row's top) and, 3 after it, the where line;
//            1 between the two rows;
//   poster   the poster (top), then, `spacing` after it, two texts one over
//            the other, 1 between (a grid's film chip, 5: title and access;
//            a timeline's episode tile, 6: code and show).
#include <memory>
#include <optional>

#include <gsk/gsk.h>

#include <gtkmm/widget.h>

#include "MediaShell/RGB.hpp"
#include "QXMenuKit/QXChildRelease.hpp"

namespace orlen {

class CSChipFace : public Gtk::Widget {
public:
    // `dot` and `outline` are the channel dot's fill and outline colours.
    static CSChipFace* episode(Gtk::Widget& name, Gtk::Widget& where, const RGB& dot, const RGB& outline);
    static CSChipFace* poster(Gtk::Widget& poster, Gtk::Widget& first, Gtk::Widget& second, int spacing);
    ~CSChipFace() override;

    // The channel's dot as an episode face draws it on its row (the row's
    // top left at `at`, on whole points), at `owner`'s scale: a new node
    // showing the picture of the row that `owner`'s display keeps for these
    // colours.
    static GskRenderNode* dotRow(const Gtk::Widget& owner, const RGB& dot, const RGB& outline,
                                 graphene_point_t at = GRAPHENE_POINT_INIT(0, 0));
    struct NodeUnref {
        void operator()(GskRenderNode* n) const { gsk_render_node_unref(n); }
    };
    using Node = std::unique_ptr<GskRenderNode, NodeUnref>;
    // A dot row as a face or chip draws it with its top left at (`x`, `y`):
    // the node made there at the first draw, and again when the place or the
    // scale changes (placed in the node, the row needs no move of its own).
    class DotRow {
    public:
        void draw(const Gtk::Widget& owner, GtkSnapshot* snapshot, int x, int y, const RGB& dot,
                  const RGB& outline);

    private:
        Node node_;
        int scale_ = 0;  // the scale it was made for
        int x_ = 0, y_ = 0;  // and the place
    };

    static constexpr int dotWidth = 8;
    static constexpr int dotRowHeight = 10;  // the dot and the 2 above it
    static constexpr int dotSpacing = 3;
    static constexpr int lineSpacing = 1;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    enum class Kind { episode, poster };
    CSChipFace(Kind kind, Gtk::Widget* lead, Gtk::Widget& first, Gtk::Widget* second);
    // Unparents the children, once.
    void release();
    // The texts' width beside the poster or under the name.
    int secondWidth(int width) const;

    Kind kind_;
    Gtk::Widget* lead_;  // the poster; none on an episode
    int spacing_ = 0;    // after the poster
    Gtk::Widget& first_;
    Gtk::Widget* second_;
    std::optional<RGB> dot_, outline_;
    int dotX_ = 0, dotY_ = 0;
    DotRow dotRow_;
    bool released_ = false;
    qx::QXChildRelease letGo_{*this, [this] { release(); }};  // last: goes before what it lets go
};

}  // namespace orlen
