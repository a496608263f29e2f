#pragma once
// Waits on conditions rather than on the clock: the main loop has run what it
// had queued; a widget's frame clock has drawn a number of frames; the pointer
// events an xdotool move made have reached the toolkit. Each wait gives up at a
// generous ceiling and answers whether its condition came. The main loop's
// own waits (a condition, a drain) are in LoopWaits.hpp.
#include <memory>

#include <glib.h>
#include <gtk/gtk.h>

#include "Platform/MainQueue.hpp"
#include "support/LoopWaits.hpp"

namespace orlen::test {

// How long any of these waits is willing to wait on a machine under load.
inline constexpr double waitCeiling = 30;

// Waits until `widget`'s frame clock has begun `count` more frames (a tick
// callback keeps the clock running meanwhile), then runs what those frames
// queued. Two frames mean the first one's layout and paint are done. False
// when the widget is not mapped or the frames did not come in time.
[[nodiscard]] inline bool waitFrames(GtkWidget* widget, int count = 2, double ceiling = waitCeiling) {
    if (!gtk_widget_get_mapped(widget)) return false;
    auto ticks = std::make_shared<int>(0);
    auto* holder = new std::shared_ptr<int>(ticks);
    guint id = gtk_widget_add_tick_callback(
        widget,
        [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            ++**static_cast<std::shared_ptr<int>*>(data);
            return G_SOURCE_CONTINUE;
        },
        holder, [](gpointer data) { delete static_cast<std::shared_ptr<int>*>(data); });
    bool ok = MainQueue::runUntil([&] { return *ticks >= count || !gtk_widget_get_mapped(widget); }, ceiling);
    ok = ok && *ticks >= count;
    if (gtk_widget_get_mapped(widget)) gtk_widget_remove_tick_callback(widget, id);
    return drainMainLoop(ceiling) && ok;
}

// After an input event was made on the display: a round trip with the server
// puts every event it made before into this process's queue; the frames that
// follow deliver them (the toolkit hands out pointer motion at frame time).
[[nodiscard]] inline bool waitInputDelivered(GtkWidget* widget, double ceiling = waitCeiling) {
    gdk_display_sync(gtk_widget_get_display(widget));
    return waitFrames(widget, 2, ceiling);
}

}  // namespace orlen::test
