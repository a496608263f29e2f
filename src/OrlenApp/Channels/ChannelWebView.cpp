#include "Channels/ChannelWebView.hpp"

#include "Channels/ChannelObjects.hpp"
#include "Channels/ChannelPageServices.hpp"
#include "Channels/ChannelsSettings.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "Channels/PageOnScreen.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "PageScript/ChannelKeyLayerSource.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Log.hpp"

namespace orlen {

void ChannelWebView::disableHiddenTimerThrottling(WebKitSettings* settings) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_strcmp0(webkit_feature_get_identifier(feature), "HiddenPageDOMTimerThrottling") == 0)
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    webkit_feature_list_unref(features);
}

std::string ChannelWebView::jsString(std::string_view text) {
    std::string array = nlohmann::json::array({std::string(text)}).dump(-1, ' ', false,
                                                                      nlohmann::json::error_handler_t::replace);
    if (array.size() < 2) return "\"\"";
    return array.substr(1, array.size() - 2);
}

std::string ChannelWebView::userAgent(const Defaults& defaults) {
    auto stored = ChannelsSettings::channelUserAgent.stored(defaults);
    if (stored && !stored->empty()) return *stored;
    return std::string(ChannelKeyLayerSource::safariUserAgent);
}

std::optional<std::string> ChannelWebView::styleScript(const Channel& channel, const Defaults& defaults) {
    std::optional<std::string> css = channel.injectedCSS;
    if (!css && channel.parentID)
        if (auto parent = ChannelCatalog::channel(*channel.parentID, defaults)) css = parent->injectedCSS;
    if (!css) return std::nullopt;
    return "(function(){var s=document.createElement('style');s.textContent=" + jsString(*css) +
           ";(document.head||document.documentElement).appendChild(s);})();";
}

namespace {

// A start page that has not begun to arrive within the time-out is given up,
// as a request with that time-out would be: the engine itself waits as long as
// the network lets it.
struct LoadWatch {
    GWeakRef web;
    gulong handler = 0;
    guint timer = 0;
    unsigned seconds = 0;
    std::string url;
    bool expired = false;  // the time-out came and the load was stopped
};

void endWatch(LoadWatch* watch) {
    if (auto* web = static_cast<WebKitWebView*>(g_weak_ref_get(&watch->web))) {
        if (watch->handler) g_signal_handler_disconnect(web, watch->handler);
        g_object_unref(web);
    }
    if (watch->timer) g_source_remove(watch->timer);
    g_weak_ref_clear(&watch->web);
    delete watch;
}

}  // namespace

void ChannelWebView::releaseCaches(WebKitWebView* web) {
    WebKitNetworkSession* session = webkit_web_view_get_network_session(web);
    if (!session) return;
    // Pages of this session only: the memory cache of its web processes and
    // their back-forward cache. Nothing on the page is reloaded.
    webkit_website_data_manager_clear(webkit_network_session_get_website_data_manager(session),
                                      WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, nullptr, nullptr, nullptr);
}

bool ChannelWebView::startTimedOut(WebKitWebView* web) {
    auto* watch = web ? static_cast<LoadWatch*>(g_object_get_data(G_OBJECT(web), "orlen-load-watch")) : nullptr;
    return watch && watch->expired;
}

void ChannelWebView::load(WebKitWebView* web, const std::string& url, unsigned startPageTimeout) {
    if (!web || url.empty()) return;
    // Only the newest load of a page is watched. The watch belongs to the
    // view: it ends when it is replaced, when the page arrives, or with the
    // view itself, so a view destroyed before its page came leaves no time-out
    // behind to speak of it.
    auto* watch = new LoadWatch();
    g_weak_ref_init(&watch->web, web);
    watch->url = url;
    watch->seconds = startPageTimeout;
    g_object_set_data_full(G_OBJECT(web), "orlen-load-watch", watch,
                           +[](gpointer data) { endWatch(static_cast<LoadWatch*>(data)); });
    watch->handler = g_signal_connect(web, "load-changed", G_CALLBACK(+[](WebKitWebView* w, WebKitLoadEvent event,
                                                                            gpointer data) {
        auto* lw = static_cast<LoadWatch*>(data);
        if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
            g_object_set_data(G_OBJECT(w), "orlen-load-watch", nullptr);  // ends the watch
        } else if (lw->expired) {
            // A stop that came before the engine had begun the load (its web
            // process slow to start) did not reach it: stop it now.
            webkit_web_view_stop_loading(w);
        }
    }), watch);
    watch->timer = g_timeout_add_seconds(startPageTimeout, +[](gpointer data) -> gboolean {
        auto* lw = static_cast<LoadWatch*>(data);
        lw->timer = 0;
        // Nothing has arrived (the watch ends when the page commits): the load
        // is stopped, and stopped again should it begin only now. The watch
        // ends when the stopped load finishes.
        lw->expired = true;
        Log::line("ORLEN_CHANNEL start page timed out after " + std::to_string(lw->seconds) +
                  " s: " + lw->url);
        if (auto* w = static_cast<WebKitWebView*>(g_weak_ref_get(&lw->web))) {
            webkit_web_view_stop_loading(w);
            g_object_unref(w);
        }
        return G_SOURCE_REMOVE;
    }, watch);
    webkit_web_view_load_uri(web, url.c_str());
}

