#pragma once
// A view pool's setup for tests: the built-in channels, a manual clock, pages
// that are made but load nothing, and no timers of its own.
#include <memory>

#include "Channels/ChannelViewPool.hpp"
#include "Platform/Clock.hpp"
#include "support/BuiltinChannel.hpp"

namespace orlen::test {

inline ChannelViewPool::Setup quietPoolSetup(Defaults& defaults, WarmConditions conditions = {}) {
    ChannelViewPool::Setup setup;
    setup.clock = std::make_shared<ManualClock>(2'000'000'000.0);
    setup.defaults = &defaults;
    setup.lookup = [](const std::string& id) { return builtinChannel(id); };
    setup.conditions = [conditions] { return conditions; };
    setup.appActive = [] { return true; };
    setup.build = [](const Channel&, ChannelPageCoordinator&) {
        return GObjectRef<WebKitWebView>::adopt(
            WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, nullptr))));
    };
    setup.load = [](WebKitWebView*, const std::string&) {};
    setup.after = [](double, std::function<void()>) { return MainQueue::Timer{}; };
    return setup;
}

}  // namespace orlen::test
