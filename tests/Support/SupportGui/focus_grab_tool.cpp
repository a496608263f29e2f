// A stand-in for a tool run that opens a window: it arms the focus guard the
// way the dispatch does, then shows a window the ordinary way, which a window
// manager gives the focus. Prints "focus taken" and ends with 0 when it saw
// its window become active (the guard was not armed); 2 when nothing happened
// within 20 s.
#include <iostream>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "Platform/NotificationCenter.hpp"
#include "Platform/WindowTracker.hpp"
#include "SupportSelftest/SelftestFocusGuard.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    // The run's notices and window tracker, as the process entry makes them.
    orlen::NotificationCenter center;
    orlen::WindowTracker windows(center);
    orlen::SelftestFocusGuard guard(center, windows);
    guard.armIfRequested(args);

    gtk_init();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int status = 2;
    windows.start();
    auto seen = center.observe(orlen::WindowTracker::didBecomeActive, [&](const orlen::Notification&) {
        std::cout << "focus taken\n";
        status = 0;
        g_main_loop_quit(loop);
    });
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "focus grab tool");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 120);
    gtk_widget_set_visible(window, TRUE);
    g_timeout_add_seconds(20, [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
    }, loop);
    g_main_loop_run(loop);
    std::cout.flush();
    return status;
}
