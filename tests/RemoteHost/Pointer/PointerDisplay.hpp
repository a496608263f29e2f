#pragma once
// One private 1280x800 Xvfb with openbox for this test program, with GTK
// opened on it; the process environment is left as it was.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "support/PrivateDisplay.hpp"

namespace orlen::test {

inline const std::string& pointerDisplay() {
    static std::string name = [] {
        static PrivateDisplay display;
        if (!display.start("1280x800x24")) return std::string();
        auto keep = [](const char* var) -> std::optional<std::string> {
            const char* v = std::getenv(var);
            return v ? std::optional<std::string>(v) : std::nullopt;
        };
        auto put = [](const char* var, const std::optional<std::string>& v) {
            if (v) setenv(var, v->c_str(), 1);
            else unsetenv(var);
        };
        auto oldDisplay = keep("DISPLAY"), oldBackend = keep("GDK_BACKEND");
        setenv("DISPLAY", display.name().c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        bool ok = gtk_init_check();
        if (ok) Gtk::init_gtkmm_internals();
        put("DISPLAY", oldDisplay);
        put("GDK_BACKEND", oldBackend);
        return ok ? display.name() : std::string();
    }();
    return name;
}

}  // namespace orlen::test
