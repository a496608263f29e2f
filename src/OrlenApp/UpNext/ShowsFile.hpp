#pragma once
// "shows.json": the followed shows as one compact JSON array, one object per
// show in the list's order, keys named as FollowedShow's fields. Absent
// optionals are left out and read back from missing or null; "tmdbID",
// "name", "channelID", "addedHow" and "addedAt" are required; unknown keys
// are ignored. Instants are seconds since 2001 (ReferenceDate).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UpNext/FollowedShow.hpp"

namespace orlen::ShowsFile {

inline constexpr const char* fileName = "shows.json";

// Throws std::invalid_argument for a text that is not UTF-8 or an instant
// that is not finite.
std::string encode(const std::vector<FollowedShow>& shows);
// None when the text is no array of records or any one record is bad. Of
// records repeating a TMDB id only the first is kept.
std::optional<std::vector<FollowedShow>> decode(std::string_view bytes);

}  // namespace orlen::ShowsFile
