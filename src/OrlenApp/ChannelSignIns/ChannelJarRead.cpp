/*
 * Reads, adds and clears what a channel store holds through WebKit's asynchronous calls, made on
 * the session that `sessions_` gives for an identifier. `read` races `cookies` against a timer;
 * `cookies` converts with `cookieOf`, and `add` converts the other way with `soupCookieOf`. What a
 * callback needs goes on the heap, travels as its data pointer and is taken back there by a
 * `unique_ptr`, so it is freed once on every path. `cookies` and `read` move themselves to the
 * main thread, while `add` and `forgetSites` have no such step and must be called there.
 */
#include "ChannelSignIns/ChannelJarRead.hpp"

#include <memory>

#include <webkit/webkit.h>

#include "Channels/ChannelSessions.hpp"

namespace orlen {

ChannelJarRead::ChannelJarRead(ChannelSessions& sessions, After after) : sessions_(sessions), after_(std::move(after)) {}

SignInBundle::Cookie ChannelJarRead::cookieOf(SoupCookie* cookie) {
    SignInBundle::Cookie out;
    // libsoup may hand back null for a text field, and building a `std::string` from null is
    // undefined, so null becomes empty text.
    auto text = [](const char* t) { return t ? std::string(t) : std::string(); };
    out.name = text(soup_cookie_get_name(cookie));
    out.value = text(soup_cookie_get_value(cookie));
    out.domain = text(soup_cookie_get_domain(cookie));
    out.path = text(soup_cookie_get_path(cookie));
    out.secure = soup_cookie_get_secure(cookie);
    out.httpOnly = soup_cookie_get_http_only(cookie);
    // The date stays the cookie's and is not released here. Seconds and microseconds are joined
    // into one number: 1700000000 s and 500000 µs give 1700000000.5. A session cookie has no date,
    // and `expires` then stays unset.
    if (GDateTime* expires = soup_cookie_get_expires(cookie))
        out.expires = static_cast<double>(g_date_time_to_unix(expires)) + g_date_time_get_microsecond(expires) / 1e6;
    switch (soup_cookie_get_same_site_policy(cookie)) {
        case SOUP_SAME_SITE_POLICY_LAX: out.sameSite = "lax"; break;
        case SOUP_SAME_SITE_POLICY_STRICT: out.sameSite = "strict"; break;
        default: break;
    }
    return out;
}

SoupCookie* ChannelJarRead::soupCookieOf(const SignInBundle::Cookie& c) {
    if (!c.isWellFormed()) return nullptr;
    // A maximum age of -1 makes a session cookie with no expiry; the block below sets one only
    // when the bundle carries it.
    SoupCookie* cookie = soup_cookie_new(c.name.c_str(), c.value.c_str(), c.domain.c_str(), c.path.c_str(), -1);
    if (!cookie) return nullptr;
    soup_cookie_set_secure(cookie, c.secure);
    soup_cookie_set_http_only(cookie, c.httpOnly);
    if (c.expires) {
        // The cast drops the fraction, so 1700000000.5 is set as 1700000000. GLib gives null for a
        // time outside its range, and the cookie then stays a session cookie.
        GDateTime* at = g_date_time_new_from_unix_utc(static_cast<gint64>(*c.expires));
        if (at) {
            soup_cookie_set_expires(cookie, at);
            g_date_time_unref(at);
        }
    }
    // Any text other than "lax" or "strict", or none, becomes the policy NONE, which mirrors
    // `cookieOf` leaving that policy out.
    if (c.sameSite == "lax") soup_cookie_set_same_site_policy(cookie, SOUP_SAME_SITE_POLICY_LAX);
    else if (c.sameSite == "strict") soup_cookie_set_same_site_policy(cookie, SOUP_SAME_SITE_POLICY_STRICT);
    else soup_cookie_set_same_site_policy(cookie, SOUP_SAME_SITE_POLICY_NONE);
    return cookie;
}

void ChannelJarRead::cookies(const std::string& identifier, std::function<void(Cookies)> reply) {
    if (!MainQueue::isMainThread()) {
        // The weak pointer stops the call when the reader went while the task waited. The flag is
        // tested as well as the pointer because the destructor clears it before the members go.
        MainQueue::post([this, alive = std::weak_ptr<bool>(alive_), identifier, reply = std::move(reply)]() mutable {
            if (auto a = alive.lock(); a && *a) cookies(identifier, std::move(reply));
        });
        return;
    }
    WebKitCookieManager* manager = webkit_network_session_get_cookie_manager(sessions_.session(identifier));
    // WebKit's C callback carries one plain pointer, so the reply goes to the heap and the
    // callback's `unique_ptr` takes it over.
    auto* held = new std::function<void(Cookies)>(std::move(reply));
    webkit_cookie_manager_get_all_cookies(
        manager, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(Cookies)>> reply(static_cast<std::function<void(Cookies)>*>(data));
            // The list and its cookies belong to the caller from here. A null list, which is also
            // what an error gives, runs the loop no times and replies with no cookies.
            GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            Cookies out;
            for (GList* l = list; l; l = l->next) out.push_back(cookieOf(static_cast<SoupCookie*>(l->data)));
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            (*reply)(std::move(out));
        },
        held);
}

