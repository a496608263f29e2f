/*
 * Serves the channel screen from the pool's entries and its on-screen page, and turns changes in
 * the pooled state into signals that carry a channel id. Changes are heard through willSet and
 * passed on by a later turn of the main queue, so a listener that reads back gets the new value.
 * Lookups for a channel without a pool entry answer empty or do nothing.
 */
#include "MainWindow/PoolPages.hpp"

#include <memory>

#include "Channels/ChannelViewPool.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Channels/PageOnScreen.hpp"
#include "Channels/ProtectedVideo.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

PoolPages::PoolPages(ChannelViewPool& pool, ProtectedVideo& reading) : pool_(pool), reading_(reading) {
    // Each channel whose reading changed is announced.
    known_ = reading_.unavailable.get();
    // The ids that joined and the ids that left both count as changed: going from {a, b} to {b, c}
    // announces c and a, but not b.
    followed_ = reading_.unavailable.willSet.connect([this](const std::set<std::string>& next) {
        std::set<std::string> changed;
        for (auto& id : next)
            if (!known_.count(id)) changed.insert(id);
        for (auto& id : known_)
            if (!next.count(id)) changed.insert(id);
        known_ = next;
        // Announced after the new set is stored, so readers see it.
        MainQueue::post([this, alive = std::weak_ptr<bool>(alive_), changed] {
            if (alive.expired()) return;
            for (auto& id : changed) protectedVideoChanged.emit(id);
        });
    });
}

PoolPages::~PoolPages() {
    *alive_ = false;
    // These handlers capture this, so they are cut here. Posts already queued are stopped by their
    // weak pointer, which expires along with alive_.
    followed_.disconnect();
    for (auto& [id, c] : failures_) c.disconnect();
}

ChannelPages::Shown PoolPages::page(const Channel& channel, ChannelState& state) {
    // The view object lives as long as the screen follows the state with it.
    auto view = std::make_shared<ChannelWebView>(channel, state, pool_);
    WebKitWebView* web = view->show();
    // Each new failure (and its end) is announced once the page holds it.
    auto& followed = failures_[channel.id];
    // Assigning a sigc connection does not disconnect the old one. Without this, opening a channel
    // twice could announce each failure twice.
    followed.disconnect();
    followed = view->coordinator()->failure.willSet.connect(
        [this, alive = std::weak_ptr<bool>(alive_), id = channel.id](const std::optional<PageFailure>&) {
            MainQueue::post([this, alive, id] {
                if (!alive.expired()) failureChanged.emit(id);
            });
        });
    // The update closure is what keeps the view object alive; web may be null, and the widget is
    // then null too.
    return Shown{web ? GTK_WIDGET(web) : nullptr, [view] { view->update(); }};
}

std::optional<PageFailure> PoolPages::failure(const std::string& channelID) {
    auto it = pool_.entries.find(channelID);
    if (it == pool_.entries.end() || !it->second.coordinator) return std::nullopt;
    return it->second.coordinator->failure.get();
}

void PoolPages::retry(const std::string& channelID) {
    auto it = pool_.entries.find(channelID);
    if (it != pool_.entries.end() && it->second.coordinator) it->second.coordinator->retry();
}

void PoolPages::cover(PageStandIn* card) { pool_.onScreen().cover(card); }

void PoolPages::uncover(PageStandIn* card) { pool_.onScreen().uncover(card); }

void PoolPages::reloadCurrent() {
    if (WebKitWebView* web = pool_.onScreen().page()) webkit_web_view_reload(web);
}

void PoolPages::evaluateInCurrent(const std::string& script) {
    // The length of -1 means the script ends at its null character. No callback is given, so its
    // result and any script error are dropped.
    if (WebKitWebView* web = pool_.onScreen().page())
        webkit_web_view_evaluate_javascript(web, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::optional<std::string> PoolPages::currentURL() {
    WebKitWebView* web = pool_.onScreen().page();
    const char* uri = web ? webkit_web_view_get_uri(web) : nullptr;
    if (!uri) return std::nullopt;
    return std::string(uri);
}

bool PoolPages::protectedVideoUnavailable(const std::string& id) { return reading_.unavailable.get().count(id) > 0; }

// An id the pool does not hold is ignored. The failure connection stays in failures_ until page
// replaces it.
void PoolPages::drop(const std::string& channelID) { pool_.entries.erase(channelID); }

}  // namespace orlen
