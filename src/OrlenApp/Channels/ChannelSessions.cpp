#include "Channels/ChannelSessions.hpp"

#include "ChannelModel/ChannelCatalog.hpp"
#include "Platform/Environment.hpp"
#include "Platform/RootInstance.hpp"
#include "Support/AppPaths.hpp"

namespace orlen {
namespace fs = std::filesystem;

namespace {

WebKitMemoryPressureSettings* pressureSettings() {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, ChannelSessions::memoryLimitMB);
    webkit_memory_pressure_settings_set_conservative_threshold(settings, ChannelSessions::conservativeShare);
    webkit_memory_pressure_settings_set_strict_threshold(settings, ChannelSessions::strictShare);
    webkit_memory_pressure_settings_set_poll_interval(settings, ChannelSessions::pollSeconds);
    return settings;
}

}  // namespace

ChannelSessions::ChannelSessions(Layout layout) : layout_(std::move(layout)) {
    // The network process reads its settings when the first session starts it.
    static const bool networkHeld = [] {
        WebKitMemoryPressureSettings* settings = pressureSettings();
        webkit_network_session_set_memory_pressure_settings(settings);
        webkit_memory_pressure_settings_free(settings);
        return true;
    }();
    (void)networkHeld;
}

WebKitWebContext* ChannelSessions::context() {
    if (!context_) {
        WebKitMemoryPressureSettings* settings = pressureSettings();
        context_ = GObjectRef<WebKitWebContext>::adopt(
            WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr)));
        webkit_memory_pressure_settings_free(settings);
        // Smaller memory caches and back-forward cache than a web browser's;
        // back and forward still restore from it.
        webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    }
    return context_.get();
}

ChannelSessions& ChannelSessions::shared() { return RootInstance<ChannelSessions>::get("the channel sessions"); }

ChannelSessions::Layout ChannelSessions::standardLayout() {
    return Layout{AppPaths::support() / "WebsiteData", Environment::cacheHome() / kBundleIdentifier / "WebsiteData",
                  [](const Channel& c) { return ChannelStores::identifier(c); }};
}

WebKitNetworkSession* ChannelSessions::session(const Channel& channel) {
    std::string id = identifier(channel);
    auto it = sessions_.find(id);
    if (it != sessions_.end()) return it->second.get();
    fs::path data = dataFolder(id), cache = cacheFolder(id);
    std::error_code ec;
    fs::create_directories(data, ec);
    fs::create_directories(cache, ec);
    auto session = GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str()));
    // Without this the session keeps its cookies in memory only.
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session.get()),
                                                 (data / "cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return sessions_.emplace(id, std::move(session)).first->second.get();
}

}  // namespace orlen
