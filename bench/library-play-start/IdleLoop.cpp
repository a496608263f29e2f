// bench_library_play_idle FIGURE WORK_MS LIMIT_MS SECONDS: a shown window's
// main loop left idle for SECONDS on this display, its largest pause read by a
// 1 ms timer; prints FIGURE with WORK_MS (the pause measured during the work)
// beside that idle pause, or NOT MEASURED when the idle loop alone pauses past
// the limit.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtk/gtk.h>

#include "Platform/MainQueue.hpp"
#include "support/LoopGaps.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_library_play_idle FIGURE WORK_MS LIMIT_MS SECONDS\n");
        return 2;
    }
    if (!gtk_init_check()) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 960, 540);
    gtk_window_present(GTK_WINDOW(window));
    orlen::MainQueue::runUntil([&] { return gtk_widget_get_mapped(window); }, 30);
    orlen::bench::LoopGaps gaps;
    orlen::MainQueue::runFor(std::atof(argv[4]));
    const double idle = gaps.largestMs();
    orlen::bench::printGap(argv[1], std::atof(argv[2]), idle, std::atof(argv[3]),
                           "the program's check, worst of the starts, play to its 5 s reading");
    gtk_window_destroy(GTK_WINDOW(window));
    return 0;
}