GObjectRef<WebKitWebView> ChannelWebView::build(const Channel& channel, Coordinator& coordinator,
                                                ChannelSessions& sessions, const Defaults& defaults) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_enable_fullscreen(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, TRUE);
    webkit_settings_set_user_agent(settings, userAgent(defaults).c_str());
    // A pooled page keeps running while hidden: its timers are not slowed.
    disableHiddenTimerThrottling(settings);

    auto manager = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    ChannelObjects& objects = coordinator.services.objects;
    std::string bindings = objects.shortcuts.jsBindings();
    std::string script =
        ChannelKeyLayerSource::source(std::string_view(bindings), ChannelsSettings::fullscreenSameSpace.read(defaults));

    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    auto web = GObjectRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", sessions.context(), "network-session",
                     sessions.session(channel), "user-content-manager",
                     manager.get(), "settings", settings, "website-policies", policies, nullptr))));
    g_object_unref(policies);
    g_object_unref(settings);
    // Read as the channel's page, not by the view's type.
    gtk_accessible_update_property(GTK_ACCESSIBLE(web.get()), GTK_ACCESSIBLE_PROPERTY_LABEL, channel.name.c_str(), -1);

    // The handler is connected before the script is installed, so no message is missed.
    coordinator.attach(web.get(), manager.get());
    ChannelKeyLayerSource::install(manager.get(), script);
    WebKitUserScript* keys = webkit_user_script_new(ProtectedVideo::detectorScript().c_str(),
                                                    WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager.get(), keys);
    webkit_user_script_unref(keys);
    if (auto css = styleScript(channel, defaults)) {
        WebKitUserScript* style = webkit_user_script_new(css->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager.get(), style);
        webkit_user_script_unref(style);
    }
    if (ChannelBlocking::isOn(channel, defaults)) objects.blocker.apply(manager.get(), true);
    return web;
}

ChannelWebView::ChannelWebView(Channel channel, ChannelState& state, ChannelViewPool& pool)
    : channel_(std::move(channel)), state_(state), pool_(pool) {
    coordinator_ = pool_.entry(channel_, state).coordinator;
}

namespace {
// Takes over the value and the error of a finished evaluation.
ChannelWebView::ScriptAnswer answerOf(JSCValue* value, GError* error) {
    ChannelWebView::ScriptAnswer answer;
    if (error) {
        answer.error = error->message;
        g_error_free(error);
    } else if (value && !jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
        char* text = jsc_value_to_string(value);
        if (text) answer.text = text;
        answer.isString = jsc_value_is_string(value);
        g_free(text);
    }
    if (value) g_object_unref(value);
    return answer;
}

struct Pending {
    ChannelWebView::Answered done;
};
}  // namespace

void ChannelWebView::evaluate(WebKitWebView* web, const std::string& script, Answered done) {
    webkit_web_view_evaluate_javascript(
        web, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> call(static_cast<Pending*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            call->done(answerOf(value, error));
        },
        new Pending{std::move(done)});
}

void ChannelWebView::callAsync(WebKitWebView* web, const std::string& body, const char* world, Answered done) {
    webkit_web_view_call_async_javascript_function(
        web, body.c_str(), -1, nullptr, world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> call(static_cast<Pending*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            call->done(answerOf(value, error));
        },
        new Pending{std::move(done)});
}

WebKitWebView* ChannelWebView::show() {
    auto& entry = pool_.entry(channel_, state_);
    bool warmed = entry.warmedHidden;
    coordinator_ = entry.coordinator;
    GObjectRef<WebKitWebView> web = entry.web;  // the entry may be replaced by noteShown's trim
    pool_.noteShown(channel_);
    pool_.onScreen().show(web.get());
    const auto& pending = state_.pendingURL.get();
    if (pending && state_.active.get() && state_.active.get()->id == channel_.id) {
        load(web.get(), *pending, coordinator_->services.objects.startPageTimeout);
        state_.pendingURL = std::nullopt;
    }
    coordinator_->shownAt = coordinator_->services.clock.monotonic();
    coordinator_->shownWarm = warmed;
    coordinator_->startWatchPoll();
    if (!webkit_web_view_is_loading(web.get()) && webkit_web_view_get_uri(web.get()))
        coordinator_->recordOpenTime(warmed, true);
    return web.get();
}

void ChannelWebView::update() {
    std::weak_ptr<Coordinator> weak = coordinator_;
    const auto& pending = state_.pendingURL.get();
    if (pending && state_.active.get() && state_.active.get()->id == channel_.id) {
        ChannelState* state = &state_;
        std::string id = channel_.id;
        MainQueue::post([weak, state, id] {
            auto c = weak.lock();
            // The page's coordinator lives no longer than the state it was made with.
            if (!c || &c->state != state) return;
            const auto& url = state->pendingURL.get();
            if (!url || !state->active.get() || state->active.get()->id != id) return;
            load(c->web(), *url, c->services.objects.startPageTimeout);
            state->pendingURL = std::nullopt;
        });
    }
    MainQueue::post([weak] {
        auto c = weak.lock();
        if (!c) return;
        WebKitWebView* web = c->web();
        if (!web) return;
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(web));
        if (root && GTK_IS_WINDOW(root) && gtk_window_get_focus(GTK_WINDOW(root)) != GTK_WIDGET(web))
            gtk_widget_grab_focus(GTK_WIDGET(web));
    });
}

}  // namespace orlen
