#include "Platform/RunningInstance.hpp"
#include "Core/CompilerAlarms.hpp"

#include <cstdio>
#include <functional>

#include <gio/gio.h>

#include "Platform/Environment.hpp"

namespace orlen {

std::string RunningInstance::applicationID(bool testInstance, const std::optional<std::string>& supportFolder,
                                           int pid) {
    if (!testInstance) return kBundleIdentifier;
    std::string seed = supportFolder && !supportFolder->empty() ? *supportFolder : "pid" + std::to_string(pid);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016zx", std::hash<std::string>{}(seed));
    // g++ 12 misreads the standard library's inlined string copy in this
    // concatenation as writing past its buffer (a known false alarm of its
    // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
    return std::string(kBundleIdentifier) + ".test.h" + hex;
ORLEN_STRING_COPY_ALARMS_ON
}

std::string RunningInstance::objectPath(const std::string& applicationID) {
    std::string path = "/" + applicationID;
    for (char& c : path) {
        if (c == '.') c = '/';
        else if (c == '-') c = '_';
    }
    return path;
}

std::string RunningInstance::uriOf(const std::string& argument) {
    GFile* file = g_file_new_for_commandline_arg(argument.c_str());
    gchar* uri = g_file_get_uri(file);
    std::string out = uri ? uri : "";
    g_free(uri);
    g_object_unref(file);
    return out;
}

bool RunningInstance::open(const std::string& applicationID, const std::vector<std::string>& uris,
                           const std::map<std::string, std::string>& environment, std::string* why) {
    auto fail = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    if (uris.empty()) return fail("nothing to hand over");
    if (!g_dbus_is_name(applicationID.c_str())) return fail("not a bus name: " + applicationID);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::string reason = error ? error->message : "no session bus";
        if (error) g_error_free(error);
        return fail(reason);
    }

    GVariantBuilder files;
    g_variant_builder_init(&files, G_VARIANT_TYPE("as"));
    for (const auto& uri : uris) g_variant_builder_add(&files, "s", uri.c_str());
    GVariantBuilder platform;
    g_variant_builder_init(&platform, G_VARIANT_TYPE("a{sv}"));
    if (auto id = lookup(environment, "DESKTOP_STARTUP_ID"); id && !id->empty())
        g_variant_builder_add(&platform, "{sv}", "desktop-startup-id", g_variant_new_string(id->c_str()));
    if (auto token = lookup(environment, "XDG_ACTIVATION_TOKEN"); token && !token->empty())
        g_variant_builder_add(&platform, "{sv}", "activation-token", g_variant_new_string(token->c_str()));

    // No auto-start: without a running copy the call fails at once and this
    // launch becomes the first copy itself.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, applicationID.c_str(), objectPath(applicationID).c_str(), "org.freedesktop.Application", "Open",
        g_variant_new("(asa{sv})", &files, &platform), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &error);
    // The message must be out before the process goes on to end.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply) {
        std::string reason = error ? error->message : "no reply";
        if (error) g_error_free(error);
        return fail(reason);
    }
    g_variant_unref(reply);
    return true;
}

}  // namespace orlen
