#pragma once
// A widget that draws nothing and, once it is in a window, keeps that window
// resizable and writes the window's shape to a log: "<label> window: resizable
// was <b>, now true", then, while the window settles (read again every 0.25 s,
// up to five times), its resizable flag, size and minimum size whenever they
// change. Main loop only.
#include <functional>
#include <string>

#include <gtkmm.h>

namespace orlen {

class WindowShapeReporter : public Gtk::Widget {
public:
    using Log = std::function<void(const std::string& line)>;
    WindowShapeReporter(std::string label, Log log);
    ~WindowShapeReporter() override;

    static constexpr int settleReads = 5;
    static constexpr unsigned settleIntervalMs = 250;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;

private:
    void placed();
    std::string shape(Gtk::Window& window) const;

    std::string label_;
    Log log_;
    Gtk::Window* window_ = nullptr;
    std::string lastShape_;
    int reads_ = 0;
    sigc::connection timer_;
};

}  // namespace orlen
