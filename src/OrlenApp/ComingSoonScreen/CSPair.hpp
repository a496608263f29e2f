#pragma once
// Two pieces side by side when the width holds `needs`, else the first alone
// or the first over the second. Side by side the second is `secondWidth`
// wide, `gap` after the first, both at the top; the first takes the rest.
// Narrow, `Narrow::alone` hides the second, `Narrow::stacked` sets it `gap`
// below the first at its natural width (leading). `shown` hears true or
// false each time the wide or the narrow arrangement comes on screen.
#include <functional>
#include <optional>

#include <gtkmm/widget.h>

#include "QXMenuKit/QXChildRelease.hpp"

namespace orlen {

class CSPair : public Gtk::Widget {
public:
    enum class Narrow { alone, stacked };
    CSPair(Gtk::Widget& first, Gtk::Widget& second, double needs, double secondWidth, double gap, Narrow narrow,
           std::function<void(bool wide)> shown = {});
    ~CSPair() override;
    // Whether the last allocation set the pieces side by side; none before one.
    std::optional<bool> wide() const { return wide_; }
    bool fits(int width) const { return width >= needs_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    int secondNaturalWidth() const;
    // Unparents the children, once.
    void release();
    Gtk::Widget& first_;
    Gtk::Widget& second_;
    bool released_ = false;
    double needs_, secondWidth_, gap_;
    Narrow narrow_;
    std::function<void(bool)> shown_;
    std::optional<bool> wide_;
    qx::QXChildRelease letGo_{*this, [this] { release(); }};  // last: goes before what it lets go
};

}  // namespace orlen
