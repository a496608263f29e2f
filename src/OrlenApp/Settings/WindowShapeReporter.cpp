/*
 * An empty, zero-size widget starts a timed log of its window's shape. Realizing it runs
 * entered(), which makes the window resizable and arms awaitingLayout_; the next
 * size_allocate_vfunc() posts the first read to the main queue, and watch() takes over from there.
 * The watch state is a shared ShapeWatch kept by its own pending timer, so it needs nothing from
 * the widget once started.
 */
#include "Settings/WindowShapeReporter.hpp"

#include <cmath>
#include <cstdio>

#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

namespace {

// One watch of one window: the last shape written and the time read so far.
struct ShapeWatch {
    // A reference of the watch's own: the window outlives its wrapper if need be.
    GtkWindow* window = nullptr;
    std::string label;
    double seconds = 0;
    WindowShapeReporter::Log log;
    std::shared_ptr<Timeline> time;
    std::string last;
    double elapsed = 0;
    MainQueue::Timer next;
    // Runs when the last closure holding the watch is dropped, which is what releases the window.
    ~ShapeWatch() {
        if (window) g_object_unref(window);
    }
};

// Writes only on a change: last starts empty, so the first read produces a line.
void read(const std::shared_ptr<ShapeWatch>& watch) {
    const std::string now = WindowShapeReporter::shape(watch->window);
    if (now != watch->last) {
        watch->last = now;
        char at[32];
        std::snprintf(at, sizeof at, "%.2f", watch->elapsed);
        if (watch->log) watch->log(watch->label + " window: " + now + " [at " + at + "s]");
    }
    // Counts intervals, not clock time: after read 20 it is 5.00 and one more read is due, after
    // read 21 it is 5.25 and a five-second watch stops.
    watch->elapsed += WindowShapeReporter::readInterval;
    // The watch keeps itself alive through its next read, and ends after its last.
    if (watch->elapsed <= watch->seconds)
        watch->next = watch->time->after(WindowShapeReporter::readInterval, [watch] { read(watch); });
    else
        watch->next = {};
}

}  // namespace

WindowShapeReporter::WindowShapeReporter(std::string label, Log log, std::shared_ptr<Timeline> time)
    : Glib::ObjectBase("OrlenWindowShapeReporter"), label_(std::move(label)), log_(std::move(log)),
      time_(std::move(time)) {
    set_can_target(false);
    set_can_focus(false);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    signal_realize().connect([this] { entered(); });
}

WindowShapeReporter::~WindowShapeReporter() = default;

void WindowShapeReporter::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                                        int& natural_baseline) const {
    minimum = natural = 0;
    minimum_baseline = natural_baseline = -1;
}

std::string WindowShapeReporter::shape(GtkWindow* window) {
    GtkWidget* widget = GTK_WIDGET(window);
    int minW = 0, minH = 0;
    gtk_widget_get_size_request(widget, &minW, &minH);
    if (GtkWidget* child = gtk_window_get_child(window)) {
        int m = 0;
        gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &m, nullptr, nullptr, nullptr);
        // The larger of the requested size and the content's measured minimum. An unset request is
        // -1; without a child it stays so and is raised to 0 in the text below.
        minW = std::max(minW, m);
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, &m, nullptr, nullptr, nullptr);
        minH = std::max(minH, m);
    }
    // The toolkit has no maximum window size.
    const double unbounded = INFINITY;
    return std::string("resizable ") + (gtk_window_get_resizable(window) ? "true" : "false") + ", frame " +
           pt(gtk_widget_get_width(widget)) + "x" + pt(gtk_widget_get_height(widget)) + ", min " + pt(std::max(minW, 0)) + "x" +
           pt(std::max(minH, 0)) + ", max " + pt(unbounded) + "x" + pt(unbounded);
}

void WindowShapeReporter::watch(GtkWindow* window, const std::string& label, double seconds, Log log,
                                std::shared_ptr<Timeline> time) {
    auto state = std::make_shared<ShapeWatch>();
    state->window = GTK_WINDOW(g_object_ref(window));
    state->label = label;
    state->seconds = seconds;
    state->log = std::move(log);
    state->time = std::move(time);
    read(state);
}

void WindowShapeReporter::entered() {
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window) return;
    const bool was = window->get_resizable();
    if (!was) window->set_resizable(true);
    if (log_)
        log_(label_ + " window: resizable was " + (was ? "true" : "false") + ", now " +
             (window->get_resizable() ? "true" : "false"));
    // The first read waits for the window's first size: until then it has none.
    awaitingLayout_ = true;
}

void WindowShapeReporter::size_allocate_vfunc(int, int, int) {
    // Only the first allocation after entering starts a watch; later resizes are picked up by the
    // timed reads.
    if (!awaitingLayout_) return;
    awaitingLayout_ = false;
    // Read after this layout pass, outside it.
    MainQueue::post([this, alive = std::weak_ptr(alive_)] {
        // The widget may be gone by the time this runs, so alive_ is tested before this is used. A
        // widget that has left its window starts no watch.
        if (!alive.lock()) return;
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
            watch(window->gobj(), label_, watchSeconds, log_, time_);
    });
}

}  // namespace orlen
