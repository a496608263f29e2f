#include "Settings/WindowShapeReporter.hpp"

namespace orlen {

WindowShapeReporter::WindowShapeReporter(std::string label, Log log)
    : Glib::ObjectBase("OrlenWindowShapeReporter"), label_(std::move(label)), log_(std::move(log)) {
    set_can_target(false);
    set_can_focus(false);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    signal_realize().connect([this] { placed(); });
}

WindowShapeReporter::~WindowShapeReporter() { timer_.disconnect(); }

void WindowShapeReporter::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                                        int& natural_baseline) const {
    minimum = natural = 0;
    minimum_baseline = natural_baseline = -1;
}

std::string WindowShapeReporter::shape(Gtk::Window& window) const {
    int minW = 0, minH = 0;
    window.get_size_request(minW, minH);
    if (auto* child = window.get_child()) {
        int m = 0, n = 0, mb = 0, nb = 0;
        child->measure(Gtk::Orientation::HORIZONTAL, -1, m, n, mb, nb);
        minW = std::max(minW, m);
        child->measure(Gtk::Orientation::VERTICAL, -1, m, n, mb, nb);
        minH = std::max(minH, m);
    }
    return label_ + " window: resizable " + (window.get_resizable() ? "true" : "false") + ", size " +
           std::to_string(window.get_width()) + "x" + std::to_string(window.get_height()) + ", minimum " +
           std::to_string(minW) + "x" + std::to_string(minH);
}

void WindowShapeReporter::placed() {
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window || window == window_) return;
    window_ = window;
    const bool was = window->get_resizable();
    if (!was) window->set_resizable(true);
    if (log_) log_(label_ + " window: resizable was " + (was ? "true" : "false") + ", now true");
    reads_ = 0;
    lastShape_.clear();
    timer_.disconnect();
    timer_ = Glib::signal_timeout().connect(
        [this] {
            if (!window_ || get_root() != window_) return false;
            auto now = shape(*window_);
            if (now != lastShape_) {
                lastShape_ = now;
                if (log_) log_(now);
            }
            return ++reads_ < settleReads;
        },
        settleIntervalMs);
}

}  // namespace orlen
