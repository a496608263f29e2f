#pragma once
// Signed-in detection for channel pages: after every finished load the
// page's network session is read through WebKit's cookie manager and judged
// by the channel presence. Main thread only.
#include <functional>

#include "ChannelModel/ChannelPresence.hpp"
#include "Channels/ChannelPageServices.hpp"
#include "Channels/GObjectRef.hpp"

namespace orlen {

// Every cookie of one WebKit network session.
class SessionCookieJar : public CookieJar {
public:
    explicit SessionCookieJar(WebKitNetworkSession* session);
    void readAll(std::function<void(std::vector<StoreCookie>)> done) override;

private:
    GObjectRef<WebKitNetworkSession> session_;
};

class ChannelSignInReader : public SignedInReader {
public:
    // `pool` tells what the view pool holds when a lost sign-in is recorded.
    ChannelSignInReader(ChannelPresence& presence, std::function<PoolNote()> pool);
    void read(const Channel& channel, WebKitWebView* page) override;

private:
    ChannelPresence& presence_;
    std::function<PoolNote()> pool_;
};

}  // namespace orlen
