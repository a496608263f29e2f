#pragma once
// A holder that brings its one child in from an edge with a fade and takes it
// out the same way in reverse, on a spring. While out it draws nothing and
// takes no pointer.
#include <cstdint>

#include <gtkmm.h>

#include "Motion/Motion.hpp"

namespace orlen {

class SlideFade : public Gtk::Box {
public:
    enum class Edge { top, leading };
    static constexpr double response = 0.28;
    static constexpr double damping = 0.86;

    explicit SlideFade(Edge edge);
    ~SlideFade() override;

    void setChild(Gtk::Widget& child);
    Gtk::Widget* child() const { return child_; }

    // Moves toward shown or hidden; without `animate`, or where the appearance
    // asks for reduced motion, it gets there at once.
    void setShown(bool shown, bool animate = true);
    bool shown() const { return target_ > 0.5; }
    // 0 hidden, 1 shown; the spring may overshoot slightly on the way.
    double progress() const { return value_; }
    bool animating() const { return tick_ != 0; }
    // Frames drawn while animating since the last setShown.
    int framesDrawn() const { return frames_; }

    // The spring every move here follows.
    static MotionCurve curve() { return MotionCurve::spring(response, damping); }

    sigc::signal<void(bool)> settled;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    static gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
    void finish();
    void applyVisibility();

    Edge edge_;
    Gtk::Widget* child_ = nullptr;
    double value_ = 0, from_ = 0, target_ = 0;
    std::int64_t start_ = -1;  // frame time of the first animated frame
    guint tick_ = 0;
    sigc::connection destroyed_;
    int frames_ = 0;
};

}  // namespace orlen
