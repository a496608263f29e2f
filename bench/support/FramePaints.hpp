#pragma once
// Frames a window's clock has finished painting: how many, when the last one
// ended, and (while `recording`) when each ended.
#include <gtk/gtk.h>

#include <chrono>
#include <vector>

namespace orlen::bench {

struct Painted {
    int count = 0;
    std::chrono::steady_clock::time_point at{};
    std::vector<std::chrono::steady_clock::time_point> all;
    bool recording = false;
};

inline void watchPaints(GtkWidget* window, Painted& painted) {
    g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         auto* p = static_cast<Painted*>(data);
                         ++p->count;
                         p->at = std::chrono::steady_clock::now();
                         if (p->recording) p->all.push_back(p->at);
                     }),
                     &painted);
}

}  // namespace orlen::bench
