#pragma once
// Ad and tracker blocking in channel pages: the two rule lists shipped with the
// program ("ads" and "trackers", WebKit's content-blocker JSON) compiled into
// WebKit content filters once per change of their files, reused across
// launches from the filter store, and attached to a page's content manager.
// Main thread only.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <webkit/webkit.h>

#include "Channels/GObjectRef.hpp"

namespace orlen {

class ChannelBlocker {
public:
    using Filter = GObjectRef<WebKitUserContentFilter>;

    // Rule files "<rulesFolder>/ads.json" and "trackers.json"; compiled
    // filters kept in `storeFolder`.
    ChannelBlocker(std::filesystem::path rulesFolder, std::filesystem::path storeFolder);
    ~ChannelBlocker();
    ChannelBlocker(const ChannelBlocker&) = delete;
    ChannelBlocker& operator=(const ChannelBlocker&) = delete;


    // Removes every filter from the page's content manager and, when `on`, adds
    // the blocker's filters: at once when they are ready, else when the compile
    // run (started here when none is under way) finishes.
    void apply(WebKitUserContentManager* manager, bool on);

    // "not loaded", then "<n> lists ready" or "failed" after each finished run.
    const std::string& status() const { return status_; }
    bool loading() const { return loading_; }
    const std::vector<Filter>& lists() const { return lists_; }
    // Compile runs started so far.
    int runs() const { return runs_; }

    // "orlen-<name>-" and the first 16 hex digits of the SHA-256 of the bytes.
    static std::string identifier(const std::string& name, std::string_view bytes);
    // The list names, in compile order.
    static const std::vector<std::string>& names();

private:
    struct Context;
    void compileAll();
    void compile(const std::string& name, std::function<void(Filter)> done);
    void removeStale(const std::string& name, const std::string& keep);
    // The compiled filters' store, made on first use.
    const GObjectRef<WebKitUserContentFilterStore>& store();

    std::filesystem::path rulesFolder_;
    std::filesystem::path storeFolder_;
    GObjectRef<WebKitUserContentFilterStore> store_;
    std::vector<Filter> lists_;
    std::string status_ = "not loaded";
    bool loading_ = false;
    int runs_ = 0;
    std::vector<std::function<void(const std::vector<Filter>&)>> waiters_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
