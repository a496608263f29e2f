#include "Platform/SchemeHandlers.hpp"

#include <memory>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "Core/Ascii.hpp"

namespace orlen {

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfoHandle = std::unique_ptr<GAppInfo, ObjectUnref>;

}  // namespace

bool DesktopSchemeHandlers::ownEntryClaims(const std::string& scheme) {
    GDesktopAppInfo* entry = g_desktop_app_info_new(ownEntry);
    if (!entry) return false;
    AppInfoHandle held(G_APP_INFO(entry));
    const std::string wanted = "x-scheme-handler/" + Ascii::lower(scheme);
    const char** types = g_app_info_get_supported_types(held.get());
    for (; types && *types; ++types)
        if (Ascii::lower(*types) == wanted) return true;
    return false;
}

std::optional<SchemeHandlers::Handler> DesktopSchemeHandlers::defaultHandler(const std::string& scheme) {
    AppInfoHandle info(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
    if (!info) return std::nullopt;
    Handler handler;
    if (const char* id = g_app_info_get_id(info.get())) handler.id = id;
    if (const char* name = g_app_info_get_display_name(info.get())) handler.name = name;
    return handler;
}

}  // namespace orlen
