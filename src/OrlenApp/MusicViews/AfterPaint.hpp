#pragma once
// Work after each frame a widget's frame clock paints, for as long as it is
// held: work that waits for the frame it would otherwise slow down. It runs
// on an idle turn of the given priority (outside the clock's own signal),
// queued at most once.
#include <functional>

#include <glibmm/main.h>
#include <gtkmm/widget.h>

typedef struct _GdkFrameClock GdkFrameClock;

namespace orlen {

class AfterPaint {
public:
    AfterPaint() = default;
    ~AfterPaint();
    AfterPaint(const AfterPaint&) = delete;
    AfterPaint& operator=(const AfterPaint&) = delete;

    // Runs `work` after every frame `widget`'s clock paints from now on (the
    // work may stop it); false, and nothing held, when the widget has no
    // frame clock (it is drawn off screen).
    bool start(Gtk::Widget& widget, int idlePriority, std::function<void()> work);
    void stop();
    bool on() const { return clock_ != nullptr; }
    // Asks the clock for a frame.
    void requestFrame();

private:
    static void painted(AfterPaint* self);

    GdkFrameClock* clock_ = nullptr;
    unsigned long handler_ = 0;
    int priority_ = Glib::PRIORITY_LOW;
    std::function<void()> work_;
    sigc::connection idle_;
};

}  // namespace orlen
