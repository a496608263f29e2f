#pragma once
// The cookies of a channel store, read through the store's own network
// session (ChannelSessions': never a second session over the same folder),
// with or without a time limit, and the conversion of WebKit's cookies to and
// from a sign-in bundle's. Main thread; the reads called from another thread
// move there; one that comes due after the reader's end does nothing.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <libsoup/soup.h>

#include "ChannelKeys/SignInBundle.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

class ChannelSessions;

class ChannelJarRead {
public:
    using Cookies = std::vector<SignInBundle::Cookie>;
    // A one-shot timer on the main loop (MainQueue::after in the product).
    using After = std::function<MainQueue::Timer(double seconds, std::function<void()>)>;

    ChannelJarRead(ChannelSessions& sessions, After after);
    virtual ~ChannelJarRead() { *alive_ = false; }
    ChannelJarRead(const ChannelJarRead&) = delete;
    ChannelJarRead& operator=(const ChannelJarRead&) = delete;

    // Every cookie of the store, when WebKit answers (no limit).
    virtual void cookies(const std::string& identifier, std::function<void(Cookies)> reply);
    // The same, or none when `timeout` seconds pass first; replies exactly once.
    void read(const std::string& identifier, double timeout, std::function<void(std::optional<Cookies>)> reply);
    // Adds or replaces each cookie in the store; `done` when WebKit has answered every one.
    virtual void add(const std::string& identifier, const Cookies& cookies, std::function<void()> done);

    // Drops the store's local storage and databases of every site under
    // `hosts`' domains, through the store's network process: what it still
    // holds in memory of a page just closed goes with what is on disk, so
    // files put in afterwards are what the next page reads. `done` once
    // WebKit has answered (at once for no hosts).
    virtual void forgetSites(const std::string& identifier, const std::vector<std::string>& hosts,
                             std::function<void()> done);
    // Whether the website data named `domain` (WebKit names it by the
    // registrable domain, or by the address) covers `host`.
    static bool covers(std::string_view domain, std::string_view host);

    // SameSite lax and strict as "lax" and "strict"; none is left out.
    static SignInBundle::Cookie cookieOf(SoupCookie* cookie);
    // Null for a cookie that is not well formed. The caller frees it.
    static SoupCookie* soupCookieOf(const SignInBundle::Cookie& cookie);

    static constexpr double timeLimit = 10;

private:
    ChannelSessions& sessions_;
    After after_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
