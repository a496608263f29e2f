#include "support/ToolkitWarnings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string>

namespace orlen::test {
namespace {

struct Passed {
    std::string_view domain;
    std::string_view part;  // a piece of the message that names its origin
};

// Messages from outside the program's own widgets, let through. Each entry
// names why the program cannot be held to it.
constexpr std::array passed{
    // The icon theme of the machine: a fresh CI machine has hicolor and no
    // full theme, and the toolkit's own widgets (an entry's clear icon, an
    // expander's arrow) ask for named icons it lacks.
    Passed{"Gtk", "was not found either"},
    // The tests' private session bus has no accessibility bus: the toolkit
    // says so once per program that did not turn accessibility off.
    Passed{"Gtk", "Unable to acquire the address of the accessibility bus"},
    // The toolkit's own file chooser files a chosen folder among the recent
    // ones under the application's name, which a test program has none of.
    Passed{"Gtk", "but no name of the application that is registering it was defined"},
    // GTK 4.8's X11 popup layout (gdk_x11_surface_layout_popup) takes the
    // monitor its anchor meets and, when the anchor meets none (a tooltip or
    // popover placed while its window is still being placed under a loaded
    // window manager), asks that none for its geometry. The program's own
    // calls take their monitor from the display's list or check for none.
    Passed{"Gdk", "gdk_monitor_get_geometry: assertion 'GDK_IS_MONITOR (monitor)' failed"},
};

std::mutex openLock;
std::vector<std::string>& openParts() {
    static std::vector<std::string> parts;
    return parts;
}

bool openFault(std::string_view message) {
    std::lock_guard lock(openLock);
    for (const auto& part : openParts())
        if (message.find(part) != std::string_view::npos) return true;
    return false;
}

// The toolkit's and GLib's own domains: a critical or warning of any of them
// is a call the program got wrong (a widget misused, a monitor asked for
// after it went, a source removed twice).
bool watched(std::string_view domain) {
    constexpr std::array<std::string_view, 6> domains{"Gtk", "Gdk", "Gsk", "GLib", "GLib-GObject", "GLib-GIO"};
    return std::find(domains.begin(), domains.end(), domain) != domains.end();
}

GLogWriterOutput checkedWrite(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    std::string_view domain, message;
    for (gsize i = 0; i < count; ++i) {
        const std::string_view key = fields[i].key;
        if (fields[i].length < 0 && (key == "GLIB_DOMAIN" || key == "MESSAGE")) {
            (key == "GLIB_DOMAIN" ? domain : message) = static_cast<const char*>(fields[i].value);
        }
    }
    const GLogWriterOutput out = g_log_writer_default(level, fields, count, nullptr);
    if (failsTest(domain, level, message))
        ADD_FAILURE() << "toolkit " << ((level & G_LOG_LEVEL_CRITICAL) ? "critical" : "warning") << " from "
                      << domain << ": " << message;
    return out;
}

}  // namespace

bool failsTest(std::string_view domain, GLogLevelFlags level, std::string_view message) {
    if (!(level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) || !watched(domain)) return false;
    for (const auto& p : passed)
        if (p.domain == domain && message.find(p.part) != std::string_view::npos) return false;
    return !openFault(message);
}

OpenToolkitFault::OpenToolkitFault(std::vector<std::string> parts) : parts_(std::move(parts)) {
    std::lock_guard lock(openLock);
    openParts().insert(openParts().end(), parts_.begin(), parts_.end());
}

OpenToolkitFault::~OpenToolkitFault() {
    std::lock_guard lock(openLock);
    auto& all = openParts();
    for (const auto& part : parts_)
        if (auto it = std::find(all.begin(), all.end(), part); it != all.end()) all.erase(it);
}

void watchToolkitWarnings() { g_log_set_writer_func(checkedWrite, nullptr, nullptr); }

}  // namespace orlen::test
