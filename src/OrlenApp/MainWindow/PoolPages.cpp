#include "MainWindow/PoolPages.hpp"

#include <memory>
#include <set>

#include "Channels/ChannelViewPool.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Channels/ProtectedVideo.hpp"
#include "MainWindow/ChannelPages.hpp"

namespace orlen {

void PoolPages::install() { install(ChannelPages::shared(), ChannelViewPool::shared()); }

void PoolPages::install(ChannelPages& pages, ChannelViewPool& pool) {
    pages.page = [&pool](const Channel& channel, ChannelState& state) {
        // The view object lives as long as the screen follows the state with it.
        auto view = std::make_shared<ChannelWebView>(channel, state, pool);
        WebKitWebView* web = view->show();
        return ChannelPages::Shown{web ? GTK_WIDGET(web) : nullptr, [view] { view->update(); }};
    };
    pages.reloadCurrent = [] {
        if (WebKitWebView* web = ChannelWebView::current()) webkit_web_view_reload(web);
    };
    pages.evaluateInCurrent = [](const std::string& script) {
        if (WebKitWebView* web = ChannelWebView::current())
            webkit_web_view_evaluate_javascript(web, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    };
    pages.currentURL = []() -> std::optional<std::string> {
        WebKitWebView* web = ChannelWebView::current();
        const char* uri = web ? webkit_web_view_get_uri(web) : nullptr;
        if (!uri) return std::nullopt;
        return std::string(uri);
    };
    pages.protectedVideoUnavailable = [](const std::string& id) {
        return ProtectedVideo::shared().unavailable.get().count(id) > 0;
    };
    // Each channel whose reading changed is announced.
    static std::set<std::string> known;
    static sigc::connection followed;
    followed.disconnect();
    known = ProtectedVideo::shared().unavailable.get();
    ChannelPages* target = &pages;
    followed = ProtectedVideo::shared().unavailable.willSet.connect([target](const std::set<std::string>& next) {
        std::set<std::string> changed;
        for (auto& id : next)
            if (!known.count(id)) changed.insert(id);
        for (auto& id : known)
            if (!next.count(id)) changed.insert(id);
        known = next;
        // Announced after the new set is stored, so readers see it.
        MainQueue::post([target, changed] {
            for (auto& id : changed) target->protectedVideoChanged.emit(id);
        });
    });
}

}  // namespace orlen
