// The peer of the warm-channel memory figure: the least a WebKitGTK program
// needs to show one page (a window, one web view with every setting left as
// it comes). Usage: bench_oneview_page <url>. Prints "loaded" once the page
// has loaded, then keeps it until its standard input closes.
#include <atomic>
#include <cstdio>
#include <thread>

#include <gtk/gtk.h>
#include <webkit/webkit.h>
#include "support/ProgramDrawing.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_oneview_page <url>\n");
        return 2;
    }
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    gtk_init();
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
    GtkWidget* web = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), web);
    gtk_window_present(GTK_WINDOW(window));
    bool loaded = false;
    g_signal_connect(web, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                         if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                     }),
                     &loaded);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web), argv[1]);
    while (!loaded) g_main_context_iteration(nullptr, TRUE);
    std::printf("loaded\n");
    std::fflush(stdout);
    std::atomic<bool> closed{false};
    std::thread reader([&] {
        while (std::getchar() != EOF) {
        }
        closed = true;
        g_main_context_wakeup(nullptr);
    });
    while (!closed) g_main_context_iteration(nullptr, TRUE);
    reader.join();
    gtk_window_destroy(GTK_WINDOW(window));
    return 0;
}
