#pragma once
// The shared animated surface of the capability diagrams: a drawing area
// 132 px high drawn at an absolute time, so every diagram moves in step,
// keeps no animation state, and after a pause goes on at the current phase.
// It ticks at most 30 times a second, and not at all while animations are
// off or its window is hidden or minimised (GTK reports no occlusion, so a
// covered window still ticks). A canvas never shown draws once when drawn.
#include <cairomm/context.h>
#include <functional>
#include <memory>
#include <optional>

#include <gtkmm/drawingarea.h>
#include <sigc++/connection.h>

namespace qx {

// When the diagrams draw: `pinned` (a still render) wins, then 0 under
// reduced motion, else the frame's wall time as seconds since 2001-01-01 UTC.
struct QXFlowClock {
    static constexpr double referenceDate = 978307200;  // 2001-01-01T00:00:00Z, in Unix seconds
    std::optional<double> pinned;
    static double time(const std::optional<double>& pinned, bool reduceMotion, double unixSeconds) {
        if (pinned) return *pinned;
        return reduceMotion ? 0 : unixSeconds - referenceDate;
    }
};

// Whether a widget's window can be seen: mapped, and its toplevel neither
// hidden nor minimised. Reports each change on a later turn of the main
// loop; a report for a torn-down probe is dropped.
class QXOnScreenProbe {
public:
    QXOnScreenProbe(Gtk::Widget& widget, std::function<void(bool)> report);
    ~QXOnScreenProbe();
    bool visibleNow() const;

private:
    void watch();
    void publish();
    Gtk::Widget& widget_;
    std::function<void(bool)> report_;
    sigc::connection map_, unmap_, state_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class FlowCanvas : public Gtk::DrawingArea {
public:
    static constexpr int height = 132;
    static constexpr double frameInterval = 1.0 / 30;
    using Draw = std::function<void(const Cairo::RefPtr<Cairo::Context>&, double width, double height, double t)>;

    struct Options {
        QXFlowClock clock;
        // Whether the desktop's animations are off (GtkSettings:gtk-enable-animations false).
        std::function<bool()> reduceMotion;
        // The wall clock, in Unix seconds.
        std::function<double()> wall;
    };

    FlowCanvas(Draw draw, Options options);
    ~FlowCanvas() override;

    bool paused() const;
    bool onScreen() const { return onScreen_; }
    // How many times the surface was drawn (for the pause's tests and the benchmark).
    long framesDrawn() const { return frames_; }
    double currentTime() const;

private:
    void setOnScreen(bool value);
    void updateTicking();
    Draw draw_;
    Options options_;
    bool onScreen_ = false;
    long frames_ = 0;
    sigc::connection ticker_;
    std::unique_ptr<QXOnScreenProbe> probe_;
    sigc::connection animations_;
};

}  // namespace qx
