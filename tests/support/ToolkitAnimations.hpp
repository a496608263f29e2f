#pragma once
// The toolkit's animation switch for one test, put back as it was: a switch
// slides before it reads flipped only while animations are on.
#include <gtk/gtk.h>

namespace orlen::test {

class ToolkitAnimations {
public:
    explicit ToolkitAnimations(bool on) {
        g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &was_, nullptr);
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", on ? TRUE : FALSE, nullptr);
    }
    ~ToolkitAnimations() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", was_, nullptr); }
    ToolkitAnimations(const ToolkitAnimations&) = delete;
    ToolkitAnimations& operator=(const ToolkitAnimations&) = delete;

private:
    gboolean was_ = TRUE;
};

}  // namespace orlen::test
