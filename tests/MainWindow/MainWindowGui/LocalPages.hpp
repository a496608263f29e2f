#pragma once
// A view pool of real WebKit pages whose start pages are given as text (no
// request leaves the process), with website data under a folder of the
// caller's, filling the channel screen's pages.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "ChannelModel/Channel.hpp"
#include "Channels/ChannelSessions.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "Channels/ChannelWebView.hpp"
#include "MainWindow/ChannelPages.hpp"
#include "MainWindow/PoolPages.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "support/AppObjects.hpp"

namespace orlen::test {

class LocalPages {
public:
    static constexpr const char* page =
        "<!doctype html><html><head><title>Local channel</title><style>body{margin:0;font:28px sans-serif;"
        "background:#1d3b5a;color:#fff} .tile{display:inline-block;width:180px;height:100px;margin:6px;"
        "background:#2f5d8a}</style></head><body><h1 id=h>Channel</h1><div id=grid></div><script>"
        "h.textContent = 'Channel ' + location.search.slice(1);"
        "for (let i = 0; i < 120; i++) { const d = document.createElement('div'); d.className = 'tile';"
        " d.textContent = 'Title ' + i; grid.appendChild(d); }</script></body></html>";

    LocalPages(const std::filesystem::path& root, int count) : LocalPages(root, std::vector<std::string>(count), false) {}
    // Channels whose start pages are these addresses, loaded for real by the
    // product's loader (the requests go to the test's loopback servers).
    LocalPages(const std::filesystem::path& root, const std::vector<std::string>& startURLs)
        : LocalPages(root, startURLs, true) {}
    ~LocalPages() {
        pages.reset();
        pool->entries.clear();
    }

    // A view asked to load has its address at once but starts loading only
    // when the web process answers; until then it is neither loading nor
    // loaded, and its progress may still read the last load's. Loaded means
    // every load asked of the view has told it finished, and the page's title
    // has come (the engine may name it after it tells the load finished).
    static bool loaded(WebKitWebView* web, double seconds = 30) {
        return MainQueue::runUntil(
            [&] {
                const int asked = count(web, askedKey), finished = count(web, finishedKey);
                const char* title = webkit_web_view_get_title(web);
                return asked > 0 && finished >= asked && !webkit_web_view_is_loading(web) && title && *title;
            },
            seconds);
    }
    static constexpr const char* askedKey = "orlen-test-loads-asked";
    static constexpr const char* finishedKey = "orlen-test-loads-finished";
    static int count(WebKitWebView* web, const char* key) {
        return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(web), key));
    }
    // The counts live on the view, so a view that outlives these pages
    // calls into nothing of theirs.
    static void countLoads(WebKitWebView* web) {
        if (count(web, askedKey) == 0)
            g_signal_connect(web, "load-changed", G_CALLBACK(+[](WebKitWebView* w, WebKitLoadEvent event, gpointer) {
                                 if (event == WEBKIT_LOAD_FINISHED)
                                     g_object_set_data(G_OBJECT(w), finishedKey,
                                                       GINT_TO_POINTER(count(w, finishedKey) + 1));
                             }),
                             nullptr);
        g_object_set_data(G_OBJECT(web), askedKey, GINT_TO_POINTER(count(web, askedKey) + 1));
    }
    WebKitWebView* web(const std::string& id) const {
        auto it = pool->entries.find(id);
        return it == pool->entries.end() ? nullptr : it->second.web.get();
    }

private:
    LocalPages(const std::filesystem::path& root, const std::vector<std::string>& urls, bool real) {
        const int count = int(urls.size());
        defaults = std::make_unique<Defaults>("com.marivone.orlen", root / "prefs", Defaults::Mode::Memory);
        objects = std::make_unique<AppObjects>(*defaults, root);
        sessions = std::make_unique<ChannelSessions>(ChannelSessions::Layout{
            root / "WebsiteData", root / "cache", [](const Channel& c) { return c.storeChannelID(); }});
        for (int i = 0; i < count; ++i) {
            Channel c;
            c.id = "local" + std::to_string(i);
            c.name = "Local " + std::to_string(i);
            c.category = "video";
            c.startURL = real ? urls[i] : "http://127.0.0.1:9/page.html?" + c.id;
            channels.push_back(c);
        }
        ChannelViewPool::Setup setup;
        setup.clock = std::make_shared<ManualClock>(2'000'000'000.0);
        setup.defaults = defaults.get();
        setup.lookup = [this](const std::string& id) -> std::optional<Channel> {
            for (auto& c : channels)
                if (c.id == id) return c;
            return std::nullopt;
        };
        setup.conditions = [count] { return WarmConditions{.physicalGiB = 64, .visibleChannels = count}; };
        setup.appActive = [] { return true; };
        setup.build = [this](const Channel& c, ChannelPageCoordinator& k) {
            return ChannelWebView::build(c, k, *sessions, *defaults);
        };
        setup.load = [this, real](WebKitWebView* web, const std::string& url) {
            ++loads[url];
            countLoads(web);
            if (real)
                ChannelWebView::load(web, url, objects->startPageTimeout);
            else
                webkit_web_view_load_html(web, page, url.c_str());
        };
        setup.after = [](double, std::function<void()>) { return MainQueue::Timer{}; };  // no warming
        pool = std::make_unique<ChannelViewPool>(objects->services, std::move(setup));
        pages = std::make_unique<PoolPages>(*pool, objects->protectedVideo);
    }

public:
    std::unique_ptr<Defaults> defaults;
    // The channel objects over `defaults`, handed to the pool and the views.
    std::unique_ptr<AppObjects> objects;
    std::unique_ptr<ChannelSessions> sessions;
    std::vector<Channel> channels;
    std::map<std::string, int> loads;
    std::unique_ptr<ChannelViewPool> pool;
    std::unique_ptr<PoolPages> pages;
};

}  // namespace orlen::test
