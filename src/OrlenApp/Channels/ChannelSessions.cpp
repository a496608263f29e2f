#include "Channels/ChannelSessions.hpp"

#include "ChannelModel/ChannelCatalog.hpp"
#include "Platform/Environment.hpp"
#include "Platform/GraphicsDevice.hpp"
#include "Platform/Log.hpp"
#include "Platform/PrivateFolder.hpp"

namespace orlen {
namespace fs = std::filesystem;

namespace {

// What the web and network processes of channel pages are held to: past a
// third of the memory line (768 MB unless the layout sets another) a process
// frees its caches, past half of it all it can (a
// full collection, compiled code). The lines sit above a small page's
// footprint (about 70 MB) and below a heavy hidden page's, so the page on
// screen is not made to collect over and over while it plays; the system's
// own default line is a third of 3 GB. The network process, shared by every
// session, is held to the same line.
constexpr unsigned kNetworkLimitMB = 768;
constexpr double kConservativeShare = 0.33;
constexpr double kStrictShare = 0.5;
constexpr double kPollSeconds = 10;
// Read by each web process when it starts.
constexpr const char* kPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

WebKitMemoryPressureSettings* pressureSettings(unsigned limitMB) {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, limitMB);
    webkit_memory_pressure_settings_set_conservative_threshold(settings, kConservativeShare);
    webkit_memory_pressure_settings_set_strict_threshold(settings, kStrictShare);
    webkit_memory_pressure_settings_set_poll_interval(settings, kPollSeconds);
    return settings;
}

// The network process reads its settings when the first session starts it:
// they are given before this process makes its first session or context (and
// not earlier, so a launch that shows no page never starts the web engine).
void holdNetworkProcess() {
    static const bool networkHeld = [] {
        WebKitMemoryPressureSettings* settings = pressureSettings(kNetworkLimitMB);
        webkit_network_session_set_memory_pressure_settings(settings);
        webkit_memory_pressure_settings_free(settings);
        return true;
    }();
    (void)networkHeld;
}

}  // namespace

ChannelSessions::ChannelSessions(Layout layout) : layout_(std::move(layout)) {}

std::optional<std::string> ChannelSessions::processorPaintingFor(bool graphicsDevice, const char* set) {
    if (graphicsDevice || set) return std::nullopt;
    return "1";
}

void ChannelSessions::choosePainting(EnvMap& environment) {
    if (auto value = processorPaintingFor(GraphicsDevice::present(), g_getenv(kPaintingVariable))) {
        g_setenv(kPaintingVariable, value->c_str(), TRUE);
        environment[kPaintingVariable] = *value;
    }
}

WebKitWebContext* ChannelSessions::context() {
    if (!context_) {
        holdNetworkProcess();
        if (layout_.memoryLimitMB > 0) {
            WebKitMemoryPressureSettings* settings = pressureSettings(layout_.memoryLimitMB);
            context_ = GObjectRef<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
                g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr)));
            webkit_memory_pressure_settings_free(settings);
        } else {
            context_ = GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new());
        }
        // Smaller memory caches and back-forward cache than a web browser's;
        // back and forward still restore from it.
        webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    }
    return context_.get();
}

ChannelSessions::Layout ChannelSessions::standardLayout(Defaults& defaults, bool verifyStores,
                                                       const std::filesystem::path& support) {
    return Layout{support / "WebsiteData", Environment::cacheHome() / kBundleIdentifier / "WebsiteData",
                  [&defaults, verifyStores](const Channel& c) { return ChannelStores::identifier(c, verifyStores, defaults); }};
}

WebKitNetworkSession* ChannelSessions::session(const Channel& channel) { return session(identifier(channel)); }

WebKitNetworkSession* ChannelSessions::session(const std::string& id) {
    auto it = sessions_.find(id);
    if (it != sessions_.end()) return it->second.get();
    holdNetworkProcess();
    fs::path data = dataFolder(id), cache = cacheFolder(id);
    // The channel's cookies and website data are its sign-ins: its folders
    // (and the roots above them) are this user's alone, whatever the umask.
    // WebKit's own files inside keep the modes it gives them.
    bool refused = false;
    for (const fs::path& folder : {data.parent_path(), data, cache.parent_path(), cache})
        refused |= PrivateFolder::claimLogged(folder, "ORLEN_CHANNELS: ").outcome == PrivateFolder::Outcome::refused;
    if (refused) {
        Log::line("ORLEN_CHANNELS: the channel " + id + " keeps its sign-ins in memory this session");
        auto session = GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        return sessions_.emplace(id, std::move(session)).first->second.get();
    }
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
