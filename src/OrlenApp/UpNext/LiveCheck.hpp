#pragma once
// The live check of a verification run (ORLEN_VERIFY_UPNEXT=live:<ids>): for
// each TMDB television id, what TMDB says of the show and its providers and
// what TVmaze's schedule holds, as a plain-text report written whole to
// "/tmp/orlen-upnext.txt" (0600, through a temporary file and a rename, so a
// link planted at that name is replaced, never followed). Blocking; run it
// on a background queue. It shares nothing with the store.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "MediaMetadata/TMDB.hpp"
#include "MediaMetadata/TVmaze.hpp"

namespace orlen::LiveCheck {

inline constexpr const char* reportPath = "/tmp/orlen-upnext.txt";

struct Clients {
    // TMDB with the installed key; null (or a thrown TMDB::Err) without one.
    std::function<std::unique_ptr<TMDB>()> tmdb;
    std::function<std::unique_ptr<TVmaze>()> tvmaze;
    std::function<double()> now;
};

// The ids of an id list: pieces between commas, trimmed, read as decimal
// integers with an optional sign; pieces that do not read are dropped.
std::vector<std::int64_t> parseIDs(std::string_view idList);
// The report's lines, each ended by a line feed.
std::string report(const std::vector<std::int64_t>& ids, const Clients& clients);
// Replaces `path` with `text` (mode 0600); false when that failed.
bool write(const std::filesystem::path& path, const std::string& text);

}  // namespace orlen::LiveCheck
