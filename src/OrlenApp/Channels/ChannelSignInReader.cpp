/*
 * Reads every cookie of a page's WebKit network session and hands them to the channel presence,
 * which judges the sign-in. The read is asynchronous: the answer arrives in a callback, so what it
 * needs travels in a heap record and not in the jar. A page without a session is skipped.
 */
#include "Channels/ChannelSignInReader.hpp"

#include <memory>

namespace orlen {

SessionCookieJar::SessionCookieJar(WebKitNetworkSession* session)
    : session_(GObjectRef<WebKitNetworkSession>::retain(session)) {}

void SessionCookieJar::readAll(std::function<void(std::vector<StoreCookie>)> done) {
    struct Pending {
        GObjectRef<WebKitNetworkSession> session;  // kept until the answer
        std::function<void(std::vector<StoreCookie>)> done;
    };
    // The C callback carries one raw pointer, so this record passes to it and is freed there by
    // the unique_ptr.
    auto* pending = new Pending{session_, std::move(done)};
    WebKitCookieManager* manager = webkit_network_session_get_cookie_manager(session_.get());
    webkit_cookie_manager_get_all_cookies(
        manager, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> p(static_cast<Pending*>(data));
            GError* error = nullptr;
            GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
            std::vector<StoreCookie> cookies;
            if (error) g_error_free(error);  // read as an empty store
            // After an error the list is null, so the loop runs zero times and done still gets its
            // one call.
            for (GList* l = list; l; l = l->next) {
                auto* c = static_cast<SoupCookie*>(l->data);
                const char* domain = soup_cookie_get_domain(c);
                const char* name = soup_cookie_get_name(c);
                const char* value = soup_cookie_get_value(c);
                cookies.push_back({domain ? domain : "", name ? name : "", value ? value : ""});
            }
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            p->done(std::move(cookies));
        },
        pending);
}

ChannelSignInReader::ChannelSignInReader(ChannelPresence& presence, std::function<PoolNote()> pool)
    : presence_(presence), pool_(std::move(pool)) {}

void ChannelSignInReader::read(const Channel& channel, WebKitWebView* page) {
    WebKitNetworkSession* session = page ? webkit_web_view_get_network_session(page) : nullptr;
    if (!session) return;
    // This jar may be gone before the cookies arrive; the pending read holds its own reference to
    // the session.
    SessionCookieJar jar(session);
    presence_.readLive(channel, jar, pool_);
}

}  // namespace orlen
