#pragma once
// The preferences of the metadata clients (the settings store they are
// given): the services' addresses over their public ones, and what the
// clients say of themselves. Read and written through these handles only; see
// Core/Setting.hpp. An empty or absent address is the public one; one that
// does not read is logged and the public one holds (ServiceBase::configured).
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct MediaMetadataSettings {
    // scheme://host[:port] of each service.
    static constexpr Setting<std::string> tmdbApiBase{"orlen.tmdb.apiBase", ""};
    static constexpr Setting<std::string> tmdbImageBase{"orlen.tmdb.imageBase", ""};
    static constexpr Setting<std::string> musicBrainzBase{"orlen.musicbrainz.base", ""};
    static constexpr Setting<std::string> coverArtBase{"orlen.coverart.base", ""};
    static constexpr Setting<std::string> acoustIDBase{"orlen.acoustid.base", ""};
    static constexpr Setting<std::string> tvmazeBase{"orlen.tvmaze.base", ""};
    static constexpr Setting<std::string> tvmazeSite{"orlen.tvmaze.site", ""};
    static constexpr Setting<std::string> tvmazeLicenseSite{"orlen.tvmaze.licenseSite", ""};
    static constexpr Setting<std::string> streamingAvailabilityBase{"orlen.streamingavailability.base", ""};
    static constexpr Setting<std::string> streamingAvailabilitySite{"orlen.streamingavailability.site", ""};
    // The contact MusicBrainz is told of (blank: the project page).
    static constexpr Setting<std::string> metadataContact{"orlen.metadata.contact", ""};
    // The title links' hosts, each a host with an optional port.
    static constexpr Setting<std::string> imdbHost{"orlen.titleLinks.imdbHost", ""};
    static constexpr Setting<std::string> rottenTomatoesHost{"orlen.titleLinks.rottenTomatoesHost", ""};
    static constexpr Setting<std::string> letterboxdHost{"orlen.titleLinks.letterboxdHost", ""};
    static constexpr Setting<std::string> traktHost{"orlen.titleLinks.traktHost", ""};
    static constexpr Setting<std::string> aniListHost{"orlen.titleLinks.aniListHost", ""};
    static constexpr Setting<std::string> myAnimeListHost{"orlen.titleLinks.myAnimeListHost", ""};
    // A JSON object of channel id to a list of domains; the channels it names
    // replace the public domains of theirs (WatchEvidence).
    static constexpr Setting<SettingObject> watchEvidenceDomains{"orlen.watchEvidence.domains"};
};

}  // namespace orlen
