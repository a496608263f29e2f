// The act hook's fixture application: a GApplication registered under the id
// it is given (so it owns that name on the session bus) that runs until it is
// sent SIGTERM.
#include <gio/gio.h>
#include <glib-unix.h>

int main(int argc, char** argv) {
    if (argc != 2 || !g_application_id_is_valid(argv[1])) return 2;
    GApplication* app = g_application_new(argv[1], G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication* a, gpointer) {
                         g_application_hold(a);
                     }),
                     nullptr);
    g_unix_signal_add(SIGTERM, +[](gpointer a) -> gboolean {
        g_application_release(G_APPLICATION(a));
        g_application_quit(G_APPLICATION(a));
        return G_SOURCE_REMOVE;
    }, app);
    char* args[] = {argv[0], nullptr};
    const int status = g_application_run(app, 1, args);
    g_object_unref(app);
    return status;
}