void ChannelJarRead::read(const std::string& identifier, double timeout,
                          std::function<void(std::optional<Cookies>)> reply) {
    if (!MainQueue::isMainThread()) {
        MainQueue::post([this, alive = std::weak_ptr<bool>(alive_), identifier, timeout, reply = std::move(reply)]() mutable {
            if (auto a = alive.lock(); a && *a) read(identifier, timeout, std::move(reply));
        });
        return;
    }
    // Shared by the timer and the cookie answer. Both run on the main thread, so a plain flag is
    // enough to let the first one through and drop the other.
    struct Finisher {
        bool done = false;
        std::function<void(std::optional<Cookies>)> reply;
        MainQueue::Timer timer;
        void finish(std::optional<Cookies> cookies) {
            if (done) return;
            done = true;
            timer.cancel();
            // Moved to a local before the call, so what the reply captured is let go when this
            // returns and not when the last holder of the finisher goes.
            auto r = std::move(reply);
            r(std::move(cookies));
        }
    };
    auto finisher = std::make_shared<Finisher>();
    finisher->reply = std::move(reply);
    finisher->timer = after_(timeout, [finisher] { finisher->finish(std::nullopt); });
    // This answer may come after the timeout. The lambda keeps the finisher alive until then, and
    // `done` makes the late call do nothing.
    cookies(identifier, [finisher](Cookies cookies) { finisher->finish(std::move(cookies)); });
}

bool ChannelJarRead::covers(std::string_view domain, std::string_view host) {
    if (domain.empty()) return false;
    if (host == domain) return true;
    // The character before the match must be a dot. For "example.com", "mail.example.com" has it
    // at index 16 - 11 - 1 = 4 and is covered; "badexample.com" has a "d" at index 14 - 11 - 1 = 2
    // and is not. The size test comes first and keeps the index from going below zero.
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

// Works in two asynchronous steps: fetch the list of sites with data of these types, then remove
// the ones that cover a host. The `Forget` record passes from the first callback to the second, or
// ends in the first when nothing matches.
void ChannelJarRead::forgetSites(const std::string& identifier, const std::vector<std::string>& hosts,
                                 std::function<void()> done) {
    if (hosts.empty()) return done();
    struct Forget {
        std::vector<std::string> hosts;
        std::function<void()> done;
    };
    constexpr auto types =
        static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_LOCAL_STORAGE | WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES);
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(sessions_.session(identifier));
    webkit_website_data_manager_fetch(
        manager, types, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Forget> forget(static_cast<Forget*>(data));
            auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(source);
            GList* held = webkit_website_data_manager_fetch_finish(manager, result, nullptr);
            GList* chosen = nullptr;
            for (GList* l = held; l; l = l->next) {
                auto* item = static_cast<WebKitWebsiteData*>(l->data);
                const char* name = webkit_website_data_get_name(item);
                for (const auto& host : forget->hosts)
                    if (name && covers(name, host)) {
                        // `chosen` borrows the item from `held` without a reference of its own.
                        // The break after it keeps an item from entering twice when two hosts fall
                        // under the same domain.
                        chosen = g_list_prepend(chosen, item);
                        break;
                    }
            }
            if (!chosen) {
                g_list_free_full(held, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
                forget->done();
                return;
            }
            // The list is read when the call is made; the items are let go after it.
            webkit_website_data_manager_remove(
                manager, types, chosen, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<Forget> forget(static_cast<Forget*>(data));
                    // A removal WebKit refuses leaves the files as they were; the restore still goes ahead.
                    webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
                    forget->done();
                },
                forget.release());
            // Only the links are freed here, since the items belong to `held`, whose freeing on
            // the next line drops their references.
            g_list_free(chosen);
            g_list_free_full(held, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
        },
        new Forget{hosts, std::move(done)});
}

void ChannelJarRead::add(const std::string& identifier, const Cookies& cookies, std::function<void()> done) {
    struct Pending {
        std::size_t left = 0;
        std::function<void()> done;
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    std::vector<SoupCookie*> made;
    // A cookie that cannot be made is skipped and not counted: of five with two malformed, `left`
    // starts at 3.
    for (const auto& c : cookies)
        if (SoupCookie* s = soupCookieOf(c)) made.push_back(s);
    // With nothing to add no callback would ever run, so `done` has to be called here.
    if (made.empty()) {
        pending->done();
        return;
    }
    pending->left = made.size();
    WebKitCookieManager* manager = webkit_network_session_get_cookie_manager(sessions_.session(identifier));
    for (SoupCookie* cookie : made) {
        webkit_cookie_manager_add_cookie(
            manager, cookie, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // Each call got its own heap copy of the shared pointer. Freeing that copy here
                // leaves the count alive for the callbacks still due.
                std::unique_ptr<std::shared_ptr<Pending>> p(static_cast<std::shared_ptr<Pending>*>(data));
                // A cookie the store refuses is not reported.
                webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
                if (--(*p)->left == 0) (*p)->done();
            },
            new std::shared_ptr<Pending>(pending));
        soup_cookie_free(cookie);
    }
}

}  // namespace orlen
