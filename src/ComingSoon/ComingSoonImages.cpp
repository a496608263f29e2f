/*
 * Checks a poster path and width, then leaves building the address to tmdbImageURL.
 */
#include "ComingSoon/ComingSoonImages.hpp"

#include "MediaMetadata/Film.hpp"

namespace orlen {

std::optional<std::string> ComingSoonImages::tmdb(const std::optional<std::string>& path, std::int64_t width,
                                                  const ServiceBase& imageServer) {
    // front() needs a non-empty string, so emptiness is tested first.
    if (!path || path->empty() || path->front() != '/' || width < 0) return std::nullopt;
    return tmdbImageURL(imageServer, "w" + std::to_string(width), *path);
}

}  // namespace orlen
