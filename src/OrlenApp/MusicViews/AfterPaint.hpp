#pragma once
// A call after each frame a widget's frame clock paints, for as long as it is
// held: work that waits for the frame it would otherwise slow down.
#include <functional>

#include <gtkmm/widget.h>

typedef struct _GdkFrameClock GdkFrameClock;

namespace orlen {

class AfterPaint {
public:
    AfterPaint() = default;
    ~AfterPaint();
    AfterPaint(const AfterPaint&) = delete;
    AfterPaint& operator=(const AfterPaint&) = delete;

    // Calls `call` after every frame `widget`'s clock paints from now on (the
    // call may stop it); false, and nothing held, when the widget has no
    // frame clock (it is drawn off screen).
    bool start(Gtk::Widget& widget, std::function<void()> call);
    void stop();
    bool on() const { return clock_ != nullptr; }
    // Asks the clock for a frame.
    void requestFrame();

private:
    static void painted(AfterPaint* self);

    GdkFrameClock* clock_ = nullptr;
    unsigned long handler_ = 0;
    std::function<void()> call_;
};

}  // namespace orlen
