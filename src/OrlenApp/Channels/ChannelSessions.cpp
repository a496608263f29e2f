#include "Channels/ChannelSessions.hpp"

#include "ChannelModel/ChannelCatalog.hpp"
#include "Platform/Environment.hpp"
#include "Platform/RootInstance.hpp"
#include "Support/AppPaths.hpp"

namespace orlen {
namespace fs = std::filesystem;

ChannelSessions::ChannelSessions(Layout layout) : layout_(std::move(layout)) {}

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
