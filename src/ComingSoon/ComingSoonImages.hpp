#pragma once
// Poster addresses on TMDB's image server. The server is the setting TMDB's
// client reads ("orlen.tmdb.imageBase", the public server by default), handed
// in by the caller.
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/ServiceBase.hpp"

namespace orlen {

struct ComingSoonImages {
    // "<image server>/t/p/w<width><path>"; none without a path, for a path
    // that does not begin with "/", or when the text forms no address.
    static std::optional<std::string> tmdb(const std::optional<std::string>& path, std::int64_t width,
                                           const ServiceBase& imageServer);
    // The width the feed's posters are asked in.
    static constexpr std::int64_t posterWidth = 185;
};

}  // namespace orlen
