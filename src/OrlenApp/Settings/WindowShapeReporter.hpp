#pragma once
// A widget that draws nothing and, each time it enters a window, keeps that
// window resizable and writes the window's shape to a log: first
// "<label> window: resizable was <b>, now <b>", then, read at once and every
// 0.25 s for five seconds (21 reads), "<label> window: resizable <b>, frame
// <w>x<h>, min <w>x<h>, max <w>x<h> [at <t>s]" whenever the shape differs
// from the last one written. The toolkit has no window frame or maximum size:
// the frame is the window's size, the minimum the content's measured minimum,
// and the maximum is unbounded. A watch holds its window until its last read,
// even when the window closes sooner or the widget goes. Main loop only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

namespace orlen {

class Timeline;

class WindowShapeReporter : public Gtk::Widget {
public:
    using Log = std::function<void(const std::string& line)>;
    static constexpr double watchSeconds = 5.0;
    static constexpr double readInterval = 0.25;

    // The lines go to `log`; the reads after the first are timed on `time`.
    WindowShapeReporter(std::string label, Log log, std::shared_ptr<Timeline> time);
    ~WindowShapeReporter() override;

    // Reads `window` at once and then every 0.25 s for `seconds`, writing
    // each changed shape.
    static void watch(GtkWindow* window, const std::string& label, double seconds, Log log,
                      std::shared_ptr<Timeline> time);
    // "resizable <b>, frame <w>x<h>, min <w>x<h>, max <w>x<h>".
    static std::string shape(GtkWindow* window);
    // A size as the lines write it: its integer part, or "unbounded" when it
    // is not finite or at least 1,000,000.
    static std::string pt(double value);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void entered();

    std::string label_;
    Log log_;
    std::shared_ptr<Timeline> time_;
    // Entered a window whose first layout has not come yet.
    bool awaitingLayout_ = false;
    // Held weakly by the read that waits for the layout.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
