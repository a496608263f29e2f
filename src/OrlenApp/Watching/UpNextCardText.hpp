#pragma once
// The words of an Up Next card, pure: its status line, the broadcast note
// after the channel name, the tooltip, the accessibility label, and the
// address a click opens. Days and dates are the host's current zone's; the
// weekday and month names follow `locale` (an ICU locale id, the user's).
#include <optional>
#include <string>
#include <string_view>

#include "ChannelModel/Channel.hpp"
#include "UpNext/ChannelSearch.hpp"
#include "UpNext/FollowedShow.hpp"

namespace orlen {

struct UpNextCardText {
    // A confirmed schedule older than this many seconds is dated in the tooltip.
    static constexpr double staleAfter = 172800;

    // The first rule that holds: the unseen aired episode and when it aired;
    // the first coming episode with the others of its day and when; "Ended"
    // for an ended or cancelled show; "No dates yet" with nothing aired;
    // else "Caught up · " and the latest episode.
    static std::string statusLine(const FollowedShow& show, double now, std::string_view locale);
    // " · <outlet>" (and " (<country>)") when the episode the card speaks of
    // is a broadcast with an outlet; else empty.
    static std::string broadcastNote(const FollowedShow& show, double now);
    static std::string helpText(const FollowedShow& show, const std::optional<Channel>& channel, double now,
                                std::string_view locale);
    // The name, ", ", the status line and the broadcast note.
    static std::string accessibilityLabel(const FollowedShow& show, double now, std::string_view locale);
    // What a click loads in `channel`: the show's last page when it is an
    // http(s) address on the channel's own site (the host of its start page,
    // or of `parent`'s for a hub, or a subdomain of it); else the channel's
    // search for the show's name.
    static std::string clickTarget(const FollowedShow& show, const Channel& channel, const std::optional<Channel>& parent,
                                   const ChannelSearch::Sites& sites);
    // `url` is http(s) on `host` or one of its subdomains.
    static bool onSite(std::string_view url, std::string_view host);
};

}  // namespace orlen
