#pragma once
// What the user typed as a site of their own, turned into the address the
// site's channel opens on.
#include <optional>
#include <string>
#include <string_view>

#include "ChannelKeys/UrlParts.hpp"

namespace orlen {

struct SiteAddress {
    // `youtubeStart` is the start page of the YouTube channel (it ends with
    // "/"); YouTube channel pages typed on any YouTube host open on that host's
    // video list. nullopt when the text names no site.
    static std::optional<UrlParts> normalize(std::string_view typed, const std::string& youtubeStart);

    // White space and line breaks (ASCII and Unicode) removed at both ends.
    static std::string trimmed(std::string_view text);

    // The domain a host lies in for the YouTube test: the host without a
    // leading "www.", lower-cased.
    static std::string domainOf(std::string_view host);
};

}  // namespace orlen
