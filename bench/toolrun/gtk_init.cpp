// A bare GTK 4 start: the cost every windowed program pays before its first line.
#include <gtk/gtk.h>

int main() {
    gtk_init();
    return 0;
}
