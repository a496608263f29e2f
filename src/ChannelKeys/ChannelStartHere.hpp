#pragma once
// Where the playback sweep starts on a channel instead of its front page: the
// person's own page when one is stored under "orlen.startHere.<id>", else a
// landing page measured for that service, else none (the front page). A
// stored page is taken only when it is a web page (https with a host, or http
// on this computer): it is loaded into the signed-in channel page, so a
// "javascript:" or "file:" value must never run there.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelKeys/UrlParts.hpp"

namespace orlen {

struct ChannelStartHere {
    using Preferences = std::map<std::string, std::string>;

    static std::string preferenceKey(std::string_view channelId);
    // The page to start on, or none.
    static std::optional<UrlParts> url(std::string_view channelId, const Preferences& defaults);
    // The stored value `url` refused as a start page (to be logged), or none
    // when there is no value, it is empty, or it was taken.
    static std::optional<std::string> refusedPreference(std::string_view channelId, const Preferences& defaults);
    // `text` (trimmed) when it is a page the sweep may load: https with a
    // host, or http on a loopback host.
    static std::optional<UrlParts> startPage(std::string_view text);

    // The landing pages measured per service (channel id to address), which
    // `url` falls back on.
    using Measured = std::map<std::string, std::string, std::less<>>;
    static const Measured& measuredPages();
};

}  // namespace orlen
