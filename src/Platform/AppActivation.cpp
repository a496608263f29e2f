/*
 * Presents windows or asks other programs to activate through a replaceable table of three
 * functions. The public calls copy the table in force and run the copy; exchange swaps in another
 * one and hands back the former. The prohibited flag is tested inside the platform's functions, so
 * exchanged calls run whatever it says.
 */
#include "Platform/AppActivation.hpp"

#include <atomic>
#include <mutex>

#include <gio/gio.h>

#include "Platform/LoadedToolkit.hpp"
#include "Platform/Log.hpp"

namespace orlen {

namespace {

std::atomic<bool> isProhibited{false};

void presentWithFocus(GObject* window) {
    if (isProhibited) return;
    auto* toolkit = LoadedToolkit::get();
    if (!toolkit) return;  // no toolkit in this process: nothing to present
    // Without a window the toolkit's first toplevel is presented; with none open nothing happens.
    // g_list_model_get_item hands over a reference, released after use.
    if (!window) {
        GListModel* toplevels = toolkit->toplevels();
        if (g_list_model_get_n_items(toplevels) == 0) return;
        auto* first = static_cast<GObject*>(g_list_model_get_item(toplevels, 0));
        toolkit->present(first);
        g_object_unref(first);
        return;
    }
    toolkit->present(window);
}

bool callActivate(const RunningApplication& app) {
    if (isProhibited) return false;
    if (app.busName.empty()) {
        presentWithFocus(nullptr);
        return true;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        Log::line(std::string("AppActivation: no session bus: ") + (error ? error->message : "?"));
        g_clear_error(&error);
        return false;
    }
    GVariantBuilder platformData;
    g_variant_builder_init(&platformData, G_VARIANT_TYPE("a{sv}"));
    // Blocks the caller for up to 5000 ms. The call consumes the floating parameter tuple, and
    // g_variant_new empties the builder, so neither is freed here.
    GVariant* reply = g_dbus_connection_call_sync(bus, app.busName.c_str(), app.objectPath.c_str(),
                                                  "org.freedesktop.Application", "Activate",
                                                  g_variant_new("(a{sv})", &platformData), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        Log::line("AppActivation: " + app.busName + " did not activate: " + (error ? error->message : "?"));
        g_clear_error(&error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

std::mutex callsLock;
AppActivation::Calls& current() {
    // Allocated and never deleted, so calls made while statics are destroyed at exit still find a
    // table.
    static auto* calls = new AppActivation::Calls(AppActivation::platformCalls());
    return *calls;
}

AppActivation::Calls inForce() {
    // The copy is made under the lock and run outside it, so a replaced call may use exchange
    // without deadlocking.
    std::lock_guard g(callsLock);
    return current();
}

}  // namespace

void AppActivation::setProhibited(bool prohibited) { isProhibited = prohibited; }
bool AppActivation::prohibited() { return isProhibited; }

AppActivation::Calls AppActivation::platformCalls() {
    return {presentWithFocus, presentWithFocus, callActivate};
}

AppActivation::Calls AppActivation::exchange(Calls calls) {
    std::lock_guard g(callsLock);
    std::swap(current(), calls);
    return calls;
}

void AppActivation::activateIgnoringOthers(GObject* window) { inForce().activateIgnoringOthers(window); }
void AppActivation::activate(GObject* window) { inForce().activate(window); }
bool AppActivation::activateOther(const RunningApplication& app) { return inForce().activateOther(app); }

}  // namespace orlen
