#pragma once
// The website data of channel pages: one WebKit network session per store
// identifier (so a hub and its parent share one session and one sign-in), its
// data in the support folder and its cache in the user's cache folder, cookies
// kept in "cookies.sqlite" beside the data. Sessions live for the process.
// Channel pages run in a web context of their own, made once, whose web
// processes free their caches early under memory pressure and keep the caches
// of a document browser rather than a full web browser's (each warm channel
// is a web process of its own). Main thread only.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <webkit/webkit.h>

#include "ChannelModel/Channel.hpp"
#include "Channels/GObjectRef.hpp"
#include "Platform/Environment.hpp"

namespace orlen {

class Defaults;

class ChannelSessions {
public:
    struct Layout {
        std::filesystem::path dataRoot;   // <support>/WebsiteData
        std::filesystem::path cacheRoot;  // <cache>/<bundle id>/WebsiteData
        // The store identifier of a channel (its store channel's UUID).
        std::function<std::string(const Channel&)> identifier;
        // The memory line the web processes of channel pages are held to, in
        // MB; 0 leaves them WebKit's own (a share of the machine's memory).
        unsigned memoryLimitMB = 768;
    };

    explicit ChannelSessions(Layout layout);
    // How web processes paint their layers, chosen once before any starts
    // (they take this process's environment): on a computer with no graphics
    // device, OpenGL runs on the processor and WebKit's OpenGL painting costs
    // each page about 30 MB more than Skia's processor painting, so pages
    // paint on the processor there; layers are still composited with OpenGL
    // (video frames too). A choice already in the environment is kept. Call
    // before other threads start. The choice made is also written into
    // `environment`, the run's copy of the environment.
    static void choosePainting(EnvMap& environment);
    // The rule: the value WEBKIT_SKIA_ENABLE_CPU_RENDERING is to be given,
    // none to leave it as it is (`set`: its value now, null when unset).
    static std::optional<std::string> processorPaintingFor(bool graphicsDevice, const char* set);
    // The player's layout: `support` folder, user cache folder, ChannelStores
    // (the verification set when `verifyStores`, ChannelModelVerify::verifyStores).
    static Layout standardLayout(Defaults& defaults, bool verifyStores, const std::filesystem::path& support);

    WebKitNetworkSession* session(const Channel& channel);
    // The session of a store identifier (made on first use, like a channel's).
    WebKitNetworkSession* session(const std::string& identifier);
    // The web context of every channel page (made on first use).
    WebKitWebContext* context();
    std::string identifier(const Channel& channel) const { return layout_.identifier(channel); }
    std::filesystem::path dataFolder(const std::string& identifier) const { return layout_.dataRoot / identifier; }
    std::filesystem::path cacheFolder(const std::string& identifier) const { return layout_.cacheRoot / identifier; }

private:
    Layout layout_;
    std::map<std::string, GObjectRef<WebKitNetworkSession>> sessions_;
    GObjectRef<WebKitWebContext> context_;
};

}  // namespace orlen
