#pragma once
// The first of its children whose natural height at the allocated width fits
// the allocated height, the others hidden (the last when none fits); the one
// shown sits at the top, as high as it asks at that width (no higher than
// the allocation), so its children need no alignment of their own. It asks
// the first child's natural height and no less than the last's. `shown`
// hears the child each time one comes on screen (and again when a child was
// made in that allocation), not when it goes. A child
// between the first and the last may be given as its maker: it is made only
// when the choice comes to it, so a height that holds the first makes none
// of them.
#include <functional>
#include <vector>

#include <gtkmm/widget.h>

namespace orlen {

class CSFirstFit : public Gtk::Widget {
public:
    explicit CSFirstFit(std::function<void(Gtk::Widget& shown)> shown = {});
    ~CSFirstFit() override;
    void append(Gtk::Widget& child);
    // A child made when first needed (never the first or the last one).
    void appendLater(std::function<Gtk::Widget*()> make);
    // The child on screen since the last allocation; -1 before one.
    int current() const { return current_; }
    // In order; none for a child not made yet.
    const std::vector<Gtk::Widget*>& children() const { return children_; }
    // The child a size would show (making those it has to measure).
    std::size_t choose(int width, int height);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    int naturalHeight(const Gtk::Widget& child, int width) const;
    // The height the child on screen is given: its own at `width`, within `height`.
    int placedHeight(const Gtk::Widget& child, int width, int height) const;
    Gtk::Widget& made(std::size_t index);
    // Unparents the children made.
    void release();
    std::function<void(Gtk::Widget&)> shown_;
    std::vector<Gtk::Widget*> children_;
    std::vector<std::function<Gtk::Widget*()>> makers_;
    int current_ = -1;
};

}  // namespace orlen
